// Painting in row bands gives the bytes of one painter over the whole picture: scaled smooth
// images with the composition modes the effects use, a zoom of translucent layers, and fills, on
// noisy opaque and translucent pictures of odd sizes that cut into bands of uneven heights.

#include <gtest/gtest.h>

#include <QPainter>
#include <QThread>

#include <functional>
#include <vector>

#include "effect_fixtures.h"
#include "render/effects/banded_painting.h"

namespace kd {
namespace {

// Draws each picture twice, once through paintInRowBands and once with a single QPainter, and
// expects identical bytes. A Paint entry pairs a label for failure messages with a callback that
// both ways share, so a difference can come only from the banding. The callbacks set their own
// render hints and composition modes and work in coordinates of the whole picture, whose size they
// are given. A last test covers images that must come back unchanged.
struct Paint {
  const char* name;
  std::function<void(QPainter&, const QImage& layer, QSize size)> paint;
};

const std::vector<Paint>& paints() {
  static const std::vector<Paint> table = {
      {"screen of a quarter picture",
       [](QPainter& p, const QImage& layer, QSize size) {
         p.setRenderHint(QPainter::SmoothPixmapTransform);
         p.setCompositionMode(QPainter::CompositionMode_Screen);
         p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), layer, QRectF(layer.rect()));
       }},
      {"plus of a quarter picture",
       [](QPainter& p, const QImage& layer, QSize size) {
         p.setRenderHint(QPainter::SmoothPixmapTransform);
         p.setCompositionMode(QPainter::CompositionMode_Plus);
         p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), layer, QRectF(layer.rect()));
       }},
      {"zoomed translucent layers",
       [](QPainter& p, const QImage& layer, QSize size) {
         // Five enlarged copies, from 1.07 to 1.35 times, blend at opacities from 1/2 down to 1/6,
         // so a rounding difference in one layer carries into the next.
         p.setRenderHint(QPainter::SmoothPixmapTransform, true);
         const QImage full = layer.scaled(size);
         for (int i = 1; i <= 5; ++i) {
           const double s = 1.0 + i * 0.07;
           p.save();
           p.setOpacity(1.0 / (i + 1));
           // Moving to the point, scaling and moving back keeps the point at 37% of the width and
           // 61% of the height fixed. Without save and restore the zooms would multiply.
           p.translate(size.width() * 0.37, size.height() * 0.61);
           p.scale(s, s);
           p.translate(-size.width() * 0.37, -size.height() * 0.61);
           p.drawImage(0, 0, full);
           p.restore();
         }
       }},
      {"antialiased ellipse", [](QPainter& p, const QImage&, QSize size) {
         p.setRenderHint(QPainter::Antialiasing);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(200, 40, 90, 150));
         p.drawEllipse(QRectF(3.3, 5.7, size.width() * 0.8, size.height() * 0.7));
       }},
  };
  return table;
}

TEST(BandedPainting, BandsGiveTheBytesOfOnePainter) {
  ASSERT_GE(QThread::idealThreadCount(), 2) << "the bands need two processors";
  const std::vector<QImage> pictures = {test::noisyPicture({97, 131}, true, 1, 11u),
                                        test::noisyPicture({213, 119}, false, 1, 12u),
                                        test::noisyPicture({64, 64}, false, 3, 13u),
                                        test::noisyPicture({301, 257}, true, 1, 14u)};
  for (const QImage& picture : pictures) {
    const QImage layer = test::noisyPicture(picture.size() / 4, false, 1, 15u);
    for (const Paint& paint : paints()) {
      QImage banded = picture.copy(), whole = picture.copy();
      paintInRowBands(banded, [&](QPainter& p) { paint.paint(p, layer, picture.size()); });
      {
        // The inner scope ends this painter before the image is compared.
        QPainter p(&whole);
        paint.paint(p, layer, picture.size());
      }
      EXPECT_TRUE(banded == whole) << paint.name << " on " << picture.width() << "x" << picture.height();
      // Guards the comparison above: two untouched copies would also be equal.
      EXPECT_FALSE(banded == picture) << paint.name << " painted nothing";
    }
  }
}

TEST(BandedPainting, NullAndOtherFormatsAreLeftAlone) {
  QImage null;
  paintInRowBands(null, [](QPainter& p) { p.fillRect(0, 0, 10, 10, Qt::red); });
  EXPECT_TRUE(null.isNull());
  QImage rgb(80, 80, QImage::Format_RGB32);
  rgb.fill(Qt::black);
  // The fill covers the whole image, so one black pixel is enough to show that nothing was drawn.
  paintInRowBands(rgb, [](QPainter& p) { p.fillRect(0, 0, 80, 80, Qt::red); });
  EXPECT_EQ(rgb.pixel(5, 5), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace kd
