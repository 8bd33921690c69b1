#pragma once

// Two picture builders of the compositor: a clip's masks made into one matte the size of its
// picture, and the blurred cover behind a clip (the "blur_fill" effect, effect cards, transitions).
//
// Mask geometry (box, points, offsets) is in fractions of the picture's size; feather and expansion
// are canvas units, converted with the picture's scale. A mask setting p of mask m is keyframed by
// the clip's track "mask.<m>.<p>". Pure functions; any thread; blurs run in row bands.

#include <QImage>
#include <QPainterPath>
#include <QSize>

namespace kd {

struct Clip;
struct Mask;

// The mask's setting (e.g. "feather") at a clip-local animation frame, or `stored` when the setting
// has no keys.
double maskValueAt(const Clip& clip, const Mask& mask, const char* setting, double stored, double frame);
// The mask's outline in pixels of a width x height picture (winding fill); empty for a polygon or
// freehand mask of fewer than three points.
QPainterPath maskPath(const Clip& clip, const Mask& mask, double width, double height, double frame);
// The coverage of all the clip's enabled masks (larger coverage wins where they overlap) for a
// picture of `size` pixels drawn at `scale` pixels per canvas unit; null when no mask is enabled.
// coveredArea, when given, receives a rectangle outside which the coverage is 0 (the whole picture
// when an inverted mask covers everything outside its shape).
QImage clipMaskImage(const Clip& clip, const QSize& size, double scale, double frame,
                     QRect* coveredArea = nullptr);

// A soft blurred copy of source covering `size` pixels (cropped to fill, blurred at a quarter of the
// size with radius given for the full size), darkened by black of alpha 255 x dim when dim > 0.
QImage blurredCover(const QImage& source, const QSize& size, double radius, double dim);
// The same cover on a transparent ground, dimmed in colour only (the alpha kept), so that it does not
// hide what lies below where the source is transparent.
QImage blurredCoverKeepingAlpha(const QImage& source, const QSize& size, double radius, double dim);

}  // namespace kd
