#include "media/image_scaling.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/core/paint_threads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kd {

namespace {

// Weights in 14 fractional bits; the row pass keeps 6 fractional bits of each channel in 16 bits
// (Lanczos lobes reach about 1.3 x 255 x 64, well inside the range), the column pass takes them out.
constexpr int kWeightBits = 14;
constexpr int kMiddleBits = 6;
constexpr double kLobes = 3;

double lanczos(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1;
  if (x >= kLobes) return 0;
  const double px = M_PI * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// For each output position, the first source index and an even number of weights summing to
// 1 << kWeightBits. Taps past an edge count for the edge pixel; the zero weights that pad a window
// may reach past the last source index, up to `reach` (the source is padded with zeros that far).
struct Taps {
  int count = 0;                // weights per output position, even
  int reach = 0;                // the end of the farthest window
  std::vector<int> first;       // per output position
  std::vector<qint16> weights;  // count per output position
};

Taps tapsFor(int from, int to) {
  const double scale = double(to) / from;
  const double stretch = std::max(1.0, 1.0 / scale);  // a downscale widens the filter
  const double support = kLobes * stretch;
  Taps taps;
  std::vector<std::vector<double>> raw(static_cast<size_t>(to));
  for (int x = 0; x < to; ++x) {
    const double centre = (x + 0.5) / scale - 0.5;
    const int lo = int(std::floor(centre - support)) + 1, hi = int(std::ceil(centre + support)) - 1;
    const int first = std::clamp(lo, 0, from - 1), last = std::clamp(hi, 0, from - 1);
    std::vector<double>& w = raw[size_t(x)];
    w.assign(size_t(last - first + 1), 0.0);
    for (int i = lo; i <= hi; ++i) w[size_t(std::clamp(i, 0, from - 1) - first)] += lanczos((i - centre) / stretch);
    taps.first.push_back(first);
    taps.count = std::max(taps.count, int(w.size()));
  }
  taps.count += taps.count % 2;
  taps.weights.assign(size_t(to) * size_t(taps.count), 0);
  for (int x = 0; x < to; ++x) {
    const std::vector<double>& w = raw[size_t(x)];
    double sum = 0;
    for (double v : w) sum += v;
    if (!(sum > 1e-9)) sum = 1;
    qint16* out = &taps.weights[size_t(x) * size_t(taps.count)];
    int total = 0;
    size_t largest = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      out[i] = qint16(std::lround(w[i] / sum * (1 << kWeightBits)));
      total += out[i];
      if (out[i] > out[largest]) largest = i;
    }
    out[largest] = qint16(out[largest] + (1 << kWeightBits) - total);  // rounding leaves the sum exact
    taps.reach = std::max(taps.reach, taps.first[size_t(x)] + taps.count);
  }
  return taps;
}

// One source row through the row taps: 4 channels of 16 bits (6 fractional) per output pixel.
void scaleRow(const quint32* source, const Taps& taps, int width, qint16* out) {
  for (int x = 0; x < width; ++x) {
    const quint32* p = source + taps.first[size_t(x)];
    const qint16* w = &taps.weights[size_t(x) * size_t(taps.count)];
    int sum[4] = {0, 0, 0, 0};
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < taps.count; k += 2) {
      // Two neighbouring pixels' channels side by side (b0 b1 g0 g1 r0 r1 a0 a1), by their two weights.
      const __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero);
      const __m128i sides = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
      const __m128i weight = _mm_set1_epi32(int((quint32(quint16(w[k + 1])) << 16) | quint16(w[k])));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(sides, weight));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum), acc);
#else
    for (int k = 0; k < taps.count; ++k) {
      for (int c = 0; c < 4; ++c) sum[c] += w[k] * int((p[k] >> (8 * c)) & 0xff);
    }
#endif
    constexpr int shift = kWeightBits - kMiddleBits;
    for (int c = 0; c < 4; ++c) out[4 * x + c] = qint16((sum[c] + (1 << (shift - 1))) >> shift);
  }
}

