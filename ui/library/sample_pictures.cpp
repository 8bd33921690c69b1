/*
 * Paints the library's sample pictures with QPainter. The scene functions get a black image from
 * blank, read the width and height back from it and place shapes at fractions of those numbers,
 * back to front. noisySamplePicture reworks the pixels of a finished city scene, and
 * effectSamplePicture picks a scene for an effect. The random parts come from an Lcg with constant
 * seeds, so the number and order of draws shape the result.
 */
#include "ui/library/sample_pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/effect_catalogue.h"

namespace kd {

namespace {

// The fixed generator every scene uses, so that the pictures never change between calls.
struct Lcg {
  // Holds the seed, then the last value returned; the product wraps at 2^32 by unsigned
  // arithmetic. Callers take the upper bits, because the lowest bit merely alternates between 0
  // and 1.
  std::uint32_t r;
  std::uint32_t next() {
    r = 1664525u * r + 1013904223u;
    return r;
  }
};

// Raises each side to at least 1 px, so an empty size still gives an image QPainter can open: 0 x
// 50 becomes 1 x 50. Callers must therefore measure the image, not the size they were given.
QImage blank(QSize size) {
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

void fillBuilding(QPainter& p, double w, double h, double left, double width, double top, const QColor& colour) {
  p.setBrush(colour);
  p.drawRect(QRectF(left * w, top * h, width * w, 0.78 * h - top * h));
}

// Walks the wall in cells 2.2 windows apart; the 1 px minimum keeps both loops advancing in tiny
// pictures. At w = 1000 a window is 9 px wide, and a building at left 0 with width 0.13 gets six
// columns, from x = 9 to x = 108.
void windows(QPainter& p, double w, double h, double left, double width, double top, std::uint32_t seed) {
  const double ww = std::max(0.009 * w, 1.0);
  const double wh = std::max(0.018 * h, 1.0);
  Lcg lcg{seed};
  for (double y = top * h + wh; y < 0.78 * h - wh; y += 2.2 * wh)
    for (double x = left * w + ww; x < (left + width) * w - ww; x += 2.2 * ww) {
      // One draw per cell, lit or dark. With seed 11 the first draw is 1032213998: its top byte 61
      // is no multiple of 5, so the window is lit, and its top half 15750 divides by 3, so it is
      // blue.
      const std::uint32_t r = lcg.next();
      if ((r >> 24) % 5 == 0) continue;
      p.setBrush((r >> 16) % 3 == 0 ? QColor(0x7f, 0xe8, 0xff) : QColor(0xff, 0xd2, 0x6e));
      p.drawRect(QRectF(x, y, ww, wh));
    }
}

// Turns the text into a path so that the halo and the letters share one outline. Leaves the
// painter without a pen, as drawFigure expects.
void drawLabel(QPainter& p, double w, double h) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(std::max(int(std::floor(0.12 * h)), 6));
  font.setWeight(QFont::Bold);
  font.setLetterSpacing(QFont::PercentageSpacing, 108);
  QPainterPath path;
  path.addText(QPointF(0.035 * w, 0.66 * h), font, QStringLiteral("SCENE"));
  path.setFillRule(Qt::WindingFill);
  p.setBrush(Qt::NoBrush);
  // The stroke is centred on the outline and the fill then covers its inner half: at h = 200 it is
  // 5 px wide and 2.5 px show around the letters.
  p.setPen(QPen(QColor(0xff, 0x3d, 0x9a, 110), std::max(0.025 * h, 1.5), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0x8a, 0xc8));
  p.drawPath(path);
}

// One unit is a hundredth of the height, so the figure keeps its proportions at any aspect ratio;
// only its position follows the width.
void drawFigure(QPainter& p, double w, double h) {
  const double u = h / 100;
  const double cx = 0.74 * w;
  const double fy = 0.99 * h;
  p.setBrush(QColor(0x1f, 0x1c, 0x2a));
  p.drawRoundedRect(QRectF(cx - 9 * u, fy - 22 * u, 7 * u, 22 * u), 2 * u, 2 * u);
  p.drawRoundedRect(QRectF(cx + 2 * u, fy - 22 * u, 7 * u, 22 * u), 2 * u, 2 * u);
  QLinearGradient body(cx - 12 * u, 0, cx + 12 * u, 0);
  body.setColorAt(0, QColor(0x14, 0xb8, 0xa6));
  body.setColorAt(1, QColor(0x0e, 0x78, 0x8c));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(cx - 12 * u, fy - 52 * u, 24 * u, 34 * u), 7 * u, 7 * u);
  p.setBrush(QColor(0xe6, 0xa2, 0x7c));
  p.drawEllipse(QPointF(cx, fy - 61 * u), 7.5 * u, 8.5 * u);
  p.setBrush(QColor(0x2a, 0x16, 0x10));
  // Angles count in sixteenths of a degree, so this is the upper half of the ellipse, flat side
  // down.
  p.drawChord(QRectF(cx - 8 * u, fy - 71 * u, 16 * u, 14 * u), 0, 180 * 16);
  p.setBrush(QColor(0xff, 0xc0, 0x80, 120));
  p.drawRoundedRect(QRectF(cx - 12 * u, fy - 52 * u, 3 * u, 34 * u), 1.5 * u, 1.5 * u);
}

}  // namespace

