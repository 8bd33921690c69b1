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
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "captions/caption_word_timing.h"
#include "app/core/paint_threads.h"
#include "captions/path_pieces.h"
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

// Only a plain translation by whole pixels keeps a kept picture's pixels where direct drawing would
// put them.
bool drawsPlainly(const QPainter* painter) {
  const QTransform transform = painter->worldTransform();
  return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx()) &&
         transform.dy() == std::floor(transform.dy()) && painter->opacity() == 1.0 &&
         painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->device() &&
         painter->device()->devicePixelRatioF() == 1.0;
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

// A whole-text caption laid out: its lines as one glyph path, the block's place and widest line, and
// the rectangle it may paint (pen and box included).
struct CaptionText {
  Sizes sizes;
  QFont font;
  QPainterPath path;
  double top = 0, widest = 0, blockHeight = 0;
  QRectF painted;
};

CaptionText layoutCaptionText(const QString& text, const CaptionStyle& style, double width, double height,
                              double scale) {
  CaptionText laid;
  laid.sizes = sizesOf(style, scale);
  laid.font = makeTextFont(style.fontFamily, style.bold ? 700 : 500, style.italic, laid.sizes.fontPixels);
  const QFontMetricsF metrics(laid.font);
  const QStringList lines = layoutLines(text, laid.font, width);
  const double lineSpacing = metrics.lineSpacing();
  laid.blockHeight = double(lines.size()) * lineSpacing;
  laid.top = blockTop(style, laid.sizes, height, laid.blockHeight);
  laid.path.setFillRule(Qt::WindingFill);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const double advance = metrics.horizontalAdvance(lines[i]);
    laid.widest = std::max(laid.widest, advance);
    laid.path.addText(QPointF((width - advance) / 2, laid.top + double(i) * lineSpacing + metrics.ascent()), laid.font,
                      lines[i]);
  }
  const double pad = metrics.height() * 0.25;
  const double pen = laid.sizes.penWidth;
  laid.painted = laid.path.boundingRect().adjusted(-pen, -pen, pen, pen);
  if (style.background)
    laid.painted |= QRectF((width - laid.widest) / 2 - pad, laid.top - pad / 2, laid.widest + 2 * pad, laid.blockHeight + pad);
  return laid;
}

// The laid-out caption drawn into `painter` in its own coordinates: background box, outline, fill.
// The outline and the fill go down piece by piece where the pieces' pixels cannot touch, which
// draws the same pixels in a fraction of the time; into a kept picture (`picture`, at `origin` in
// the caption's coordinates) the pieces are spread over the paint threads, each outlined and filled
// on its own (no pixel of one is a pixel of another, so their order does not matter). The threads take
// them one at a time, the largest first, so that no thread is left with the long words.
void paintCaptionText(QPainter* painter, const CaptionText& laid, const CaptionStyle& style, double width,
                      QImage* picture = nullptr, QPoint origin = {}) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (style.background)
    fillBackground(painter, style, laid.sizes, QFontMetricsF(laid.font), width, laid.top, laid.widest, laid.blockHeight);
  const std::vector<QPainterPath> pieces =
      painter->compositionMode() == QPainter::CompositionMode_SourceOver
          ? separatePathPieces(laid.path, laid.sizes.penWidth / 2, painter->deviceTransform())
          : std::vector<QPainterPath>{laid.path};
  const QColor outline = QColor::fromString(style.outlineColor);
  const QColor fill = QColor::fromString(style.color);
  if (picture && pieces.size() > 1) {
    painter->restore();
    painter->end();
    uchar* const bits = picture->bits();
    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return pieces[a].elementCount() > pieces[b].elementCount();
    });
    std::atomic<std::size_t> next{0};
    runOnPaintThreads(std::min(int(pieces.size()), QThread::idealThreadCount()), [&] {
      // A painter of its own on the picture's pixels per band; each piece and pen is its own object.
      QImage pixels(bits, picture->width(), picture->height(), picture->bytesPerLine(), picture->format());
      QPainter band(&pixels);
      band.setRenderHint(QPainter::Antialiasing);
      band.translate(-origin.x(), -origin.y());
      const QPen pen = outlinePen(outline, laid.sizes.penWidth);
      for (std::size_t i = next++; i < order.size(); i = next++) {
        const QPainterPath& piece = pieces[order[i]];
        if (laid.sizes.penWidth > 0) band.strokePath(piece, pen);
        band.fillPath(piece, fill);
      }
    });
    return;
  }
  if (laid.sizes.penWidth > 0) {
    const QPen pen = outlinePen(outline, laid.sizes.penWidth);
    for (const QPainterPath& piece : pieces) painter->strokePath(piece, pen);
  }
  for (const QPainterPath& piece : pieces) painter->fillPath(piece, fill);
  painter->restore();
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
  if (!drawsPlainly(painter)) {
    paintCaptionText(painter, layoutCaptionText(text, style, width, height, scale), style, width);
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
  const CaptionText laid = layoutCaptionText(text, style, width, height, scale);
  const QRect area = laid.painted.toAlignedRect().adjusted(-1, -1, 1, 1);
  if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxBlockPixels) {
    paintCaptionText(painter, laid, style, width);
    return;
  }
  CaptionBlock block{text, style, width, height, scale, area.topLeft(), QImage(area.size(), QImage::Format_ARGB32_Premultiplied)};
  if (block.picture.isNull()) {
    paintCaptionText(painter, laid, style, width);
    return;
  }
  block.picture.fill(Qt::transparent);
  {
    QPainter layer(&block.picture);
    layer.translate(-area.left(), -area.top());
    paintCaptionText(&layer, laid, style, width, &block.picture, area.topLeft());
  }
  painter->drawImage(block.origin, block.picture);
  std::lock_guard<std::mutex> lock(blockMutex());
  std::list<CaptionBlock>& blocks = cachedBlocks();
  blocks.push_front(std::move(block));
  if (blocks.size() > kCachedBlocks) blocks.pop_back();
}

