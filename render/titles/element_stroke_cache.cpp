#include "render/titles/element_stroke_cache.h"
#include "render/titles/element_caches.h"
#include "render/titles/element_fill_cache.h"
#include "render/titles/kept_values.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kd {

namespace {

template <typename T>
void append(QByteArray& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The path's elements and the pen's geometry, written into this thread's key buffer (which a kept
// entry shares until the next key detaches it).
const QByteArray& strokeKey(const QPainterPath& path, const QPen& pen) {
  thread_local QByteArray key;
  key.resize(qsizetype(2 * sizeof(double) + 3 * sizeof(int)) + pathKeyBytes(path));
  char* out = key.data();
  out = putKeyBytes(out, pen.widthF());
  out = putKeyBytes(out, pen.miterLimit());
  out = putKeyBytes(out, int(pen.capStyle()));
  out = putKeyBytes(out, int(pen.joinStyle()));
  out = putKeyBytes(out, int(path.fillRule()));
  putPathElements(out, path);
  return key;
}

qsizetype pathBytes(const QPainterPath& path) {
  return 64 + qsizetype(path.elementCount()) * qsizetype(sizeof(QPainterPath::Element));
}

// A path is only remembered the first time; its outline is made when it comes again. A path that
// changes every frame then costs no more than the painter's own stroke (building an outline and
// filling it is dearer than the engine's stroke when it is used once).
KeptValues<KeptStroke>& keptStrokes() { return currentElementCaches().strokes; }

KeptValues<FittedWords>& keptWords() { return currentElementCaches().words; }

constexpr int kShortestKeptPath = 8;

// Moves and lines taking turns: the engine strokes such a path as separate lines.
bool onlySegments(const QPainterPath& path) {
  for (int i = 0; i < path.elementCount(); ++i) {
    if (path.elementAt(i).type != (i % 2 == 0 ? QPainterPath::MoveToElement : QPainterPath::LineToElement))
      return false;
  }
  return true;
}

}  // namespace

bool strokeIsKeepable(const QPainter& painter, const QPen& pen) {
  if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.isCosmetic() ||
      !(pen.widthF() > 0))
    return false;
  // A pen at most a pixel wide on the device is drawn by the engine's thin-line stroker, not as a
  // filled outline; the engine measures the transform's scale like this (the larger axis).
  const QTransform m = painter.combinedTransform();
  if (m.type() == QTransform::TxProject) return false;
  const double scale = std::sqrt(std::max({m.m11() * m.m11() + m.m21() * m.m21(), m.m12() * m.m12() + m.m22() * m.m22(),
                                           m.m11() * m.m11() + m.m12() * m.m12(), m.m21() * m.m21() + m.m22() * m.m22()}));
  return pen.widthF() * scale > 1 + 1e-6;
}

const QPainterPath* keptStrokeOutline(const QPainterPath& path, const QPen& pen) {
  const QByteArray& key = strokeKey(path, pen);
  const std::size_t hash = qHash(key);
  KeptValues<KeptStroke>& strokes = keptStrokes();
  KeptStroke* kept = strokes.find(key, hash);
  if (!kept) {
    strokes.insert(key, hash, KeptStroke(), key.size());
    return nullptr;
  }
  if (!kept->made) {
    kept->outline = QPainterPathStroker(pen).createStroke(path);
    kept->made = true;
    strokes.resize(*kept, pathBytes(kept->outline) + key.size());
  }
  return &kept->outline;
}

void drawKeptStroke(QPainter& painter, const QPainterPath& path, const QPen& pen) {
  const QPen oldPen = painter.pen();
  const QBrush oldBrush = painter.brush();
  // A short path (a dash, a single line) strokes in less time than it takes to look it up. Square
  // and flat caps send a path of separate straight segments to the engine's line rasteriser.
  const bool lines = pen.capStyle() != Qt::RoundCap && onlySegments(path);
  const QPainterPath* outline = path.elementCount() >= kShortestKeptPath && !lines && strokeIsKeepable(painter, pen)
                                    ? keptStrokeOutline(path, pen)
                                    : nullptr;
  if (outline) {
    // strokeIsKeepable admits solid pens only.
    drawKeptFill(painter, *outline, pen.color());
  } else {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  painter.setPen(oldPen);
  painter.setBrush(oldBrush);
}

FittedWords& keptFittedWords(const QString& text, const QRectF& rect, bool italic, double pixelSize, int weight,
                             FittedWords (*layout)(const QString&, const QRectF&, bool, double, int)) {
  QByteArray key = text.toUtf8();
  append(key, rect.x());
  append(key, rect.y());
  append(key, rect.width());
  append(key, rect.height());
  append(key, italic);
  append(key, pixelSize);
  append(key, weight);
  const std::size_t hash = qHash(key);
  KeptValues<FittedWords>& words = keptWords();
  if (FittedWords* kept = words.find(key, hash)) return *kept;
  FittedWords made = layout(text, rect, italic, pixelSize, weight);
  const qsizetype bytes = pathBytes(made.path) + key.size();
  return words.insert(std::move(key), hash, std::move(made), bytes);
}

const QPainterPath& wordsOutline(FittedWords& words, const QPen& pen) {
  if (words.outlineWidth != pen.widthF()) {
    words.outline = QPainterPathStroker(pen).createStroke(words.path);
    words.outlineWidth = pen.widthF();
    keptWords().resize(words, 2 * pathBytes(words.path) + pathBytes(words.outline));
  }
  return words.outline;
}

void clearElementStrokeCaches() {
  keptStrokes().clear();
  keptWords().clear();
}

}  // namespace kd
