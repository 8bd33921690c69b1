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

// The rows of a band of columns that a column pass overwrites in place: the originals of the rows
// already written are kept in a ring of radius + 2 rows for the trailing edge of the window.
class ColumnRing {
 public:
  ColumnRing(uchar* bits, qsizetype stride, int height, int radius, int begin, int width)
      : bits_(bits), stride_(stride), begin_(begin), width_(width), rows_(std::min(radius + 2, height)),
        ring_(static_cast<size_t>(rows_) * static_cast<size_t>(width)) {}
  quint32* row(int y) const { return reinterpret_cast<quint32*>(bits_ + y * stride_) + begin_; }
  // Saves row y before it is written.
  void keep(int y) {
    const quint32* r = row(y);
    std::copy(r, r + width_, ring_.begin() + static_cast<ptrdiff_t>(y % rows_) * width_);
  }
  // The original of row y, whether still in the image or saved in the ring; rows up to written
  // have been overwritten.
  const quint32* original(int y, int written) const {
    if (y > written) return row(y);
    return ring_.data() + static_cast<size_t>(y % rows_) * static_cast<size_t>(width_);
  }

 private:
  uchar* bits_;
  qsizetype stride_;
  int begin_, width_, rows_;
  std::vector<quint32> ring_;
};

// Column bands: each band walks its columns down the image row by row, so memory is read along
// scan lines; the rows it has already overwritten are kept in a ring for the trailing edge.
template <typename Sums>
void verticalPass(QImage& image, int radius) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int h = image.height();
  const std::uint64_t q = reciprocal(2 * radius + 1);
  runInRowBands(image.width(), kRowsPerBand, [&](int begin, int end) {
    const int bw = end - begin;
    ColumnRing rows(bits, stride, h, radius, begin, bw);
    std::vector<Sums> sums(static_cast<size_t>(bw));
    for (int k = -radius; k <= radius; ++k) {
      const quint32* row = rows.row(std::clamp(k, 0, h - 1));
      for (int j = 0; j < bw; ++j) sums[j].add(row[j]);
    }
    for (int y = 0; y < h; ++y) {
      quint32* row = rows.row(y);
      rows.keep(y);
      for (int j = 0; j < bw; ++j) row[j] = sums[j].mean(q);
      if (y == h - 1) break;
      const quint32* incoming = rows.original(std::min(y + radius + 1, h - 1), y);
      const quint32* outgoing = rows.original(std::max(y - radius, 0), y);
      for (int j = 0; j < bw; ++j) {
        sums[j].add(incoming[j]);
        sums[j].sub(outgoing[j]);
      }
    }
  });
}

#if defined(__SSE2__)

// Division of 16-bit lanes by a constant n >= 2, exact for every lane value (Granlund and
// Montgomery): q = (t + ((s - t) >> 1)) >> (l - 1) with t the high half of s * m, 2^(l-1) < n <= 2^l.
// Packed window sums are below 2^16, and floor(s / n) is what the fixed-point mean gives them.
struct LaneDivider {
  __m128i magic;
  __m128i shift;
  explicit LaneDivider(int n) {
    int l = 1;
    while ((1 << l) < n) ++l;
    const std::uint64_t m = ((std::uint64_t(1) << 16) * ((std::uint64_t(1) << l) - std::uint64_t(n))) / n + 1;
    magic = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(m)));
    shift = _mm_cvtsi32_si128(l - 1);
  }
  __m128i operator()(__m128i s) const {
    const __m128i t = _mm_mulhi_epu16(s, magic);
    return _mm_srl_epi16(_mm_add_epi16(t, _mm_srli_epi16(_mm_sub_epi16(s, t), 1)), shift);
  }
};

// A register in a std::vector, which would drop the vector type's attributes.
struct LaneSums {
  __m128i v = _mm_setzero_si128();
};

// Two pixels' channels as eight 16-bit lanes.
Q_ALWAYS_INLINE __m128i pixelPair(quint32 a, quint32 b) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))),
                           _mm_setzero_si128());
}

