#pragma once

// The row kernel the glow pack's kinds share: every pixel of a new picture from its position and
// the pixels of F and T there, in row bands. Inline, for the pack's own files; any thread.

#include <QImage>

#include "render/row_bands.h"
#include "render/transitions/transition_rows.h"

namespace kd::glow {

// pixel(x, y, f, t) for every pixel, f and t being F's and T's pixels at (x, y).
template <typename Pixel>
QImage perPixel(const QImage& from, const QImage& to, const Pixel& pixel) {
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  const int w = from.width();
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* f = constRow(from, y);
      const quint32* t = constRow(to, y);
      quint32* row = rows[y];
      for (int x = 0; x < w; ++x) row[x] = pixel(x, y, f[x], t[x]);
    }
  });
  return out;
}

// As perPixel, with a State made fresh for each band and handed to pixel(state, x, y, f, t): a
// memo of what neighbouring pixels share, owned by the band that fills it.
template <typename State, typename Pixel>
QImage perPixelWithState(const QImage& from, const QImage& to, const Pixel& pixel) {
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  const int w = from.width();
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    State state;
    for (int y = begin; y < end; ++y) {
      const quint32* f = constRow(from, y);
      const quint32* t = constRow(to, y);
      quint32* row = rows[y];
      for (int x = 0; x < w; ++x) row[x] = pixel(state, x, y, f[x], t[x]);
    }
  });
  return out;
}

// std::round (halves away from zero) without the library call, for |v| < 2^62.
inline double roundHalfAway(double v) {
  const auto whole = static_cast<double>(static_cast<long long>(v));
  const double rest = v - whole;
  return rest >= 0.5 ? whole + 1.0 : rest <= -0.5 ? whole - 1.0 : whole;
}

// The smooth step of a clamped argument (the glow pack's S).
inline double S(double v) { return v <= 0.0 ? 0.0 : v >= 1.0 ? 1.0 : v * v * (3.0 - 2.0 * v); }

}  // namespace kd::glow
