#include "render/effects/distort_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "render/blur.h"
#include "render/effects/bilinear_lanes.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

// One axis of the sampler: the two neighbouring indices and the weight of the second.
struct Axis {
  int i0 = 0, i1 = 0;
  double f = 0;
};

Q_ALWAYS_INLINE Axis axisAt(double v, int size) {
  if (!(v >= 0)) return {0, 0, 0};  // below 0, and NaN
  if (v > size - 1) return {size - 1, size - 1, 0};
  const int i0 = static_cast<int>(v);
  return {i0, std::min(i0 + 1, size - 1), v - i0};
}

// The source's scan lines, read without going through QImage for every sample.
struct SampleSource {
  const uchar* bits = nullptr;
  qsizetype stride = 0;
  int width = 0, height = 0;
  explicit SampleSource(const QImage& image)
      : bits(image.constBits()), stride(image.bytesPerLine()), width(image.width()), height(image.height()) {}
};

Q_ALWAYS_INLINE quint32 sampleAt(const SampleSource& source, double x, double y) {
  const Axis ax = axisAt(x, source.width), ay = axisAt(y, source.height);
  const auto* top = reinterpret_cast<const quint32*>(source.bits + source.stride * ay.i0);
  const auto* bottom = reinterpret_cast<const quint32*>(source.bits + source.stride * ay.i1);
  const quint32 p00 = top[ax.i0], p10 = top[ax.i1], p01 = bottom[ax.i0], p11 = bottom[ax.i1];
  if (p00 == p10 && p00 == p01 && p00 == p11) return p00;  // flat: every channel interpolates to itself
#if defined(__SSE2__)
  // Two channels a register, the same double operations in the same order as the loop below.
  const PixelLanes mixed = bilinearLanes(p00, p10, p01, p11, ax.f, ay.f);
  const __m128d half = _mm_set1_pd(0.5);
  return packLanes(_mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(mixed.low, half)),
                                      _mm_cvttpd_epi32(_mm_add_pd(mixed.high, half))));
#else
  quint32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (p00 >> shift) & 0xFF, b = (p10 >> shift) & 0xFF;
    const double c = (p01 >> shift) & 0xFF, d = (p11 >> shift) & 0xFF;
    const double upper = a + (b - a) * ax.f, lower = c + (d - c) * ax.f;
    out |= quint32(upper + (lower - upper) * ay.f + 0.5) << shift;
  }
  return out;
#endif
}

// o + (b - o) t + 0.5 truncated, per channel of o and b.
Q_ALWAYS_INLINE quint32 mixPixels(quint32 o, quint32 b, double t) {
#if defined(__SSE2__)
  const PixelLanes p = pixelLanes(o), q = pixelLanes(b);
  const __m128d weight = _mm_set1_pd(t), half = _mm_set1_pd(0.5);
  const auto mix = [&](__m128d x, __m128d y) {
    return _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(x, _mm_mul_pd(_mm_sub_pd(y, x), weight)), half));
  };
  return packLanes(_mm_unpacklo_epi64(mix(p.low, q.low), mix(p.high, q.high)));
#else
  quint32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double x = (o >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    out |= quint32(x + (y - x) * t + 0.5) << shift;
  }
  return out;
#endif
}

// Runs the warp: every pixel of the picture becomes the copy sampled where sourceOf sends it.
// halfTurn: the warp sends (dx, dy) and (-dx, -dy) to the same source position, so the lower
// rows copy the pixel (w - x, h - y) computed in the upper ones.
template <typename SourceOf>
void warp(QImage& picture, SourceOf&& sourceOf, bool halfTurn = false) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const QImage source = picture.copy();
  const SampleSource from(source);
  const int w = picture.width(), h = picture.height();
  const double cx = w / 2.0, cy = h / 2.0;
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  const auto line = [&](int y) { return reinterpret_cast<quint32*>(bits + stride * y); };
  const auto sampled = [&](int x, int y) {
    double sx = x, sy = y;
    sourceOf(x - cx, y - cy, cx, cy, sx, sy);
    return sampleAt(from, sx, sy);
  };
  const int upperRows = halfTurn ? h / 2 + 1 : h;  // the rows with 2y <= h
  runInRowBands(upperRows, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = line(y);
      for (int x = 0; x < w; ++x) row[x] = sampled(x, y);
    }
  });
  if (upperRows >= h) return;
  runInRowBands(h - upperRows, kRowsPerBand, [&](int begin, int end) {
    for (int y = upperRows + begin; y < upperRows + end; ++y) {
      quint32* row = line(y);
      const quint32* partner = line(h - y);
      row[0] = sampled(0, y);
      for (int x = 1; x < w; ++x) row[x] = partner[w - x];
    }
  });
}

