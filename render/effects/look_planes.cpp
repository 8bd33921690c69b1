/*
 * Converts a premultiplied picture to a plane of luma floats, averages planes down, stretches them
 * back bilinearly, and supplies Sobel rows and hash noise. Luma takes whole groups of four pixels
 * through AVX2 and the rest through a table, while the Sobel helper handles groups of eight and
 * leaves the remainder to its caller. The vector and scalar paths keep the same order of
 * arithmetic, so that the processor does not change the result. Luma and resize run in bands that
 * write separate rows of one output and therefore need no lock.
 */
#include "render/effects/look_planes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/effects/hash32.h"
#include "render/effects/opaque_lanes.h"
#include "render/row_bands.h"

namespace kd {

namespace {

size_t at(int x, int y, int width) {
  // Both factors are widened before the multiplication, so a plane with more values than an int
  // can count is still indexed correctly.
  return size_t(x) + size_t(y) * size_t(width);
}

// One axis of the resize: the two source indices and the weight of the second.
struct Tap {
  int i0 = 0, i1 = 0;
  double f = 0;
};

Tap tapAt(int i, int size, int newSize) {
  const double v = (i + 0.5) * size / newSize - 0.5;
  // The second index has no weight here but is still read by the resize, so it must stay inside a
  // source that is one pixel wide.
  if (v < 0) return {0, std::min(1, size - 1), 0};
  if (v > size - 1) return {size - 1, size - 1, 0};
  const int i0 = static_cast<int>(v);
  return {i0, std::min(i0 + 1, size - 1), v - i0};
}

#if defined(__x86_64__)
// The luma of the first count pixels of a row (count a multiple of 4), four doubles a register:
// each lane multiplies, adds and divides as the one-pixel form, in its order, so the floats are
// the same.
__attribute__((target("avx2"))) void lumaFours(const quint32* line, float* out, int count) {
  // Callers must check hasAvx2() first, since these instructions fault on a processor without
  // them.
  const __m256d wr = _mm256_set1_pd(0.2126), wg = _mm256_set1_pd(0.7152), wb = _mm256_set1_pd(0.0722);
  const __m256d full = _mm256_set1_pd(255.0);
  for (int x = 0; x < count; x += 4) {
    const OpaqueQuad q = loadOpaqueQuad(line + x);
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(wr, q.r), _mm256_mul_pd(wg, q.g)),
                                      _mm256_mul_pd(wb, q.b));
    _mm_storeu_ps(out + x, _mm256_cvtpd_ps(_mm256_div_pd(sum, full)));
  }
}

// sobelInnerEights with AVX2: the square root is the correctly rounded one of the one-pixel form.
__attribute__((target("avx2"))) int sobelEights(const float* above, const float* row, const float* below,
                                                int count, float* out) {
  const __m256 two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f);
  // With count = 20 this is 16: x takes 1 and 9, and the furthest read is index 17. Reads never
  // pass index count + 1, the last pixel of a row that is count + 2 wide.
  const int eights = count / 8 * 8;
  for (int x = 1; x <= eights; x += 8) {
    const __m256 al = _mm256_loadu_ps(above + x - 1), a = _mm256_loadu_ps(above + x), ar = _mm256_loadu_ps(above + x + 1);
    const __m256 l = _mm256_loadu_ps(row + x - 1), r = _mm256_loadu_ps(row + x + 1);
    const __m256 bl = _mm256_loadu_ps(below + x - 1), b = _mm256_loadu_ps(below + x), br = _mm256_loadu_ps(below + x + 1);
    const __m256 right = _mm256_add_ps(_mm256_add_ps(ar, _mm256_mul_ps(two, r)), br);
    const __m256 left = _mm256_add_ps(_mm256_add_ps(al, _mm256_mul_ps(two, l)), bl);
    const __m256 down = _mm256_add_ps(_mm256_add_ps(bl, _mm256_mul_ps(two, b)), br);
    const __m256 up = _mm256_add_ps(_mm256_add_ps(al, _mm256_mul_ps(two, a)), ar);
    const __m256 gx = _mm256_sub_ps(right, left), gy = _mm256_sub_ps(down, up);
    const __m256 length = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy)));
    _mm256_storeu_ps(out + x, _mm256_min_ps(length, one));  // never a NaN
  }
  return eights;
}
#endif

}  // namespace

