/*
 * Burns one picture away to another by comparing a grey noise map with a threshold that climbs
 * with progress. renderBurn gets the map from burnNoiseMap, which draws it small, scales it up and
 * keeps it for the calling thread. Row bands then choose for each pixel between the second
 * picture, a glowing rim, a scorched zone and the untouched first picture. The map is fetched
 * before the bands start, so they share the caller's copy and do not touch the cache.
 */
#include "render/transitions/burn_transition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// Hashes a lattice point and a seed to a value in [0, 1): the low 24 bits over 2^24. The unsigned
// casts let the products wrap, negative coordinates included.
double latticeValue(int i, int j, std::uint32_t seed) {
  const std::uint32_t x = ((static_cast<std::uint32_t>(i) * 73856093u) ^ seed) * 0x9e3779b1u;
  const std::uint32_t y = static_cast<std::uint32_t>(j) * 0x6f317fe9u - 0x3e30c03du;
  std::uint32_t h = x ^ y;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return static_cast<double>(h & 0xffffffu) / 16777216.0;
}

double valueNoise(double u, double v, std::uint32_t seed) {
  const int i = static_cast<int>(std::floor(u));
  const int j = static_cast<int>(std::floor(v));
  const double fu = u - i, fv = v - j;
  // The eased weights have zero slope at the lattice lines, so neighbouring cells meet without a
  // crease. For example fu = 0.25 gives su = 0.15625.
  const double su = fu * fu * (3.0 - 2.0 * fu);
  const double sv = fv * fv * (3.0 - 2.0 * fv);
  const double top = latticeValue(i, j, seed) + (latticeValue(i + 1, j, seed) - latticeValue(i, j, seed)) * su;
  const double bottom =
      latticeValue(i, j + 1, seed) + (latticeValue(i + 1, j + 1, seed) - latticeValue(i, j + 1, seed)) * su;
  return top + (bottom - top) * sv;
}

QImage drawSmallNoise(QSize small) {
  const int w = small.width();
  const int h = small.height();
  QImage map(small, QImage::Format_Grayscale8);
  int lo = 255, hi = 0;
  for (int y = 0; y < h; ++y) {
    uchar* row = map.scanLine(y);
    for (int x = 0; x < w; ++x) {
      double sum = 0.0, amplitudeSum = 0.0;
      for (int o = 0; o < 4; ++o) {
        // Four octaves: cells shrink from 24 map pixels to 3 while the amplitude halves from 0.55,
        // and dividing by amplitudeSum later brings the sum back below 1.
        const double f = double(1 << o) / 24.0;
        const double a = 0.55 / double(1 << o);
        sum += valueNoise(x * f, y * f, static_cast<std::uint32_t>(o) * 83492791u) * a;
        amplitudeSum += a;
      }
      // Distance from the centre in fractions of the map's sides. It raises the value outwards,
      // and low values burn first, so the hole opens near the middle.
      const double rho = std::sqrt((x / 96.0 - 0.5) * (x / 96.0 - 0.5) +
                                   (y / double(h) - 0.5) * (y / double(h) - 0.5));
      const double v = (sum * 0.55 / amplitudeSum + rho * 0.9 * 0.45) * 255.0;
      const int byte = std::clamp(static_cast<int>(v), 0, 255);
      row[x] = static_cast<uchar>(byte);
      lo = std::min(lo, byte);
      hi = std::max(hi, byte);
    }
  }
  // At least 1, so a flat map does not divide by zero. With lo = 20 and hi = 200 a value of 110
  // becomes 90 * 255 / 180 = 127.
  const int range = std::max(hi - lo, 1);
  for (int y = 0; y < h; ++y) {
    uchar* row = map.scanLine(y);
    for (int x = 0; x < w; ++x) row[x] = static_cast<uchar>((row[x] - lo) * 255 / range);
  }
  return map;
}

struct NoiseCache {
  QSize size;
  QImage picture;
};

}  // namespace

