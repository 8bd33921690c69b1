/*
 * Multiplies or lifts each pixel's colour by a radial falloff that is 0 around the centre and can
 * reach 1 towards the corners. One banded pass fills a falloff table for a quarter of the picture,
 * and a second looks up each pixel's value by its distance from the centre. The second pass relies
 * on the first having finished, because its bands share the table and the column index for
 * reading. Rows go four pixels at a time where AVX2 is present, and the one-pixel loop finishes
 * them or does them whole.
 */
#include "render/vignette.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

#if defined(__x86_64__)
// Four pixels of the pass in double lanes, each lane doing the one-pixel form's operations in its
// order (AVX2 without fused multiply-add), so the bytes are the same.
__attribute__((target("avx2"))) void vignetteQuad(quint32* four, const double* rowFalloff, const int* columns,
                                                  double amount) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
  // The intrinsic takes its highest lane first, so the columns are listed from 3 down to 0 to keep
  // lane 0 on the first pixel.
  const __m256d s = _mm256_set_pd(rowFalloff[columns[3]], rowFalloff[columns[2]], rowFalloff[columns[1]],
                                  rowFalloff[columns[0]]);
  const __m128i a = _mm_srli_epi32(v, 24);
  __m256d k = _mm256_set1_pd(1.0);
  __m256d lift = _mm256_setzero_pd();
  if (amount >= 0.0) {
    k = _mm256_sub_pd(k, _mm256_mul_pd(_mm256_set1_pd(amount), s));
  } else {
    // The grouping of the products mirrors the one-pixel form; regrouping them could round
    // differently and change a byte.
    lift = _mm256_mul_pd(_mm256_div_pd(_mm256_cvtepi32_pd(a), _mm256_set1_pd(255.0)),
                         _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(-amount), s), _mm256_set1_pd(255.0)));
  }
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m256d r = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(v, 16), byte));
  const __m256d g = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(v, 8), byte));
  const __m256d b = _mm256_cvtepi32_pd(_mm_and_si128(v, byte));
  // The conversion truncates towards zero just as the scalar cast to int does; a rounding
  // conversion would make the two forms differ.
  const __m128i r2 = _mm_min_epi32(a, _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(r, k), lift)));
  const __m128i g2 = _mm_min_epi32(a, _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(g, k), lift)));
  const __m128i b2 = _mm_min_epi32(a, _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(b, k), lift)));
  const __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a, 24), _mm_slli_epi32(r2, 16)),
                                   _mm_or_si128(_mm_slli_epi32(g2, 8), b2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(four), out);
}
#endif

}  // namespace

void applyVignette(QImage& image, double amount, double size, double softness) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const int width = image.width();
  const double cx = width * 0.5;
  const double cy = image.height() * 0.5;
  // Half the diagonal, so the distance ratio is 1 at the picture's corner whatever its shape.
  const double diagonal = std::sqrt(cx * cx + cy * cy);
  const double s0 = clampFinite(size, 0.0, 1.0);
  const double soft = clampFinite(softness, 0.01, 1.0);
  const double amt = clampFinite(amount, -1.0, 1.0);
  // The falloff depends on |x - cx| and |y - cy| alone, and |x - cx| is i + (cx - floor(cx)) for a
  // whole i on both sides of the centre: it comes from a table over a quarter of the picture, a
  // quarter of the square roots and divisions.
  const int height = image.height();
  const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
  // A width of 5 gives cx 2.5, fx 0.5 and 3 columns, and x = 0..4 use columns 2, 1, 0, 0, 1. A
  // width of 4 also needs 3, since x = 0 lies a full 2 from the centre.
  const int columns = int(std::max(cx, width - 1 - cx)) + 1, rows = int(std::max(cy, height - 1 - cy)) + 1;
  std::vector<double> falloff(std::size_t(columns) * std::size_t(rows));
  runInRowBands(rows, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      const double dy = j + fy;
      for (int i = 0; i < columns; ++i) {
        const double dx = i + fx;
        // With size 0.5 and softness 0.5, a ratio of 0.75 gives t = 0.5 and a falloff of 0.5. The
        // lower clamp on softness keeps the divisor above zero.
        const double t = (std::sqrt(dx * dx + dy * dy) / diagonal - s0) / soft;
        falloff[std::size_t(j) * std::size_t(columns) + std::size_t(i)] =
            t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t));
      }
    }
  });
  std::vector<int> columnOf(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columnOf[std::size_t(x)] = int(std::abs(x - cx));
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
#if defined(__x86_64__)
  const int quads = hasAvx2() ? width / 4 * 4 : 0;
#endif
  runInRowBands(height, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      const double* rowFalloff = falloff.data() + std::size_t(std::abs(y - cy)) * std::size_t(columns);
      int x = 0;
#if defined(__x86_64__)
      for (; x < quads; x += 4) vignetteQuad(row + x, rowFalloff, columnOf.data() + x, amt);
#endif
      for (; x < width; ++x) {
        const double s = rowFalloff[columnOf[std::size_t(x)]];
        const quint32 p = row[x];
        const int a = pixelAlpha(p);
        double k = 1.0;
        double lift = 0.0;
        if (amt >= 0.0) {
          k = 1.0 - amt * s;
        } else {
          // White at alpha a is a in premultiplied form, so the lift shrinks with alpha: a = 128,
          // amount -0.5 and s = 1 add about 64.
          lift = (a / 255.0) * (-amt * s * 255.0);
        }
        // Capping at alpha keeps the pixel valid as premultiplied; a channel of 100 lifted by 64
        // under alpha 128 stops at 128.
        const auto channel = [&](int c) { return std::min(a, static_cast<int>(c * k + lift)); };
        row[x] = makePixel(a, channel(pixelRed(p)), channel(pixelGreen(p)), channel(pixelBlue(p)));
      }
    }
  });
}

}  // namespace kd
