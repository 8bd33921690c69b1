#include <gtest/gtest.h>

#include <cmath>

#include "render/transitions/polar_map.h"

namespace kd {
namespace {

// Offsets and radii are the per-pixel values exactly; angles are atan2's within a rounding, on even
// and odd sizes, a single pixel and a single row, with tables and without.
TEST(PolarMap, GivesEachPixelItsOffsetRadiusAndAngle) {
  for (const QSize size : {QSize(1, 1), QSize(8, 6), QSize(7, 5), QSize(33, 2), QSize(3, 40)}) {
    for (bool stored : {true, false}) {
      const PolarMap map(size, stored);
      ASSERT_EQ(map.columns().size(), static_cast<size_t>(size.width()));
      ASSERT_EQ(map.rows().size(), static_cast<size_t>(size.height()));
      const double W = size.width(), H = size.height();
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
          const PolarMap::Line& row = map.rows()[static_cast<size_t>(y)];
          const PolarMap::Line& column = map.columns()[static_cast<size_t>(x)];
          const double dx = x + 0.5 - W / 2, dy = y + 0.5 - H / 2;
          ASSERT_EQ(column.offset, dx);
          ASSERT_EQ(row.offset, dy);
          ASSERT_EQ(map.radius(row, column), std::sqrt(dx * dx + dy * dy)) << x << "," << y;
          ASSERT_NEAR(map.angle(row, column), std::atan2(dy, dx), 1e-15) << x << "," << y;
          if (!stored) {
            ASSERT_EQ(map.angle(row, column), std::atan2(dy, dx));
          }
        }
    }
  }
  // The cache hands out one map per size.
  EXPECT_EQ(polarMap(QSize(64, 36)).get(), polarMap(QSize(64, 36)).get());
  EXPECT_EQ(polarMap(QSize(64, 36))->columns().size(), 64u);
  EXPECT_EQ(polarMap(QSize(36, 64))->columns().size(), 36u);
  // A picture too large for tables still gets its values (16384 x 16384 would need 1 GB of them).
  const std::shared_ptr<const PolarMap> huge = polarMap(QSize(16384, 16384));
  EXPECT_EQ(huge->radius(huge->rows()[0], huge->columns()[0]), std::sqrt(2.0 * 8191.5 * 8191.5));
}

}  // namespace
}  // namespace kd
