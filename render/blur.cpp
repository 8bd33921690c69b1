#include "render/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/image_geometry.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// Radii past this blur to a flat average anyway; the cap keeps the half-width in int range.
constexpr double kMaxRadius = 1e6;

struct Sums {
  std::uint32_t c[4] = {0, 0, 0, 0};
  void add(quint32 p) {
    c[0] += p >> 24;
    c[1] += (p >> 16) & 0xFF;
    c[2] += (p >> 8) & 0xFF;
    c[3] += p & 0xFF;
  }
  void sub(quint32 p) {
    c[0] -= p >> 24;
    c[1] -= (p >> 16) & 0xFF;
    c[2] -= (p >> 8) & 0xFF;
    c[3] -= p & 0xFF;
  }
  // The mean by the rounded-up fixed-point reciprocal: exact for a uniform window.
  quint32 mean(std::uint64_t q) const {
    return quint32((c[0] * q) >> 32) << 24 | quint32((c[1] * q) >> 32) << 16 |
           quint32((c[2] * q) >> 32) << 8 | quint32((c[3] * q) >> 32);
  }
};

// Sums of the four channels in 16-bit lanes of one word: one add or subtract per pixel in place
// of four. Exact while a lane cannot carry, that is for windows of at most 257 pixels.
struct PackedSums {
  static constexpr int kMaxRadius = 128;
  std::uint64_t lanes = 0;
  static std::uint64_t spread(quint32 p) {
    std::uint64_t v = p;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  }
  void add(quint32 p) { lanes += spread(p); }
  void sub(quint32 p) { lanes -= spread(p); }
  quint32 mean(std::uint64_t q) const {
    const auto lane = [&](int i) { return quint32(((lanes >> (16 * i)) & 0xFFFFu) * q >> 32); };
    return lane(3) << 24 | lane(2) << 16 | lane(1) << 8 | lane(0);
  }
};

std::uint64_t reciprocal(int window) {
  const std::uint64_t n = static_cast<std::uint64_t>(window);
  return (0xFFFFFFFFull + n) / n;
}

template <typename Sums>
void horizontalPass(QImage& image, int radius) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int w = image.width();
  const std::uint64_t q = reciprocal(2 * radius + 1);
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    std::vector<quint32> scratch(static_cast<size_t>(w));
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      Sums s;
      for (int k = -radius; k <= radius; ++k) s.add(row[std::clamp(k, 0, w - 1)]);
      for (int x = 0; x < w; ++x) {
        scratch[x] = s.mean(q);
        s.add(row[std::min(x + radius + 1, w - 1)]);
        s.sub(row[std::max(x - radius, 0)]);
      }
      std::copy(scratch.begin(), scratch.end(), row);
    }
  });
}

// Column bands: each band walks its columns down the image row by row, so memory is read along
// scan lines; the rows it has already overwritten are kept in a ring for the trailing edge.
template <typename Sums>
void verticalPass(QImage& image, int radius) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int h = image.height();
  const std::uint64_t q = reciprocal(2 * radius + 1);
  const auto rowAt = [bits, stride](int y) { return reinterpret_cast<quint32*>(bits + y * stride); };
  runInRowBands(image.width(), kRowsPerBand, [&](int begin, int end) {
    const int bw = end - begin;
    const int ringRows = std::min(radius + 2, h);
    std::vector<quint32> ring(static_cast<size_t>(ringRows) * bw);
    std::vector<Sums> sums(static_cast<size_t>(bw));
    for (int k = -radius; k <= radius; ++k) {
      const quint32* row = rowAt(std::clamp(k, 0, h - 1)) + begin;
      for (int j = 0; j < bw; ++j) sums[j].add(row[j]);
    }
    // Original of row y, whether still in the image or saved in the ring.
    const auto original = [&](int y, int written) -> const quint32* {
      if (y > written) return rowAt(y) + begin;
      return ring.data() + static_cast<size_t>(y % ringRows) * bw;
    };
    for (int y = 0; y < h; ++y) {
      quint32* row = rowAt(y) + begin;
      std::copy(row, row + bw, ring.begin() + static_cast<ptrdiff_t>(y % ringRows) * bw);
      for (int j = 0; j < bw; ++j) row[j] = sums[j].mean(q);
      if (y == h - 1) break;
      const quint32* incoming = original(std::min(y + radius + 1, h - 1), y);
      const quint32* outgoing = original(std::max(y - radius, 0), y);
      for (int j = 0; j < bw; ++j) {
        sums[j].add(incoming[j]);
        sums[j].sub(outgoing[j]);
      }
    }
  });
}

QImage scaledSmooth(const QImage& image, int w, int h) {
  QImage scaled = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return toPremultipliedArgb(scaled);
}

}  // namespace

