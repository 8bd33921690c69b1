#pragma once

// The layout both title drawers share (the static title and the letter-animated one): the font at
// the raster scale, the lines, the text block and the margin round it, and the background box.
// Internal to render/titles. Pure; any thread.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPoint>
#include <QStringList>

#include <functional>

namespace kd {

struct TextStyle;

struct TitleLayout {
  TitleLayout(const TextStyle& style, double scale, double fontSize, bool animated);

  double scale;  // pixels per title unit, after the picture cap
  double em;     // font size x scale, before rounding
  QFont font;
  QFontMetricsF metrics;
  QStringList lines;
  double lineStep = 0;
  double blockWidth = 1;
  double blockHeight = 0;
  qsizetype total = 0;  // characters without the line breaks
  double pad = 0;       // box padding, pixels
  double outline = 0;   // outline width, pixels
  int margin = 0;       // pixels on every side of the block
  int width = 1;        // picture size, pixels
  int height = 1;
};

// The layout at `scale`, lowered until the picture stays within kMaxTitlePixels.
TitleLayout fitTitleLayout(const TextStyle& style, double scale, double fontSize, bool animated);
// A transparent picture of the layout's size.
QImage newTitlePicture(const TitleLayout& layout);
// The background box (when the style has one), whatever is typed on.
void drawTitleBox(QPainter& painter, const TitleLayout& layout, const TextStyle& style);
// A layer of the picture at `factor` (1 or 0.5) of its size: `draw` paints with a painter already
// scaled and moved to the text block's corner.
QImage paintTitleLayer(const TitleLayout& layout, double factor, const std::function<void(QPainter&)>& draw);
// A layer ready to be drawn over the picture: `image` at `at`, both null when it is all
// transparent.
struct ReadyLayer {
  QImage image;
  QPoint at;
};
// The layer of the picture at `factor` stretched back to the picture's size (only its painted part
// is kept: the transparent rest would change no pixel in any mode).
ReadyLayer readyTitleLayer(const QImage& layer, double factor);
// Draws it in the painter's current opacity and composition mode.
void drawReadyLayer(QPainter& painter, const ReadyLayer& layer);
// A soft layer of the title (its shadow): `draw` paints black shapes with a painter already moved to
// the text block's corner; the layer is recoloured to `colour` and blurred by `blur` pixels. A wide
// blur works at half size: a quarter of the pixels for the same look.
ReadyLayer softTitleLayer(const TitleLayout& layout, double blur, QRgb colour,
                          const std::function<void(QPainter&)>& draw);
// The soft layer drawn onto `painter` (at the picture's origin) with `opacity`.
void drawSoftLayer(QPainter& painter, const TitleLayout& layout, double blur, QRgb colour, double opacity,
                   const std::function<void(QPainter&)>& draw);
// The layer drawn with `opacity` (clamped to 0..1; not a number draws nothing).
void drawReadyLayer(QPainter& painter, const ReadyLayer& layer, double opacity);
// Number of characters shown at `reveal` (0..1) of `total`.
qsizetype shownCharacters(qsizetype total, double reveal);

// A title picture's largest size (64 Mpx): a project file may ask for margins that would make it
// gigabytes on a render thread.
inline constexpr double kMaxTitlePixels = 64.0 * 1024 * 1024;

}  // namespace kd
