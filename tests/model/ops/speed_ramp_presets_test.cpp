/*
 * Tests the table of speed ramp presets and the conversion of a clip's own ramp into the same kind
 * of shape. A shape holds speeds at positions from 0 to 1, so it does not depend on clip length.
 */
#include <gtest/gtest.h>

#include "model/ops/speed_ramp_presets.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using Shape = std::vector<ops::RampShapePoint>;

TEST(SpeedRampPresets, TableInOrderAndNothingOutsideIt) {
  EXPECT_EQ(speedRampPresetIds(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  const QStringList names = {"Montage",  "Hero Moment", "Bullet Time", "Jumper",
                             "Flash In", "Flash Out",   "Speed Up",    "Slow Down"};
  for (int preset : speedRampPresetIds()) {
    SCOPED_TRACE(preset);
    EXPECT_EQ(speedRampPresetName(preset), names[preset]);
    EXPECT_FALSE(speedRampPresetDescription(preset).isEmpty());
    const Shape shape = speedRampPresetShape(preset);
    // Stops here on an empty shape, because front() and back() need an element.
    ASSERT_GE(shape.size(), 2u);
    EXPECT_EQ(shape.front().position, 0.0);
    EXPECT_EQ(shape.back().position, 1.0);
  }
  EXPECT_EQ(speedRampPresetShape(3).size(), 10u);
  EXPECT_EQ(speedRampPresetShape(7), (Shape{{0, 1}, {1, 0.3}}));
  EXPECT_EQ(speedRampPresetDescription(6), "Gets steadily faster, up to 3x.");
  for (int outside : {-1, 8, 1000}) {
    EXPECT_TRUE(speedRampPresetName(outside).isEmpty());
    EXPECT_TRUE(speedRampPresetDescription(outside).isEmpty());
    EXPECT_TRUE(speedRampPresetShape(outside).empty());
  }
}

TEST(SpeedRampPresets, ClipRampAsShape) {
  const Shape flat = {{0, 1}, {1, 1}};
  Clip clip = test::clipAt("a", 0, 200);
  EXPECT_EQ(rampShapeOfClip(clip), flat);

  // The outer points lie beyond the 200-frame clip, so they are pulled to its edges and take the
  // ramp's speed there. The point at frame 100 becomes position 0.5.
  clip.speedRamp = {{-20, 2}, {100, 3}, {220, 4}};
  const Shape shape = rampShapeOfClip(clip);
  ASSERT_EQ(shape.size(), 3u);
  EXPECT_EQ(shape[0], (ops::RampShapePoint{0, rampSpeedAt(clip, 0)}));
  EXPECT_EQ(shape[1], (ops::RampShapePoint{0.5, 3}));
  EXPECT_EQ(shape[2], (ops::RampShapePoint{1, rampSpeedAt(clip, 200)}));

  clip.speedRamp = {{-20, 2}, {220, 4}};
  EXPECT_EQ(rampShapeOfClip(clip), (Shape{{0, rampSpeedAt(clip, 0)}, {1, rampSpeedAt(clip, 200)}}));

  // Positions are fractions of the duration, so a clip of length 0 has none and gives the flat
  // shape.
  clip.duration = 0;
  EXPECT_EQ(rampShapeOfClip(clip), flat);
  clip.duration = 10;
  clip.speedRamp = {{20, 2}, {30, 3}, {40, 4}};  // all after the end: only the pulled-in last remains
  EXPECT_EQ(rampShapeOfClip(clip), (Shape{{1, rampSpeedAt(clip, 10)}}));
}

}  // namespace
}  // namespace kd
