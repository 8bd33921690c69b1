#pragma once

// The "burn" transition: a hole burns through F from the centre outwards with a glowing rim and a
// scorched zone ahead of it, showing T behind. Any thread; nothing fails.

#include <QImage>
#include <QSize>

namespace kd {

// F burnt through to T at progress p (0..1); F and T ARGB32 premultiplied of one size. Returns a new
// picture; colours stay within their pixel's alpha.
QImage renderBurn(const QImage& from, const QImage& to, double p);

// Grayscale8 noise of the size: value noise over a small map 96 pixels wide plus a radial term, its
// range stretched to 0..255 and scaled up smoothly. Each thread keeps the last picture with its size
// and returns a shared copy while the same size is asked for again.
QImage burnNoiseMap(QSize size);

// The size of the small map the noise is drawn on: 96 x max(8, height * 96 / width).
QSize burnNoiseMapSmallSize(QSize size);

}  // namespace kd