// The part of a radial warp that depends on the distance from the centre alone, for one pixel:
// a NaN first factor leaves the pixel as it is. One factor or two, so the table stays small.
struct OneFactor {
  double a = std::numeric_limits<double>::quiet_NaN();
};
struct TwoFactors {
  double a = std::numeric_limits<double>::quiet_NaN(), b = 0;
};

// Runs a warp whose factors depend on |dx| and |dy| alone. Pixels mirrored about the centre have
// the same squares, so the factors come from a table over a quarter of the frame: a quarter of
// the costly calls. factorsOf(ax, ay) gives them for ax, ay >= 0; place(dx, dy, factors, sx, sy)
// turns them into the source position.
template <typename FactorsOf, typename Place>
void radialWarp(QImage& picture, FactorsOf&& factorsOf, Place&& place) {
  using RadialFactors = decltype(factorsOf(0.0, 0.0));
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  const double cx = w / 2.0, cy = h / 2.0;
  // |x - cx| is i + (cx - floor(cx)) for whole i, on both sides of the centre.
  const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
  const int columns = int(std::max(cx, w - 1 - cx)) + 1, rows = int(std::max(cy, h - 1 - cy)) + 1;
  std::vector<RadialFactors> table(size_t(columns) * size_t(rows));
  runInRowBands(rows, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j)
      for (int i = 0; i < columns; ++i)
        table[size_t(j) * size_t(columns) + size_t(i)] = factorsOf(i + fx, j + fy);
  });
  const QImage source = picture.copy();
  const SampleSource from(source);
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const double dy = y - cy;
      const RadialFactors* factors = table.data() + size_t(std::abs(dy)) * size_t(columns);
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      for (int x = 0; x < w; ++x) {
        const double dx = x - cx;
        const RadialFactors& f = factors[size_t(std::abs(dx))];
        if (std::isnan(f.a)) continue;
        double sx = x, sy = y;
        place(dx, dy, f, sx, sy);
        line[x] = sampleAt(from, sx, sy);
      }
    }
  });
}

}  // namespace

quint32 sampleBilinear(const QImage& source, double x, double y) {
  if (source.isNull()) return 0;
  return sampleAt(SampleSource(source), x, y);
}

void applyFisheye(QImage& picture, const EffectValues& values, const EffectContext&) {
  const double s = clampedValue(values, "strength", -1.0, 1.0);
  const double size = clampedValue(values, "size", 0.0, 1.5);
  const double e = s >= 0 ? 1.0 + s : 1.0 / (1.0 - s);
  if (s == 0.0) {
    toPremultipliedArgb(picture);  // exponent 1: every pixel samples itself
    return;
  }
  const double radius = std::max(size * std::hypot(picture.width() / 2.0, picture.height() / 2.0), 1.0);
  const double cx = picture.width() / 2.0, cy = picture.height() / 2.0;
  radialWarp(
      picture,
      [&](double ax, double ay) {
        const double rho = std::sqrt(ax * ax + ay * ay) / radius;
        if (rho >= 1.0 || rho == 0.0) return OneFactor{};
        return OneFactor{std::pow(rho, e) / rho};
      },
      [&](double dx, double dy, const OneFactor& f, double& sx, double& sy) {
        sx = cx + dx * f.a;
        sy = cy + dy * f.a;
      });
}

