// The size curve of the caption word animations.

#include <gtest/gtest.h>

#include "render/transitions/word_animation_scale.h"

namespace kd {
namespace {

// The table pins single points of each curve; the sweep after it checks limits in between and at
// times before and after the animation.
TEST(WordAnimationScale, Curves) {
  const struct {
    const char* id;
    double seconds;
    double scale;
    double tolerance;
  } cases[] = {
      {"pop", 0.0, 1.0, 0.0},
      {"pop", 0.03, 1.05511, 1e-5},
      {"pop", 0.06, 1.09051, 1e-5},
      {"pop", 0.09, 1.10347, 1e-5},
      {"pop", 0.12, 1.096, 1e-12},
      {"pop", 0.5, 1.096, 0.0},
      {"pop", -0.01, 1.0, 0.0},
      {"bounce", 0.0, 0.5500000000000002, 0.0},
      {"bounce", 0.0625, 0.917834, 1e-6},
      {"bounce", 0.1, 1.013062, 1e-6},
      {"bounce", 0.125, 1.039463875, 1e-9},
      {"bounce", 0.1875, 1.028861, 1e-6},
      {"bounce", 0.25, 1.0, 0.0},
      {"bounce", 1.0, 1.0, 0.0},
      {"bounce", -1.0, 0.5500000000000002, 0.0},
  };
  for (const auto& c : cases) {
    // A zero tolerance marks the rows that must match to the last bit, such as the held values
    // before the start and after the end.
    if (c.tolerance == 0.0) {
      EXPECT_EQ(wordAnimationScale(c.id, c.seconds), c.scale) << c.id << " " << c.seconds;
    } else {
      EXPECT_NEAR(wordAnimationScale(c.id, c.seconds), c.scale, c.tolerance) << c.id << " " << c.seconds;
    }
  }
  for (double t = -0.5; t < 1.5; t += 0.01) {
    EXPECT_EQ(wordAnimationScale("single", t), wordAnimationScale("bounce", t)) << t;
    const double spring = wordAnimationScale("bounce", t);
    // The spring may pass 1.0 before settling: the table has 1.039463875 at 0.125 s, and 1.0451
    // bounds the peak.
    EXPECT_GE(spring, 0.55);
    EXPECT_LE(spring, 1.0451);
    const double pop = wordAnimationScale("pop", t);
    EXPECT_GE(pop, 1.0);
    EXPECT_LE(pop, 1.1037);
    // Ids match exactly, so another case or a leading space gives 1.0, as do ids without a size
    // curve.
    for (const char* other : {"POP", " pop", "Pop", "highlight", "box", "reveal", "wipe", "dim", "type", ""})
      ASSERT_EQ(wordAnimationScale(other, t), 1.0) << other << " " << t;
  }
}

}  // namespace
}  // namespace kd
