#include "render/equirectangular_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "render/effects/bilinear_lanes.h"
#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

double finiteOrZero(double v) {
  return std::isfinite(v) ? v : 0.0;
}

// The view's turn, tilt and roll as cosines and sines.
struct ViewTurns {
  double cr, sr, ca, sa, cu, su;
};

// Where the view's point (x, y) on the image plane at distance 1 looks in the source: a turn by roll,
// then tilt, then turn, and the direction's longitude and latitude as source pixels.
inline void sourcePointOfView(const ViewTurns& v, double x, double y, int ws, int hs, double* sx, double* sy) {
  const double x1 = v.cr * x + v.sr * y;
  const double y1 = v.cr * y - v.sr * x;
  const double z2 = v.ca - v.sa * y1;
  const double y2 = v.ca * y1 + v.sa;
  const double bigX = v.cu * x1 + v.su * z2;
  const double bigZ = v.cu * z2 - v.su * x1;
  const double longitude = std::atan2(bigX, bigZ);
  const double latitude = std::atan2(y2, std::sqrt(bigX * bigX + bigZ * bigZ));
  *sx = (longitude / (2.0 * std::numbers::pi) + 0.5) * ws - 0.5;
  *sy = (0.5 - latitude / std::numbers::pi) * hs - 0.5;
}

#if defined(__SSE2__)
// roundToByte on two lanes, as two whole numbers in the low half: NaN and below -0.5 give 0, else
// rounded half up; the packing after it keeps 256 at 255.
inline __m128i byteLanes(__m128d v) {
  const __m128d kept = _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-0.5)), v);
  const __m128i whole = _mm_cvttpd_epi32(kept);
  const __m128d up = _mm_cmpge_pd(_mm_sub_pd(kept, _mm_cvtepi32_pd(whole)), _mm_set1_pd(0.5));
  return _mm_add_epi32(whole, _mm_cvttpd_epi32(_mm_and_pd(up, _mm_set1_pd(1.0))));
}
#endif

// The four pixels and weights of the bilinear sample at (sx, sy): across the left and right edges it
// wraps round, at the poles it holds the edge row.
struct SphereTaps {
  const quint32* top;
  const quint32* bottom;
  int col0, col1;
  double fx, fy;
};

[[gnu::always_inline]] inline SphereTaps tapsAroundSphere(const uchar* sbits, qsizetype sstride, int ws, int hs,
                                                          double sx, double sy) {
  int row0, row1;
  double fy;
  if (sy < 0.0) {
    row0 = row1 = 0;
    fy = 0.0;
  } else if (sy > hs - 1) {
    row0 = row1 = hs - 1;
    fy = 0.0;
  } else {
    row0 = static_cast<int>(sy);
    fy = sy - row0;
    row1 = std::min(row0 + 1, hs - 1);
  }
  const double flx = std::floor(sx);
  int col0 = 0;
  int col1 = 0;
  if (flx >= 0.0 && flx < ws) {
    // Inside the picture, as nearly every point of a view is: no remainder to take.
    col0 = static_cast<int>(flx);
    col1 = col0 + 1 < ws ? col0 + 1 : 0;
  } else {
    // flx is whole: within the int range its remainder is the integer one, as fmod gives it.
    col0 = std::abs(flx) < 2147483647.0 ? static_cast<int>(flx) % ws
                                       : static_cast<int>(std::fmod(flx, static_cast<double>(ws)));
    if (col0 < 0) col0 += ws;
    if (col0 >= ws) col0 = 0;
    col1 = (col0 + 1) % ws;
  }
  return {reinterpret_cast<const quint32*>(sbits + row0 * sstride),
          reinterpret_cast<const quint32*>(sbits + row1 * sstride), col0, col1, sx - flx, fy};
}

