#pragma once

// Animated elements ("stickers"): small procedural animations drawn with QPainter. This is the core
// every element shares: the definition record, the per-draw context, the process-wide catalogue with
// look-up by id, an element's place on the canvas and the rendering of one picture with the shared
// entrance pop and exit fade.
//
// Units: element geometry is in 1080-line units, pixels of a picture whose shorter side is 1080.
// Threads: the catalogue is built once on first use (thread-safe) and read-only afterwards; pictures
// are drawn on the caller's thread, and painters must keep no state. Nothing fails: an unknown id
// gives a null picture and an empty rectangle.
//
// Still plain: the catalogue parts (arrows, emoji, callouts, game overlays, frames, backgrounds) are
// not in it yet, so every element clip draws nothing until they are added to elementCatalogue().

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "model/frame_rate.h"

class QPainter;

namespace kd {

struct Clip;
struct Sequence;

struct ElementContext {
  double time = 0.0;      // seconds into the element's animation
  double duration = 0.0;  // the clip's length in seconds
  QColor color;           // the resolved element colour
  QString text;           // the resolved element words
  QSizeF size{-1, -1};    // the painter's drawing space, filled in before the painter runs
};

using ElementPainter = std::function<void(QPainter&, const ElementContext&)>;

struct ElementDefinition {
  ElementDefinition(const char* id, const char* name, const char* category, const char* description,
                    const char* defaultColor, double baseWidth, double baseHeight, ElementPainter painter,
                    const char* defaultText = nullptr, bool fullFrame = false);

  QString id;               // "arrow_hand"
  QString name;             // English source text
  QString category;         // English source text
  QString description;      // English source text
  QSizeF baseSize{-1, -1};  // size in a 1080-line picture; the painter's space for framed elements
  QString defaultColor;     // "#ff3b3b"
  QString defaultText;      // translated when used; empty for elements without words
  bool fullFrame = false;   // covers the whole picture, no pop-in
  bool hidden = false;      // found and drawn, but not listed
  ElementPainter painter;   // may be empty: nothing is drawn
};

// Every built-in element, in catalogue order.
const std::vector<ElementDefinition>& elementCatalogue();
// The first definition with exactly that id (hidden ones included), or null. Test elements (below)
// are found after the catalogue's.
const ElementDefinition* findElement(const QString& id);
// Tests only: definitions findElement also finds (replacing earlier test elements). GUI thread,
// before any render thread reads them.
void setTestElements(std::vector<ElementDefinition> elements);
// Distinct categories of the definitions that are not hidden, in order of first appearance.
QStringList elementCategories();

// The element's untransformed rectangle in canvas pixels, centred on the origin.
QRectF elementRect(const ElementDefinition& definition, const Sequence& canvas);
// elementRect of the clip's element; (0, 0, 0, 0) for an unknown id.
QRectF elementBounds(const Clip& clip, const Sequence& canvas);
// The context of an element clip at a local time in seconds.
ElementContext makeElementContext(const Clip& clip, const FrameRate& rate, double time);
// One picture of the element at the context's time; scale is the picture's size relative to the
// element's size on the canvas (clamped to 0.01..4). ARGB32 premultiplied, at least 1 x 1.
QImage renderElementImage(const ElementDefinition& definition, const Sequence& canvas,
                          const ElementContext& context, double scale);
// renderElementImage of the clip's element at `time` seconds; null for an unknown id.
QImage renderElement(const Clip& clip, const Sequence& canvas, double scale, double time);

}  // namespace kd