namespace {

// A word-timed caption laid out once: its font and measures, its lines of words with each word's
// advance and glyph outline, and which words are key words. What a frame changes (the spoken word,
// its scale, colours and hidden words) is applied when drawing, so every frame draws exactly what a
// fresh layout would. Kept per text, key words, look, width and scale, shared by the render threads.
struct TimedWord {
  QString text;
  double advance = 0;
  QPainterPath glyphs;  // at the origin, baseline at 0
};

struct TimedLine {
  std::vector<TimedWord> words;
  int first = 0;              // index of its first word in the caption
  double joinedAdvance = 0;  // of its words joined by single spaces
  bool rtl = false;
};

struct TimedLayout {
  QString sourceText;
  QString text;  // as drawn (upper-cased when the look says so)
  QStringList keyWords;
  CaptionStyle style;
  double width = 0;
  double scale = 0;

  Sizes sizes;
  double lineSpacing = 0, ascent = 0, h = 0, space = 0;
  // One line per laid-out line; for the "single" animation one line per word.
  std::vector<TimedLine> lines;
  std::vector<bool> keys;
};

TimedLine timedLine(const QStringList& words, int first, const QFont& font, const QFontMetricsF& metrics) {
  TimedLine line;
  line.first = first;
  for (const QString& word : words) {
    TimedWord w{word, metrics.horizontalAdvance(word), QPainterPath()};
    w.glyphs.setFillRule(Qt::WindingFill);
    w.glyphs.addText(QPointF(0.0, 0.0), font, word);
    line.words.push_back(std::move(w));
  }
  const QString joined = words.join(u' ');
  line.joinedAdvance = metrics.horizontalAdvance(joined);
  line.rtl = joined.isRightToLeft();
  return line;
}

std::shared_ptr<const TimedLayout> makeTimedLayout(const SubtitleItem& item, const QString& text,
                                                   const CaptionStyle& style, double width, double scale) {
  auto layout = std::make_shared<TimedLayout>();
  layout->sourceText = item.text;
  layout->text = text;
  layout->keyWords = item.key;
  layout->style = style;
  layout->width = width;
  layout->scale = scale;
  layout->sizes = sizesOf(style, scale);
  // The font stays here: a font is not shared between threads, so drawing makes its own where it
  // needs one.
  const QFont font = makeTextFont(style.fontFamily, style.bold ? 800 : 500, style.italic, layout->sizes.fontPixels);
  const QFontMetricsF metrics(font);
  layout->lineSpacing = metrics.lineSpacing();
  layout->ascent = metrics.ascent();
  layout->h = metrics.height();
  layout->space = metrics.horizontalAdvance(u' ');
  if (style.animation == QLatin1StringView("single")) {
    const QStringList words = captionWords(text);
    for (qsizetype k = 0; k < words.size(); ++k)
      layout->lines.push_back(timedLine(QStringList{words[k]}, int(k), font, metrics));
  } else {
    int next = 0;
    for (const QString& line : layoutLines(text, font, width)) {
      layout->lines.push_back(timedLine(line.split(u' ', Qt::SkipEmptyParts), next, font, metrics));
      next += int(layout->lines.back().words.size());
    }
  }
  layout->keys = keyWordFlags(item);
  return layout;
}

constexpr std::size_t kCachedTimedLayouts = 16;

std::mutex& timedLayoutMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by timedLayoutMutex(); most recently used first.
std::list<std::shared_ptr<const TimedLayout>>& cachedTimedLayouts() {
  static std::list<std::shared_ptr<const TimedLayout>> layouts;
  return layouts;
}

std::shared_ptr<const TimedLayout> timedLayoutFor(const SubtitleItem& item, const QString& text,
                                                  const CaptionStyle& style, double width, double scale) {
  const auto same = [&](const TimedLayout& l) {
    return l.width == width && l.scale == scale && l.sourceText == item.text && l.text == text &&
           l.keyWords == item.key && l.style == style;
  };
  {
    std::lock_guard<std::mutex> lock(timedLayoutMutex());
    auto& layouts = cachedTimedLayouts();
    for (auto it = layouts.begin(); it != layouts.end(); ++it) {
      if (!same(**it)) continue;
      layouts.splice(layouts.begin(), layouts, it);
      return layouts.front();
    }
  }
  std::shared_ptr<const TimedLayout> made = makeTimedLayout(item, text, style, width, scale);
  std::lock_guard<std::mutex> lock(timedLayoutMutex());
  auto& layouts = cachedTimedLayouts();
  layouts.push_front(made);
  if (layouts.size() > kCachedTimedLayouts) layouts.pop_back();
  return made;
}

// What one frame of a word-timed caption shows: the spoken word and how far it is, and what the
// animation does with the words around it.
struct TimedFrame {
  int spoken = 0;
  double progress = 0;
  double spokenScale = 1;
  bool hides = false, highlights = false, boxes = false, wipes = false, types = false, dims = false;
  QColor text, highlight, outline, key;
};

TimedFrame timedFrame(const SubtitleItem& item, const CaptionStyle& style, qint64 frameOffset, double framesPerSecond) {
  TimedFrame frame;
  const QString& animation = style.animation;
  const auto [spoken, framesIn] = spokenWordAt(item, frameOffset);
  frame.spoken = spoken;
  const double seconds = framesPerSecond > 1 ? double(framesIn) / framesPerSecond : double(framesIn);
  frame.progress = spokenWordProgress(item, frameOffset);
  frame.spokenScale = wordAnimationScale(animation, seconds);
  frame.hides = isOneOf(animation, {"reveal", "bounce", "type"});
  frame.highlights = isOneOf(animation, {"highlight", "pop", "bounce", "single", "dim"});
  frame.boxes = animation == QLatin1StringView("box");
  frame.wipes = animation == QLatin1StringView("wipe");
  frame.types = animation == QLatin1StringView("type");
  frame.dims = animation == QLatin1StringView("dim");
  frame.text = QColor::fromString(style.color);
  frame.highlight = QColor::fromString(style.highlightColor);
  frame.outline = QColor::fromString(style.outlineColor);
  frame.key = QColor::fromString(style.keyColor);
  return frame;
}

// How one shown word looks in this frame.
struct WordLook {
  QColor fill, edge;
  bool spoken = false;
  bool highlighted = false;
  bool boxed = false;
  bool partial = false;  // changes from frame to frame: the typed letters or the wipe
};

WordLook wordLook(const TimedLayout& layout, const TimedFrame& frame, int g) {
  WordLook look;
  look.spoken = g == frame.spoken;
  const bool key = g >= 0 && size_t(g) < layout.keys.size() && layout.keys[size_t(g)];
  look.highlighted = frame.highlights && look.spoken;
  look.boxed = frame.boxes && look.spoken;
  look.partial = look.spoken && (frame.types || frame.wipes);
  look.edge = frame.outline;
  if (look.highlighted || (frame.wipes && g < frame.spoken)) {
    look.fill = frame.highlight;
  } else {
    look.fill = key ? frame.key : frame.text;
    if (frame.dims && g > frame.spoken) {
      look.fill.setAlphaF(look.fill.alphaF() * 0.35f);
      look.edge.setAlphaF(look.edge.alphaF() * 0.35f);
    }
  }
  return look;
}

// The word's outline placed: `left` and `top` place its unscaled box, `f` its scale about the box's
// centre. Typing shows the first letters of the spoken word; every other word is its whole outline.
QPainterPath placedWord(const TimedLayout& layout, const TimedFrame& frame, const TimedWord& word, const WordLook& look,
                        double left, double top, double f, bool rtl, double* shownAdvance) {
  const CaptionStyle& style = layout.style;
  const double a = word.advance, h = layout.h, ascent = layout.ascent;
  QString shown = word.text;
  if (frame.types && look.spoken)
    shown = word.text.left(std::max<qsizetype>(1, qsizetype(std::ceil(double(word.text.size()) * frame.progress))));
  const bool whole = shown.size() == word.text.size();
  *shownAdvance = a;
  QPainterPath partial;
  if (!whole) {
    const QFont font = makeTextFont(style.fontFamily, style.bold ? 800 : 500, style.italic, layout.sizes.fontPixels);
    *shownAdvance = QFontMetricsF(font).horizontalAdvance(shown);
    partial.setFillRule(Qt::WindingFill);
    partial.addText(QPointF(rtl ? a - *shownAdvance : 0.0, 0.0), font, shown);
  }
  QTransform place;
  place.translate(left + a / 2, top + h / 2);
  place.scale(f, f);
  place.translate(-a / 2, ascent - h / 2);
  return place.map(whole ? word.glyphs : partial);
}

void paintTimedWord(QPainter* painter, const TimedLayout& layout, const TimedFrame& frame, const WordLook& look,
                    const QPainterPath& path, double a, double shownAdvance, double left, double top,
                    double baseline, bool rtl) {
  const CaptionStyle& style = layout.style;
  const Sizes& sizes = layout.sizes;
  const double h = layout.h, ascent = layout.ascent;
  if (look.boxed) {
    const double r = h * 0.18;
    painter->setPen(Qt::NoPen);
    painter->setBrush(frame.highlight);
    painter->drawRoundedRect(QRectF(left - r, top - 0.3 * r, a + 2 * r, h + 0.6 * r), r, r);
  }
  const QPen pen = outlinePen(look.edge, sizes.penWidth);
  if (sizes.shadowOffset > 0) {
    const QPainterPath shadow = path.translated(sizes.shadowOffset, sizes.shadowOffset);
    if (sizes.penWidth > 0) painter->strokePath(shadow, pen);
    painter->fillPath(shadow, look.edge);
  }
  if (style.glow && look.highlighted) {
    QColor glow = frame.highlight;
    glow.setAlphaF(0.22f);
    for (const double w : {0.24, 0.15, 0.08}) painter->strokePath(path, outlinePen(glow, h * w));
  }
  if (sizes.penWidth > 0) painter->strokePath(path, pen);
  painter->fillPath(path, look.fill);
  if (frame.wipes && look.spoken) {
    const QRectF r = path.boundingRect();
    const double filled = frame.progress * r.width();
    painter->save();
    painter->setClipRect(QRectF(rtl ? r.right() - filled : r.left(), r.top(), filled, r.height()), Qt::ReplaceClip);
    painter->fillPath(path, frame.highlight);
    painter->restore();
  }
  if (frame.types && look.spoken) {
    const double c = std::max(1.0, h * 0.07);
    const double cx = rtl ? left + a - shownAdvance - 2 * c : left + shownAdvance + c;
    painter->fillRect(QRectF(cx, baseline - ascent * 0.85, c, ascent * 0.95), frame.highlight);
  }
}

// Stroking a word's outline, shadow and glow costs about a millisecond a word at 1080p, while from
// one frame to the next only the spoken word changes: each drawn word is kept as a small picture at
// whole pixels and laid down again while its place, scale and look stay exactly the same. Shared by
// the render threads; the least recently used go first.
struct WordPicture {
  // Held so that the layout's address is not reused while the picture is kept.
  std::weak_ptr<const TimedLayout> layout;
  const TimedLayout* owner = nullptr;
  int g = 0;
  double left = 0, top = 0, f = 0;
  QRgb fill = 0, edge = 0;
  bool highlighted = false, boxed = false;
  QPoint origin;
  QImage picture;
};

constexpr std::size_t kCachedWordPictures = 256;
constexpr qint64 kMaxWordPicturePixels = 8 * 1024 * 1024;  // all of them together
constexpr qint64 kMaxOneWordPixels = 1024 * 1024;

std::mutex& wordPictureMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by wordPictureMutex(); most recently used first, with their pixels counted.
struct WordPictures {
  std::list<WordPicture> pictures;
  qint64 pixels = 0;
};

WordPictures& cachedWordPictures() {
  static WordPictures pictures;
  return pictures;
}

bool sameWord(const WordPicture& p, const TimedLayout* owner, int g, double left, double top, double f,
              const WordLook& look) {
  return p.owner == owner && p.g == g && p.left == left && p.top == top && p.f == f &&
         p.fill == look.fill.rgba() && p.edge == look.edge.rgba() && p.highlighted == look.highlighted &&
         p.boxed == look.boxed && !p.layout.expired();
}

// Where a word may paint: its outline and shadow, the widest pen about them and its box.
QRect wordArea(const TimedLayout& layout, const WordLook& look, const QPainterPath& path, double a, double left,
               double top) {
  const Sizes& sizes = layout.sizes;
  QRectF area = path.boundingRect();
  if (sizes.shadowOffset > 0) area |= area.translated(sizes.shadowOffset, sizes.shadowOffset);
  double pen = sizes.penWidth;
  if (layout.style.glow && look.highlighted) pen = std::max(pen, layout.h * 0.24);
  area.adjust(-pen, -pen, pen, pen);
  if (look.boxed) {
    const double r = layout.h * 0.18;
    area |= QRectF(left - r, top - 0.3 * r, a + 2 * r, layout.h + 0.6 * r);
  }
  return area.toAlignedRect().adjusted(-2, -2, 2, 2);
}

// A word of the frame where it is shown, in the order the words are drawn: painted at `left` and laid
// down `shift` whole pixels to the right of it.
struct ShownWord {
  const TimedWord* word = nullptr;
  int g = 0;
  double left = 0, top = 0, baseline = 0, f = 1;
  int shift = 0;
  bool rtl = false;
};

// A shown word of one frame: its look, and its kept picture when there is one.
struct TimedPiece {
  WordLook look;
  bool keep = false;
  QPainterPath path;
  double shownAdvance = 0;
  QPoint origin;
  QImage picture;
};

// The kept pictures of the shown words that match their place and look, most recently used first.
void findKeptWordPictures(const std::shared_ptr<const TimedLayout>& layout, const TimedFrame& frame,
                          const std::vector<ShownWord>& shown, bool plainly, std::vector<TimedPiece>& pieces) {
  std::lock_guard<std::mutex> lock(wordPictureMutex());
  std::list<WordPicture>& pictures = cachedWordPictures().pictures;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ShownWord& w = shown[i];
    TimedPiece& piece = pieces[i];
    piece.look = wordLook(*layout, frame, w.g);
    piece.keep = !piece.look.partial && plainly;
    if (!piece.keep) continue;
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
      if (!sameWord(*it, layout.get(), w.g, w.left, w.top, w.f, piece.look)) continue;
      pictures.splice(pictures.begin(), pictures, it);
      piece.origin = pictures.front().origin;
      piece.picture = pictures.front().picture;
      break;
    }
  }
}

