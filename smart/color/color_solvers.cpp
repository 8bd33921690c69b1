/*
 * Turns clip statistics into settings for the colour effect. Both solvers start from a neutral
 * record, estimate the light colour from the near-neutral samples, and shape the resulting channel
 * ratios into 65-point curves that fade out towards white. Auto Enhance then derives gain, offset
 * and gamma from luma percentiles. Match Color instead blends a gentle tone map with a full
 * histogram match, weighted by how alike the two luma grids are, and leaves gain, offset and gamma
 * neutral. The curves leave as text, and no state is kept between calls apart from the constant
 * key names.
 */
#include "smart/color/color_solvers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace kd {
namespace {

using Histogram = std::array<double, 256>;

constexpr double kMaxCorrection = 1.33;
// The reciprocal of the upper limit, so a channel can be lowered by the same factor as it can be
// raised.
constexpr double kMinCorrection = 0.7518796992481203;  // 1 / 1.33
constexpr double kFlatGain = 2.857142857142857;        // 1 / 0.35
constexpr double kSameShotFrom = 0.93;
constexpr double kSameShotSpan = 0.04999999999999993;  // 0.98 - 0.93
constexpr double kMinSaturationRatio = 0.7407407407407407;  // 1 / 1.35
constexpr double kMaxSaturationRatio = 1.35;

const std::array<QString, 3>& gainKeys() {
  static const std::array<QString, 3> keys = {QStringLiteral("gainR"), QStringLiteral("gainG"), QStringLiteral("gainB")};
  return keys;
}

const std::array<QString, 3>& offsetKeys() {
  static const std::array<QString, 3> keys = {QStringLiteral("offsetR"), QStringLiteral("offsetG"),
                                              QStringLiteral("offsetB")};
  return keys;
}

double solverLuma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

// 0 up to x = 0.75, then linear to 1 at x = 1; 0.875 gives 0.5.
double highlightFade(double x) { return std::clamp((x - 0.75) * 4.0, 0.0, 1.0); }

// The first level whose running sum reaches p, as a fraction; 1 when none does.
double levelPercentile(const Histogram& h, double p) {
  double sum = 0.0;
  for (int level = 0; level < 256; ++level) {
    sum += h[size_t(level)];
    if (sum >= p) return level / 255.0;
  }
  return 1.0;
}

// The same, placed inside its level by how much of the level it takes.
double interpolatedPercentile(const Histogram& h, double p) {
  double before = 0.0;
  for (int level = 0; level < 256; ++level) {
    const double bin = h[size_t(level)];
    // With 0.4 below level 100 and 0.2 in it, p = 0.5 lands halfway through the level, at 100.5 /
    // 255. The zero test covers p = 0 meeting an empty first level, which would divide 0 by 0.
    if (before + bin >= p) return bin == 0.0 ? level / 255.0 : (level + (p - before) / bin) / 255.0;
    before += bin;
  }
  return 1.0;
}

// The share of pixels below x, with level g spread evenly from g / 255 to (g + 1) / 255. It must
// use the same spacing as inverseCumulative, or matching a histogram to itself would shift the
// levels.
double cumulative(const Histogram& h, double x) {
  const double f = x * 255.0;
  const int g = std::clamp(int(std::floor(f)), 0, 255);
  double sum = 0.0;
  for (int level = 0; level < g; ++level) sum += h[size_t(level)];
  return sum + (f - g) * h[size_t(g)];
}

double inverseCumulative(const Histogram& h, double u) {
  double before = 0.0;
  for (int level = 0; level < 256; ++level) {
    const double bin = h[size_t(level)];
    if (u <= before + bin) return bin == 0.0 ? level / 255.0 : (level + (u - before) / bin) / 255.0;
    before += bin;
  }
  return 1.0;
}

const Histogram& channel(const ClipColorStats& stats, size_t c) {
  return c == 0 ? stats.red : c == 1 ? stats.green : stats.blue;
}

// The correlation of the two luma grids mapped to 0 (below 0.93) .. 1 (0.98 and above).
double sameShotWeight(const ClipColorStats& a, const ClipColorStats& b) {
  const double meanA = std::accumulate(a.lumaGrid.begin(), a.lumaGrid.end(), 0.0) / double(a.lumaGrid.size());
  const double meanB = std::accumulate(b.lumaGrid.begin(), b.lumaGrid.end(), 0.0) / double(b.lumaGrid.size());
  double covariance = 0.0;
  double squaresA = 0.0;
  double squaresB = 0.0;
  for (size_t i = 0; i < a.lumaGrid.size(); ++i) {
    const double da = a.lumaGrid[i] - meanA;
    const double db = b.lumaGrid[i] - meanB;
    covariance += da * db;
    squaresA += da * da;
    squaresB += db * db;
  }
  // A flat grid has no variance and would divide by zero below, so it counts as a different shot.
  // The negated comparisons also catch NaN.
  if (!(squaresA > 1e-12) || !(squaresB > 1e-12)) return 0.0;
  const double r = covariance / std::sqrt(squaresA * squaresB);
  // A correlation of 0.955 gives a weight of about 0.5.
  return std::clamp((r - kSameShotFrom) / kSameShotSpan, 0.0, 1.0);
}

// The piecewise-linear tone map through (0, 0), the three anchor pairs and (1, 1).
double toneMap(double x, const std::array<double, 5>& from, const std::array<double, 5>& to) {
  // Stays at the last segment when x lies above all three inner anchors.
  size_t segment = 3;
  for (size_t i = 1; i < 4; ++i)
    if (from[i] >= x) {
      segment = i - 1;
      break;
    }
  const double x0 = from[segment];
  const double x1 = from[segment + 1];
  // The floor of 1e-6 keeps coinciding anchors from dividing by zero. With inner anchors 0.1, 0.4
  // and 0.8, x = 0.25 is in the second segment at t = 0.5 and maps midway between its two targets.
  const double t = std::clamp((x - x0) / std::max(x1 - x0, 1e-6), 0.0, 1.0);
  return to[segment] + (to[segment + 1] - to[segment]) * t;
}

}  // namespace