Plane lumaPlane(const QImage& image) {
  const int w = image.width(), h = image.height();
  Plane plane(size_t(std::max(0, w)) * size_t(std::max(0, h)));
  // A picture in another format yields a full-size plane of zeros, so callers can still index it.
  if (plane.empty() || image.format() != QImage::Format_ARGB32_Premultiplied) return plane;
  // Each channel's product read from a table: the same doubles, summed in the same order.
  static const auto weights = [] {
    std::array<std::array<double, 256>, 3> t{};
    for (int v = 0; v < 256; ++v) {
      t[0][size_t(v)] = 0.2126 * v;
      t[1][size_t(v)] = 0.7152 * v;
      t[2][size_t(v)] = 0.0722 * v;
    }
    return t;
  }();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
      float* out = plane.data() + at(0, y, w);
      int x = 0;
#if defined(__x86_64__)
      if (hasAvx2()) {
        // A row of 10 pixels sends 8 through the registers and leaves x at 8 for the scalar loop.
        x = w / 4 * 4;
        lumaFours(line, out, x);
      }
#endif
      // The complement differs from the first remaining pixel, which forces its value to be
      // computed. When no pixel remains, line[x] would lie past the row and is not read.
      quint32 last = x < w ? ~line[x] : 0;  // runs of equal pixels share their value
      float value = 0;
      for (; x < w; ++x) {
        const quint32 p = line[x];
        if (p != last) {
          last = p;
          value = float((weights[0][(p >> 16) & 0xFF] + weights[1][(p >> 8) & 0xFF] + weights[2][p & 0xFF]) /
                        255.0);
        }
        out[x] = value;
      }
    }
  });
  return plane;
}

// Sums in double and divides by the number of contributions, because cells may receive different
// numbers of source values.
Plane reducePlane(const Plane& plane, int width, int height, int reducedWidth, int reducedHeight) {
  reducedWidth = std::max(1, reducedWidth);
  reducedHeight = std::max(1, reducedHeight);
  std::vector<double> sums(size_t(reducedWidth) * size_t(reducedHeight), 0.0);
  std::vector<int> counts(sums.size(), 0);
  for (int y = 0; y < height; ++y) {
    // The product is formed in 64 bits to avoid overflow. Reducing 5 rows to 2 sends rows 0 to 2
    // to cell 0 and rows 3 and 4 to cell 1.
    const int cy = std::min(reducedHeight - 1, int((long long)y * reducedHeight / height));
    for (int x = 0; x < width; ++x) {
      const int cx = std::min(reducedWidth - 1, int((long long)x * reducedWidth / width));
      sums[at(cx, cy, reducedWidth)] += plane[at(x, y, width)];
      ++counts[at(cx, cy, reducedWidth)];
    }
  }
  Plane out(sums.size());
  // A cell that no source value reached, possible when the reduced size exceeds the source,
  // becomes 0 instead of dividing by zero.
  for (size_t i = 0; i < out.size(); ++i) out[i] = float(sums[i] / std::max(counts[i], 1));
  return out;
}

Plane resizePlane(const Plane& plane, int width, int height, int newWidth, int newHeight) {
  Plane out(size_t(std::max(0, newWidth)) * size_t(std::max(0, newHeight)));
  if (out.empty() || width <= 0 || height <= 0) return out;
  // Column taps are the same for every row, so they are computed once and only read by the bands.
  std::vector<Tap> columns(static_cast<size_t>(newWidth));
  for (int j = 0; j < newWidth; ++j) columns[size_t(j)] = tapAt(j, width, newWidth);
  runInRowBands(newHeight, kRowsPerBand, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const Tap row = tapAt(i, height, newHeight);
      const float fy = float(row.f);
      for (int j = 0; j < newWidth; ++j) {
        const Tap& c = columns[size_t(j)];
        const float fx = float(c.f);
        const float a00 = plane[at(c.i0, row.i0, width)], a01 = plane[at(c.i1, row.i0, width)];
        const float a10 = plane[at(c.i0, row.i1, width)], a11 = plane[at(c.i1, row.i1, width)];
        // Blends along x in both source rows, then along y between the two results.
        const float top = a00 + (a01 - a00) * fx, bottom = a10 + (a11 - a10) * fx;
        out[at(j, i, newWidth)] = top + (bottom - top) * fy;
      }
    }
  });
  return out;
}

int sobelInnerEights(const float* above, const float* row, const float* below, int count, float* out) {
#if defined(__x86_64__)
  // Returning 0 makes sobelRow start its scalar loop at pixel 1 and compute the whole inner row
  // itself.
  if (!hasAvx2()) return 0;
  return sobelEights(above, row, below, count, out);
#else
  (void)above, (void)row, (void)below, (void)count, (void)out;
  return 0;
#endif
}

double lookNoise(std::uint32_t a, std::uint32_t b, std::uint32_t seed) {
  // Unsigned arithmetic wraps, so large inputs are well defined and the same three inputs repeat
  // the same draw.
  const std::uint32_t h = b ^ (a * 64u + seed + 0x7F4A7C15u + (a >> 2));
  // The low 24 bits divided by their largest value span 0 to 1 inclusive, so both -0.5 and 0.5 can
  // occur.
  return double(hash32(h) & 0xFFFFFFu) / 16777215.0 - 0.5;
}

int reducedSize(int size, double scale) {
  // lround takes halves away from zero: 10 / 4 = 2.5 gives 3. A size of 1 at scale 4 rounds to 0
  // and is raised to 1.
  return std::max(1, int(std::lround(size / scale)));
}

}  // namespace kd
