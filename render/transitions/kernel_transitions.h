#pragma once

// The transition kinds the renderer draws itself with per-pixel kernels: "wipe", "iris", "blur",
// "glitch" and "pixelate" ("burn" lives in burn_transition.h). Each takes the outgoing and incoming
// pictures F and T (ARGB32 premultiplied, the same size) and the progress p already clamped to 0..1,
// and returns a new ARGB32 premultiplied picture of F's size. Rows run in bands on the shared
// effects pool. Any thread; nothing fails.

#include <QColor>
#include <QImage>

namespace kd {

// A moving edge with a soft ramp of softness (0..1) of the picture's length; direction 0 and 2 run
// from the left and the top, every other value from the right (1) or the bottom (3 and others).
QImage renderWipe(const QImage& from, const QImage& to, double p, int direction, double softness);

// T over F at opacity p, pixel for pixel what QPainter draws for F and then T at that opacity on a
// transparent canvas (its constant alpha trunc(256 p) * 255 / 256 and rounded byte products).
QImage renderCrossfade(const QImage& from, const QImage& to, double p);

// F under the colour at opacity 2p, then from p = 0.5 the colour under T at opacity 2p - 1: pixel
// for pixel what QPainter draws for the same fills and draws on a transparent canvas.
QImage renderDip(const QImage& from, const QImage& to, double p, const QColor& colour);

// A circle of T opening from the centre; it covers the whole picture at p = 1.
QImage renderIris(const QImage& from, const QImage& to, double p);

// A mix of F and T blurred by up to 5 % of the shorter side at the middle; fast uses the faster blur.
QImage renderBlurDissolve(const QImage& from, const QImage& to, double p, bool fast);

// Horizontal tearing with colour fringes, strongest at the cut; F before p = 0.5, T from it on.
QImage renderGlitch(const QImage& from, const QImage& to, double p);

// A mosaic that grows to the cut and shrinks on the other side.
QImage renderPixelate(const QImage& from, const QImage& to, double p);

// The source (converted to ARGB32 premultiplied) in cells of about block x block pixels, each the
// rounded mean of its pixels: max(1, trunc(W / block)) x max(1, trunc(H / block)) cells. A block
// below 1.5 returns the converted source unchanged.
QImage pixelateImage(const QImage& source, double block);

}  // namespace kd
