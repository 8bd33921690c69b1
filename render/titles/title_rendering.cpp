/*
 * Turns a text style into a finished picture with its rectangle in title units. renderTitle sends
 * animated titles straight to a paint thread and static ones through keptStaticTitle, handing it
 * the function that draws. On that thread renderTitleHere either passes on to renderAnimatedTitle
 * or builds glyph paths and paints them from the bottom up: box, shadow, depth, outline, fill.
 * Box, shadow and depth are placed in picture coordinates; the painter moves to the text block's
 * corner only for the outline and fill.
 */
#include "render/titles/title_rendering.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/paint_threads.h"
#include "model/text_style.h"
#include "render/blur.h"
#include "render/point_operations.h"
#include "render/titles/kept_titles.h"
#include "render/titles/letter_animations.h"
#include "render/titles/title_layout.h"

namespace kd {

namespace {

// One line's glyphs, kept apart from the joined path because a gradient fill restarts at each
// line's own baseline.
struct DrawnLine {
  QPainterPath path;
  double baseline = 0.0;
};

QPen roundPen(const QColor& colour, double width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The text path drawn black: the outline's width too, so shadow and depth follow the outline.
void drawSilhouette(QPainter& painter, const QPainterPath& path, double outline) {
  // A stroke is centred on the path, so the pen is twice the outline: a width of 3 takes a pen of
  // 6, of which 3 lie outside the glyph.
  if (outline > 0) painter.strokePath(path, roundPen(Qt::black, 2 * outline));
  painter.fillPath(path, Qt::black);
}

}  // namespace

QBrush textFillBrush(bool gradient, const QColor& color, const QColor& gradientColor,
                     const QFontMetricsF& metrics, const QTransform& transform, double baseline) {
  if (!gradient) return QBrush(color);
  // With the baseline at 80 and a cap height of 56, the first colour sits at y = 24 and the second
  // at y = 80. Descenders below the baseline keep the second colour.
  QLinearGradient ramp(QPointF(0, baseline - metrics.capHeight()), QPointF(0, baseline));
  ramp.setColorAt(0, color);
  ramp.setColorAt(1, gradientColor);
  ramp.setSpread(QGradient::PadSpread);
  QBrush brush(ramp);
  brush.setTransform(transform);
  return brush;
}

// One layer per started pixel of depth: 10 units at scale 1.5 give 15. The cap is applied before
// the cast, so a huge depth cannot overflow int; one that is not finite gives 0.
int depthLayerCount(const TextStyle& style, double scale) {
  const double length = scale * std::max(std::isfinite(style.depth) ? style.depth : 0.0, 0.0);
  return int(std::min(std::ceil(length), 240.0));
}

void drawDepthExtrusion(QPainter& painter, const QImage& silhouette, const QRect& area,
                        const TextStyle& style, double scale) {
  const int layers = depthLayerCount(style, scale);
  if (layers <= 0 || area.isEmpty()) return;
  const double length = scale * std::max(style.depth, 0.0);
  // The length runs along the diagonal, so dividing by the root of 2 gives the shift per axis. A
  // length of 300 is capped at 240 layers, each 1.25 pixels further along the diagonal, about 0.88
  // per axis.
  const double step = length / layers / std::sqrt(2.0);
  const QImage cut = silhouette.copy(area);
  const QColor base = QColor::fromString(style.depthColor);
  QImage tints[4];
  // The four shades are tinted once and reused, rather than recolouring the silhouette for each of
  // up to 240 layers.
  for (int k = 0; k < 4; ++k) {
    tints[k] = cut;
    fillKeepingAlpha(tints[k], base.darker(100 + 25 * k).rgb());
  }
  // Far layers first and darkest; the nearer ones cover them, the nearest in the depth colour itself.
  for (int n = layers; n >= 1; --n) {
    // Splits the layers into quarters: with 8 layers, n = 8 and 7 take shade 3, 6 and 5 shade 2, 4
    // and 3 shade 1, 2 and 1 shade 0.
    const int k = std::min((4 * n - 4) / layers, 3);
    painter.drawImage(QPointF(area.left() + n * step, area.top() + n * step), tints[k]);
  }
}

TitleImage renderTitleHere(const TextStyle& style, double reveal, double scale, double fontSize,
                           double animationTime, double animationLength) {
  const double s0 = std::isfinite(scale) ? std::max(scale, 0.01) : 1.0;
  if (!style.letterAnim.isEmpty() && animationTime >= 0 && findLetterAnimation(style.letterAnim))
    return renderAnimatedTitle(style, reveal, s0, fontSize, animationTime, animationLength);

  const TitleLayout layout = fitTitleLayout(style, s0, fontSize, false);
  const double s = layout.scale;
  const QFontMetricsF& metrics = layout.metrics;

  QPainterPath textPath;
  // Winding fill keeps overlapping glyphs solid; the default odd-even rule would punch holes where
  // they cross.
  textPath.setFillRule(Qt::WindingFill);
  std::vector<DrawnLine> drawn;
  // The budget is spent line by line. "Hello" and "World" at 0.7 give 7: the first line takes 5
  // and the second shows "Wo".
  qsizetype budget = shownCharacters(layout.total, reveal);
  for (qsizetype i = 0; i < layout.lines.size(); ++i) {
    const QString& line = layout.lines[i];
    // Alignment uses the full line's advance, so left-to-right text stays in place while it is
    // typed on.
    const double advance = metrics.horizontalAdvance(line);
    double x = 0.0;
    if (style.alignment == TextAlignment::Center) x = (layout.blockWidth - advance) * 0.5;
    if (style.alignment == TextAlignment::Right) x = layout.blockWidth - advance;
    // The budget goes below zero once the text is used up, and left() with a negative count would
    // return the whole line.
    QString visible = line.left(std::max<qsizetype>(budget, 0));
    budget -= line.size();
    // Never half a character: a cut inside a surrogate pair shows one character fewer.
    if (!visible.isEmpty() && visible.back().isHighSurrogate()) visible.chop(1);
    if (visible.isEmpty()) continue;
    // Right-to-left text starts at its right edge, so the shown part is pushed there: 80 of 200
    // pixels moves it by 120.
    if (line.isRightToLeft()) x += advance - metrics.horizontalAdvance(visible);
    const double baseline = metrics.ascent() + double(i) * layout.lineStep;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(x, baseline), layout.font, visible);
    textPath.addPath(path);
    drawn.push_back({path, baseline});
  }

