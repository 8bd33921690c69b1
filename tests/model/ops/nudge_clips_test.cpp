/*
 * Checks shifting selected clips along their tracks by as many of the requested frames as fit. The
 * helper compares the sequence before and after a nudge with the distance returned, and a second,
 * slow search acts as an independent answer for crowded layouts. Linked clips share one distance,
 * clips that move together do not block each other, and a lock holds back only its own group. The
 * last test covers merging a run of nudges into one undo step.
 */
#include <gtest/gtest.h>

#include <limits>

#include "document_round_trip.h"
#include "model/document/project_document.h"
#include "model/ops/linked_clips.h"
#include "model/ops/nudge_clips.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::clipNamed;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

// Zero means nothing moved, so the sequence must then be unchanged, and any other distance must
// come with a change.
qint64 nudge(Sequence& seq, const QSet<QString>& ids, qint64 frames, QString* error = nullptr) {
  const Sequence before = seq;
  const qint64 moved = ops::nudgeClips(seq, ids, frames, error);
  EXPECT_TRUE(test::editLeftSound(before, seq, moved != 0));
  return moved;
}

TEST(NudgeClips, GoesAsFarAsTheClipsFit) {
  struct Case {
    const char* what;
    std::vector<Clip> clips;
    qint64 frames;
    qint64 moved;
  };
  // Ends are exclusive and touching is allowed: a clip ending at 10 has 3 free frames before a
  // neighbour at 13, so a request for 10 gives 3.
  const Case cases[] = {
      {"earlier, stopped by frame 0", {clipAt("a", 4, 10)}, -10, -4},
      {"already at frame 0", {clipAt("a", 0, 10)}, -10, 0},
      {"later, up to the neighbour", {clipAt("a", 0, 10), clipAt("n", 13, 10)}, 10, 3},
      {"already touching the neighbour", {clipAt("a", 0, 10), clipAt("n", 10, 10)}, 10, 0},
      {"earlier, up to the neighbour", {clipAt("n", 0, 10), clipAt("a", 12, 10)}, -5, -2},
      {"the full distance fits", {clipAt("a", 20, 10), clipAt("n", 100, 10)}, -5, -5},
      {"no distance", {clipAt("a", 20, 10)}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence seq = sequenceOf({c.clips});
    const qint64 start = clipNamed(seq, "a").start;
    // The text is set beforehand to show that running out of room is not an error: even a distance
    // of 0 leaves the string alone.
    QString error = QStringLiteral("untouched");
    EXPECT_EQ(nudge(seq, {"a"}, c.frames, &error), c.moved);
    EXPECT_EQ(clipNamed(seq, "a").start, start + c.moved);
    EXPECT_EQ(error, "untouched");
  }
}

// The rule as stated: try the full distance, then one frame less each time, until every moving clip
// lies at frame 0 or later and overlaps no clip that stays on its track.
qint64 frameByFrame(const Sequence& seq, const QSet<QString>& movable, qint64 frames) {
  // The step has the sign of the request, so subtracting it brings d closer to zero in both
  // directions.
  const qint64 step = frames > 0 ? 1 : -1;
  for (qint64 d = frames; d != 0; d -= step) {
    bool fits = true;
    for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
      for (const Track& track : *list) {
        for (const Clip& c : track.clips) {
          if (!movable.contains(c.id)) continue;
          const qint64 s = c.start + d;
          if (s < 0) fits = false;
          for (const Clip& x : track.clips) {
            // Movers are left out as obstacles because they shift by the same d. The strict
            // comparisons let clips touch, and only the final place is tested, not the way there.
            if (!movable.contains(x.id) && x.start < s + c.duration && s < x.end()) fits = false;
          }
        }
      }
    }
    if (fits) return d;
  }
  return 0;
}

TEST(NudgeClips, AgreesWithTheFrameByFrameRuleOnCrowdedTracks) {
  // Short clips in the way can be passed when the full distance lands in free room.
  const Sequence layouts[] = {
      sequenceOf({{clipAt("o1", 0, 3), clipAt("a", 5, 2), clipAt("o2", 9, 1), clipAt("o3", 14, 6)}}),
      sequenceOf({{clipAt("o1", 2, 1), linkedClip("a", 10, 4, "L"), clipAt("o2", 16, 2)}},
                 {{clipAt("o3", 4, 3), linkedClip("s", 12, 4, "L"), clipAt("o4", 17, 1)}}),
      sequenceOf({{clipAt("a", 10, 3), clipAt("b", 13, 2), clipAt("o1", 20, 1)},
                  {clipAt("c", 8, 2), clipAt("o2", 11, 9)}}),
  };
  const QSet<QString> selection = {"a", "b", "c"};
  for (std::size_t i = 0; i < std::size(layouts); ++i) {
    // The slow search treats every clip outside this set as an obstacle, so the linked sound s
    // must be in it along with a.
    const QSet<QString> movable = ops::clipsWithIds(layouts[i], selection);
    // In the first layout a lies at [5, 7) and o2 at [9, 10). A request for 4 ends at 2, touching
    // o2, while a request for 5 lands at [10, 12) beyond it and is applied in full.
    for (qint64 frames = -25; frames <= 25; ++frames) {
      Sequence seq = layouts[i];
      const qint64 expected = frameByFrame(layouts[i], movable, frames);
      EXPECT_EQ(ops::nudgeClips(seq, selection, frames, nullptr), expected)
          << "layout " << i << ", " << frames;
      EXPECT_TRUE(test::invariantsHold(seq));
    }
  }
}