// Later layers cover earlier ones, so the order matters: sky, sun, far row, near row with windows,
// ground, label, figure.
QImage sceneSamplePicture(QSize size, bool withLabel) {
  QImage image = blank(size);
  const double w = image.width();
  const double h = image.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 0.72 * h);
  sky.setColorAt(0, QColor(0x14, 0x1a, 0x4a));
  sky.setColorAt(0.45, QColor(0x6a, 0x2c, 0x78));
  sky.setColorAt(0.8, QColor(0xe8, 0x5d, 0x5a));
  sky.setColorAt(1, QColor(0xff, 0xb0, 0x5c));
  p.fillRect(image.rect(), sky);
  QRadialGradient glow(QPointF(0.42 * w, 0.56 * h), 0.5 * h);
  glow.setColorAt(0, QColor(0xff, 0xd8, 0x8a, 170));
  glow.setColorAt(1, QColor(0xff, 0xd8, 0x8a, 0));
  p.fillRect(image.rect(), glow);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0xf1, 0xc4));
  p.drawEllipse(QPointF(0.42 * w, 0.56 * h), 0.14 * h, 0.14 * h);
  const QColor back(0x3a, 0x24, 0x5c);
  fillBuilding(p, w, h, 0.02, 0.12, 0.36, back);
  fillBuilding(p, w, h, 0.18, 0.10, 0.28, back);
  fillBuilding(p, w, h, 0.56, 0.14, 0.30, back);
  fillBuilding(p, w, h, 0.80, 0.16, 0.40, back);
  const QColor front(0x14, 0x12, 0x2a);
  const struct {
    double left, width, top;
    std::uint32_t seed;
  } fronts[] = {{0, 0.13, 0.46, 11}, {0.15, 0.09, 0.38, 12}, {0.60, 0.11, 0.44, 13}, {0.86, 0.14, 0.34, 14}};
  for (const auto& f : fronts) {
    fillBuilding(p, w, h, f.left, f.width, f.top, front);
    windows(p, w, h, f.left, f.width, f.top, f.seed);
  }
  QLinearGradient ground(0, 0.78 * h, 0, h);
  ground.setColorAt(0, QColor(0x3a, 0x22, 0x40));
  ground.setColorAt(1, QColor(0x0b, 0x0b, 0x14));
  p.fillRect(QRectF(0, 0.78 * h, w, 0.22 * h), ground);
  p.setBrush(QColor(0xff, 0xc8, 0x80, 90));
  p.drawRect(QRectF(0.42 * w - 0.1 * h, 0.8 * h, 0.2 * h, 0.012 * h));
  p.drawRect(QRectF(0.42 * w - 0.06 * h, 0.85 * h, 0.12 * h, 0.01 * h));
  if (withLabel) drawLabel(p, w, h);
  drawFigure(p, w, h);
  return image;
}

QImage lakeSamplePicture(QSize size) {
  QImage image = blank(size);
  const double w = image.width();
  const double h = image.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 0.6 * h);
  sky.setColorAt(0, QColor(0x1c, 0x1a, 0x3f));
  sky.setColorAt(0.7, QColor(0x7a, 0x3b, 0x6e));
  sky.setColorAt(1, QColor(0xe0, 0x7a, 0x5a));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf6, 0xe8, 0xc8));
  p.drawEllipse(QPointF(0.26 * w, 0.26 * h), 0.09 * h, 0.09 * h);
  QLinearGradient water(0, 0.6 * h, 0, h);
  water.setColorAt(0, QColor(0x3a, 0x2c, 0x5a));
  water.setColorAt(1, QColor(0x10, 0x14, 0x2c));
  p.fillRect(QRectF(0, 0.6 * h, w, 0.4 * h), water);
  p.setBrush(QColor(0xf6, 0xe8, 0xc8, 90));
  // Five strips centred under the disc narrow downwards: from 0.14 h wide at 0.64 h to 0.06 h wide
  // at 0.88 h.
  for (int i = 0; i < 5; ++i)
    p.drawRect(QRectF(0.26 * w - (0.07 - 0.01 * i) * h, (0.64 + 0.06 * i) * h, (0.14 - 0.02 * i) * h, 0.015 * h));
  QPainterPath hill;
  hill.moveTo(0.55 * w, 0.6 * h);
  hill.cubicTo(0.7 * w, 0.42 * h, 0.85 * w, 0.4 * h, w, 0.46 * h);
  hill.lineTo(w, 0.6 * h);
  hill.closeSubpath();
  p.setBrush(QColor(0x14, 0x12, 0x26));
  p.drawPath(hill);
  return image;
}

