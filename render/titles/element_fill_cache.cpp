/*
 * Fills a path with one colour, reusing a stored coverage mask when the same shape returns to the
 * same place. drawKeptFill checks the target with keepableDevice, builds a key with fillKey and
 * looks it up in this thread's store. The first call for a key only records it, the second takes
 * the mask, and that call and later ones blend through it. Whatever can change the mask has to be
 * in the key or be ruled out by keepableDevice.
 */
#include "render/titles/element_fill_cache.h"

#include <QHashFunctions>
#include <QImage>
#include <QPainter>

#include <cstring>

#include "render/kept_coverage.h"
#include "render/titles/element_caches.h"
#include "render/titles/kept_values.h"

namespace kd {

namespace {

KeptValues<KeptFill>& keptFills() { return currentElementCaches().fills; }

// The path's elements and fill rule, the device transform, the device's size and the render hints.
const QByteArray& fillKey(const QPainterPath& path, const QTransform& m, QSize size, int hints) {
  // The next call on this thread overwrites this buffer, so finish with one key before building
  // another. Colour is not part of it: a red and a blue fill of one shape share a mask.
  thread_local QByteArray key;
  key.resize(qsizetype(9 * sizeof(double) + 5 * sizeof(int)) + pathKeyBytes(path));
  char* out = key.data();
  for (double v : {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33()}) out = putKeyBytes(out, v);
  out = putKeyBytes(out, size.width());
  out = putKeyBytes(out, size.height());
  out = putKeyBytes(out, hints);
  out = putKeyBytes(out, int(path.fillRule()));
  out = putKeyBytes(out, path.elementCount());
  putPathElements(out, path);
  return key;
}

// The painter's device as a picture the coverage can be blended into, else null.
const QImage* keepableDevice(const QPainter& painter) {
  QPaintDevice* device = painter.device();
  // Clip, blend mode and opacity are not in the key, so a painter using them has to take the plain
  // fill.
  if (!device || device->devType() != QInternal::Image || painter.hasClipping() ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
    return nullptr;
  const auto* image = static_cast<const QImage*>(device);
  return image->format() == QImage::Format_ARGB32_Premultiplied && image->devicePixelRatio() == 1.0 ? image : nullptr;
}

}  // namespace

void drawKeptFill(QPainter& painter, const QPainterPath& path, const QColor& colour) {
  const QImage* image = keepableDevice(painter);
  KeptFill* kept = nullptr;
  if (image && !path.isEmpty()) {
    const QTransform m = painter.combinedTransform();
    const int hints = int(painter.renderHints());
    const QByteArray& key = fillKey(path, m, image->size(), hints);
    const std::size_t hash = qHash(key);
    KeptValues<KeptFill>& fills = keptFills();
    kept = fills.find(key, hash);
    // Only a fill that comes again is kept: taking the coverage costs a second fill.
    if (!kept) {
      // kept stays null here, so this first call falls through to fillPath.
      fills.insert(key, hash, KeptFill(), key.size());
    } else if (!kept->made) {
      kept->coverage = coverageOfDrawing(image->size(), [&](QPainter& mask) {
        mask.setRenderHints(QPainter::RenderHints(hints));
        mask.setTransform(m);
        mask.setPen(Qt::NoPen);
        mask.setBrush(QColor(255, 255, 255));
        mask.drawPath(path);
      });
      kept->made = true;
      // Until now the entry was charged for its key alone; the mask's bytes have to count towards
      // the store's limit too.
      fills.resize(*kept, kept->coverage.bytes() + key.size());
    }
  }
  if (kept && kept->made) {
    blendKeptCoverage(*image, kept->coverage, colour.rgba64().premultiplied().toArgb32());
    return;
  }
  painter.fillPath(path, colour);
}

void clearElementFillCache() { keptFills().clear(); }

}  // namespace kd
