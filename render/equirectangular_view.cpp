#include "render/equirectangular_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/effects/bilinear_lanes.h"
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

// The source's bilinear sample at (sx, sy): across the left and right edges it wraps round, at the
// poles it holds the edge row.
inline quint32 sampleAroundSphere(const uchar* sbits, qsizetype sstride, int ws, int hs, double sx, double sy) {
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
  // flx is whole: within the int range its remainder is the integer one, as fmod gives it.
  int col0 = std::abs(flx) < 2147483647.0 ? static_cast<int>(flx) % ws
                                         : static_cast<int>(std::fmod(flx, static_cast<double>(ws)));
  if (col0 < 0) col0 += ws;
  if (col0 >= ws) col0 = 0;
  const int col1 = (col0 + 1) % ws;
  const double fx = sx - flx;

  const auto* top = reinterpret_cast<const quint32*>(sbits + row0 * sstride);
  const auto* bottom = reinterpret_cast<const quint32*>(sbits + row1 * sstride);
#if defined(__SSE2__)
  const PixelLanes mixed = bilinearLanes(top[col0], top[col1], bottom[col0], bottom[col1], fx, fy);
  return packLanes(_mm_unpacklo_epi64(byteLanes(mixed.low), byteLanes(mixed.high)));
#else
  quint32 pixel = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double p00 = (top[col0] >> shift) & 0xFF, p10 = (top[col1] >> shift) & 0xFF;
    const double p01 = (bottom[col0] >> shift) & 0xFF, p11 = (bottom[col1] >> shift) & 0xFF;
    const double tv = p00 + (p10 - p00) * fx;
    const double bv = p01 + (p11 - p01) * fx;
    pixel |= static_cast<quint32>(roundToByte((bv - tv) * fy + tv)) << shift;
  }
  return pixel;
#endif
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
  const double aspect = static_cast<double>(h) / w;

  runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      auto* out = reinterpret_cast<quint32*>(dbits + i * dstride);
      const double y = (1.0 - (i + 0.5) * 2.0 / h) * t * aspect;
      for (int j = 0; j < w; ++j) {
        const double x = ((j + 0.5) * 2.0 / w - 1.0) * t;
        double sx, sy;
        sourcePointOfView(turns, x, y, ws, hs, &sx, &sy);
        out[j] = sampleAroundSphere(sbits, sstride, ws, hs, sx, sy);
      }
    }
  });
  return result;
}

}  // namespace kd
