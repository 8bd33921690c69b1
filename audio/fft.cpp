/*
 * Puts the array into bit-reversed order, then merges it in place in blocks of 2, 4, 8 and so on
 * up to the whole length; the reordering has to come first, because each merge expects its two
 * half-length transforms side by side.
 */
#include "audio/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kd {

void fftInPlace(std::vector<std::complex<double>>& spectrum, bool inverse) {
  const size_t n = spectrum.size();
  if (n > 1 && (n & (n - 1)) != 0) return;
  std::complex<double>* a = spectrum.data();
  // j counts with its bits mirrored, carrying from the top bit down: for n = 8 it runs 4, 2, 6, 1,
  // 5, 3, 7. Without i < j each pair would be swapped twice, undoing the order.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Products are written out by hand: std::complex multiplication checks for infinities on every
  // call, which would cost more than the butterflies themselves.
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi / double(len);
    const double wr = std::cos(angle);
    const double wi = std::sin(angle);
    const size_t half = len / 2;
    for (size_t s = 0; s < n; s += len) {
      double cr = 1.0;
      double ci = 0.0;
      for (size_t j = 0; j < half; ++j) {
        const std::complex<double> u = a[s + j];
        const std::complex<double> x = a[s + j + half];
        const double vr = x.real() * cr - x.imag() * ci;
        const double vi = x.real() * ci + x.imag() * cr;
        a[s + j] = {u.real() + vr, u.imag() + vi};
        a[s + j + half] = {u.real() - vr, u.imag() - vi};
        const double nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = nr;
      }
    }
  }
  if (inverse && n > 0) {
    const double scale = double(n);
    for (size_t i = 0; i < n; ++i) a[i] /= scale;
  }
}

}  // namespace kd
