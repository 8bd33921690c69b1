// The border row masks only the corner squares of its rounded rectangle: the bytes of the mask
// painted over the whole picture, on opaque and translucent pictures, visible parts smaller than
// the frame with faint pixels round them, odd sizes, and radii from a fraction of a pixel to half
// the shorter side.

#include <gtest/gtest.h>

#include <QPainter>

#include "effect_fixtures.h"
#include "image_fixtures.h"

namespace kd {
namespace {

// The corners cut with a mask of the whole picture, the border drawn as the row draws it.
QImage plainBorder(QImage picture, const QRectF& bounds, double r) {
  const double radius = r * std::min(bounds.width(), bounds.height());
  if (radius > 0.0) {
    QImage mask(picture.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter painter(&mask);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      painter.drawRoundedRect(bounds, radius, radius, Qt::AbsoluteSize);
    }
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
  }
  return picture;
}

// A noisy picture whose pixels outside rect are faint (alpha 0..16).
QImage framedPicture(int w, int h, const QRect& rect, bool opaque, unsigned seed) {
  QImage picture = test::randomPremultiplied(w, h, seed, opaque);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x)
      if (!rect.contains(x, y)) line[x] = quint32((x * 7 + y) % 17) << 24;
  }
  return picture;
}

TEST(BorderCorners, SameBytesAsAWholePictureMask) {
  struct Case {
    int w, h;
    QRect visible;
    bool opaque;
  };
  const Case cases[] = {{160, 90, QRect(0, 0, 160, 90), true},  {161, 91, QRect(0, 0, 161, 91), false},
                        {120, 80, QRect(13, 7, 71, 50), true},  {120, 80, QRect(13, 7, 71, 50), false},
                        {33, 140, QRect(2, 30, 29, 99), true},  {9, 9, QRect(0, 0, 9, 9), true}};
  for (const Case& c : cases) {
    const QImage source = framedPicture(c.w, c.h, c.visible, c.opaque, unsigned(c.w + c.h));
    for (double r : {0.004, 0.08, 0.23, 0.5}) {
      const QImage got = test::applied("border", source, test::valuesOf("border", {{"radius", r}, {"width", 0}}));
      EXPECT_EQ(got, plainBorder(source, QRectF(c.visible), r))
          << c.w << "x" << c.h << " visible " << c.visible.width() << "x" << c.visible.height() << " radius " << r;
    }
  }
}

}  // namespace
}  // namespace kd
