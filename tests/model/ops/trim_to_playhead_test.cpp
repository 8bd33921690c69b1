/*
 * Checks the edit that cuts clips at the playhead and drops the part before or after it,
 * optionally closing the gap this leaves. The cases go through a local `trim` helper, which checks
 * the sequence after each edit, and then compare clip spans and the returned ids. They cover which
 * clips are affected, with and without a selection, and how links and locked tracks change that.
 * The last case runs the same edit through the document instead.
 */
#include <gtest/gtest.h>

#include "document_round_trip.h"
#include "model/ops/trim_to_playhead.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::idsOf;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

// Returns the ids of the clips that were kept. An empty answer means no edit, and that is passed
// to `editLeftSound` together with the earlier copy of the sequence.
QStringList trim(Sequence& seq, qint64 frame, const QSet<QString>& selection, bool trimStart,
                 bool closeGaps) {
  const Sequence before = seq;
  const QStringList kept = ops::trimClipsToPlayhead(seq, frame, selection, trimStart, closeGaps);
  EXPECT_TRUE(test::editLeftSound(before, seq, !kept.isEmpty()));
  return kept;
}

TEST(TrimToPlayhead, CutsAtThePlayheadAndRemovesOneSide) {
  struct Case {
    const char* what;
    bool trimStart;
    bool closeGaps;
    Spans spans;
    bool keepsOldId;
  };
  // Clip `a` covers [100,200) and is cut at 130. Trimming the start removes 30 frames, so closing
  // the gap moves the rest to [100,170) and `n` to 170. Trimming the end removes 70, which moves
  // `n` from 200 to 130. The left piece keeps the old id and the right piece has a new one.
  const Case cases[] = {
      {"trim start", true, false, {{130, 200}, {200, 230}}, false},
      {"trim start closing the gap", true, true, {{100, 170}, {170, 200}}, false},
      {"trim end", false, false, {{100, 130}, {200, 230}}, true},
      {"trim end closing the gap", false, true, {{100, 130}, {130, 160}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence seq = sequenceOf({{clipAt("a", 100, 100), clipAt("n", 200, 30)}});
    const QStringList kept = trim(seq, 130, {}, c.trimStart, c.closeGaps);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(spansOf(seq.videoTracks[0]), c.spans);
    EXPECT_EQ(kept[0] == "a", c.keepsOldId);
    EXPECT_EQ(seq.videoTracks[0].clips[0].id, kept[0]);
  }
}

TEST(TrimToPlayhead, AClipThatStartsOrEndsAtThePlayheadIsNotUnderIt) {
  // 100 is the first frame of `a`, 200 lies just past its last frame, and 50 is before it. None of
  // them would leave a piece on both sides of a cut.
  for (qint64 frame : {100, 200, 50}) {
    Sequence seq = sequenceOf({{clipAt("a", 100, 100)}});
    EXPECT_TRUE(trim(seq, frame, {}, true, false).isEmpty()) << frame;
  }
}

TEST(TrimToPlayhead, SelectedClipsBringTheirPartnersAlong) {
  // The picture spans the playhead at 130; its sound ends before it.
  const Sequence early = sequenceOf({{linkedClip("v", 50, 150, "L")}}, {{linkedClip("s", 0, 100, "L")}});
  Sequence start = early;
  EXPECT_EQ(trim(start, 130, {"v"}, true, false).size(), 1);
  EXPECT_TRUE(start.audioTracks[0].clips.empty())
      << "the sound before the playhead goes with the picture's start";
  Sequence end = early;
  // Both ids come back although the sound was not cut, because it lies wholly on the side that is
  // kept.
  EXPECT_EQ(trim(end, 130, {"v"}, false, false), QStringList({"s", "v"}));
  EXPECT_EQ(spansOf(end.audioTracks[0]), (Spans{{0, 100}})) << "trimming the end keeps it";

  // A sound that spans the playhead is cut and trimmed with the picture.
  Sequence spanning = sequenceOf({{linkedClip("v", 100, 100, "L")}}, {{linkedClip("s", 90, 120, "L")}});
  const QStringList kept = trim(spanning, 130, {"v"}, true, false);
  EXPECT_EQ(kept.size(), 2);
  EXPECT_EQ(spansOf(spanning.videoTracks[0]), (Spans{{130, 200}}));
  EXPECT_EQ(spansOf(spanning.audioTracks[0]), (Spans{{130, 210}}));
  // Both remaining pieces are right halves, and they must still be linked to each other after the
  // cut.
  EXPECT_EQ(spanning.videoTracks[0].clips[0].linkId, spanning.audioTracks[0].clips[0].linkId);

  // Unselected clips under the playhead are left alone.
  Sequence other = sequenceOf({{clipAt("a", 100, 100)}, {clipAt("b", 100, 100)}});
  trim(other, 130, {"a"}, true, false);
  EXPECT_EQ(spansOf(other.videoTracks[1]), (Spans{{100, 200}}));
}

TEST(TrimToPlayhead, WithoutASelectionEveryUnlockedClipUnderThePlayhead) {
  Sequence seq = sequenceOf({{clipAt("a", 100, 100)}, {clipAt("b", 120, 30)}, {clipAt("l", 100, 100)}},
                            {{linkedClip("s", 0, 110, "L")}, {clipAt("c", 110, 100)}});
  seq.videoTracks[2].locked = true;
  // Without a selection, a link does not pull in a partner away from the playhead: `s` ends at 110
  // and stays whole, and its id is not returned.
  seq.videoTracks[1].clips[0].linkId = QStringLiteral("L");  // b's partner s does not reach the playhead
  const QStringList kept = trim(seq, 130, {}, false, false);
  EXPECT_EQ(kept, QStringList({"a", "b", "c"}));
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{100, 130}}));
  EXPECT_EQ(spansOf(seq.videoTracks[1]), (Spans{{120, 130}}));
  EXPECT_EQ(spansOf(seq.videoTracks[2]), (Spans{{100, 200}})) << "locked";
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 110}}));
  EXPECT_EQ(spansOf(seq.audioTracks[1]), (Spans{{110, 130}}));

  // The only selected clip under the playhead lies on a locked track: nothing happens.
  Sequence locked = sequenceOf({{clipAt("l", 100, 100)}});
  locked.videoTracks[0].locked = true;
  EXPECT_TRUE(trim(locked, 130, {"l"}, true, true).isEmpty());
}

