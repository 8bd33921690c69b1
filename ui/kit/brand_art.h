#pragma once

// The brand, painted in code at any size: the logo mark (four film-strip blades around a lens), the
// wordmark with the product name, and the film-strip progress bar. Only the chosen display font family
// is kept between calls; callers own the pixmaps they get.
//
// Thread: painting runs on the thread that owns the painter (normally the GUI thread); displayFont may
// be called from any thread.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace kd {

// The brand gradient, in this order, and the ink behind it.
inline const QColor brandAmber{0xff, 0xc8, 0x4a};
inline const QColor brandCoral{0xff, 0x6b, 0x4a};
inline const QColor brandPink{0xe8, 0x3f, 0x7e};
inline const QColor brandInk{0x0d, 0x0e, 0x13};

// Paints the mark into the square centred in target (side = the smaller side), optionally on its
// rounded tile, with the blades, hub gradient and iris turned by angleDegrees. Full detail from 28
// device pixels up, a simpler, bolder mark below. The painter's state is restored.
void paintLogo(QPainter& painter, const QRectF& target, bool tile, double angleDegrees);

// A transparent size x size pixmap with the mark over the whole square.
QPixmap logoPixmap(int size, bool tile, double angleDegrees);

// The film-strip bar: amber cells up to the progress (0..1, clamped), or one amber highlight sweeping
// across when indeterminate; cells and perforations move right at 30 px per second of timeSeconds.
void paintFilmProgress(QPainter& painter, const QRectF& rect, bool indeterminate, double progress,
                       double timeSeconds);

// The heading font: the first installed of a short list of display families (else the application
// font's family), at that pixel size (at least 1), weight and 97 % letter spacing.
QFont displayFont(int weight, double pixelSize);

// "Kadrelino" in a light and a bold run (the bold one in the brand gradient), its height 0.78 of the
// rectangle's, vertically centred; returns the drawn width.
double paintWordmarkText(QPainter& painter, const QRectF& rect);

// The tiled logo followed by the name, height pixels high.
QPixmap wordmarkPixmap(int height);

}  // namespace kd
