/*
 * Measures a styled text at a raster scale and makes the parts a title picture is stacked from:
 * the empty picture, the background box and separate effect layers. The layout comes first,
 * because picture size, margin and text block position are read from it afterwards. A soft layer
 * is painted, recoloured, blurred and, when it was made at half size, doubled before it goes over
 * the picture. Style numbers that are not finite are replaced by defaults before the layout uses
 * them.
 */
#include "render/titles/title_layout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "model/text_style.h"
#include "render/blur.h"
#include "render/point_operations.h"
#include "render/titles/layer_doubling.h"
#include "render/titles/text_font.h"

namespace kd {

namespace {

double finiteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

QFont titleFont(const TextStyle& style, double em, double scale) {
  QFont font = makeTextFont(style.fontFamily, style.weight, style.italic, em);
  font.setLetterSpacing(QFont::AbsoluteSpacing, scale * finiteOr(style.letterSpacing, 0));
  return font;
}

}  // namespace

// The initialisers build on each other (em feeds the font, the font feeds the metrics), so the
// members must stay declared in this order. A font size that is not finite counts as 0.
TitleLayout::TitleLayout(const TextStyle& style, double s, double fontSize, bool animated)
    : scale(s),
      em(s * (std::isfinite(fontSize) ? std::clamp(fontSize, 0.0, 4000.0) : 0.0)),
      font(titleFont(style, em, s)),
      metrics(font),
      lines(style.text.split(QLatin1Char('\n'))) {
  lineStep = std::max(finiteOr(style.lineHeight, 1.0), 0.3) * metrics.lineSpacing();
  for (const QString& line : lines) {
    blockWidth = std::max(blockWidth, metrics.horizontalAdvance(line));
    total += line.size();
  }
  // Only the gaps between lines use lineStep: three lines with a step of 50 and a font height of
  // 48 give 2 * 50 + 48 = 148. Empty text still splits into one empty line, so the gap count is
  // never negative.
  blockHeight = double(lines.size() - 1) * lineStep + metrics.height();
  pad = style.background ? s * std::max(0.0, finiteOr(style.backgroundPadding, 0)) : 0.0;
  outline = s * std::max(0.0, finiteOr(style.outlineWidth, 0));
  const double shadowReach = style.shadow ? (std::abs(finiteOr(style.shadowOffsetX, 0)) +
                                             std::abs(finiteOr(style.shadowOffsetY, 0)) +
                                             2 * std::max(0.0, finiteOr(style.shadowBlur, 0))) *
                                                s
                                          : 0.0;
  const double depth = std::max(finiteOr(style.depth, 0), 0.0) * s;
  const double glowReach = animated ? std::ceil(1.4 * em) : 0.0;
  // The widest effect sets the margin, as the effects overlap round the text. Depth and outline
  // add up because the extrusion shifts a silhouette that already includes the outline.
  margin = int(std::ceil(std::max(shadowReach, std::max(depth + outline, pad)) + 2 + glowReach));
  width = int(std::clamp(std::ceil(2.0 * margin + blockWidth), 1.0, 32767.0));
  height = int(std::clamp(std::ceil(2.0 * margin + blockHeight), 1.0, 32767.0));
}

TitleLayout fitTitleLayout(const TextStyle& style, double scale, double fontSize, bool animated) {
  TitleLayout layout(style, scale, fontSize, animated);
  // Font sizes round to whole pixels, so a lowered scale may still land a little high: try again.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const double area = double(layout.width) * layout.height;
    if (area <= kMaxTitlePixels) break;
    // Area grows with about the square of the scale, hence the root. A 16384 x 16384 picture has
    // four times the allowed pixels, so the scale is multiplied by 0.5 * 0.97 = 0.485. The layout
    // is then rebuilt whole, since font, metrics and margin all depend on the scale.
    const double s = std::max(layout.scale * std::sqrt(kMaxTitlePixels / area) * 0.97, 1e-4);
    layout = TitleLayout(style, s, fontSize, animated);
  }
  return layout;
}

QImage newTitlePicture(const TitleLayout& layout) {
  QImage image(layout.width, layout.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Works in picture coordinates, so the painter must not be moved to the text block yet. The margin
// exceeds the padding by at least 2 pixels, which leaves room for the box edge.
void drawTitleBox(QPainter& painter, const TitleLayout& layout, const TextStyle& style) {
  if (!style.background) return;
  QColor box = QColor::fromString(style.backgroundColor);
  box.setAlphaF(float(std::clamp(finiteOr(style.backgroundOpacity, 0.6), 0.0, 1.0)));
  const double m = layout.margin, pad = layout.pad;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(box);
  painter.drawRoundedRect(QRectF(m - pad, m - pad, layout.blockWidth + 2 * pad, layout.blockHeight + 2 * pad),
                          4 * layout.scale, 4 * layout.scale, Qt::AbsoluteSize);
  painter.restore();
}

QImage paintTitleLayer(const TitleLayout& layout, double factor, const std::function<void(QPainter&)>& draw) {
  QImage layer(std::max(1, int(std::ceil(layout.width * factor))),
               std::max(1, int(std::ceil(layout.height * factor))), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(factor, factor);
    // Moving after scaling keeps the margin in full-size pixels: a margin of 62 at factor 0.5 puts
    // the corner at layer pixel 31.
    p.translate(layout.margin, layout.margin);
    draw(p);
  }
  return layer;
}

ReadyLayer readyTitleLayer(const QImage& layer, double factor) {
  if (factor >= 1) return {layer, QPoint()};
  DoubledPart part = doubledPaintedPart(layer);
  return {std::move(part.image), part.at};
}

void drawReadyLayer(QPainter& painter, const ReadyLayer& layer) {
  if (!layer.image.isNull()) painter.drawImage(layer.at, layer.image);
}

ReadyLayer softTitleLayer(const TitleLayout& layout, double blur, QRgb colour,
                          const std::function<void(QPainter&)>& draw) {
  const double radius = std::isfinite(blur) ? std::max(blur, 0.0) : 0.0;
  // From 8 pixels of blur the layer is made at half size and the radius halves with it: 12 becomes
  // 6 on the small layer, and doubling brings it back to 12.
  const double f = radius >= 8 ? 0.5 : 1.0;
  QImage layer = paintTitleLayer(layout, f, draw);
  fillKeepingAlpha(layer, colour);
  blurImage(layer, radius * f);
  return readyTitleLayer(layer, f);
}

void drawReadyLayer(QPainter& painter, const ReadyLayer& layer, double opacity) {
  painter.save();
  painter.setOpacity(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0));
  drawReadyLayer(painter, layer);
  painter.restore();
}

void drawSoftLayer(QPainter& painter, const TitleLayout& layout, double blur, QRgb colour, double opacity,
                   const std::function<void(QPainter&)>& draw) {
  drawReadyLayer(painter, softTitleLayer(layout, blur, colour, draw), opacity);
}

// Counts UTF-16 units and rounds halves up: 7 units at 0.5 show 4. A reveal that is not finite
// shows the whole text.
qsizetype shownCharacters(qsizetype total, double reveal) {
  const double r = std::isfinite(reveal) ? std::clamp(reveal, 0.0, 1.0) : 1.0;
  return qsizetype(std::llround(double(total) * r));
}

}  // namespace kd
