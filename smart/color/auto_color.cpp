/*
 * Builds a byte table per colour channel from the effect's settings and applies it to an image,
 * followed by a saturation change. A value passes through its channel's curve, then gain and
 * offset, then gamma, and is finally blended with the original by the amount. The curve text is
 * optional: a channel without a usable curve starts from the identity, so the other settings still
 * work on it.
 */
#include "smart/color/auto_color.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

#include "render/effect_values.h"
#include "render/point_operations.h"

namespace kd {
namespace {

// 65 samples bound 64 equal intervals, which is where the 64 and 63 in the interpolation come
// from.
constexpr int kCurveSamples = 65;

using CurveTable = std::array<double, 256>;

CurveTable identityCurve() {
  CurveTable table{};
  for (int i = 0; i < 256; ++i) table[size_t(i)] = i / 255.0;
  return table;
}

// Project text, read at render time: only 65 finite numbers make a curve, each kept in 0..1; any
// other part leaves its channel as it is.
bool parseCurvePart(const QString& part, CurveTable& table) {
  const QStringList fields = part.split(QLatin1Char(','));
  if (fields.size() != kCurveSamples) return false;
  std::array<double, kCurveSamples> samples{};
  for (int k = 0; k < kCurveSamples; ++k) {
    bool ok = false;
    const double v = fields[k].trimmed().toDouble(&ok);
    // The number parser also accepts "inf" and "nan", hence the second test. The table is written
    // only after every field has passed, so a failure leaves it untouched.
    if (!ok || !std::isfinite(v)) return false;
    samples[size_t(k)] = std::clamp(v, 0.0, 1.0);
  }
  for (int i = 0; i < 256; ++i) {
    const double h = i / 255.0 * 64.0;
    // The cap matters for entry 255: there h is 64, and k stays 63 with t at 1, giving the last
    // sample rather than reading past it.
    const int k = std::min(int(std::floor(h)), 63);
    const double t = h - k;
    const double v = samples[size_t(k)] + (samples[size_t(k) + 1] - samples[size_t(k)]) * t;
    table[size_t(i)] = std::clamp(v, 0.0, 1.0);
  }
  return true;
}

// Capped only from above, so that applyAutoColor can still see zero or a negative amount and leave
// the image alone.
double amountOf(const EffectValues& values) { return std::min(values.number(QStringLiteral("amount"), 1.0), 1.0); }

}  // namespace

ChannelLuts autoColorTables(const EffectValues& values, const QString& curves) {
  const double amount = std::max(0.0, amountOf(values));
  const double gamma = std::clamp(values.number(QStringLiteral("gamma"), 1.0), 0.2, 5.0);
  const std::array<double, 3> gains = {values.number(QStringLiteral("gainR"), 1.0),
                                       values.number(QStringLiteral("gainG"), 1.0),
                                       values.number(QStringLiteral("gainB"), 1.0)};
  const std::array<double, 3> offsets = {values.number(QStringLiteral("offsetR"), 0.0),
                                         values.number(QStringLiteral("offsetG"), 0.0),
                                         values.number(QStringLiteral("offsetB"), 0.0)};
  std::array<CurveTable, 3> tables = {identityCurve(), identityCurve(), identityCurve()};
  if (!curves.isEmpty()) {
    const QStringList parts = curves.split(QLatin1Char(';'));
    if (parts.size() == 3)
      for (size_t c = 0; c < 3; ++c) {
        CurveTable parsed{};
        if (parseCurvePart(parts[int(c)], parsed)) tables[c] = parsed;
      }
  }
  ChannelLuts luts;
  std::array<ChannelLut*, 3> out = {&luts.red, &luts.green, &luts.blue};
  for (size_t c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      // Clamping comes before the power, as a negative base with a fractional exponent would give
      // NaN.
      double v = std::clamp(tables[c][size_t(i)] * gains[c] + offsets[c], 0.0, 1.0);
      v = std::pow(v, 1.0 / gamma);
      // At amount 0.5, an input of 51 (0.2) that the correction maps to 0.6 ends halfway, at 0.4,
      // which is stored as 102.
      const double level = (x + (v - x) * amount) * 255.0;
      (*out[c])[size_t(i)] = std::uint8_t(std::clamp<long>(std::lround(level), 0, 255));
    }
  return luts;
}

void applyAutoColor(QImage& image, const EffectValues& values, const QString& curves) {
  const double amount = amountOf(values);
  // Written as a negation so that a NaN amount also returns here.
  if (!(amount > 0.0) || image.isNull()) return;
  applyChannelLuts(image, autoColorTables(values, curves));
  const double s = values.number(QStringLiteral("saturation"), 1.0) - 1.0;
  // The setting is neutral at 1 and fades with the amount: 1.4 at amount 0.5 passes on a change of
  // 0.2.
  if (std::fabs(s) > 0.001) adjustSaturation(image, std::clamp(s * amount, -1.0, 1.0));
}

}  // namespace kd