  TitleImage result;
  result.image = newTitlePicture(layout);
  result.rect =
      QRectF(-layout.width / (2 * s), -layout.height / (2 * s), layout.width / s, layout.height / s);
  const double m = layout.margin, o = layout.outline;

  QPainter painter(&result.image);
  painter.setRenderHint(QPainter::Antialiasing);
  drawTitleBox(painter, layout, style);
  if (style.shadow && !textPath.isEmpty()) {
    drawSoftLayer(painter, layout, s * std::max(0.0, style.shadowBlur),
                  QColor::fromString(style.shadowColor).rgb(), style.shadowOpacity, [&](QPainter& p) {
                    p.translate(s * style.shadowOffsetX, s * style.shadowOffsetY);
                    drawSilhouette(p, textPath, o);
                  });
  }
  // The second test skips depths under one pixel, which the rounded-up count would still give a
  // layer: 0.4 units at scale 2 are 0.8 pixels.
  if (depthLayerCount(style, s) >= 1 && std::max(style.depth, 0.0) * s >= 1 && !textPath.isEmpty()) {
    // Only the text's surroundings are copied for the extrusion, grown by the outline and 2 pixels
    // for soft edges, then cut to the picture.
    const QRect area = textPath.boundingRect()
                           .translated(m, m)
                           .adjusted(-(o + 2), -(o + 2), o + 2, o + 2)
                           .toAlignedRect()
                           .intersected(result.image.rect());
    QImage silhouette = newTitlePicture(layout);
    {
      QPainter silhouettePainter(&silhouette);
      silhouettePainter.setRenderHint(QPainter::Antialiasing);
      silhouettePainter.translate(m, m);
      drawSilhouette(silhouettePainter, textPath, o);
    }
    drawDepthExtrusion(painter, silhouette, area, style, s);
  }
  painter.translate(m, m);
  // All outlines go down before any fill, so the fills cover the inner half of the stroke and no
  // line's outline runs over a neighbour's letters.
  if (o > 0 && !textPath.isEmpty())
    painter.strokePath(textPath, roundPen(QColor::fromString(style.outlineColor), 2 * o));
  const QColor colour = QColor::fromString(style.color);
  const QColor gradientColour = QColor::fromString(style.gradientColor);
  for (const DrawnLine& line : drawn) {
    painter.fillPath(line.path, textFillBrush(style.gradient, colour, gradientColour, metrics, QTransform(),
                                              line.baseline));
  }
  painter.end();
  return result;
}

TitleImage renderTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                       double animationTime, double animationLength) {
  // A title is many small fills. Qt's raster engine hands the spans of each fill made outside its
  // global pool to that pool in parts and waits for them, which costs more than the fills; on a
  // thread of that pool it fills where it is, with the same pixels.
  const auto drawOnPool = [&] {
    TitleImage result;
    runOnPaintThreads(1, [&] {
      result = renderTitleHere(style, reveal, scale, fontSize, animationTime, animationLength);
    });
    return result;
  };
  // This test must match the one in renderTitleHere: keptStaticTitle is not given the animation
  // time, so a moving title has to branch off before it.
  if (!style.letterAnim.isEmpty() && animationTime >= 0 && findLetterAnimation(style.letterAnim))
    return drawOnPool();
  return keptStaticTitle(style, reveal, scale, fontSize, drawOnPool);
}

QColor letterColor(const QColor& color, const QString& animationId, double hueShift) {
  const double shift = std::isfinite(hueShift) ? hueShift : 0.0;
  // fmod keeps the sign, so 360 is added and the result wrapped again: -30 becomes 330 and 450
  // becomes 90.
  const double wrapped = std::fmod(std::fmod(shift, 360.0) + 360.0, 360.0);
  if (animationId == QLatin1String("rainbow")) {
    return QColor::fromHsvF(float(wrapped / 360.0), 0.75f, std::max(color.valueF(), 0.85f), 1.0f);
  }
  // Greys have a hue of -1 and no hue to turn, so they come back unchanged.
  if (shift != 0 && color.hsvHue() >= 0) {
    const double hue = std::fmod(color.hsvHueF() * 360.0 + shift, 360.0);
    return QColor::fromHsvF(float((hue < 0 ? hue + 360 : hue) / 360.0), color.hsvSaturationF(),
                            color.valueF(), color.alphaF());
  }
  return color;
}

}  // namespace kd