TEST(NudgeClips, PartnersMoveByTheSameDistanceLimitedOnEveryTrack) {
  Sequence seq = sequenceOf({{linkedClip("v", 10, 10, "L"), clipAt("w", 20, 5), clipAt("n", 40, 5)}},
                            {{linkedClip("s", 10, 10, "L"), clipAt("o", 28, 5)}});
  // w touches v but is selected too, so it does not block. The sound ends at 20 and o starts at
  // 28, which sets the limit for all three, although the pictures have more room before n.
  EXPECT_EQ(nudge(seq, {"v", "w"}, 20), 8) << "the sound runs into o after 8 frames";
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{18, 28}, {28, 33}, {40, 45}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{18, 28}, {28, 33}}));
}

TEST(NudgeClips, LockedTracks) {
  // The only selected clip has its partner on a locked track.
  Sequence seq = sequenceOf({{linkedClip("v", 10, 10, "L")}}, {{linkedClip("s", 10, 10, "L")}});
  seq.audioTracks[0].locked = true;
  QString error;
  // Moving the picture alone would pull it away from its sound, so the lock stops both and is
  // reported.
  EXPECT_EQ(nudge(seq, {"v"}, 5, &error), 0);
  EXPECT_EQ(error, "Track A1 is locked.");

  // One group is held by a lock, the other moves, without a message.
  Sequence mixed = sequenceOf({{clipAt("a", 10, 10)}, {clipAt("b", 10, 10)}});
  mixed.videoTracks[0].locked = true;
  error.clear();
  EXPECT_EQ(nudge(mixed, {"a", "b"}, 5, &error), 5);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(clipNamed(mixed, "a").start, 10);
  EXPECT_EQ(clipNamed(mixed, "b").start, 15);

  // An unknown id leaves nothing to move. That gives 0 but no message, unlike a lock that holds
  // the whole selection.
  EXPECT_EQ(nudge(mixed, {"nope"}, 5, &error), 0);
  EXPECT_TRUE(error.isEmpty());
}

TEST(NudgeClips, AWildRequestStopsAtTheLimits) {
  // Only the final place counts, so a far request lands beyond n, as far as frame numbers go.
  Sequence seq = sequenceOf({{clipAt("a", 100, 10), clipAt("n", 500, 10)}});
  // The smallest qint64 has no positive counterpart, so code that negates the request would
  // overflow here.
  EXPECT_EQ(nudge(seq, {"a"}, std::numeric_limits<qint64>::min()), -100);
  // a now starts at 0 and is 10 frames long, so its start can be at most 10 below the largest
  // qint64 if its end is to fit.
  EXPECT_EQ(nudge(seq, {"a"}, std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max() - 10);
  EXPECT_EQ(clipNamed(seq, "a").end(), std::numeric_limits<qint64>::max());
}

TEST(NudgeClips, ARunOfNudgesIsOneUndoStep) {
  ProjectDocument document;
  document.replaceProject(
      test::projectOf(sequenceOf({{linkedClip("v", 10, 10, "L")}}, {{linkedClip("s", 10, 10, "L")}})),
      QString());
  const Sequence before = document.sequence();
  // The third argument is the same for each call, which lets the document join the edits. The
  // lambda returns whether anything moved, so a blocked nudge is reported as no edit.
  auto nudgeBy = [&](qint64 frames) {
    return document.edit(
        QStringLiteral("Nudge"),
        [frames](Sequence& s) { return ops::nudgeClips(s, {"v"}, frames, nullptr) != 0; },
        QStringLiteral("nudge"));
  };
  EXPECT_TRUE(nudgeBy(1));
  EXPECT_TRUE(nudgeBy(10));
  // The clips stand at 21 after the first two nudges, so only 21 of the 100 frames are used and
  // both end at frame 0.
  EXPECT_TRUE(nudgeBy(-100));
  EXPECT_FALSE(nudgeBy(-1)) << "at frame 0 a nudge earlier changes nothing";
  EXPECT_TRUE(test::invariantsHold(document.sequence()));
  // Three nudges took effect but the history holds one entry, so a single undo has to bring back
  // the very first state.
  EXPECT_EQ(document.history().count(), 1);
  document.undo();
  EXPECT_EQ(document.sequence(), before);

  // Here the selection names the sound instead of the picture, and the edit runs through a fresh
  // document.
  ASSERT_TRUE(test::undoableEdit(test::projectOf(before), [](Sequence& s, const Project&) {
    return ops::nudgeClips(s, {"s"}, 3, nullptr) != 0;
  }));
}

}  // namespace
}  // namespace kd
