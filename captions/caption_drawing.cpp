#include "captions/caption_drawing.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <vector>

#include "captions/caption_word_timing.h"
#include "model/sequence.h"
#include "render/titles/text_font.h"
#include "render/transitions/word_animation_scale.h"

namespace kd {

namespace {

// Caption sizes come from project files; held to the ranges the project reader accepts, and the
// pixel sizes bounded, so a damaged style cannot ask for huge glyphs or pens on a render thread.
constexpr double kMaxPixels = 4000.0;

double within(double value, double low, double high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : low;
}

// The style's sizes in output pixels, clamped.
struct Sizes {
  double fontPixels = 0;
  double penWidth = 0;  // 0: no outline
  double marginV = 0;
  double opacity = 0;
  double shadowOffset = 0;
};

Sizes sizesOf(const CaptionStyle& style, double scale) {
  const double s = within(scale, 0.0, 64.0);
  Sizes sizes;
  sizes.fontPixels = within(within(style.fontSize, 0.0, 2000.0) * s, 0.0, kMaxPixels);
  sizes.penWidth = within(2 * within(style.outlineWidth, 0.0, 400.0) * s, 0.0, kMaxPixels);
  sizes.marginV = within(style.marginV, 0.0, 0.45);
  sizes.opacity = within(style.backgroundOpacity, 0.0, 1.0);
  sizes.shadowOffset = within(within(style.shadow, 0.0, 0.5) * sizes.fontPixels, 0.0, kMaxPixels);
  return sizes;
}

QStringList layoutLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  for (const QString& part : text.split(u'\n')) {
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

// Top of a block of `count` lines at the style's position.
double blockTop(const CaptionStyle& style, const Sizes& sizes, double height, double blockHeight) {
  if (style.position == CaptionPosition::Top) return height * sizes.marginV;
  if (style.position == CaptionPosition::Middle) return (height - blockHeight) / 2;
  return height - height * sizes.marginV - blockHeight;
}

void fillBackground(QPainter* painter, const CaptionStyle& style, const Sizes& sizes, const QFontMetricsF& metrics,
                    double width, double top, double widest, double blockHeight) {
  QColor box = QColor::fromString(style.backgroundColor);
  box.setAlphaF(float(sizes.opacity));
  const double pad = metrics.height() * 0.25;
  painter->fillRect(QRectF((width - widest) / 2 - pad, top - pad / 2, widest + 2 * pad, blockHeight + pad), box);
}

QPen outlinePen(const QColor& colour, double width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

bool isOneOf(const QString& id, std::initializer_list<const char*> ids) {
  return std::any_of(ids.begin(), ids.end(), [&](const char* candidate) { return id == QLatin1StringView(candidate); });
}

}  // namespace

bool captionNeedsWordTiming(const SubtitleItem& item, const CaptionStyle& style) {
  return !style.animation.isEmpty() || style.uppercase || !item.key.isEmpty() || style.shadow > 0 || style.glow;
}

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
    drawSubtitleItem(painter, *item, item->effectiveStyle(track.style), frame - item->start, width, height, scale,
                     fps);
  }
}

void drawSubtitleItem(QPainter* painter, const SubtitleItem& item, const CaptionStyle& style, qint64 frameOffset,
                      double width, double height, double scale, double framesPerSecond) {
  if (captionNeedsWordTiming(item, style))
    drawWordTimedCaption(painter, item, style, frameOffset, width, height, scale, framesPerSecond);
  else
    drawCaptionText(painter, item.text, style, width, height, scale);
}

namespace {

// A whole-text caption drawn into `painter` in its own coordinates: background box, outline, fill.
// Returns the rectangle it may have painted (pen and box included).
QRectF paintCaptionText(QPainter* painter, const QString& text, const CaptionStyle& style, double width,
                        double height, double scale) {
  const Sizes sizes = sizesOf(style, scale);
  const QFont font = makeTextFont(style.fontFamily, style.bold ? 700 : 500, style.italic, sizes.fontPixels);
  const QFontMetricsF metrics(font);
  const QStringList lines = layoutLines(text, font, width);
  const double lineSpacing = metrics.lineSpacing();
  const double blockHeight = double(lines.size()) * lineSpacing;
  const double top = blockTop(style, sizes, height, blockHeight);

  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  double widest = 0.0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const double advance = metrics.horizontalAdvance(lines[i]);
    widest = std::max(widest, advance);
    path.addText(QPointF((width - advance) / 2, top + double(i) * lineSpacing + metrics.ascent()), font, lines[i]);
  }
  const double pad = metrics.height() * 0.25;
  QRectF painted = path.boundingRect().adjusted(-sizes.penWidth, -sizes.penWidth, sizes.penWidth, sizes.penWidth);
  if (style.background)
    painted |= QRectF((width - widest) / 2 - pad, top - pad / 2, widest + 2 * pad, blockHeight + pad);
  if (!painter) return painted;

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (style.background) fillBackground(painter, style, sizes, metrics, width, top, widest, blockHeight);
  if (sizes.penWidth > 0) painter->strokePath(path, outlinePen(QColor::fromString(style.outlineColor), sizes.penWidth));
  painter->fillPath(path, QBrush(QColor::fromString(style.color)));
  painter->restore();
  return painted;
}

// Whole-text captions stay the same for every frame they show, while stroking their outline costs
// several milliseconds a frame at 1080p: the drawn block is kept as a picture and laid down again.
// Shared by every render thread; a few blocks are kept, the least recently used goes first.
struct CaptionBlock {
  QString text;
  CaptionStyle style;
  double width = 0;
  double height = 0;
  double scale = 0;
  QPoint origin;  // whole pixels, so the block keeps the sub-pixel places it was drawn at
  QImage picture;
};

constexpr std::size_t kCachedBlocks = 16;
constexpr qint64 kMaxBlockPixels = 16 * 1024 * 1024;

std::mutex& blockMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by blockMutex(); most recently used first.
std::list<CaptionBlock>& cachedBlocks() {
  static std::list<CaptionBlock> blocks;
  return blocks;
}

bool sameBlock(const CaptionBlock& block, const QString& text, const CaptionStyle& style, double width,
               double height, double scale) {
  return block.width == width && block.height == height && block.scale == scale && block.text == text &&
         block.style == style;
}

}  // namespace

