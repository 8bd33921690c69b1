#include <gtest/gtest.h>

#include "model/ops/snap_points.h"
#include "ops_fixture.h"

namespace kd {
namespace {

using test::addClip;
using test::makeSequence;
using Frames = std::vector<qint64>;

TEST(SnapPoints, EmptySequenceGivesFrameZeroOnly) {
  const Sequence sequence = makeSequence(1, 1);
  EXPECT_EQ(ops::snapPoints(sequence, {}), Frames{0});
  EXPECT_EQ(ops::editPoints(sequence), Frames{0});
}

TEST(SnapPoints, ClipEdgesMarkersAndInOutPoints) {
  Sequence sequence = makeSequence(2, 1);
  addClip(sequence, 0, 0, "a", 0, 10);
  addClip(sequence, 0, 0, "b", 10, 15);
  addClip(sequence, 1, 0, "c", 40, 20);
  sequence.videoTracks[1].locked = true;
  sequence.videoTracks[1].hidden = true;
  addClip(sequence, 0, 1, "d", 100, 5);
  sequence.markers.push_back(Marker{});
  sequence.markers.back().frame = 42;
  sequence.inPoint = -1;
  sequence.outPoint = 300;

  // Frame 0 once; 10 once although two clips meet there; locked and hidden tracks count.
  EXPECT_EQ(ops::snapPoints(sequence, {}), (Frames{0, 10, 25, 40, 42, 60, 100, 105, 300}));
  // Markers and in and out points are not cuts.
  EXPECT_EQ(ops::editPoints(sequence), (Frames{0, 10, 25, 40, 60, 100, 105}));
}

TEST(SnapPoints, ExcludedClipsAddNoPointsButSharedFramesStay) {
  Sequence sequence = makeSequence(1, 0);
  addClip(sequence, 0, 0, "a", 0, 10);
  addClip(sequence, 0, 0, "b", 10, 15);
  addClip(sequence, 0, 0, "c", 50, 10);
  sequence.inPoint = 60;
  // b's start survives as a's end; b's end 25 goes; c's end 60 survives as the in point.
  EXPECT_EQ(ops::snapPoints(sequence, {"b", "c"}), (Frames{0, 10, 60}));
}

}  // namespace
}  // namespace kd
