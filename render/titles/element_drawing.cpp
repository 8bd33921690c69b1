/*
 * Builds the paths, fonts and fitted words that element painters share, and draws them through the
 * kept fills and strokes so that work repeated between frames can be reused. The path builders
 * depend on their arguments alone. The drawing routines layer from back to front, so the order of
 * their calls decides what stays visible.
 */
#include "render/titles/element_drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "render/titles/element_fill_cache.h"
#include "render/titles/element_stroke_cache.h"
#include "render/titles/text_font.h"

namespace kd {

// Unsigned wrap-around mixes the two keys, so the same pair gives the same value in 0..1 (both
// ends included) in every frame, with no state kept.
double elementNoise(quint32 a, quint32 b) {
  quint32 h = (a * 0x9E3779B1u) ^ (b + 0x7F4A7C15u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return double(h & 0xFFFFu) / 65535.0;
}

QPainterPath starPath(int points, double outerRadius, double innerRadius) {
  QPainterPath path;
  if (points <= 0) return path;
  // A painter asking for thousands of points is a mistake, not a star; keep the loop bounded.
  const int n = std::min(points, 4096);
  // Corners alternate between the radii, starting straight up since y grows downwards: 5 points
  // give 10 corners, 36 degrees apart.
  for (int i = 0; i < 2 * n; ++i) {
    const double angle = i * M_PI / n - M_PI / 2;
    const double radius = i % 2 == 0 ? outerRadius : innerRadius;
    const QPointF point(std::cos(angle) * radius, std::sin(angle) * radius);
    if (i == 0)
      path.moveTo(point);
    else
      path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

QPainterPath heartPath(double size) {
  const double s = size;
  QPainterPath path;
  path.moveTo(0, 0.35 * s);
  path.cubicTo(-0.75 * s, -0.1 * s, -0.45 * s, -0.75 * s, 0, -0.3 * s);
  path.cubicTo(0.45 * s, -0.75 * s, 0.75 * s, -0.1 * s, 0, 0.35 * s);
  return path;
}

QPainterPath partialPath(const QPainterPath& path, double fraction) {
  QPainterPath out;
  // The negated test also turns NaN away.
  if (!(fraction > 0) || path.isEmpty()) return out;
  const double f = std::min(fraction, 1.0);
  const int n = std::max(2, int(std::ceil(96 * f)));
  out.moveTo(path.pointAtPercent(0));
  // Curves become short chords: fraction 0.5 gives 48 of them, ending at 0.5. The min keeps
  // rounding from passing the path's end.
  for (int i = 1; i <= n; ++i) out.lineTo(path.pointAtPercent(std::min(1.0, i * f / n)));
  return out;
}

// Three copies, the farthest and faintest first: alpha 90 gives 22, 30 and 45 at 1.75, 1.5 and
// 1.25 times the offset.
void drawPathShadow(QPainter& painter, const QPainterPath& path, QPointF offset, int alpha) {
  // A shape that stands still casts the same shadow every frame.
  for (int n = 3; n >= 1; --n)
    drawKeptFill(painter, path.translated(offset * (1 + 0.25 * n)), QColor(0, 0, 0, std::clamp(alpha / (n + 1), 0, 255)));
}

void drawStickerStroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  auto pen = [](const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); };
  // A drawn-on stroke is the same path in every frame once it is complete.
  drawKeptStroke(painter, path.translated(0, 5), pen(QColor(0, 0, 0, 70), width + 8));
  // Seven units wider than the colour drawn over it, so a 3.5 unit white rim shows on each side.
  drawKeptStroke(painter, path, pen(Qt::white, width + 7));
  drawKeptStroke(painter, path, pen(color, width));
  painter.restore();
}

QFont elementFont(bool italic, int weight, double pixelSize) {
  static const QString family = [] {
    for (const QString& candidate : {QStringLiteral("Bahnschrift"), tr("Arial Black"), tr("Segoe UI")}) {
      if (!candidate.isEmpty() && isFontAvailable(candidate)) return candidate;
    }
    return QString();
  }();
  QFont font = makeTextFont(family, weight, italic, pixelSize);
  if (family == QLatin1String("Bahnschrift")) font.setStretch(87);
  return font;
}

namespace {

FittedWords layOutWords(const QString& text, const QRectF& rect, bool italic, double pixelSize, int weight) {
  double size = pixelSize;
  QFont font = elementFont(italic, weight, size);
  FittedWords words;
  // Twelve steps stop at about 0.28 of the asked size, so very long words may still overflow the
  // width. Height is not checked.
  while (words.steps < 12 && QFontMetricsF(font).horizontalAdvance(text) > rect.width()) {
    size *= 0.9;
    font = elementFont(italic, weight, size);
    ++words.steps;
  }
  const QFontMetricsF metrics(font);
  const double advance = metrics.horizontalAdvance(text);
  // Centres ascent plus descent, not the baseline: ascent 40 and descent 10 put the baseline 15
  // below the middle.
  const QPointF baseline(rect.x() + rect.width() / 2 - advance / 2,
                         rect.y() + rect.height() / 2 + (metrics.ascent() - metrics.descent()) / 2);
  // Under the default odd-even rule, overlapping glyph contours would cut holes in each other.
  words.path.setFillRule(Qt::WindingFill);
  words.path.addText(baseline, font, text);
  return words;
}

}  // namespace

int drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, const QColor& fill,
                   const QColor& outline, bool italic, double pixelSize, double outlineWidth, int weight) {
  if (text.isEmpty()) return 0;
  // Shaping the words and turning their glyphs into a path, then stroking that path, is the same
  // work every frame: the words only move with the painter's transform.
  FittedWords& words = keptFittedWords(text, rect, italic, pixelSize, weight, layOutWords);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (outline.isValid() && outlineWidth > 0) {
    // Doubled because the pen straddles the glyph edge and the later fill covers its inner half.
    const QPen pen(outline, 2 * outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (strokeIsKeepable(painter, pen)) {
      drawKeptFill(painter, wordsOutline(words, pen), outline);
    } else {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(pen);
      painter.drawPath(words.path);
    }
  }
  drawKeptFill(painter, words.path, fill);
  painter.restore();
  return words.steps;
}

}  // namespace kd