TEST(TrimToPlayhead, ThroughTheDocument) {
  const Sequence seq = sequenceOf({{linkedClip("v", 100, 100, "L"), clipAt("n", 200, 50)}},
                                  {{linkedClip("s", 100, 100, "L")}});
  // Receives the sequence after the edit, while `seq` stays as it was for the comparison below.
  Sequence edited;
  ASSERT_TRUE(test::undoableEdit(
      test::projectOf(seq),
      [](Sequence& s, const Project&) {
        // Tells the document whether anything changed, which is the case when at least one clip
        // was kept.
        return !ops::trimClipsToPlayhead(s, 130, {"v"}, true, true).isEmpty();
      },
      &edited));
  EXPECT_EQ(spansOf(edited.videoTracks[0]), (Spans{{100, 170}, {170, 220}}));
  EXPECT_EQ(spansOf(edited.audioTracks[0]), (Spans{{100, 170}}));
  // Closing the gap moves the picture back to frame 100, but its in-point has to be the source
  // time that was showing at frame 130. Otherwise the picture would restart from the removed part.
  EXPECT_EQ(edited.videoTracks[0].clips[0].sourceInUs,
            seq.videoTracks[0].clips[0].sourceTimeAt(130, seq.frameRate));
}

}  // namespace
}  // namespace kd