// Keeps the newly painted pictures, dropping the least recently used beyond the count and pixel limits.
void keepWordPictures(const std::shared_ptr<const TimedLayout>& layout, const std::vector<ShownWord>& shown,
                      const std::vector<TimedPiece>& pieces, const std::vector<std::size_t>& missing) {
  std::lock_guard<std::mutex> lock(wordPictureMutex());
  WordPictures& kept = cachedWordPictures();
  for (const std::size_t i : missing) {
    const TimedPiece& piece = pieces[i];
    const ShownWord& w = shown[i];
    kept.pictures.push_front(WordPicture{layout, layout.get(), w.g, w.left, w.top, w.f, piece.look.fill.rgba(),
                                         piece.look.edge.rgba(), piece.look.highlighted, piece.look.boxed,
                                         piece.origin, piece.picture});
    kept.pixels += qint64(piece.picture.width()) * piece.picture.height();
  }
  while (!kept.pictures.empty() &&
         (kept.pictures.size() > kCachedWordPictures || kept.pixels > kMaxWordPicturePixels)) {
    kept.pixels -= qint64(kept.pictures.back().picture.width()) * kept.pictures.back().picture.height();
    kept.pictures.pop_back();
  }
}

// Lays down the frame's words in order. Each word is its kept picture when one matches; the missing
// pictures are painted first on the paint threads (the words of a line all move while one of them
// pops; glows and dimmed words are translucent fills, which stay on those threads), and the words
// that are not kept are drawn directly in their turn. A glowing word costs a few
// plain ones, so the threads take the missing words one at a time, glowing ones first; each picture
// has a painter of its own, so which thread paints it changes no pixel.
void drawTimedWords(QPainter* painter, const std::shared_ptr<const TimedLayout>& layout, const TimedFrame& frame,
                    const std::vector<ShownWord>& shown) {
  std::vector<TimedPiece> pieces(shown.size());
  findKeptWordPictures(layout, frame, shown, drawsPlainly(painter), pieces);
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    TimedPiece& piece = pieces[i];
    if (!piece.picture.isNull()) continue;
    const ShownWord& w = shown[i];
    piece.shownAdvance = w.word->advance;
    piece.path = placedWord(*layout, frame, *w.word, piece.look, w.left, w.top, w.f, w.rtl, &piece.shownAdvance);
    if (!piece.keep) continue;
    const QRect area = wordArea(*layout, piece.look, piece.path, w.word->advance, w.left, w.top);
    if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxOneWordPixels) continue;
    piece.picture = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (piece.picture.isNull()) continue;
    piece.origin = area.topLeft();
    missing.push_back(i);
  }
  const QPainter::RenderHints hints = painter->renderHints();
  std::vector<std::size_t> order = missing;
  std::stable_partition(order.begin(), order.end(),
                        [&](std::size_t i) { return layout->style.glow && pieces[i].look.highlighted; });
  std::atomic<std::size_t> next{0};
  runOnPaintThreads(std::min(int(order.size()), QThread::idealThreadCount()), [&] {
    for (std::size_t m = next++; m < order.size(); m = next++) {
      TimedPiece& piece = pieces[order[m]];
      const ShownWord& w = shown[order[m]];
      piece.picture.fill(Qt::transparent);
      QPainter wordPainter(&piece.picture);
      wordPainter.setRenderHints(hints);
      wordPainter.translate(-piece.origin.x(), -piece.origin.y());
      paintTimedWord(&wordPainter, *layout, frame, piece.look, piece.path, w.word->advance, piece.shownAdvance,
                     w.left, w.top, w.baseline, w.rtl);
    }
  });
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const TimedPiece& piece = pieces[i];
    const ShownWord& w = shown[i];
    if (!piece.picture.isNull()) {
      painter->drawImage(piece.origin + QPoint(w.shift, 0), piece.picture);
      continue;
    }
    painter->translate(w.shift, 0);
    paintTimedWord(painter, *layout, frame, piece.look, piece.path, w.word->advance, piece.shownAdvance, w.left,
                   w.top, w.baseline, w.rtl);
    painter->translate(-w.shift, 0);
  }
  if (!missing.empty()) keepWordPictures(layout, shown, pieces, missing);
}