// Each pass divides the samples by the current estimate, ranks them by the saturation that
// remains, and averages the greyest ones into a new estimate. Further passes can therefore pick up
// greys that the cast made look coloured.
std::array<double, 3> estimateIlluminant(const ClipColorStats& stats, int iterations, double saturationLimit) {
  std::array<double, 3> estimate = {1.0, 1.0, 1.0};
  const std::vector<std::array<float, 3>>& samples = stats.whiteSamples;
  if (samples.empty()) return estimate;
  // The greyest 15 percent, but at least one: 50 samples give 7, and 3 samples give 1.
  const size_t count = std::max<size_t>(1, size_t(std::floor(0.15 * double(samples.size()))));
  std::vector<double> saturation(samples.size());
  std::vector<size_t> order(samples.size());
  for (int iteration = 0; iteration < iterations; ++iteration) {
    for (size_t i = 0; i < samples.size(); ++i) {
      const double r = samples[i][0] / estimate[0];
      const double g = samples[i][1] / estimate[1];
      const double b = samples[i][2] / estimate[2];
      const double high = std::max({r, g, b});
      saturation[i] = high > 1e-6 ? (high - std::min({r, g, b})) / high : 0.0;
    }
    std::iota(order.begin(), order.end(), size_t(0));
    // Only the first count places need sorting. Breaking ties by index makes the choice the same
    // for the same samples.
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(count), order.end(), [&](size_t x, size_t y) {
      return saturation[x] != saturation[y] ? saturation[x] < saturation[y] : x < y;
    });
    double weights = 0.0;
    std::array<double, 3> sums{};
    for (size_t n = 0; n < count; ++n) {
      const size_t i = order[n];
      if (saturation[i] > saturationLimit) continue;
      // The weight falls to zero at the limit: with a limit of 0.5, a saturation of 0.25 weighs
      // 0.25. The limit must be above zero for this division.
      const double w = std::pow(1.0 - saturation[i] / saturationLimit, 2.0);
      weights += w;
      // Sums the original samples, not the corrected ones, so the mean replaces the estimate
      // instead of being a change on top of it.
      for (size_t c = 0; c < 3; ++c) sums[c] += w * samples[i][c];
    }
    // With no usable weight the previous estimate stands, which is (1, 1, 1) on the first pass;
    // another pass would select the same samples again.
    if (!(weights > 0.0)) break;
    const std::array<double, 3> mean = {sums[0] / weights, sums[1] / weights, sums[2] / weights};
    const double luma = std::max(1e-6, solverLuma(mean[0], mean[1], mean[2]));
    for (size_t c = 0; c < 3; ++c) estimate[c] = mean[c] / luma;
  }
  return estimate;
}

