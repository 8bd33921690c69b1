#include "render/titles/element_catalogue.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "app/core/paint_threads.h"
#include "model/clip.h"
#include "model/sequence.h"
#include "render/titles/element_caches.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/row_bands.h"

namespace kd {

namespace {

constexpr double kEntranceSeconds = 0.32;

// Ids are plain ASCII keys of project files; the shown texts may carry any character.
QString latin1(const char* text) {
  return text ? QString::fromLatin1(text) : QString();
}
QString utf8(const char* text) {
  return text ? QString::fromUtf8(text) : QString();
}

double canvasFactor(const Sequence& canvas) {
  const int shorter = std::min(canvas.width, canvas.height);
  return shorter <= 1 ? 1.0 / 1080.0 : shorter / 1080.0;
}

}  // namespace

ElementDefinition::ElementDefinition(const char* id_, const char* name_, const char* category_,
                                     const char* description_, const char* defaultColor_, double baseWidth,
                                     double baseHeight, ElementPainter painter_, const char* defaultText_,
                                     bool fullFrame_)
    : id(latin1(id_)),
      name(utf8(name_)),
      category(utf8(category_)),
      description(utf8(description_)),
      baseSize(baseWidth, baseHeight),
      defaultColor(utf8(defaultColor_)),
      defaultText(utf8(defaultText_)),
      fullFrame(fullFrame_),
      painter(std::move(painter_)) {}

const std::vector<ElementDefinition>& elementCatalogue() {
  // Catalogue order is the order in which the parts append: browsers and the AI tools list it as is.
  static const std::vector<ElementDefinition> catalogue = [] {
    std::vector<ElementDefinition> rows;
    addShapeAndEmojiElements(rows);
    addCalloutElements(rows);
    addHighlightElements(rows);
    addGameHudElements(rows);
    addStreamOverlayElements(rows);
    return rows;
  }();
  return catalogue;
}

namespace {
std::vector<ElementDefinition>& testElements() {
  static std::vector<ElementDefinition> elements;
  return elements;
}
}  // namespace

void setTestElements(std::vector<ElementDefinition> elements) {
  testElements() = std::move(elements);
}

const ElementDefinition* findElement(const QString& id) {
  for (const ElementDefinition& definition : elementCatalogue()) {
    if (definition.id == id) return &definition;
  }
  for (const ElementDefinition& definition : testElements()) {
    if (definition.id == id) return &definition;
  }
  return nullptr;
}

QStringList elementCategories() {
  QStringList categories;
  for (const ElementDefinition& definition : elementCatalogue()) {
    if (!definition.hidden && !categories.contains(definition.category, Qt::CaseSensitive)) {
      categories.push_back(definition.category);
    }
  }
  return categories;
}

QRectF elementRect(const ElementDefinition& definition, const Sequence& canvas) {
  if (definition.fullFrame)
    return QRectF(-canvas.width / 2.0, -canvas.height / 2.0, canvas.width, canvas.height);
  const QSizeF size = definition.baseSize * canvasFactor(canvas);
  return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
}

QRectF elementBounds(const Clip& clip, const Sequence& canvas) {
  const ElementDefinition* definition = findElement(clip.element.id);
  return definition ? elementRect(*definition, canvas) : QRectF(0, 0, 0, 0);
}

double elementPopScale(double h) {
  // In doubles the curve is 2.2e-16 at h = 0, not 0, and callers rely on "nothing drawn" at the start.
  if (!(h > 0)) return 0.0;
  const double c = std::min(h, 1.0);
  return std::max(0.0, 1 + 2.70158 * std::pow(c - 1, 3) + 1.70158 * std::pow(c - 1, 2));
}

ElementContext makeElementContext(const Clip& clip, const FrameRate& rate, double time, double clipTime) {
  ElementContext context;
  context.time = time;
  context.clipTime = std::isnan(clipTime) ? time : clipTime;
  const double fps = rate.num > 0 && rate.den > 0 ? double(rate.num) / rate.den : 0.0;
  context.duration = fps > 0 ? double(clip.duration) / fps : 0.0;
  const ElementDefinition* definition = findElement(clip.element.id);
  const QString colour =
      !clip.element.color.isEmpty() || !definition ? clip.element.color : definition->defaultColor;
  context.color = QColor::fromString(colour);
  if (!context.color.isValid()) context.color = QColor(255, 59, 59);
  context.text =
      !clip.element.text.isEmpty() || !definition ? clip.element.text : translate(definition->defaultText);
  return context;
}

QImage renderElementImage(const ElementDefinition& definition, const Sequence& canvas,
                          const ElementContext& context, double scale) {
  double s = std::isfinite(scale) ? std::clamp(scale, 0.01, 4.0) : 1.0;
  const QSizeF base =
      definition.fullFrame ? QSizeF(canvas.width, canvas.height) : definition.baseSize * canvasFactor(canvas);
  const double area = std::max(0.0, base.width()) * std::max(0.0, base.height()) * s * s;
  if (area > kMaxElementPixels) s *= std::sqrt(kMaxElementPixels / area);
  const int width = int(std::clamp(std::ceil(base.width() * s), 1.0, 16384.0));
  const int height = int(std::clamp(std::ceil(base.height() * s), 1.0, 16384.0));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);