void applyTwirl(QImage& picture, const EffectValues& values, const EffectContext&) {
  const double twist = kPi * clampedValue(values, "angle", -720.0, 720.0) / 180.0;
  if (twist == 0.0) {
    toPremultipliedArgb(picture);
    return;
  }
  const double radius =
      std::max(clampedValue(values, "size", 0.0, 1.0) * 2.0 * std::min(picture.width(), picture.height()) / 2.0, 1.0);
  const double cx = picture.width() / 2.0, cy = picture.height() / 2.0;
  // Turning (dx, dy) by the twist replaces atan2, cos and sin of the sum by one sine and cosine of
  // the twist, which depends on the distance alone.
  radialWarp(
      picture,
      [&](double ax, double ay) {
        const double r = std::sqrt(ax * ax + ay * ay);
        if (r >= radius) return TwoFactors{};
        const double f = 1.0 - r / radius, turn = twist * f * f;
        return TwoFactors{std::cos(turn), std::sin(turn)};
      },
      [&](double dx, double dy, const TwoFactors& f, double& sx, double& sy) {
        sx = cx + dx * f.a - dy * f.b;
        sy = cy + dx * f.b + dy * f.a;
      });
}

void applyKaleidoscope(QImage& picture, const EffectValues& values, const EffectContext&) {
  const int n = std::max(2, int(std::lround(clampedValue(values, "segments", 2.0, 16.0, 2.0))));
  const double phi = kPi * clampedValue(values, "rotation", -3600.0, 3600.0) / 180.0;
  const double wedge = 2.0 * kPi / n;
  // Past its wedge index m an angle is either turned by -m wedges or mirrored about the wedge's
  // edge: a turn or reflection of (dx, dy) whose sine and cosine are the same for the whole
  // wedge, so each pixel needs only its angle.
  const double shifted = 20.0 * kPi - phi;
  const int first = int(std::floor((shifted - kPi) / wedge)) - 1,
            last = int(std::floor((shifted + kPi) / wedge)) + 1;
  struct Wedge {
    double turnCos, turnSin, mirrorCos, mirrorSin;
  };
  std::vector<Wedge> wedges;
  for (int m = first; m <= last; ++m) {
    const double turn = -m * wedge, mirror = (m + 1) * wedge + 2.0 * phi;
    wedges.push_back({std::cos(turn), std::sin(turn), std::cos(mirror), std::sin(mirror)});
  }
  // Half a turn is n / 2 whole wedges for even n: the same folded angle, the same source.
  warp(
      picture,
      [&](double dx, double dy, double cx, double cy, double& sx, double& sy) {
        const double angle = std::atan2(dy, dx) + shifted;
        const double m = std::floor(angle / wedge);
        const Wedge& k = wedges[size_t(std::clamp(int(m) - first, 0, last - first))];
        if (angle - m * wedge > wedge / 2) {
          sx = cx + dx * k.mirrorCos + dy * k.mirrorSin;
          sy = cy + dx * k.mirrorSin - dy * k.mirrorCos;
        } else {
          sx = cx + dx * k.turnCos - dy * k.turnSin;
          sy = cy + dx * k.turnSin + dy * k.turnCos;
        }
      },
      n % 2 == 0);
}

void applyTiltShift(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  QImage blurred = picture.copy();
  blurImage(blurred, clampedValue(values, "blur", 0.0, 60.0) * outputScale(context));
  const int h = picture.height();
  const double centre = h * clampedValue(values, "focus", 0.0, 1.0);
  const double band = std::max(h * clampedValue(values, "band", 0.0, 1.0), 1.0);
  const double ramp = std::max(0.8 * band, 1.0);
  const int w = picture.width();
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      // The blur weight depends on the row alone; the sharp band is left as it is.
      const double t = std::clamp(std::max(std::abs(y - centre) - band / 2, 0.0) / ramp, 0.0, 1.0);
      if (t == 0.0) continue;
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      const auto* blurredLine = reinterpret_cast<const quint32*>(blurred.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const quint32 px = line[x], q = blurredLine[x];
        if (px == q) continue;
        line[x] = mixPixels(px, q, t);
      }
    }
  });
  adjustSaturation(picture, 0.2);
}

}  // namespace kd