AutoColorSettings solveAutoEnhance(const ClipColorStats& stats) {
  AutoColorSettings settings;
  if (stats.frames < 1) return settings;

  const std::array<double, 3> illuminant = estimateIlluminant(stats, 4, 0.5);
  std::array<double, 3> correction = {1.0, 1.0, 1.0};
  const double cast = std::max({std::fabs(illuminant[0] - 1.0), std::fabs(illuminant[1] - 1.0),
                                std::fabs(illuminant[2] - 1.0)});
  // A cast of 3 percent or less leaves the curves text empty and the correction at 1 for the black
  // point step below.
  if (cast > 0.03) {
    AutoColorCurves curves{};
    for (size_t c = 0; c < 3; ++c) {
      correction[c] = std::clamp(1.0 / illuminant[c], kMinCorrection, kMaxCorrection);
      for (size_t k = 0; k < 65; ++k) {
        const double x = double(k) / 64.0;
        // The full correction applies up to x = 0.75 and fades to a factor of 1 at white, so
        // highlights do not take on a tint. With a correction of 1.2 the factor at x = 0.875 is
        // 1.1, giving 0.9625.
        curves[c][k] =
            std::clamp(x * (correction[c] + (1.0 - correction[c]) * smoothstep(highlightFade(x))), 0.0, 1.0);
      }
    }
    settings.curves = formatAutoColorCurves(curves);
  }

  // Skipping half a percent at each end keeps a few stray pixels from setting the black and white
  // points.
  const double lo = levelPercentile(stats.luma, 0.005);
  const double hi = levelPercentile(stats.luma, 0.995);
  // A narrow tonal range is stretched harder. With lo = 0.2 and hi = 0.8 the strength is 0.6,
  // black becomes 0.12, white stays 1, and the gain is 1 / 0.88, about 1.14.
  const double strength = hi - lo < 0.5 ? 0.9 : 0.6;
  double black = lo > 0.1 ? lo * strength : 0.0;
  const double white = hi < 0.6 ? 1.0 - strength * (1.0 - hi) : 1.0;
  double gain = 1.0;
  if (lo <= 0.1 && hi >= 0.6) {
    black = 0.0;
  } else {
    const double range = white - black;
    gain = range > 0.35 ? 1.0 / range : kFlatGain;
  }
  for (size_t c = 0; c < 3; ++c) {
    const double low = correction[c] * levelPercentile(channel(stats, c), 0.005);
    // A channel whose corrected dark end sits more than 0.02 above the luma's is pulled down by 60
    // percent of the excess: 0.10 against 0.05 gives 0.018.
    double extra = low - lo - 0.02;
    extra = extra > 0.0 ? extra * 0.6 : 0.0;
    settings.values[gainKeys()[c]] = std::clamp(gain, 0.4, 2.5);
    // Black is multiplied by the gain because (x - black) * gain equals x * gain - black * gain.
    settings.values[offsetKeys()[c]] = std::clamp(-(black + extra) * gain, -0.6, 0.6);
  }

  // Where the median luma lands after the stretch. It can be zero or negative, so the extremes are
  // settled before any logarithm is taken.
  const double v = (levelPercentile(stats.luma, 0.5) - black) * gain;
  double gamma = 1.0;
  if (v < 0.02) {
    gamma = 2.0;
  } else if (v > 0.98) {
    gamma = 0.75;
  } else {
    const double target = v < 0.15 ? 0.42 : std::clamp(v, 0.25, 0.7);
    // Solves v to the power 1 / gamma = target. For v = 0.2 the target is 0.25 and gamma about
    // 1.16; a v from 0.25 to 0.7 is its own target and gives 1.
    gamma = std::clamp(std::log(v) / std::log(target), 0.75, 2.0);
  }
  settings.values[QStringLiteral("gamma")] = gamma;
  settings.values[QStringLiteral("saturation")] = stats.midtoneSaturation < 0.08 ? 1.35 : 1.0;
  return settings;
}

