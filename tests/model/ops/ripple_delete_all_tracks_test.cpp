#include <gtest/gtest.h>

#include "model/ops/ripple_delete_all_tracks.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

int ripple(Sequence& seq, const QSet<QString>& ids) {
  const Sequence before = seq;
  const int count = ops::rippleDeleteClipsAllTracks(seq, ids);
  EXPECT_TRUE(test::editLeftSound(before, seq, count > 0));
  return count;
}

TEST(RippleDeleteAllTracks, LinkedPictureAndSoundCloseInSync) {
  Sequence seq = sequenceOf({{linkedClip("a", 0, 10, "A"), linkedClip("b", 10, 20, "B")}},
                            {{linkedClip("as", 0, 10, "A", "s"), linkedClip("bs", 14, 20, "B", "s")}});
  EXPECT_EQ(ripple(seq, {"a", "as"}), 2);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 20}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{4, 24}}));
}

TEST(RippleDeleteAllTracks, OnlyTheTracksConcernedClose) {
  // Deleting the picture alone: the clips after it have no partners, so the audio track stays.
  Sequence alone = sequenceOf({{linkedClip("a", 0, 10, "A"), clipAt("b", 10, 20)}},
                              {{linkedClip("as", 0, 10, "A", "s"), clipAt("c", 10, 20, "s")}});
  Sequence both = alone;
  EXPECT_EQ(ripple(alone, {"a"}), 1);
  EXPECT_EQ(spansOf(alone.videoTracks[0]), (Spans{{0, 20}}));
  EXPECT_EQ(spansOf(alone.audioTracks[0]), (Spans{{0, 10}, {10, 30}}));
  EXPECT_EQ(ripple(both, {"a", "as"}), 2);
  EXPECT_EQ(spansOf(both.audioTracks[0]), (Spans{{0, 20}}));

  // The same span on unrelated tracks makes one hole without a link.
  Sequence same =
      sequenceOf({{clipAt("x", 5, 10), clipAt("y", 15, 5)}}, {{clipAt("p", 5, 10), clipAt("q", 30, 5)}});
  EXPECT_EQ(ripple(same, {"x", "p"}), 2);
  EXPECT_EQ(spansOf(same.videoTracks[0]), (Spans{{5, 10}}));
  EXPECT_EQ(spansOf(same.audioTracks[0]), (Spans{{20, 25}}));
}

TEST(RippleDeleteAllTracks, HoleClosesOnlyAsFarAsEveryTrackAllows) {
  // b's sound bs must move with b, but a clip that stays ends 2 frames before it.
  Sequence seq = sequenceOf({{clipAt("a", 0, 10), linkedClip("b", 10, 10, "B")}},
                            {{clipAt("stay", 0, 8, "s"), linkedClip("bs", 10, 10, "B", "s")}});
  EXPECT_EQ(ripple(seq, {"a"}), 1);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{8, 18}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 8}, {8, 18}}));
}

TEST(RippleDeleteAllTracks, LaterHoleFirstAndAmountsDoNotAddUp) {
  Sequence seq =
      sequenceOf({{clipAt("a", 0, 10), clipAt("b", 10, 10), clipAt("c", 20, 10), clipAt("d", 30, 10)}});
  EXPECT_EQ(ripple(seq, {"a", "c"}), 2);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 10}, {10, 20}}));
  EXPECT_EQ(test::idsOf(seq.videoTracks[0]), (QStringList{"b", "d"}));
}

TEST(RippleDeleteAllTracks, LockedTracksAndUnknownIds) {
  Sequence seq = sequenceOf({{linkedClip("a", 0, 10, "A"), linkedClip("b", 10, 10, "B")}},
                            {{linkedClip("as", 0, 10, "A", "s"), linkedClip("bs", 10, 10, "B", "s")}});
  EXPECT_EQ(ripple(seq, {"gone"}), 0);
  seq.audioTracks[0].locked = true;
  // The sound stays, and b cannot move without its locked partner: the hole stays open.
  EXPECT_EQ(ripple(seq, {"a", "as"}), 1);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{10, 20}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 10}, {10, 20}}));
}

}  // namespace
}  // namespace kd