// Line j of the shown lines: its words centred at their scales, right to left where its text runs so,
// added to `shown`. While the spoken word grows, the words beside it move aside by whole pixels from
// where they stand with it at its own size: their kept pictures are then laid down again instead of
// painted afresh at every step of its scale, half a pixel from their exact places at most.
void placeTimedLine(const TimedLayout& layout, const TimedFrame& frame, const TimedLine& line, std::size_t j,
                    double width, double y0, std::vector<ShownWord>* shown) {
  const auto keyFactor = [&](int g) {
    const bool key = g >= 0 && size_t(g) < layout.keys.size() && layout.keys[size_t(g)];
    return key ? 1.15 : 1.0;
  };
  // The lefts of the line's words with the spoken word at the given scale.
  const auto lefts = [&](double spokenScale) {
    const auto factorOf = [&](int g) { return (g == frame.spoken ? spokenScale : 1.0) * keyFactor(g); };
    double lineWidth = 0;
    for (std::size_t k = 0; k < line.words.size(); ++k)
      lineWidth += line.words[k].advance * factorOf(line.first + int(k)) + (k > 0 ? layout.space : 0.0);
    double x = line.rtl ? (lineWidth + width) / 2 : (width - lineWidth) / 2;
    std::vector<double> placed;
    for (std::size_t k = 0; k < line.words.size(); ++k) {
      const double a = line.words[k].advance, f = factorOf(line.first + int(k));
      if (line.rtl) x -= a * f;
      placed.push_back(x + (f - 1) * a / 2);
      x = line.rtl ? x - layout.space : x + a * f + layout.space;
    }
    return placed;
  };
  const std::vector<double> exact = lefts(frame.spokenScale);
  const std::vector<double> still = frame.spokenScale == 1.0 ? exact : lefts(1.0);
  const double baseline = y0 + double(j) * layout.lineSpacing + layout.ascent;
  const double top = baseline - layout.ascent;
  for (std::size_t k = 0; k < line.words.size(); ++k) {
    const int g = line.first + int(k);
    if (frame.hides && g > frame.spoken) continue;
    const bool spoken = g == frame.spoken;
    const double f = (spoken ? frame.spokenScale : 1.0) * keyFactor(g);
    const double left = spoken ? exact[k] : still[k];
    const int shift = spoken ? 0 : int(std::lround(exact[k] - still[k]));
    shown->push_back(ShownWord{&line.words[k], g, left, top, baseline, f, shift, line.rtl});
  }
}

}  // namespace

