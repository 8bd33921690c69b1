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
// The catalogue is assembled from five parts (element_catalogue_parts.h); the painters' shared drawing
// routines are in element_drawing.h.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <vector>

#include "model/frame_rate.h"

class QPainter;

namespace kd {

struct Clip;
struct Sequence;

struct ElementContext {
  double time = 0.0;      // seconds into the element's animation (restarts when the animation repeats)
  double duration = 0.0;  // the clip's length in seconds
  double clipTime = 0.0;  // seconds since the clip's start, never looped: the exit fade and painters
                          // whose state runs over the whole clip measure against duration with it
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
  // A frame-wide element whose time goes to filling every pixel a few times (gradient clouds, a
  // darkened frame) rather than to building paths: painted in bands of rows side by side. Only for
  // painters whose pixels a clip to the rows does not change (antialiased lines, for one, come out
  // differently clipped).
  bool paintsInRowBands = false;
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
// The context of an element clip at animation time `time` and unlooped clip-local time `clipTime`
// (seconds; NaN: the same as time, for clips whose animation does not repeat).
ElementContext makeElementContext(const Clip& clip, const FrameRate& rate, double time,
                                  double clipTime = std::numeric_limits<double>::quiet_NaN());
// One picture of the element at the context's time; scale is the picture's size relative to the
// element's size on the canvas (clamped to 0.01..4, and lowered further so that the picture stays
// within kMaxElementPixels). ARGB32 premultiplied, at least 1 x 1. The shared entrance (pop-in, or a
// fade for full-frame elements) follows `time`, the exit fade over the last 0.25 s `clipTime`.
QImage renderElementImage(const ElementDefinition& definition, const Sequence& canvas,
                          const ElementContext& context, double scale);
// renderElementImage of the clip's element at `time` seconds (clipTime as for makeElementContext);
// null for an unknown id.
QImage renderElement(const Clip& clip, const Sequence& canvas, double scale, double time,
                     double clipTime = std::numeric_limits<double>::quiet_NaN());

// The largest element picture in pixels (64 Mpx): a full-frame element at scale 4 on a 4K canvas
// would otherwise take half a gigabyte per draw and render thread.
inline constexpr double kMaxElementPixels = 64.0 * 1024 * 1024;
// The back-out pop of the entrance at progress h (0..1): exactly 0 at h <= 0, about 1.10 at h = 0.58,
// 1 from h = 1 on.
double elementPopScale(double h);

}  // namespace kd
