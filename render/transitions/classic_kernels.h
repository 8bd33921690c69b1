#pragma once

// The classic pack's per-pixel kinds, written straight into the canvas in row bands on the shared
// effects pool: the remaps "ripple", "swirl" and "rgb_split", which read both pictures through a
// fade sample that switches from F to T around the cut, and the mask blends "luma" (T shows through
// its bright areas first) and "ink" (spreading ink blots reveal T). Any thread; nothing fails.

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

#include "render/transitions/classic_transitions.h"

class QPainter;

namespace kd {

// One ink blot: centre and radius in canvas pixels.
struct InkBlot {
  double x = 0.0, y = 0.0, radius = 0.0;
};

// Draws one of the five kinds and answers true; false and nothing drawn for any other id.
bool drawClassicKernel(QPainter& painter, const QString& type, const ClassicFrame& frame);

// The fade weight on T (0..256) of the remaps at p: "ripple" and "swirl" fade between 0.4 and 0.6,
// "rgb_split" between 0.45 and 0.55.
int remapFadeWeight(const QString& type, double p);

// Every canvas pixel from the fade sample (weight K on T) displaced radially by amplitude times the
// table looked up at the pixel's distance from (cx, cy); table entry i holds the radius i / 2. With
// amplitude below 1e-6 the pixels are not displaced. The table has at least two entries.
void rippleRemap(QImage& canvas, double amplitude, int K, const QImage& from, const QImage& to, double cx,
                 double cy, const std::vector<float>& table);

// canvas pixel = a's pixel with weight table[luma of a's pixel] (0..256), b's with the rest. a, b and
// canvas of one size.
void blendByLumaTable(QImage& canvas, const QImage& a, const QImage& b, const int table[256]);

// The size of the half-resolution ink mask of a canvas: ceil(W / 2) x ceil(H / 2).
QSize inkMaskSize(QSize canvas);

// The ink mask of the blots: every pixel opaque with red the reveal and green the ink darkness. Mask
// pixel (j, i) stands for the canvas point (2 j + 1, 2 i + 1).
void renderInkMask(QImage& mask, const std::vector<InkBlot>& blots);

// The blots of "ink" at p on a W x H canvas (at most 14, in index order).
std::vector<InkBlot> inkBlots(double p, double W, double H);

// Every canvas pixel: F darkened in colour by the mask's green scaled by strength (0..218; the alpha
// is kept, so transparent areas stay transparent), blended to T by the mask's red.
void compositeInk(QImage& canvas, const QImage& mask, int strength, const QImage& from, const QImage& to);

}  // namespace kd
