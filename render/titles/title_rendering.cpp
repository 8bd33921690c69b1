#include "render/titles/title_rendering.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/text_style.h"
#include "render/blur.h"
#include "render/point_operations.h"

namespace kd {

namespace {

QColor colourFrom(const QString& text) {
  return QColor::fromString(text);
}

struct DrawnLine {
  QPainterPath path;
  double baseline = 0.0;
};

QBrush fillBrush(bool gradient, const QColor& colour, const QColor& gradientColour,
                 const QFontMetricsF& metrics, double baseline) {
  if (!gradient) return QBrush(colour);
  QLinearGradient ramp(QPointF(0, baseline - metrics.capHeight()), QPointF(0, baseline));
  ramp.setColorAt(0, colour);
  ramp.setColorAt(1, gradientColour);
  ramp.setSpread(QGradient::PadSpread);
  return QBrush(ramp);
}

}  // namespace

TitleImage renderTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                       double /*animationTime*/, double /*animationLength*/) {
  const double s = std::isfinite(scale) ? std::clamp(scale, 0.01, 64.0) : 1.0;
  const double r = std::isfinite(reveal) ? std::clamp(reveal, 0.0, 1.0) : 1.0;
  const double size = std::isfinite(fontSize) ? std::clamp(fontSize, 0.0, 4000.0) : 0.0;

  QFont font = makeTextFont(style.fontFamily, style.weight, style.italic, size * s);
  font.setLetterSpacing(QFont::AbsoluteSpacing,
                        s * (std::isfinite(style.letterSpacing) ? style.letterSpacing : 0));
  const QFontMetricsF metrics(font);

  const QStringList lines = style.text.split(QLatin1Char('\n'));
  const double lineStep =
      std::max(std::isfinite(style.lineHeight) ? style.lineHeight : 1.0, 0.3) * metrics.lineSpacing();
  double blockWidth = 1.0;
  qsizetype total = 0;
  for (const QString& line : lines) {
    blockWidth = std::max(blockWidth, metrics.horizontalAdvance(line));
    total += line.size();
  }
  const double blockHeight = double(lines.size() - 1) * lineStep + metrics.height();
  const qsizetype shown = qsizetype(std::llround(double(total) * r));

  QPainterPath textPath;
  textPath.setFillRule(Qt::WindingFill);
  std::vector<DrawnLine> drawn;
  qsizetype budget = shown;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const double advance = metrics.horizontalAdvance(line);
    double x = 0.0;
    if (style.alignment == TextAlignment::Center) x = (blockWidth - advance) * 0.5;
    if (style.alignment == TextAlignment::Right) x = blockWidth - advance;
    QString visible = line.left(std::max<qsizetype>(budget, 0));
    budget -= line.size();
    if (!visible.isEmpty() && visible.back().isHighSurrogate()) visible.chop(1);
    if (visible.isEmpty()) continue;
    if (line.isRightToLeft()) x += advance - metrics.horizontalAdvance(visible);
    const double baseline = metrics.ascent() + double(i) * lineStep;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(x, baseline), font, visible);
    textPath.addPath(path);
    drawn.push_back({path, baseline});
  }

  const double pad = style.background ? s * std::max(0.0, style.backgroundPadding) : 0.0;
  const double outline = s * std::max(0.0, style.outlineWidth);
  const double shadowReach = style.shadow ? (std::abs(style.shadowOffsetX) + std::abs(style.shadowOffsetY) +
                                             2 * std::max(0.0, style.shadowBlur)) *
                                                s
                                          : 0.0;
  const double margin =
      std::ceil(std::max(shadowReach, std::max(std::max(style.depth, 0.0) * s + outline, pad)) + 2);
  // The picture is bounded whatever the style asks, so a damaged file cannot ask for gigapixels.
  const int width = int(std::clamp(std::ceil(2 * margin + blockWidth), 1.0, 16384.0));
  const int height = int(std::clamp(std::ceil(2 * margin + blockHeight), 1.0, 16384.0));

  TitleImage result;
  result.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  result.image.fill(Qt::transparent);
  result.rect = QRectF(-width / (2 * s), -height / (2 * s), width / s, height / s);

  QPainter painter(&result.image);
  painter.setRenderHint(QPainter::Antialiasing);
  if (style.background) {
    QColor box = colourFrom(style.backgroundColor);
    box.setAlphaF(float(std::clamp(style.backgroundOpacity, 0.0, 1.0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(box);
    painter.drawRoundedRect(QRectF(margin - pad, margin - pad, blockWidth + 2 * pad, blockHeight + 2 * pad),
                            4 * s, 4 * s, Qt::AbsoluteSize);
  }
  const QPen outlinePen(QBrush(colourFrom(style.outlineColor)), 2 * outline, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin);
  if (style.shadow && !textPath.isEmpty()) {
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
      QPainter shadowPainter(&shadow);
      shadowPainter.setRenderHint(QPainter::Antialiasing);
      shadowPainter.translate(margin + s * style.shadowOffsetX, margin + s * style.shadowOffsetY);
      if (outline > 0)
        shadowPainter.strokePath(textPath,
                                 QPen(Qt::black, 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      shadowPainter.fillPath(textPath, Qt::black);
    }
    fillKeepingAlpha(shadow, colourFrom(style.shadowColor).rgb());
    blurImage(shadow, s * std::max(0.0, style.shadowBlur));
    painter.setOpacity(std::clamp(style.shadowOpacity, 0.0, 1.0));
    painter.drawImage(0, 0, shadow);
    painter.setOpacity(1.0);
  }
  painter.translate(margin, margin);
  if (outline > 0 && !textPath.isEmpty()) painter.strokePath(textPath, outlinePen);
  const QColor colour = colourFrom(style.color);
  const QColor gradientColour = colourFrom(style.gradientColor);
  for (const DrawnLine& line : drawn) {
    painter.fillPath(line.path, fillBrush(style.gradient, colour, gradientColour, metrics, line.baseline));
  }
  painter.end();
  return result;
}

}  // namespace kd
