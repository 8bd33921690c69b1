// The banded smooth resize against the one painter's, byte for byte.

#include <gtest/gtest.h>

#include <QImage>

#include "render/image_geometry.h"
#include "render/transitions/banded_resize.h"
#include "transition_invariants.h"
#include "transition_test_pictures.h"

namespace kd {
namespace {

// Growth by powers of two goes through the bands, the rest through the one painter; noisy and
// translucent pictures, odd sizes, growth by one, two, four and eight, and mixed growth.
TEST(BandedResize, SmoothResizedMatchesThePainter) {
  const struct {
    QSize from, to;
  } cases[] = {{{480, 270}, {1920, 1080}}, {{960, 540}, {1920, 1080}}, {{361, 203}, {722, 406}},
               {{97, 61}, {776, 488}},     {{97, 61}, {97, 61}},       {{250, 141}, {1001, 563}},
               {{181, 101}, {722, 406}},   {{120, 67}, {240, 268}},    {{3, 200}, {12, 400}}};
  for (const auto& c : cases) {
    for (bool opaque : {true, false}) {
      const QImage source = test::noisyPicture(c.from, 7, opaque);
      EXPECT_TRUE(test::samePixels(smoothResized(source, c.to), resizedImage(source, c.to)))
          << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x" << c.to.height() << " opaque "
          << opaque;
    }
  }
}

}  // namespace
}  // namespace kd