void drawCaptionText(QPainter* painter, const QString& text, const CaptionStyle& style, double width,
                     double height, double scale) {
  if (!painter || text.isEmpty()) return;
  // Only a plain translation keeps the picture's pixels where direct drawing would put them.
  const QTransform transform = painter->worldTransform();
  const bool plain = transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx()) &&
                     transform.dy() == std::floor(transform.dy()) && painter->opacity() == 1.0 &&
                     painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->device() &&
                     painter->device()->devicePixelRatioF() == 1.0;
  if (!plain) {
    paintCaptionText(painter, text, style, width, height, scale);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(blockMutex());
    std::list<CaptionBlock>& blocks = cachedBlocks();
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
      if (!sameBlock(*it, text, style, width, height, scale)) continue;
      blocks.splice(blocks.begin(), blocks, it);
      painter->drawImage(blocks.front().origin, blocks.front().picture);
      return;
    }
  }
  const QRect area = paintCaptionText(nullptr, text, style, width, height, scale).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxBlockPixels) {
    paintCaptionText(painter, text, style, width, height, scale);
    return;
  }
  CaptionBlock block{text, style, width, height, scale, area.topLeft(), QImage(area.size(), QImage::Format_ARGB32_Premultiplied)};
  if (block.picture.isNull()) {
    paintCaptionText(painter, text, style, width, height, scale);
    return;
  }
  block.picture.fill(Qt::transparent);
  {
    QPainter layer(&block.picture);
    layer.translate(-area.left(), -area.top());
    paintCaptionText(&layer, text, style, width, height, scale);
  }
  painter->drawImage(block.origin, block.picture);
  std::lock_guard<std::mutex> lock(blockMutex());
  std::list<CaptionBlock>& blocks = cachedBlocks();
  blocks.push_front(std::move(block));
  if (blocks.size() > kCachedBlocks) blocks.pop_back();
}

