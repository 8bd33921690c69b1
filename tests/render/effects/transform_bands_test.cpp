// The transform row paints in row bands: the bytes of one smooth-transformed painter over the whole
// picture, for rotations, scales and offsets, odd sizes and translucent pictures, in any bands.

#include <gtest/gtest.h>

#include <QPainter>

#include "effect_fixtures.h"
#include "image_fixtures.h"

namespace kd {
namespace {

struct Move {
  double x, y, scale, rotation;
};

// The row's draw with one painter on the calling thread.
QImage plainTransform(const QImage& picture, const Move& m) {
  QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const double w = picture.width(), h = picture.height();
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.translate(w * 0.5 + m.x, h * 0.5 + m.y);
  painter.rotate(m.rotation);
  painter.scale(m.scale, m.scale);
  painter.drawImage(QPointF(-w * 0.5, -h * 0.5), picture);
  return out;
}

TEST(TransformBands, SameBytesAsOnePainter) {
  const Move moves[] = {{40, 0, 1.2, 10}, {0, 0, 1, 0}, {-13, 27, 0.37, -133.5}, {0, 0, 4.5, 0.5}, {300, -90, 1, 90}};
  const QImage pictures[] = {test::randomPremultiplied(257, 143, 31, true), test::randomPremultiplied(96, 200, 32),
                             test::randomPremultiplied(3, 70, 33)};
  for (const QImage& picture : pictures) {
    for (const Move& m : moves) {
      const QImage want = plainTransform(picture, m);
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        const QImage got = test::applied(
            "transform", picture,
            test::valuesOf("transform", {{"positionX", m.x}, {"positionY", m.y}, {"scale", m.scale}, {"rotation", m.rotation}}));
        EXPECT_EQ(got, want) << picture.width() << "x" << picture.height() << " rotation " << m.rotation << " scale "
                             << m.scale << " processors " << processors;
      }
    }
  }
}

}  // namespace
}  // namespace kd