// The source's bilinear sample at (sx, sy).
[[gnu::always_inline]] inline quint32 sampleAroundSphere(const uchar* sbits, qsizetype sstride, int ws, int hs, double sx,
                                                         double sy) {
  const SphereTaps t = tapsAroundSphere(sbits, sstride, ws, hs, sx, sy);
#if defined(__SSE2__)
  const PixelLanes mixed =
      bilinearLanes(t.top[t.col0], t.top[t.col1], t.bottom[t.col0], t.bottom[t.col1], t.fx, t.fy);
  return packLanes(_mm_unpacklo_epi64(byteLanes(mixed.low), byteLanes(mixed.high)));
#else
  quint32 pixel = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double p00 = (t.top[t.col0] >> shift) & 0xFF, p10 = (t.top[t.col1] >> shift) & 0xFF;
    const double p01 = (t.bottom[t.col0] >> shift) & 0xFF, p11 = (t.bottom[t.col1] >> shift) & 0xFF;
    const double tv = p00 + (p10 - p00) * t.fx;
    const double bv = p01 + (p11 - p01) * t.fx;
    pixel |= static_cast<quint32>(roundToByte((bv - tv) * t.fy + tv)) << shift;
  }
  return pixel;
#endif
}

#if defined(__x86_64__)
// A pixel's four channels (blue, green, red, alpha) as the doubles of one AVX register.
__attribute__((target("avx2"), always_inline)) inline __m256d channelsOf(quint32 p) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p))));
}

// One row of samples at the points (sx, sy pairs) with the four channels of a sample in one register:
// the operations of sampleAroundSphere channel by channel, in its order (AVX2 without fused
// multiply-add).
__attribute__((target("avx2"))) void sampleRowAvx2(const double* points, int w, quint32* out, const uchar* sbits,
                                                  qsizetype sstride, int ws, int hs) {
  const __m256d low = _mm256_set1_pd(-0.5), half = _mm256_set1_pd(0.5), one = _mm256_set1_pd(1.0);
  for (int j = 0; j < w; ++j) {
    const SphereTaps t = tapsAroundSphere(sbits, sstride, ws, hs, points[2 * j], points[2 * j + 1]);
    const __m256d a = channelsOf(t.top[t.col0]), b = channelsOf(t.top[t.col1]);
    const __m256d c = channelsOf(t.bottom[t.col0]), d = channelsOf(t.bottom[t.col1]);
    const __m256d fx = _mm256_set1_pd(t.fx), fy = _mm256_set1_pd(t.fy);
    const __m256d upper = _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), fx));
    const __m256d lower = _mm256_add_pd(c, _mm256_mul_pd(_mm256_sub_pd(d, c), fx));
    const __m256d v = _mm256_add_pd(upper, _mm256_mul_pd(_mm256_sub_pd(lower, upper), fy));
    // roundToByte: NaN and below -0.5 give 0, else rounded half up; the packing keeps 256 at 255.
    const __m256d kept = _mm256_and_pd(_mm256_cmp_pd(v, low, _CMP_GT_OQ), v);
    const __m128i whole = _mm256_cvttpd_epi32(kept);
    const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(kept, _mm256_cvtepi32_pd(whole)), half, _CMP_GE_OQ);
    out[j] = packLanes(_mm_add_epi32(whole, _mm256_cvttpd_epi32(_mm256_and_pd(up, one))));
  }
}
#endif

// One row of samples at the points (sx, sy pairs).
void sampleRow(const double* points, int w, quint32* out, const uchar* sbits, qsizetype sstride, int ws, int hs) {
#if defined(__x86_64__)
  if (hasAvx2()) {
    sampleRowAvx2(points, w, out, sbits, sstride, ws, hs);
    return;
  }
#endif
  for (int j = 0; j < w; ++j) out[j] = sampleAroundSphere(sbits, sstride, ws, hs, points[2 * j], points[2 * j + 1]);
}

// Where the pixels of view row i (of w x h, tangent t) look in the source, as (sx, sy) pairs.
void viewRowPoints(const ViewTurns& turns, double t, int w, int h, int ws, int hs, int i, double* points) {
  const double aspect = static_cast<double>(h) / w;
  const double y = (1.0 - (i + 0.5) * 2.0 / h) * t * aspect;
  for (int j = 0; j < w; ++j) {
    const double x = ((j + 0.5) * 2.0 / w - 1.0) * t;
    sourcePointOfView(turns, x, y, ws, hs, points + 2 * j, points + 2 * j + 1);
  }
}

// Where every pixel of a view looks in the source, (sx, sy) pairs row by row. The directions depend
// only on the view and the two sizes, not on the pictures: a clip played or exported with a steady view
// finds them once instead of two arc tangents and a square root a pixel each frame.
struct ViewMap {
  int w = 0, h = 0, ws = 0, hs = 0;
  double t = 0;
  ViewTurns turns{};
  std::vector<double> points;