void drawWordTimedCaption(QPainter* painter, const SubtitleItem& item, const CaptionStyle& style,
                          qint64 frameOffset, double width, double height, double scale, double framesPerSecond) {
  if (!painter) return;
  const QString text = style.uppercase ? item.text.toUpper() : item.text;
  if (text.trimmed().isEmpty()) return;

  const QString& animation = style.animation;
  const auto [spoken, framesIn] = spokenWordAt(item, frameOffset);
  const double seconds = framesPerSecond > 1 ? double(framesIn) / framesPerSecond : double(framesIn);
  const double progress = spokenWordProgress(item, frameOffset);
  const std::vector<bool> keys = keyWordFlags(item);
  const auto isKey = [&](int g) { return g >= 0 && size_t(g) < keys.size() && keys[size_t(g)]; };

  const Sizes sizes = sizesOf(style, scale);
  const QFont font = makeTextFont(style.fontFamily, style.bold ? 800 : 500, style.italic, sizes.fontPixels);
  const QFontMetricsF metrics(font);

  // Lines of words with the index of their first word.
  struct Line {
    QStringList words;
    int first = 0;
  };
  std::vector<Line> lines;
  if (animation == QLatin1StringView("single")) {
    const QStringList words = captionWords(text);
    const int s = std::clamp(spoken, 0, int(words.size()) - 1);
    lines.push_back({QStringList{words[s]}, s});
  } else {
    int next = 0;
    for (const QString& line : layoutLines(text, font, width)) {
      Line l{line.split(u' ', Qt::SkipEmptyParts), next};
      next += int(l.words.size());
      lines.push_back(std::move(l));
    }
  }

  const QColor textColour = QColor::fromString(style.color);
  const QColor highlight = QColor::fromString(style.highlightColor);
  const QColor outline = QColor::fromString(style.outlineColor);
  const QColor keyColour = QColor::fromString(style.keyColor);
  const double lineSpacing = metrics.lineSpacing();
  const double ascent = metrics.ascent();
  const double h = metrics.height();
  const double space = metrics.horizontalAdvance(u' ');
  const double blockHeight = double(lines.size()) * lineSpacing;
  const double y0 = blockTop(style, sizes, height, blockHeight);
  const double spokenScale = wordAnimationScale(animation, seconds);
  const auto factorOf = [&](int g) { return (g == spoken ? spokenScale : 1.0) * (isKey(g) ? 1.15 : 1.0); };
  const bool hides = isOneOf(animation, {"reveal", "bounce", "type"});
  const bool highlights = isOneOf(animation, {"highlight", "pop", "bounce", "single", "dim"});
  const bool boxes = animation == QLatin1StringView("box");
  const bool wipes = animation == QLatin1StringView("wipe");
  const bool types = animation == QLatin1StringView("type");
  const bool dims = animation == QLatin1StringView("dim");

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (style.background) {
    double widest = 0;
    for (const Line& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line.words.join(u' ')));
    fillBackground(painter, style, sizes, metrics, width, y0, widest, blockHeight);
  }

  for (size_t j = 0; j < lines.size(); ++j) {
    const Line& line = lines[j];
    std::vector<double> advances;
    double lineWidth = 0;
    for (qsizetype k = 0; k < line.words.size(); ++k) {
      advances.push_back(metrics.horizontalAdvance(line.words[k]));
      lineWidth += advances.back() * factorOf(line.first + int(k)) + (k > 0 ? space : 0.0);
    }
    const bool rtl = line.words.join(u' ').isRightToLeft();
    double x = rtl ? (lineWidth + width) / 2 : (width - lineWidth) / 2;
    const double baseline = y0 + double(j) * lineSpacing + ascent;
    const double top = baseline - ascent;

    for (qsizetype k = 0; k < line.words.size(); ++k) {
      const int g = line.first + int(k);
      const QString& word = line.words[k];
      const double a = advances[size_t(k)];
      const double f = factorOf(g);
      if (rtl) x -= a * f;
      const bool hidden = hides && g > spoken;
      if (!hidden) {
        const double left = x + (f - 1) * a / 2;
        if (boxes && g == spoken) {
          const double r = h * 0.18;
          painter->setPen(Qt::NoPen);
          painter->setBrush(highlight);
          painter->drawRoundedRect(QRectF(left - r, top - 0.3 * r, a + 2 * r, h + 0.6 * r), r, r);
        }
        const bool highlighted = highlights && g == spoken;
        QString shown = word;
        if (types && g == spoken)
          shown = word.left(std::max<qsizetype>(1, qsizetype(std::ceil(double(word.size()) * progress))));
        const double shownAdvance = shown.size() == word.size() ? a : metrics.horizontalAdvance(shown);
        QPainterPath glyphs;
        glyphs.setFillRule(Qt::WindingFill);
        glyphs.addText(QPointF(rtl ? a - shownAdvance : 0.0, 0.0), font, shown);
        QTransform place;
        place.translate(left + a / 2, top + h / 2);
        place.scale(f, f);
        place.translate(-a / 2, ascent - h / 2);
        const QPainterPath path = place.map(glyphs);

        QColor fill = textColour;
        QColor edge = outline;
        if (highlighted || (wipes && g < spoken)) {
          fill = highlight;
        } else {
          fill = isKey(g) ? keyColour : textColour;
          if (dims && g > spoken) {
            fill.setAlphaF(fill.alphaF() * 0.35f);
            edge.setAlphaF(edge.alphaF() * 0.35f);
          }
        }
        const QPen pen = outlinePen(edge, sizes.penWidth);
        if (sizes.shadowOffset > 0) {
          const QPainterPath shadow = path.translated(sizes.shadowOffset, sizes.shadowOffset);
          if (sizes.penWidth > 0) painter->strokePath(shadow, pen);
          painter->fillPath(shadow, edge);
        }
        if (style.glow && highlighted) {
          QColor glow = highlight;
          glow.setAlphaF(0.22f);
          for (const double w : {0.24, 0.15, 0.08}) painter->strokePath(path, outlinePen(glow, h * w));
        }
        if (sizes.penWidth > 0) painter->strokePath(path, pen);
        painter->fillPath(path, fill);
        if (wipes && g == spoken) {
          const QRectF r = path.boundingRect();
          const double filled = progress * r.width();
          painter->save();
          painter->setClipRect(QRectF(rtl ? r.right() - filled : r.left(), r.top(), filled, r.height()),
                               Qt::ReplaceClip);
          painter->fillPath(path, highlight);
          painter->restore();
        }
        if (types && g == spoken) {
          const double c = std::max(1.0, h * 0.07);
          const double cx = rtl ? left + a - shownAdvance - 2 * c : left + shownAdvance + c;
          painter->fillRect(QRectF(cx, baseline - ascent * 0.85, c, ascent * 0.95), highlight);
        }
      }
      x = rtl ? x - space : x + a * f + space;
    }
  }
  painter->restore();
}

}  // namespace kd
