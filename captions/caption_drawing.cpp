#include "captions/caption_drawing.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "model/sequence.h"

namespace kd {

namespace {

// Caption sizes come from project files; bounded so a damaged file cannot ask for huge glyphs.
constexpr double kMaxFontPixels = 4000.0;

QFont captionFont(const CaptionStyle& style, double scale) {
  const QString family = style.fontFamily.isEmpty()
                             ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                             : style.fontFamily;
  QFont font(family, -1, -1, false);
  const double size =
      std::isfinite(style.fontSize * scale) ? std::clamp(style.fontSize * scale, 0.0, kMaxFontPixels) : 0;
  const int pixels = int(std::round(size));
  font.setPixelSize(pixels <= 0 ? 1 : pixels);
  font.setWeight(style.bold ? QFont::Bold : QFont::Medium);
  font.setStyle(style.italic ? QFont::StyleItalic : QFont::StyleNormal);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QStringList layoutLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  for (const QString& part : text.split(QLatin1Char('\n'))) {
    if (part.isEmpty()) {
      lines.push_back(QString());
      continue;
    }
    QTextLayout layout(part, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(0.9 * width);
      lines.push_back(part.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
  }
  return lines;
}

}  // namespace

void drawSubtitles(QPainter* painter, const Sequence& sequence, qint64 frame, double scale) {
  if (!painter) return;
  const double width = sequence.width * scale;
  const double height = sequence.height * scale;
  const double fps = sequence.frameRate.num > 0 && sequence.frameRate.den > 0
                         ? double(sequence.frameRate.num) / sequence.frameRate.den
                         : 30.0;
  for (const SubtitleTrack& track : sequence.subtitleTracks) {
    if (track.hidden) continue;
    const SubtitleItem* item = track.itemAt(frame);
    if (!item) continue;
    drawSubtitleItem(painter, *item, item->effectiveStyle(track.style), frame - item->start, width, height,
                     scale, fps);
  }
}

void drawSubtitleItem(QPainter* painter, const SubtitleItem& item, const CaptionStyle& style,
                      qint64 /*frameOffset*/, double width, double height, double scale,
                      double /*framesPerSecond*/) {
  drawCaptionText(painter, item.text, style, width, height, scale);
}

void drawCaptionText(QPainter* painter, const QString& text, const CaptionStyle& style, double width,
                     double height, double scale) {
  if (!painter || text.isEmpty()) return;
  const QFont font = captionFont(style, scale);
  const QFontMetricsF metrics(font);
  const QStringList lines = layoutLines(text, font, width);
  const double lineSpacing = metrics.lineSpacing();
  const double blockHeight = double(lines.size()) * lineSpacing;
  const double margin = std::isfinite(style.marginV) ? style.marginV : 0.0;
  double top = height - height * margin - blockHeight;
  if (style.position == CaptionPosition::Top) top = height * margin;
  if (style.position == CaptionPosition::Middle) top = (height - blockHeight) / 2;

  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  double widest = 0.0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const double advance = metrics.horizontalAdvance(lines[i]);
    widest = std::max(widest, advance);
    path.addText(QPointF((width - advance) / 2, top + double(i) * lineSpacing + metrics.ascent()), font,
                 lines[i]);
  }

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (style.background) {
    QColor box = QColor::fromString(style.backgroundColor);
    box.setAlphaF(
        float(std::clamp(std::isfinite(style.backgroundOpacity) ? style.backgroundOpacity : 0.0, 0.0, 1.0)));
    const double pad = metrics.height() * 0.25;
    painter->fillRect(QRectF((width - widest) / 2 - pad, top - pad / 2, widest + 2 * pad, blockHeight + pad),
                      box);
  }
  if (style.outlineWidth > 0) {
    const double penWidth = std::min(2 * style.outlineWidth * scale, kMaxFontPixels);
    painter->strokePath(path, QPen(QBrush(QColor::fromString(style.outlineColor)), penWidth, Qt::SolidLine,
                                   Qt::RoundCap, Qt::RoundJoin));
  }
  painter->fillPath(path, QBrush(QColor::fromString(style.color)));
  painter->restore();
}

}  // namespace kd