QSize burnNoiseMapSmallSize(QSize size) {
  // The product is taken in 64 bits so that a tall picture cannot overflow it. 1920 x 1080 gives
  // 54 rows; 1000 x 50 gives 4, which is raised to 8.
  const qint64 height = qint64(std::max(size.height(), 0)) * 96 / std::max(size.width(), 1);
  return QSize(96, static_cast<int>(std::clamp<qint64>(height, 8, 1 << 20)));
}

QImage burnNoiseMap(QSize size) {
  thread_local NoiseCache cache;
  if (size == cache.size && !cache.picture.isNull()) return cache.picture;
  // An empty size leaves before the cache is written, so the last map stays available.
  if (size.isEmpty()) return QImage();
  const QImage small = drawSmallNoise(burnNoiseMapSmallSize(size));
  // Smooth scaling works in 32-bit pixels; the grey values come back unchanged as bytes.
  QImage scaled = small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  cache.picture = scaled.convertToFormat(QImage::Format_Grayscale8);
  cache.size = size;
  return cache.picture;
}

QImage renderBurn(const QImage& from, const QImage& to, double p) {
  QImage a = from;
  toPremultipliedArgb(a);
  QImage b = to;
  toPremultipliedArgb(b);
  if (a.isNull()) return a;
  const QImage noise = burnNoiseMap(a.size());
  const int w = a.width();
  // Runs from -0.06 to 1.08. At p = 0 no g is above 0, so nothing has burnt through; at p = 1 the
  // smallest g is 0.08 and every pixel shows T.
  const double threshold = p * 1.14 - 0.06;
  // bits() detaches the copy here, once, before the bands share the pointer; the caller's picture
  // keeps its pixels.
  uchar* bits = a.bits();
  const qsizetype stride = a.bytesPerLine();
  runInRowBands(a.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* out = reinterpret_cast<quint32*>(bits + y * stride);
      const auto* behind = reinterpret_cast<const quint32*>(b.constScanLine(y));
      const uchar* n = noise.constScanLine(y);
      for (int x = 0; x < w; ++x) {
        const double g = threshold - n[x] / 255.0;
        if (g > 0.06) {
          out[x] = behind[x];
        } else if (g > 0.0) {
          // The glowing rim: (255, 240, 40) at its outer edge, fading into T inwards. It glows only
          // where one of the pictures is, at the larger of their coverages, so the ground around a
          // smaller clip stays transparent; on opaque pictures the coverage is 1 and changes nothing.
          const double k = g / 0.06, m = 1.0 - k;
          const quint32 t = behind[x];
          const int cover = std::max(pixelAlpha(t), pixelAlpha(out[x]));
          const double c = cover / 255.0;
          const int red = static_cast<int>(pixelRed(t) * k + 255.0 * m * c);
          const int green = static_cast<int>(static_cast<int>(90.0 * m + 150.0) * m * c + pixelGreen(t) * k);
          const int blue = static_cast<int>(m * static_cast<int>(40.0 * m) * c + k * pixelBlue(t));
          out[x] = makePixel(cover, std::clamp(red, 0, cover), std::clamp(green, 0, cover), std::clamp(blue, 0, cover));
        } else if (g > -0.08) {
          // Scorch ahead of the rim. Colour stays within the pixel's alpha, so a faint edge of the
          // layer stays a valid premultiplied pixel and never wraps when composed.
          const double k = g / 0.08 + 1.0, f = 1.0 - 0.75 * k;
          const quint32 px = out[x];
          const int alpha = pixelAlpha(px);
          const int blue = static_cast<int>(pixelBlue(px) * f);
          const int red = static_cast<int>(pixelRed(px) * f + 60.0 * k * 0.4);
          const int green = static_cast<int>(pixelGreen(px) * f + 20.0 * k * 0.4);
          out[x] = makePixel(alpha, std::min(red, alpha), std::min(green, alpha), std::min(blue, alpha));
        }
      }
    }
  });
  return a;
}

}  // namespace kd
