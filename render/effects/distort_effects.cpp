#include "render/effects/distort_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/blur.h"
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

Axis axisAt(double v, int size) {
  if (!(v >= 0)) return {0, 0, 0};  // below 0, and NaN
  if (v > size - 1) return {size - 1, size - 1, 0};
  const int i0 = static_cast<int>(v);
  return {i0, std::min(i0 + 1, size - 1), v - i0};
}

// Runs the warp: every pixel of the picture becomes the copy sampled where sourceOf sends it.
template <typename SourceOf>
void warp(QImage& picture, SourceOf&& sourceOf) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const QImage source = picture.copy();
  const double cx = picture.width() / 2.0, cy = picture.height() / 2.0;
  forEachPixelInBands(picture, [&](quint32& px, int x, int y) {
    double sx = x, sy = y;
    sourceOf(x - cx, y - cy, cx, cy, sx, sy);
    px = sampleBilinear(source, sx, sy);
  });
}

}  // namespace

quint32 sampleBilinear(const QImage& source, double x, double y) {
  if (source.isNull()) return 0;
  const Axis ax = axisAt(x, source.width()), ay = axisAt(y, source.height());
  const auto* top = reinterpret_cast<const quint32*>(source.constScanLine(ay.i0));
  const auto* bottom = reinterpret_cast<const quint32*>(source.constScanLine(ay.i1));
  const quint32 p00 = top[ax.i0], p10 = top[ax.i1], p01 = bottom[ax.i0], p11 = bottom[ax.i1];
  quint32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (p00 >> shift) & 0xFF, b = (p10 >> shift) & 0xFF;
    const double c = (p01 >> shift) & 0xFF, d = (p11 >> shift) & 0xFF;
    const double upper = a + (b - a) * ax.f, lower = c + (d - c) * ax.f;
    out |= quint32(upper + (lower - upper) * ay.f + 0.5) << shift;
  }
  return out;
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
  warp(picture, [&](double dx, double dy, double cx, double cy, double& sx, double& sy) {
    const double rho = std::sqrt(dx * dx + dy * dy) / radius;
    if (rho >= 1.0 || rho == 0.0) return;
    const double k = std::pow(rho, e) / rho;
    sx = cx + dx * k;
    sy = cy + dy * k;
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
  warp(picture, [&](double dx, double dy, double cx, double cy, double& sx, double& sy) {
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r >= radius) return;
    const double f = 1.0 - r / radius;
    const double theta = std::atan2(dy, dx) + twist * f * f;
    sx = cx + r * std::cos(theta);
    sy = cy + r * std::sin(theta);
  });
}

void applyKaleidoscope(QImage& picture, const EffectValues& values, const EffectContext&) {
  const int n = std::max(2, int(std::lround(clampedValue(values, "segments", 2.0, 16.0, 2.0))));
  const double phi = kPi * clampedValue(values, "rotation", -3600.0, 3600.0) / 180.0;
  const double wedge = 2.0 * kPi / n;
  warp(picture, [&](double dx, double dy, double cx, double cy, double& sx, double& sy) {
    const double r = std::sqrt(dx * dx + dy * dy);
    double v = std::fmod(std::atan2(dy, dx) - phi + 20.0 * kPi, wedge);
    if (v > wedge / 2) v = wedge - v;
    sx = cx + r * std::cos(v + phi);
    sy = cy + r * std::sin(v + phi);
  });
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
  forEachPixelInBands(picture, [&](quint32& px, int x, int y) {
    const double t = std::clamp(std::max(std::abs(y - centre) - band / 2, 0.0) / ramp, 0.0, 1.0);
    if (t == 0.0) return;
    const quint32 q = reinterpret_cast<const quint32*>(blurred.constScanLine(y))[x];
    quint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const double o = (px >> shift) & 0xFF, b = (q >> shift) & 0xFF;
      out |= quint32(o + (b - o) * t + 0.5) << shift;
    }
    px = out;
  });
  adjustSaturation(picture, 0.2);
}

}  // namespace kd
