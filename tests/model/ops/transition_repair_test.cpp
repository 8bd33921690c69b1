/*
 * Checks repairTransitions, which puts a sequence back in order after an edit: transitions are
 * fitted to their clips or removed, and keyframes and subtitle items are ordered. The tests pass a
 * sequence through a helper that repairs it twice and checks the invariants, then look at what is
 * left. The last test lets real edit operations change the sequence first and measures each
 * remaining transition against its clips. Lengths are frames, and a transition needs at least 2.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model/ops/clip_speed.h"
#include "model/ops/delete_clips.h"
#include "model/ops/freeze_frame.h"
#include "model/ops/move_clips.h"
#include "model/ops/roll_slide.h"
#include "model/ops/split.h"
#include "model/ops/transition_repair.h"
#include "model/ops/transitions.h"
#include "model/ops/trim.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::sequenceOf;
using test::transitionOf;

// Repairs, checks the invariants and that a second run changes nothing.
Sequence repaired(Sequence seq) {
  // The parameter is a copy, so a caller can still compare the result with its own unrepaired
  // sequence.
  repairTransitions(seq);
  EXPECT_TRUE(test::invariantsHold(seq));
  Sequence again = seq;
  repairTransitions(again);
  EXPECT_TRUE(again == seq) << "a second repair changed the sequence";
  return seq;
}

struct SingleCase {
  const char* name;
  std::vector<Clip> clips;
  Transition transition;
  qint64 expected;  // -1: removed
};

TEST(TransitionRepair, OneTransitionIsKeptClampedOrRemoved) {
  // A centred transition takes half its length from each side, so 50 between clips of 10 and 30
  // becomes 2 * 10 = 20. Align 1 ends at the cut and uses the outgoing clip, align 2 starts there
  // and uses the incoming one: 12 becomes 5 on an outgoing clip of 5. Lengths 0 and 1 are raised
  // to 2, and where there is room for just 1 frame the transition goes. Clips that do not touch,
  // even by one frame, lose it too.
  const std::vector<SingleCase> cases = {
      {"outgoing clip deleted", {clipAt("b", 10, 10)}, transitionOf("t", "a", "b", 10), -1},
      {"incoming clip deleted", {clipAt("a", 0, 10)}, transitionOf("t", "a", "b", 10), -1},
      {"pulled one frame apart",
       {clipAt("a", 0, 10), clipAt("b", 11, 10)},
       transitionOf("t", "a", "b", 6),
       -1},
      {"swapped in time", {clipAt("b", 0, 10), clipAt("a", 10, 10)}, transitionOf("t", "a", "b", 6), -1},
      {"first piece of a split no longer touches",
       {clipAt("a", 0, 5), clipAt("a2", 5, 5), clipAt("b", 10, 10)},
       transitionOf("t", "a", "b", 4),
       -1},
      {"0 frames become 2", {clipAt("a", 0, 10), clipAt("b", 10, 10)}, transitionOf("t", "a", "b", 0), 2},
      {"1 frame becomes 2", {clipAt("a", 0, 10), clipAt("b", 10, 10)}, transitionOf("t", "a", "b", 1), 2},
      {"centred 50 between 10 and 30",
       {clipAt("a", 0, 10), clipAt("b", 10, 30)},
       transitionOf("t", "a", "b", 50),
       20},
      {"ends at cut, outgoing 5",
       {clipAt("a", 0, 5), clipAt("b", 5, 30)},
       transitionOf("t", "a", "b", 12, 1),
       5},
      {"ends at cut, outgoing 1",
       {clipAt("a", 0, 1), clipAt("b", 1, 30)},
       transitionOf("t", "a", "b", 12, 1),
       -1},
      {"starts at cut, incoming 1",
       {clipAt("a", 0, 30), clipAt("b", 30, 1)},
       transitionOf("t", "a", "b", 12, 2),
       -1},
      {"starts at cut, incoming 7",
       {clipAt("a", 0, 3), clipAt("b", 3, 7)},
       transitionOf("t", "a", "b", 12, 2),
       7},
      {"centred between 1-frame clips",
       {clipAt("a", 0, 1), clipAt("b", 1, 1)},
       transitionOf("t", "a", "b", 9),
       2},
      {"fits already", {clipAt("a", 0, 40), clipAt("b", 40, 40)}, transitionOf("t", "a", "b", 30), 30},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence seq = sequenceOf({c.clips});
    seq.videoTracks[0].transitions = {c.transition};
    const Sequence out = repaired(seq);
    const auto& ts = out.videoTracks[0].transitions;
    if (c.expected < 0) {
      EXPECT_TRUE(ts.empty());
    } else {
      ASSERT_EQ(ts.size(), 1u);
      EXPECT_EQ(ts[0].duration, c.expected);
    }
    // Only transitions change.
    EXPECT_EQ(out.videoTracks[0].clips, seq.videoTracks[0].clips);
  }
}

TEST(TransitionRepair, TransitionStaysWithItsTrackWhenAClipMovesAway) {
  // a ends at 10 and b starts at 10, but on different tracks, which is no cut. The transition is
  // dropped and not carried over to b's track.
  Sequence seq = sequenceOf({{clipAt("a", 0, 10)}, {clipAt("b", 10, 10)}});
  seq.videoTracks[0].transitions = {transitionOf("t", "a", "b", 6)};
  const Sequence out = repaired(seq);
  EXPECT_TRUE(out.videoTracks[0].transitions.empty());
  EXPECT_TRUE(out.videoTracks[1].transitions.empty());
}

TEST(TransitionRepair, BothEndsOfAClipAreFittedFrameByFrame) {
  // 10-frame clip b: incoming 8 starting at the cut (8 on b), outgoing 6 ending at the cut (6 on b).
  Sequence seq = sequenceOf({{clipAt("a", 0, 20), clipAt("b", 20, 10), clipAt("c", 30, 20)}});
  seq.videoTracks[0].transitions = {transitionOf("in", "a", "b", 8, 2), transitionOf("out", "b", "c", 6, 1)};
  const Sequence out = repaired(seq);
  const auto& ts = out.videoTracks[0].transitions;
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].id, "in");
  // 8 + 6 = 14 frames have to fit into b's 10. Both end at 5, while cutting in proportion would
  // give about 5.7 and 4.3.
  EXPECT_EQ(ts[0].duration, 5);
  EXPECT_EQ(ts[1].duration, 5);
}

TEST(TransitionRepair, OneFrameClipKeepsOnlyTheTransitionAtItsStart) {
  Sequence seq = sequenceOf({{clipAt("x", 0, 10), clipAt("a", 10, 1), clipAt("y", 11, 10)}});
  // Each centred transition of 2 takes 1 frame of a, together 2 where it has 1. Neither can be
  // shorter than 2, so one has to go, and the one at the start stays.
  seq.videoTracks[0].transitions = {transitionOf("xa", "x", "a", 2), transitionOf("ay", "a", "y", 2)};
  const Sequence out = repaired(seq);
  ASSERT_EQ(out.videoTracks[0].transitions.size(), 1u);
  EXPECT_EQ(out.videoTracks[0].transitions[0].id, "xa");
}

TEST(TransitionRepair, MarkedTransitionStillTakesPartInTheNextClip) {
  Sequence seq =
      sequenceOf({{clipAt("x", 0, 10), clipAt("a", 10, 1), clipAt("b", 11, 1), clipAt("y", 12, 10)}});
  // a has room for xa but not for ab as well, so ab is to be removed. At b it still counts with
  // its 1 frame, so by no longer fits and goes too; with ab ignored, by would have fitted.
  seq.videoTracks[0].transitions = {transitionOf("xa", "x", "a", 2), transitionOf("ab", "a", "b", 2),
                                    transitionOf("by", "b", "y", 2)};
  const Sequence out = repaired(seq);
  ASSERT_EQ(out.videoTracks[0].transitions.size(), 1u);
  EXPECT_EQ(out.videoTracks[0].transitions[0].id, "xa");
}

TEST(TransitionRepair, LaterTransitionOnTheSameCutIsDropped) {
  // Only the first transition of a cut is drawn and fitted; a second one would overlap it unfitted.
  Sequence seq = sequenceOf({{clipAt("a", 0, 10), clipAt("b", 10, 4), clipAt("c", 14, 10)}});
  // second is not next to first in the list, so comparing neighbours would miss it. first and bc
  // take 2 + 2 of b's 4 frames and fit exactly.
  seq.videoTracks[0].transitions = {transitionOf("first", "a", "b", 4), transitionOf("bc", "b", "c", 4),
                                    transitionOf("second", "a", "b", 8, 2)};
  const Sequence out = repaired(seq);
  const auto& ts = out.videoTracks[0].transitions;
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].id, "first");
  EXPECT_EQ(ts[1].id, "bc");
  const Clip& b = out.videoTracks[0].clips[1];
  EXPECT_LE(transitionOverlap(ts[0], b) + transitionOverlap(ts[1], b), b.duration);
}

TEST(TransitionRepair, KeyframesAreSortedAndEmptyTracksDropped) {
  Clip c = clipAt("a", 0, 50);
  // Assigned straight to keys, so they stay out of order. On the next line operator[] alone is
  // enough to create a track with no keys.
  c.keyframes[QStringLiteral("transform.opacity")].keys = {{30, 0.3}, {10, 0.1}, {20, 0.2}};
  c.keyframes[QStringLiteral("transform.rotation")];
  Sequence seq = sequenceOf({{c}});
  const Sequence out = repaired(seq);
  const KeyframeMap& map = out.videoTracks[0].clips[0].keyframes;
  ASSERT_EQ(map.size(), 1u);
  const KeyframeTrack& keys = map.at(QStringLiteral("transform.opacity"));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.keys[0].frame, 10);
  EXPECT_EQ(keys.keys[1].frame, 20);
  EXPECT_EQ(keys.keys[2].frame, 30);
  EXPECT_EQ(keys.keys[0].value, 0.1);
}

TEST(TransitionRepair, SubtitleItemsAreOrderedAndCut) {
  Sequence seq;
  SubtitleTrack subs;
  // s2 and s3 both start at 40 and the later one stays. s1 is cut from 50 to 40, where s3 starts,
  // and s4 is dropped because it has no length.
  for (auto [id, start, end] : std::vector<std::tuple<const char*, qint64, qint64>>{
           {"s1", 0, 50}, {"s2", 40, 90}, {"s3", 40, 60}, {"s4", 100, 100}}) {
    SubtitleItem item;
    item.id = id;
    item.start = start;
    item.end = end;
    subs.items.push_back(item);
  }
  seq.subtitleTracks = {subs};
  const Sequence out = repaired(seq);
  const auto& items = out.subtitleTracks[0].items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "s1");
  EXPECT_EQ(items[0].end, 40);
  EXPECT_EQ(items[1].id, "s3");
  EXPECT_EQ(items[1].start, 40);
  EXPECT_EQ(items[1].end, 60);
}

TEST(TransitionRepair, NestedSequencesAreRepairedAtEveryDepth) {
  // Assigning to compounds copies the sequence, so inner is finished before middle takes it, and
  // middle before outer. inner has a 2-frame gap between its clips and loses its transition; ab
  // shrinks from 90 to 20.
  Sequence inner = sequenceOf({{clipAt("c", 0, 10), clipAt("d", 12, 10)}});
  inner.id = "inner";
  inner.videoTracks[0].transitions = {transitionOf("cd", "c", "d", 4)};
  Sequence middle = sequenceOf({{clipAt("a", 0, 10), clipAt("b", 10, 10)}});
  middle.id = "middle";
  middle.videoTracks[0].transitions = {transitionOf("ab", "a", "b", 90)};
  middle.compounds = {inner};
  Sequence outer;
  outer.compounds = {middle};
  const Sequence out = repaired(outer);
  ASSERT_EQ(out.compounds[0].videoTracks[0].transitions.size(), 1u);
  EXPECT_EQ(out.compounds[0].videoTracks[0].transitions[0].duration, 20);
  EXPECT_TRUE(out.compounds[0].compounds[0].videoTracks[0].transitions.empty());
}

TEST(TransitionRepair, AudioTracksAreRepairedToo) {
  Sequence seq = sequenceOf({}, {{clipAt("a", 0, 10), clipAt("b", 10, 10)}});
  // 60 is cut to 10 frames on either side; gone names a clip x that the track does not have and is
  // removed.
  seq.audioTracks[0].transitions = {transitionOf("t", "a", "b", 60), transitionOf("gone", "b", "x", 4)};
  const Sequence out = repaired(seq);
  ASSERT_EQ(out.audioTracks[0].transitions.size(), 1u);
  EXPECT_EQ(out.audioTracks[0].transitions[0].duration, 20);
}

// Every transition joins two touching clips of its track, covers no more of them than they have,
// and the two transitions at a clip's ends fit into it together.
::testing::AssertionResult transitionsFit(const Sequence& seq) {
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (const Track& track : *list) {
      // A clip has one cut at its end, so the outgoing clip's id stands for the cut.
      QSet<QString> outgoing;
      for (const Transition& t : track.transitions) {
        const Clip* from = nullptr;
        const Clip* to = nullptr;
        for (const Clip& c : track.clips) {
          if (c.id == t.from) from = &c;
          if (c.id == t.to) to = &c;
        }
        if (!from || !to) return ::testing::AssertionFailure() << t.id.toStdString() << " lost a clip";
        if (from->end() != to->start)
          return ::testing::AssertionFailure() << t.id.toStdString() << " off its cut";
        if (t.duration < 2) return ::testing::AssertionFailure() << t.id.toStdString() << " shorter than 2";
        if (transitionOverlap(t, *from) > from->duration || transitionOverlap(t, *to) > to->duration)
          return ::testing::AssertionFailure() << t.id.toStdString() << " longer than its clips";
        if (outgoing.contains(t.from)) return ::testing::AssertionFailure() << "two transitions on one cut";
        outgoing.insert(t.from);
      }
      // The loop above looks at each transition alone. Overlaps of 8 and 6 on a 10-frame clip
      // would pass there and fail here.
      for (const Clip& c : track.clips) {
        qint64 covered = 0;
        for (const Transition& t : track.transitions) {
          if (t.from == c.id || t.to == c.id) covered += transitionOverlap(t, c);
        }
        if (covered > c.duration)
          return ::testing::AssertionFailure() << "transitions overrun " << c.id.toStdString();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TransitionRepair, AfterRealEditsEveryTransitionSitsOnACutAndFits) {
  // m is clipAt's default media. It lasts 600 seconds, far more than the 20-frame clips use.
  const MediaLengthLookup media = test::lengthsOf({{"m", 600000000}});
  struct Case {
    const char* name;
    std::function<void(Sequence&)> edit;
  };
  // Rolling the cut at 40 by 17 puts it at 57, so c keeps 57 to 60. Taking 16 off c's tail leaves
  // 4 frames, and speed 6.0 leaves about 3.
  const std::vector<Case> cases = {
      {"roll shortens c to 3 frames", [&](Sequence& s) { ops::rollCut(s, "b", true, 17, media); }},
      {"trim shortens c's tail", [&](Sequence& s) { ops::trimClips(s, "c", true, -16, media, true); }},
      {"trim opens a gap", [&](Sequence& s) { ops::trimClips(s, "c", false, 5, media, true); }},
      {"split inside c", [&](Sequence& s) { ops::splitClipsAt(s, 50, {}); }},
      {"delete c", [&](Sequence& s) { ops::deleteClips(s, {"c"}); }},
      {"ripple delete c", [&](Sequence& s) { ops::rippleDeleteClips(s, {"c"}); }},
      {"move d before a", [&](Sequence& s) { ops::moveClips(s, {"d"}, -60, 0, 0, false, true); }},
      {"move c to V2", [&](Sequence& s) { ops::moveClips(s, {"c"}, 0, 1, 0, false, false); }},
      {"slide c", [&](Sequence& s) { ops::slideClips(s, "c", 8, media); }},
      {"speed c up", [&](Sequence& s) { ops::setClipSpeed(s, "c", 6.0, false, media); }},
      {"reverse c", [&](Sequence& s) { ops::setClipSpeed(s, "c", 1.0, true, media); }},
      {"freeze inside c", [&](Sequence& s) { ops::makeFreezeFrame(s, "c", 45, 3, media); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence seq = sequenceOf({{clipAt("a", 0, 20), clipAt("b", 20, 20), clipAt("c", 40, 20),
                                clipAt("d", 60, 20), clipAt("e", 80, 20)},
                               {}});
    // c is overfull from the start: bc takes 16 of its frames and cd 12, together 28 of 20. de
    // takes 20 frames from both d and e, their full length, so shortening either one calls for a
    // refit.
    seq.videoTracks[0].transitions = {transitionOf("ab", "a", "b", 14), transitionOf("bc", "b", "c", 16, 2),
                                      transitionOf("cd", "c", "d", 12, 1), transitionOf("de", "d", "e", 40)};
    const Sequence untouched = seq;
    c.edit(seq);
    // A refused edit would leave the starting sequence, and the case would then test nothing but
    // its repair.
    EXPECT_FALSE(seq == untouched) << "the edit did nothing";
    const Sequence out = repaired(seq);
    EXPECT_TRUE(transitionsFit(out));
  }
}

}  // namespace
}  // namespace kd