void blurImage(QImage& image, double radius) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  if (!(radius >= 0.5)) return;
  radius = std::min(radius, kMaxRadius);
  const int w = static_cast<int>(std::lround(std::sqrt(radius * radius + 1.0) / 2.0));
  const int width = image.width();
  const int height = image.height();
  if (w >= 6) {
    const int f = w <= 26 ? w / 3 : 8;
    if (width / f > 7 && height / f > 7) {
      QImage copy = scaledSmooth(image, static_cast<int>(std::lround(static_cast<double>(width) / f)),
                                 static_cast<int>(std::lround(static_cast<double>(height) / f)));
      blurImage(copy, radius / f);
      image = scaledSmooth(copy, width, height);
      return;
    }
  }
  const int r = std::min(std::max(w, 1), std::max(width, height));
  for (int pass = 0; pass < 3; ++pass) {
    if (r <= PackedSums::kMaxRadius) {
      horizontalPass<PackedSums>(image, r);
      verticalPass<PackedSums>(image, r);
    } else {
      horizontalPass<Sums>(image, r);
      verticalPass<Sums>(image, r);
    }
  }
}

void blurImageFast(QImage& image, double radius) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  if (!(radius >= 0.5)) return;
  if (radius / 2.0 < 4.0) {
    blurImage(image, radius);
    return;
  }
  QImage copy = image;
  double r = radius;
  int halvings = 0;
  while (true) {
    if (copy.width() < 32 || copy.height() < 32) {
      if (halvings == 0) {
        blurImage(image, radius);
        return;
      }
      break;
    }
    if (halvings == 4) break;
    copy = halveImage(copy);
    r /= 2.0;
    ++halvings;
    if (r / 2.0 < 4.0) break;
  }
  blurImage(copy, r);
  image = resizedImage(copy, image.size());
}

void sharpenImage(QImage& image, double amount, double radius) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  if (!(amount > 0.0)) return;
  amount = std::min(amount, 1e6);
  QImage blurred = image.copy();
  blurImage(blurred, std::max(radius, 0.5));
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const uchar* bbits = blurred.constBits();
  const qsizetype bstride = blurred.bytesPerLine();
  const int width = image.width();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      const auto* brow = reinterpret_cast<const quint32*>(bbits + y * bstride);
      for (int x = 0; x < width; ++x) {
        const quint32 p = row[x];
        const quint32 b = brow[x];
        const int a = pixelAlpha(p);
        const auto channel = [&](int c, int bc) { return roundClamped((c - bc) * amount + c, a); };
        row[x] = makePixel(a, channel(pixelRed(p), pixelRed(b)), channel(pixelGreen(p), pixelGreen(b)),
                           channel(pixelBlue(p), pixelBlue(b)));
      }
    }
  });
}

namespace {

// Kernel A at one pixel of the rows above, at and below it, edges clamped.
inline quint32 kernelAPixel(const quint32* const (&rows)[3], int x, int width) {
  const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
  static constexpr int kWeights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  quint32 pixel = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int sum = 8;
    for (int ky = 0; ky < 3; ++ky) {
      for (int kx = 0; kx < 3; ++kx) sum += kWeights[ky][kx] * int((rows[ky][xs[kx]] >> shift) & 0xFF);
    }
    pixel |= quint32(sum >> 4) << shift;
  }
  return pixel;
}

#if defined(__SSE2__)
// The 1 2 1 sum of the pixels left of, at and right of x..x+3 in one row, channels in 16-bit lanes
// (at most 4 * 255): pixels x, x+1 in low and x+2, x+3 in high.
inline void kernelARowSums(const quint32* row, int x, __m128i* low, __m128i* high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
  const auto sum = [&](__m128i a, __m128i b, __m128i d) {
    return _mm_add_epi16(_mm_add_epi16(a, d), _mm_slli_epi16(b, 1));
  };
  *low = sum(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(r, zero));
  *high = sum(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(r, zero));
}
#endif

}  // namespace

void applyImageKernelA(QImage& image) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const int width = image.width();
  const int height = image.height();
  if (width <= 2 || height <= 2) return;
  const QImage source = image.copy();
  const uchar* sbits = source.constBits();
  const qsizetype sstride = source.bytesPerLine();
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(height, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* rows[3];
      for (int k = 0; k < 3; ++k) {
        rows[k] = reinterpret_cast<const quint32*>(sbits + std::clamp(y + k - 1, 0, height - 1) * sstride);
      }
      auto* out = reinterpret_cast<quint32*>(bits + y * stride);
      out[0] = kernelAPixel(rows, 0, width);
      int x = 1;
#if defined(__SSE2__)
      // The sums are exact integers, so summing rows of 1 2 1 first gives the same bytes; every
      // read of four pixels stays inside the row.
      const __m128i eight = _mm_set1_epi16(8);
      for (; x + 5 <= width; x += 4) {
        __m128i low[3], high[3];
        for (int k = 0; k < 3; ++k) kernelARowSums(rows[k], x, &low[k], &high[k]);
        const __m128i sumLow =
            _mm_add_epi16(_mm_add_epi16(low[0], low[2]), _mm_add_epi16(_mm_slli_epi16(low[1], 1), eight));
        const __m128i sumHigh =
            _mm_add_epi16(_mm_add_epi16(high[0], high[2]), _mm_add_epi16(_mm_slli_epi16(high[1], 1), eight));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_srli_epi16(sumLow, 4), _mm_srli_epi16(sumHigh, 4)));
      }
#endif
      for (; x < width; ++x) out[x] = kernelAPixel(rows, x, width);
    }
  });
}

}  // namespace kd