// The packed-sum passes with the sums of two pixels in one register: each row pass walks two
// rows at once, each column pass two columns. The same sums and means as PackedSums.
void horizontalPassPacked(QImage& image, int radius) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int w = image.width();
  const LaneDivider divide(2 * radius + 1);
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    std::vector<quint32> scratch(static_cast<size_t>(w) * 2);
    quint32* outA = scratch.data();
    quint32* outB = outA + w;
    for (int y = begin; y < end; y += 2) {
      auto* a = reinterpret_cast<quint32*>(bits + y * stride);
      auto* b = y + 1 < end ? reinterpret_cast<quint32*>(bits + (y + 1) * stride) : a;
      const auto load = [a, b](int i) { return pixelPair(a[i], b[i]); };
      __m128i s = _mm_setzero_si128();
      for (int k = -radius; k <= radius; ++k) s = _mm_add_epi16(s, load(std::clamp(k, 0, w - 1)));
      for (int x = 0; x < w; ++x) {
        const __m128i m = _mm_packus_epi16(divide(s), _mm_setzero_si128());
        outA[x] = quint32(_mm_cvtsi128_si32(m));
        outB[x] = quint32(_mm_cvtsi128_si32(_mm_srli_si128(m, 4)));
        s = _mm_sub_epi16(_mm_add_epi16(s, load(std::min(x + radius + 1, w - 1))),
                          load(std::max(x - radius, 0)));
      }
      std::copy(outA, outA + w, a);
      if (b != a) std::copy(outB, outB + w, b);
    }
  });
}

void verticalPassPacked(QImage& image, int radius) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int h = image.height();
  const LaneDivider divide(2 * radius + 1);
  runInRowBands(image.width(), kRowsPerBand, [&](int begin, int end) {
    const int bw = end - begin;
    const int pairs = bw / 2;
    const bool odd = bw % 2 != 0;
    ColumnRing rows(bits, stride, h, radius, begin, bw);
    std::vector<LaneSums> sumStore(static_cast<size_t>(pairs + 1));
    __m128i* sums = &sumStore.front().v;
    const auto load = [](const quint32* p) {
      return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    };
    const auto loadLast = [](const quint32* p) { return pixelPair(p[0], 0); };
    for (int k = -radius; k <= radius; ++k) {
      const quint32* row = rows.row(std::clamp(k, 0, h - 1));
      for (int j = 0; j < pairs; ++j) sums[j] = _mm_add_epi16(sums[j], load(row + 2 * j));
      if (odd) sums[pairs] = _mm_add_epi16(sums[pairs], loadLast(row + 2 * pairs));
    }
    for (int y = 0; y < h; ++y) {
      quint32* row = rows.row(y);
      rows.keep(y);
      for (int j = 0; j < pairs; ++j) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 2 * j),
                         _mm_packus_epi16(divide(sums[j]), _mm_setzero_si128()));
      }
      if (odd) {
        row[2 * pairs] = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(divide(sums[pairs]), _mm_setzero_si128())));
      }
      if (y == h - 1) break;
      const quint32* incoming = rows.original(std::min(y + radius + 1, h - 1), y);
      const quint32* outgoing = rows.original(std::max(y - radius, 0), y);
      for (int j = 0; j < pairs; ++j) {
        sums[j] = _mm_sub_epi16(_mm_add_epi16(sums[j], load(incoming + 2 * j)), load(outgoing + 2 * j));
      }
      if (odd) {
        sums[pairs] = _mm_sub_epi16(_mm_add_epi16(sums[pairs], loadLast(incoming + 2 * pairs)),
                                    loadLast(outgoing + 2 * pairs));
      }
    }
  });
}

#endif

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
#if defined(__SSE2__)
      horizontalPassPacked(image, r);
      verticalPassPacked(image, r);
#else
      horizontalPass<PackedSums>(image, r);
      verticalPass<PackedSums>(image, r);
#endif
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
  // Every channel's result depends on its value and its blurred value alone: worked out once for
  // each pair (the same double arithmetic and rounding), then only kept within the pixel's alpha.
  // roundClamped(v, a) is min(a, roundClamped(v, 255)) for every a.
  std::vector<quint8> mixed(256 * 256);
  runInRowBands(256, kRowsPerBand, [&](int begin, int end) {
    for (int c = begin; c < end; ++c) {
      for (int bc = 0; bc < 256; ++bc)
        mixed[size_t(c) * 256 + size_t(bc)] = quint8(roundClamped((c - bc) * amount + c, 255));
    }
  });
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
        const auto channel = [&](int c, int bc) {
          return std::min<int>(a, mixed[size_t(c) * 256 + size_t(bc)]);
        };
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