void drawWordTimedCaption(QPainter* painter, const SubtitleItem& item, const CaptionStyle& style,
                          qint64 frameOffset, double width, double height, double scale, double framesPerSecond) {
  if (!painter) return;
  const QString text = style.uppercase ? item.text.toUpper() : item.text;
  if (text.trimmed().isEmpty()) return;
  const std::shared_ptr<const TimedLayout> layout = timedLayoutFor(item, text, style, width, scale);
  const TimedFrame frame = timedFrame(item, style, frameOffset, framesPerSecond);

  // The lines shown: all of them, or for "single" the spoken word alone.
  std::vector<const TimedLine*> lines;
  if (style.animation == QLatin1StringView("single")) {
    if (layout->lines.empty()) return;
    lines.push_back(&layout->lines[size_t(std::clamp(frame.spoken, 0, int(layout->lines.size()) - 1))]);
  } else {
    for (const TimedLine& line : layout->lines) lines.push_back(&line);
  }
  const double blockHeight = double(lines.size()) * layout->lineSpacing;
  const double y0 = blockTop(style, layout->sizes, height, blockHeight);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (style.background) {
    double widest = 0;
    for (const TimedLine* line : lines) widest = std::max(widest, line->joinedAdvance);
    const QFont font = makeTextFont(style.fontFamily, style.bold ? 800 : 500, style.italic, layout->sizes.fontPixels);
    fillBackground(painter, style, layout->sizes, QFontMetricsF(font), width, y0, widest, blockHeight);
  }
  std::vector<ShownWord> shown;
  for (std::size_t j = 0; j < lines.size(); ++j) placeTimedLine(*layout, frame, *lines[j], j, width, y0, &shown);
  drawTimedWords(painter, layout, frame, shown);
  painter->restore();
}

}  // namespace kd