  const double h = std::isfinite(context.time) ? std::clamp(context.time / kEntranceSeconds, 0.0, 1.0) : 1.0;
  // The exit follows the clip's own clock: a looping animation restarts its entrance but must still
  // fade out at the clip's end, and must not be faded by a phase that runs past the clip's length.
  const double exit = context.duration > 0 && std::isfinite(context.clipTime)
                          ? std::clamp((context.duration - context.clipTime) * 4, 0.0, 1.0)
                          : 1.0;
  const double entrance = definition.fullFrame ? 1 - std::pow(1 - h, 3) : std::clamp(h * 3, 0.0, 1.0);
  const double pop = definition.fullFrame ? 1.0 : elementPopScale(h);
  ElementContext local = context;
  if (definition.fullFrame) {
    const double w = std::max(1, canvas.width), hgt = std::max(1, canvas.height);
    const double f = 1080.0 / std::min(w, hgt);
    local.size = QSizeF(w * f, hgt * f);
  } else {
    local.size = definition.baseSize;
  }
  if (definition.painter && pop > 0 && local.size.width() > 0 && local.size.height() > 0) {
    // Rows begin..end-1 of the picture, painted by a painter of their own on its pixels.
    uchar* const bits = image.bits();
    const auto paintRows = [&](int begin, int end) {
      QImage pixels(bits, width, height, image.bytesPerLine(), image.format());
      QPainter painter(&pixels);
      if (begin > 0 || end < height) painter.setClipRect(QRect(0, begin, width, end - begin));
      painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
      painter.setOpacity(std::min(exit, entrance));
      painter.translate(width / 2.0, height / 2.0);
      painter.scale(pop, pop);
      painter.translate(-width / 2.0, -height / 2.0);
      painter.scale(width / local.size.width(), height / local.size.height());
      definition.painter(painter, local);
    };
    if (definition.paintsInRowBands) {
      // Each band is clipped to its rows and paints with its thread's own caches; every band builds
      // the element's paths again, which the fills it saves outweigh.
      runPaintingInRowBands(height, kRowsPerBand, paintRows);
    } else {
      // An element is many small fills. Qt's raster engine hands the spans of each fill made outside
      // its global pool to that pool in parts and waits for them, which costs more than the fills (half
      // of a busy element's time went to waking threads); on a thread of that pool it fills where it
      // is, the same way whatever else runs. That thread draws with this one's kept strokes and fills.
      ElementCaches& caches = currentElementCaches();
      runOnPaintThreads(1, [&] {
        const ElementCachesLent lent(caches);
        paintRows(0, height);
      });
    }
  }
  return image;
}

QImage renderElement(const Clip& clip, const Sequence& canvas, double scale, double time, double clipTime) {
  const ElementDefinition* definition = findElement(clip.element.id);
  if (!definition) return QImage();
  return renderElementImage(*definition, canvas, makeElementContext(clip, canvas.frameRate, time, clipTime),
                            scale);
}

}  // namespace kd
