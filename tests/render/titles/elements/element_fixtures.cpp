/*
 * Builds canvases and contexts for the element painter tests and gets pictures from them by two
 * routes: one calls a painter straight on a transparent image, the other takes a catalogue row
 * through renderElementImage. The pixel readers then reduce either picture to one colour or its
 * largest alpha, which the tests compare.
 */
#include "element_fixtures.h"

#include <QPainter>

#include <algorithm>

#include "app/core/translation.h"

namespace kd::test {

Sequence elementCanvas(int width, int height) {
  Sequence canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.frameRate = {30, 1};
  return canvas;
}

ElementContext elementContext(double t, double duration, const QColor& colour, const QString& text,
                              QSizeF size) {
  ElementContext context;
  context.time = context.clipTime = t;
  context.duration = duration;
  context.color = colour;
  context.text = text;
  context.size = size;
  return context;
}

QImage paintDirect(const ElementPainter& painter, int width, int height, const ElementContext& context) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  ElementContext local = context;
  // A negative width is the header's default and means that no size was given, so the picture's
  // own size stands in. An explicit size is kept even when it differs from the picture.
  if (local.size.width() < 0) local.size = QSizeF(width, height);
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter(p, local);
  p.end();
  return image;
}

QImage renderRow(const ElementDefinition& row, const Sequence& canvas, double time, double duration,
                 double scale) {
  const ElementContext context =
      elementContext(time, duration, QColor::fromString(row.defaultColor), translate(row.defaultText));
  return renderElementImage(row, canvas, context, scale);
}

QColor colourAt(const QImage& image, int x, int y) {
  return image.pixelColor(x, y).toRgb();
}

int maxAlpha(const QImage& image) {
  int best = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Reading a row as QRgb holds only for 32-bit pixels with alpha in the top byte. A null image
    // has no rows and gives 0, so it also counts as fully transparent.
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) best = std::max(best, qAlpha(row[x]));
  }
  return best;
}

bool fullyTransparent(const QImage& image) {
  return maxAlpha(image) == 0;
}

}  // namespace kd::test