// One output row from the scaled rows the column taps name; `values` is 4 x width.
void blendRows(const qint16* const* rows, const qint16* w, int count, int values, quint32* out) {
  constexpr int shift = kWeightBits + kMiddleBits;
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= values; i += 8) {
    __m128i low = _mm_set1_epi32(1 << (shift - 1)), high = low;
    for (int k = 0; k < count; k += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
      const __m128i weight = _mm_set1_epi32(int((quint32(quint16(w[k + 1])) << 16) | quint16(w[k])));
      low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight));
      high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight));
    }
    // Saturating packs clamp to 0..255; then no colour above its pixel's alpha (the lobes ring).
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(low, shift), _mm_srai_epi32(high, shift)),
                                           _mm_setzero_si128());
    __m128i alpha = _mm_srli_epi32(bytes, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i / 4), _mm_min_epu8(bytes, alpha));
  }
#endif
  for (; i < values; i += 4) {
    int c[4];
    for (int j = 0; j < 4; ++j) {
      int sum = 1 << (shift - 1);
      for (int k = 0; k < count; ++k) sum += w[k] * rows[k][i + j];
      c[j] = std::clamp(sum >> shift, 0, 255);
    }
    for (int j = 0; j < 3; ++j) c[j] = std::min(c[j], c[3]);
    out[i / 4] = quint32(c[0]) | (quint32(c[1]) << 8) | (quint32(c[2]) << 16) | (quint32(c[3]) << 24);
  }
}

}  // namespace

QImage scaleImageSharp(const QImage& image, const QSize& size) {
  if (image.isNull() || size.width() < 1 || size.height() < 1) return {};
  const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (source.size() == size) return source;
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  if (target.isNull() || source.isNull()) return {};

  const Taps across = tapsFor(source.width(), size.width());
  const Taps down = tapsFor(source.height(), size.height());
  const int values = 4 * size.width();
  // Output rows in bands, each from the source rows its column taps reach, scaled across once per
  // band: the rows in between stay a few megabytes whatever the picture's size. The calling thread
  // takes bands itself and free threads of Qt's global pool join in; nothing waits for a thread to
  // come free (the callers are often that pool's own threads, and all of them may be here).
  constexpr int kBandRows = 96;
  uchar* const bits = target.bits();  // once: scanLine() from the bands would each check for sharing
  const qsizetype stride = target.bytesPerLine();
  const int bands = (size.height() + kBandRows - 1) / kBandRows;
  const auto scaleBand = [&](int begin) {
    const int end = std::min(size.height(), begin + kBandRows);
    const int from = down.first[size_t(begin)];
    int to = from;
    for (int y = begin; y < end; ++y) to = std::max(to, down.first[size_t(y)] + down.count);
    std::vector<quint32> padded(size_t(across.reach), 0);
    std::vector<qint16> scaled(size_t(to - from) * size_t(values), 0);
    for (int y = from; y < std::min(to, source.height()); ++y) {
      std::memcpy(padded.data(), source.constScanLine(y), size_t(source.width()) * sizeof(quint32));
      scaleRow(padded.data(), across, size.width(), &scaled[size_t(y - from) * size_t(values)]);
    }
    std::vector<const qint16*> rows(size_t(down.count));
    for (int y = begin; y < end; ++y) {
      const int first = down.first[size_t(y)];
      for (int k = 0; k < down.count; ++k) rows[size_t(k)] = &scaled[size_t(first - from + k) * size_t(values)];
      blendRows(rows.data(), &down.weights[size_t(y) * size_t(down.count)], down.count, values,
                reinterpret_cast<quint32*>(bits + stride * y));
    }
  };
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int band = next++; band < bands; band = next++) scaleBand(band * kBandRows);
  };
  runWithFreePoolThreads(std::min(bands, QThread::idealThreadCount()), work);
  return target;
}

}  // namespace kd