QImage keyingSamplePicture(QSize size) {
  QImage image = blank(size);
  const double w = image.width();
  const double h = image.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient screen(QPointF(0.5 * w, 0.4 * h), 0.7 * w);
  screen.setColorAt(0, QColor(0x2e, 0xc4, 0x4a));
  screen.setColorAt(1, QColor(0x14, 0x8a, 0x2c));
  p.fillRect(image.rect(), screen);
  p.setPen(Qt::NoPen);
  QLinearGradient torsoFill(0, 0.62 * h, 0, h);
  torsoFill.setColorAt(0, QColor(0xe8, 0x5d, 0x3a));
  torsoFill.setColorAt(1, QColor(0x9c, 0x2f, 0x22));
  QPainterPath torso;
  torso.moveTo(0.3 * w, h);
  torso.cubicTo(0.31 * w, 0.74 * h, 0.38 * w, 0.66 * h, 0.5 * w, 0.66 * h);
  torso.cubicTo(0.62 * w, 0.66 * h, 0.69 * w, 0.74 * h, 0.7 * w, h);
  torso.closeSubpath();
  p.setBrush(torsoFill);
  p.drawPath(torso);
  p.setBrush(QColor(0xd9, 0x9a, 0x74));
  p.drawRect(QRectF(0.47 * w, 0.52 * h, 0.06 * w, 0.16 * h));
  p.setBrush(QColor(0xf0, 0xb8, 0x8e));
  p.drawEllipse(QPointF(0.5 * w, 0.42 * h), 0.13 * h, 0.16 * h);
  QPainterPath hair;
  hair.moveTo(0.5 * w - 0.14 * h, 0.42 * h);
  hair.cubicTo(0.5 * w - 0.15 * h, 0.2 * h, 0.5 * w + 0.15 * h, 0.2 * h, 0.5 * w + 0.14 * h, 0.42 * h);
  // Returns along a lower curve to the starting point, which leaves a crescent: in the middle it
  // spans 0.255 h to 0.33 h, over the top of the head at 0.26 h.
  hair.cubicTo(0.5 * w + 0.1 * h, 0.3 * h, 0.5 * w - 0.1 * h, 0.3 * h, 0.5 * w - 0.14 * h, 0.42 * h);
  p.setBrush(QColor(0x2a, 0x1c, 0x18));
  p.drawPath(hair);
  return image;
}

// Writing QRgb values straight into the rows works because the picture is opaque, where
// premultiplied and plain colours are equal.
QImage noisySamplePicture(QSize size) {
  QImage image = sceneSamplePicture(size, true);
  Lcg lcg{1};
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int r1 = int(lcg.next() >> 16);
      const int r2 = int(lcg.next() >> 16);
      const int r3 = int(lcg.next() >> 16);
      // Shared by the three channels, from -22 to 22, so it changes brightness; red and blue add
      // their own -26 to 26. For the first pixel r1 is 15496, which gives 16 - 22 = -6.
      const int c = r1 % 45 - 22;
      const QRgb px = line[x];
      // Without the clamp a red of 30 with -48 added would wrap round to 238.
      line[x] = qRgba(std::clamp(qRed(px) + c + r3 % 53 - 26, 0, 255), std::clamp(qGreen(px) + c, 0, 255),
                      std::clamp(qBlue(px) + c + r2 % 53 - 26, 0, 255), 255);
    }
  }
  return image;
}

QImage effectSamplePicture(const EffectDefinition& effect, QSize size) {
  if (effect.id == QLatin1String("denoise")) return noisySamplePicture(size);
  if (effect.category == QLatin1String("Keying")) return keyingSamplePicture(size);
  return sceneSamplePicture(size, true);
}

void paintCheckerboard(QPainter& painter, const QRect& rect) {
  if (rect.isEmpty()) return;
  // At least 4, which keeps the loops moving: 39 px high gives 4, 40 gives 5, 100 gives 12.
  const int d = rect.height() >= 40 ? rect.height() / 8 : 4;
  painter.fillRect(rect, QColor(0x2a, 0x2d, 0x32));
  for (int i = 0; rect.top() + i * d <= rect.bottom(); ++i)
    for (int j = 0; rect.left() + j * d <= rect.right(); ++j)
      if ((i + j) % 2 == 1) painter.fillRect(QRect(rect.left() + j * d, rect.top() + i * d, d, d), QColor(0x3a, 0x3e, 0x45));
}

QImage overCheckerboard(const QImage& image) {
  if (image.isNull()) return {};
  // Needs no fill, since the checkerboard covers each pixel before the image goes over it.
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  paintCheckerboard(p, out.rect());
  p.drawImage(0, 0, image);
  return out;
}

}  // namespace kd
