#include <gtest/gtest.h>

#include <QTransform>

#include "render/image_geometry.h"
#include "render/transitions/image_stack.h"
#include "render/transitions/transition_rows.h"
#include "transition_invariants.h"
#include "transition_test_pictures.h"

namespace kd {
namespace {

// The stack must give the bytes of the layers drawn one after another, translucent and transparent
// pixels, mirrored and off-picture layers, a layer that rotates and one that draws nothing included.
TEST(ImageStack, EqualsDrawingTheLayersOneByOne) {
  const QSize size(67, 41);
  const QImage a = test::patchyPicture(67, 41, 0);
  const QImage b = test::patchyPicture(50, 30, 1);
  const QImage translucent = test::pictureOf({20, 13}, [](int x, int y) {
    const quint32 alpha = static_cast<quint32>((x * 13 + y * 7) % 256);
    return alpha << 24 | (alpha * 3 / 4) << 16 | (alpha / 2) << 8 | (alpha / 5);
  });
  const auto scaled = [](double dx, double dy, double sx, double sy) {
    QTransform t;
    t.translate(dx, dy);
    t.scale(sx, sy);
    return t;
  };
  QTransform turned;
  turned.translate(30, 5);
  turned.rotate(17);
  const QImage none;
  const std::vector<StackLayer> layers = {
      {&a, scaled(0.0, 0.0, 1.0, 1.0), 0.6},        {&b, scaled(10.3, -4.7, 0.78, 0.78), 1.0},
      {&translucent, scaled(40.5, 20.25, 2.5, 1.7), 0.36}, {&a, scaled(66.0, 3.0, -0.9, 1.1), 0.216},
      {&b, turned, 0.8},                            {&a, scaled(-30.0, 12.0, 1.0, 1.0), 1.0},
      {&translucent, scaled(5.0, 5.0, 1.0, 1.0), 0.0}, {&none, scaled(0.0, 0.0, 1.0, 1.0), 1.0},
      {&b, scaled(500.0, 0.0, 1.0, 1.0), 1.0},       {&translucent, scaled(1.0, 30.0, 3.1, 0.6), 1.0},
  };
  QImage expected = transparentPicture(size);
  for (const StackLayer& layer : layers) drawImageTransformed(expected, *layer.picture, layer.transform, 0.0, layer.opacity);
  EXPECT_TRUE(test::samePixels(drawImageStack(size, layers), expected));
  // An opaque top layer hides the rest exactly, and no layers leave the ground transparent.
  const QImage opaque = test::texturedPicture(67, 41, 2);
  std::vector<StackLayer> covered = layers;
  covered.push_back({&opaque, scaled(0.0, 0.0, 1.0, 1.0), 1.0});
  EXPECT_TRUE(test::samePixels(drawImageStack(size, covered), opaque));
  EXPECT_TRUE(test::allPixels(drawImageStack(size, {}), [](quint32 px) { return px == 0u; }));
}

}  // namespace
}  // namespace kd