AutoColorSettings solveMatchColor(const ClipColorStats& clip, const ClipColorStats& reference) {
  AutoColorSettings settings;
  if (clip.frames < 1 || reference.frames < 1) return settings;
  const double same = sameShotWeight(clip, reference);
  const std::array<double, 3> clipLight = estimateIlluminant(clip, 1, 0.35);
  const std::array<double, 3> referenceLight = estimateIlluminant(reference, 1, 0.35);
  const std::array<double, 5> from = {0.0, interpolatedPercentile(clip.luma, 0.05),
                                      interpolatedPercentile(clip.luma, 0.5),
                                      interpolatedPercentile(clip.luma, 0.95), 1.0};
  const std::array<double, 5> to = {0.0, interpolatedPercentile(reference.luma, 0.05),
                                    interpolatedPercentile(reference.luma, 0.5),
                                    interpolatedPercentile(reference.luma, 0.95), 1.0};
  AutoColorCurves curves{};
  for (size_t c = 0; c < 3; ++c) {
    // How far the clip's light must move towards the reference's in this channel, with the divisor
    // kept above zero.
    const double ratio =
        std::clamp(referenceLight[c] / std::max(clipLight[c], 1e-6), kMinCorrection, kMaxCorrection);
    const double rest = 1.0 - ratio;
    for (size_t k = 0; k < 65; ++k) {
      const double x = double(k) / 64.0;
      // Finds the reference level that has the same share of pixels below it as x has in the clip.
      // It is already scaled by same, so it is added unweighted below.
      const double matched = same * inverseCumulative(channel(reference, c), cumulative(channel(clip, c), x));
      // Goes a fifth of the way to the tone map: x = 0.5 mapped to 0.6 becomes 0.52.
      const double y = x + 0.2 * (toneMap(x, from, to) - x);
      const double q = std::clamp((ratio + rest * smoothstep(highlightFade(y))) * y, 0.0, 1.0);
      curves[c][k] = q * (1.0 - same) + matched;
      // The running maximum keeps the curve from falling, so a brighter input cannot come out
      // darker.
      if (k > 0) curves[c][k] = std::max(curves[c][k], curves[c][k - 1]);
    }
  }
  settings.curves = formatAutoColorCurves(curves);
  // An almost grey clip would give a meaningless ratio, so its saturation stays at 1.
  if (clip.midtoneSaturation > 0.001) {
    const double ratio = std::clamp(reference.midtoneSaturation / clip.midtoneSaturation, kMinSaturationRatio,
                                    kMaxSaturationRatio);
    // The change shrinks as the histogram match takes over: a ratio of 1.2 with same = 0.5 gives
    // 1.1, and same = 1 gives 1.
    settings.values[QStringLiteral("saturation")] = 1.0 + (ratio - 1.0) * (1.0 - same);
  }
  return settings;
}

QString formatAutoColorCurves(const AutoColorCurves& curves) {
  QStringList parts;
  for (const auto& samples : curves) {
    QStringList numbers;
    numbers.reserve(int(samples.size()));
    // QString::number ignores the user's locale and writes a decimal point, so the comma can
    // separate the numbers.
    for (double v : samples) numbers.append(QString::number(v, 'f', 4));
    parts.append(numbers.join(QLatin1Char(',')));
  }
  return parts.join(QLatin1Char(';'));
}

}  // namespace kd