  bool fits(int w2, int h2, int ws2, int hs2, double t2, const ViewTurns& v) const {
    return w == w2 && h == h2 && ws == ws2 && hs == hs2 && t == t2 && turns.cr == v.cr && turns.sr == v.sr &&
           turns.ca == v.ca && turns.sa == v.sa && turns.cu == v.cu && turns.su == v.su;
  }
};

// Views up to this many pixels keep their map (16 bytes a pixel); larger ones are worked out each time.
constexpr qint64 kMappedPixels = 1920 * 1080;
// The preview's and the export's view of one clip.
constexpr size_t kMapsKept = 2;

std::shared_ptr<const ViewMap> viewMapOf(int w, int h, int ws, int hs, double t, const ViewTurns& turns) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const ViewMap>> kept;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < kept.size(); ++i)
      if (kept[i]->fits(w, h, ws, hs, t, turns)) {
        std::shared_ptr<const ViewMap> found = kept[i];
        kept.erase(kept.begin() + std::ptrdiff_t(i));
        kept.insert(kept.begin(), found);
        return found;
      }
  }
  auto map = std::make_shared<ViewMap>();
  map->w = w;
  map->h = h;
  map->ws = ws;
  map->hs = hs;
  map->t = t;
  map->turns = turns;
  map->points.resize(size_t(w) * size_t(h) * 2);
  double* points = map->points.data();
  runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) viewRowPoints(turns, t, w, h, ws, hs, i, points + size_t(i) * size_t(w) * 2);
  });
  const std::lock_guard<std::mutex> lock(mutex);
  // Another frame of the same view may have worked it out meanwhile: keep one of them.
  for (const std::shared_ptr<const ViewMap>& other : kept)
    if (other->fits(w, h, ws, hs, t, turns)) return other;
  kept.insert(kept.begin(), map);
  if (kept.size() > kMapsKept) kept.resize(kMapsKept);
  return map;
}

}  // namespace

QImage equirectangularView(const QImage& source, const QSize& size, double turn, double tilt, double roll,
                           double fov) {
  if (size.isEmpty()) return QImage();
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  if (source.isNull()) {
    result.fill(Qt::transparent);
    return result;
  }
  QImage src = source;
  toPremultipliedArgb(src);

  constexpr double kDegree = std::numbers::pi / 180.0;
  // Limited to 1..179 degrees (tangents of 0.5 and 89.5 degrees); NaN counts as 1.
  const double fovDegrees = std::isnan(fov) ? 1.0 : std::clamp(fov, 1.0, 179.0);
  const double t = std::tan(fovDegrees * kDegree / 2.0);
  const double r = finiteOrZero(roll) * kDegree;
  const double a = finiteOrZero(tilt) * kDegree;
  const double u = finiteOrZero(turn) * kDegree;
  const ViewTurns turns{std::cos(r), std::sin(r), std::cos(a), std::sin(a), std::cos(u), std::sin(u)};

  const int w = size.width();
  const int h = size.height();
  const int ws = src.width();
  const int hs = src.height();
  const uchar* sbits = src.constBits();
  const qsizetype sstride = src.bytesPerLine();
  uchar* dbits = result.bits();
  const qsizetype dstride = result.bytesPerLine();
  if (qint64(w) * h <= kMappedPixels) {
    const std::shared_ptr<const ViewMap> map = viewMapOf(w, h, ws, hs, t, turns);
    const double* points = map->points.data();
    runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
      for (int i = begin; i < end; ++i)
        sampleRow(points + size_t(i) * size_t(w) * 2, w, reinterpret_cast<quint32*>(dbits + i * dstride), sbits,
                  sstride, ws, hs);
    });
    return result;
  }
  runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
    std::vector<double> points(size_t(w) * 2);
    for (int i = begin; i < end; ++i) {
      viewRowPoints(turns, t, w, h, ws, hs, i, points.data());
      sampleRow(points.data(), w, reinterpret_cast<quint32*>(dbits + i * dstride), sbits, sstride, ws, hs);
    }
  });
  return result;
}

}  // namespace kd
