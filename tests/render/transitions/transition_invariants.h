#pragma once

// The checks every transition kind must pass, shared by the tests of all transition packs: the size
// and format of the result, F at p = 0 and T at p = 1 where the kind promises it, the same bytes for
// the same p (again, with the kernel pool at 1, 2 and 8 threads, and with every kernel run inline as
// inside a band, as on a 48-row picture), and valid premultiplied output on pictures with transparent
// areas.

#include <QImage>
#include <QString>

#include <functional>

namespace kd::test {

// Draws one frame of the kind under test from F and T at progress p.
using TransitionDraw = std::function<QImage(const QImage& from, const QImage& to, double p)>;

struct TransitionPromises {
  bool fromAtZero = true;  // p = 0 gives F exactly (opaque pictures)
  bool toAtOne = true;     // p = 1 gives T exactly (opaque pictures)
};

// Opaque textured pictures of the size, different for F (seed 0) and T (seed 1).
QImage texturedPicture(int width, int height, int seed);
// A textured picture with fully transparent and half-transparent areas.
QImage patchyPicture(int width, int height, int seed);

// Runs every check with gtest expectations, each failure naming the kind.
void expectTransitionInvariants(const QString& kind, const TransitionDraw& draw,
                                const TransitionPromises& promises = {});

// The same picture bytes, row by row (pictures of equal size and format).
bool samePixels(const QImage& a, const QImage& b);

}  // namespace kd::test
