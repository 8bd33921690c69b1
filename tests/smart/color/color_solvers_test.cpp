// The Auto Enhance and Match Color solvers on hand-made statistics and on pictures drawn in code.

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <cmath>

#include "smart/color/color_solvers.h"

namespace kd {
namespace {

// One frame whose channels all hold the given level fractions (no white-balance samples).
ClipColorStats greyLevels(const std::map<int, double>& levels, double midtoneSaturation = 0.0) {
  ClipColorStats stats;
  // Statistics of no frames make both solvers return neutral settings, so the count has to be set
  // for the levels to matter. The fractions passed in should add up to 1, as those of a measured
  // histogram do.
  stats.frames = 1;
  for (const auto& [level, fraction] : levels)
    for (auto* h : {&stats.red, &stats.green, &stats.blue, &stats.luma}) (*h)[size_t(level)] = fraction;
  stats.midtoneSaturation = midtoneSaturation;
  return stats;
}

// An empty text comes back as one curve holding the single sample 0.0, not as an empty list. The
// callers therefore assert the number of curves or samples before they index, and a missing curve
// cannot slip through.
std::vector<std::vector<double>> parseCurves(const QString& text) {
  std::vector<std::vector<double>> curves;
  for (const QString& part : text.split(QLatin1Char(';'))) {
    std::vector<double> samples;
    for (const QString& number : part.split(QLatin1Char(','))) samples.push_back(number.toDouble());
    curves.push_back(samples);
  }
  return curves;
}

// A picture with detail covering every level: rings of colour whose brightness falls off to the right.
QImage rings(int width, int height, double tint) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The rings repeat about every 38 pixels (2 pi x 6) around a point left of the middle, and
      // the brightness factor falls from 1 at the left to 0.4 at the right. The tint scales green
      // alone, from 0.6 of v at tint 0 to all of it at tint 1, so two tints share the same layout
      // and differ in colour.
      const double d = std::hypot(x - width * 0.4, y - height * 0.5);
      const double v = (0.5 + 0.5 * std::sin(d / 6.0)) * (1.0 - 0.6 * x / width);
      image.setPixel(x, y, qRgb(int(std::lround(255 * v)), int(std::lround(255 * v * (0.6 + 0.4 * tint))),
                                int(std::lround(255 * (1 - v)))));
    }
  return image;
}

// Brightness changes from row to row and not along a row, a layout unlike that of the rings, which
// is what makes it count as another shot.
QImage verticalRamp(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(y * 255 / height, y * 200 / height, 40));
  return image;
}

TEST(AutoEnhance, NeutralWithoutFrames) {
  const AutoColorSettings settings = solveAutoEnhance(ClipColorStats());
  EXPECT_EQ(settings.values, AutoColorSettings().values);
  EXPECT_TRUE(settings.curves.isEmpty());
  // Frames on the reference side alone are not enough: without any from the clip itself, matching
  // stays neutral too.
  EXPECT_EQ(solveMatchColor(ClipColorStats(), greyLevels({{10, 1.0}})).values, AutoColorSettings().values);
}

TEST(AutoEnhance, UniformGrey) {
  // Level 40 everywhere: strength 0.9 sets the black point, the flat range the gain.
  QImage grey(64, 36, QImage::Format_RGB32);
  grey.fill(qRgb(40, 40, 40));
  const AutoColorSettings settings = solveAutoEnhance(colorStatsOfImages({grey}));
  EXPECT_TRUE(settings.curves.isEmpty());
  const double lo = 40 / 255.0;
  EXPECT_DOUBLE_EQ(settings.values.at(QStringLiteral("gainG")), 2.5);
  // The gain is held at 2.5, but the offset is worked out with the wider factor 1 / 0.35 = 2.857.
  // With lo = 0.157 the black point is 0.141 and the offset about -0.403.
  EXPECT_DOUBLE_EQ(settings.values.at(QStringLiteral("offsetR")), -(lo * 0.9) * 2.857142857142857);
  // A grey picture has no saturation to measure, and the boost ends at 1.35, the same upper bound
  // that matching uses.
  EXPECT_DOUBLE_EQ(settings.values.at(QStringLiteral("saturation")), 1.35);
  EXPECT_DOUBLE_EQ(settings.values.at(QStringLiteral("gamma")), 2.0);
  EXPECT_DOUBLE_EQ(settings.values.at(QStringLiteral("amount")), 1.0);
}

TEST(AutoEnhance, LevelsAndMidTones) {
  // A full range with the median at 0.1: no stretch, mid-tones 2 (2.65 held to 2).
  const AutoColorSettings dark = solveAutoEnhance(greyLevels({{0, 0.2}, {26, 0.6}, {255, 0.2}}, 0.2));
  // Levels 0 and 255 hold a fifth of the pixels each, so the range is already full and neither
  // gain nor offset has anything to do.
  EXPECT_DOUBLE_EQ(dark.values.at(QStringLiteral("gainR")), 1.0);
  EXPECT_DOUBLE_EQ(dark.values.at(QStringLiteral("offsetB")), 0.0);
  EXPECT_DOUBLE_EQ(dark.values.at(QStringLiteral("gamma")), 2.0);
  // A mid-tone saturation of 0.2 gives a factor of exactly 1, which keeps saturation out of the
  // cases that pass 0.2.
  EXPECT_DOUBLE_EQ(dark.values.at(QStringLiteral("saturation")), 1.0);

  // A very flat picture: gains held at 2.5, while the offsets and mid-tones use 1 / 0.35.
  const double flat = 2.857142857142857;
  const AutoColorSettings narrow = solveAutoEnhance(greyLevels({{40, 0.4}, {54, 0.2}, {60, 0.4}}, 0.2));
  const double black = 0.9 * 40 / 255.0;
  EXPECT_DOUBLE_EQ(narrow.values.at(QStringLiteral("gainB")), 2.5);
  EXPECT_DOUBLE_EQ(narrow.values.at(QStringLiteral("offsetG")), -black * flat);
  // The median after the stretch: (0.212 - 0.141) x 2.857 is about 0.202, which gives mid-tones of
  // about 1.155. With the held gain of 2.5 it would be 0.176 and about 1.25, so this tells which
  // factor the solver uses.
  const double v = (54 / 255.0 - black) * flat;
  EXPECT_DOUBLE_EQ(narrow.values.at(QStringLiteral("gamma")), std::log(v) / std::log(0.25));

  // Mid-tones between 0.25 and 0.7 keep gamma 1; a bright median gets 0.75.
  EXPECT_DOUBLE_EQ(solveAutoEnhance(greyLevels({{0, 0.2}, {110, 0.6}, {255, 0.2}}, 0.2)).values.at(
                       QStringLiteral("gamma")),
                   1.0);
  EXPECT_DOUBLE_EQ(solveAutoEnhance(greyLevels({{0, 0.2}, {252, 0.6}, {255, 0.2}}, 0.2)).values.at(
                       QStringLiteral("gamma")),
                   0.75);
}

TEST(AutoEnhance, WhiteBalanceClampsAndKeepsEnds) {
  struct Case {
    const char* label;
    std::array<float, 3> sample;
    size_t channel;
    double correction;
  };
  // The two corrections are the ends of the allowed range, 1.33 and 1 / 1.33 = 0.7519: one case
  // has too much of a channel, the other too little.
  for (const Case& c : {Case{"blue cast", {0.4f, 0.4f, 0.62f}, 2, 0.7518796992481203},
                        Case{"red missing", {0.25f, 0.4f, 0.4f}, 0, 1.33}}) {
    SCOPED_TRACE(c.label);
    // Full range and a median of 110 / 255 = 0.43 leave gain, offset and mid-tones neutral, so the
    // white balance is the one thing left to solve.
    ClipColorStats stats = greyLevels({{0, 0.2}, {110, 0.6}, {255, 0.2}}, 0.2);
    stats.whiteSamples.assign(100, c.sample);
    const std::array<double, 3> light = estimateIlluminant(stats, 4, 0.5);
    // Makes sure the estimated light is far enough from neutral for the limit to matter, rather
    // than a mild cast corrected in full.
    EXPECT_GT(std::fabs(light[c.channel] - 1.0), 0.3);
    const AutoColorSettings settings = solveAutoEnhance(stats);
    ASSERT_FALSE(settings.curves.isEmpty());
    const auto curves = parseCurves(settings.curves);
    ASSERT_EQ(curves.size(), 3u);
    for (const auto& curve : curves) {
      ASSERT_EQ(curve.size(), 65u);
      // The ends stay fixed whatever the correction, so black stays black and white stays white.
      EXPECT_EQ(curve.front(), 0.0);
      EXPECT_EQ(curve.back(), 1.0);
    }
    // Below the highlights the curve is the clamped correction times the input.
    EXPECT_NEAR(curves[c.channel][32], 0.5 * c.correction, 0.00006);
  }
  EXPECT_EQ(estimateIlluminant(ClipColorStats(), 4, 0.5), (std::array<double, 3>{1.0, 1.0, 1.0}));
}

TEST(MatchColor, SameShotAndDifferentShots) {
  const ClipColorStats a = colorStatsOfImages({rings(320, 180, 1.0)});
  // Matched to itself: a full histogram match that changes nothing.
  const AutoColorSettings self = solveMatchColor(a, a);
  EXPECT_DOUBLE_EQ(self.values.at(QStringLiteral("saturation")), 1.0);
  for (const auto& curve : parseCurves(self.curves)) {
    ASSERT_EQ(curve.size(), 65u);
    for (size_t k = 0; k < 65; ++k) EXPECT_NEAR(curve[k], k / 64.0, 0.01) << k;
  }

  // The same shot in another tint: the saturation is left alone.
  const ClipColorStats tinted = colorStatsOfImages({rings(320, 180, 0.2)});
  // With equal saturations the ratio would be 1 anyway, and the next check would pass without
  // showing that the solver recognised the shot.
  ASSERT_NE(tinted.midtoneSaturation, a.midtoneSaturation);
  EXPECT_DOUBLE_EQ(solveMatchColor(a, tinted).values.at(QStringLiteral("saturation")), 1.0);

  // Another shot (grids uncorrelated) and a uniform picture: S = 0, the saturation moves all the way.
  QImage flat(160, 90, QImage::Format_RGB32);
  flat.fill(qRgb(180, 90, 60));
  for (const ClipColorStats& reference : {colorStatsOfImages({verticalRamp(160, 90)}), colorStatsOfImages({flat})}) {
    // The lower limit is 1 / 1.35, so a cut and a boost are bounded alike. The flat reference has
    // a saturation of (180 - 60) / 180 = 0.667.
    const double ratio = std::clamp(reference.midtoneSaturation / a.midtoneSaturation, 0.7407407407407407, 1.35);
    EXPECT_DOUBLE_EQ(solveMatchColor(a, reference).values.at(QStringLiteral("saturation")), ratio);
  }
  // A uniform clip's own grid says nothing either.
  const ClipColorStats uniform = colorStatsOfImages({flat});
  // The roles are swapped: the constant grid is now the clip's, and it has no variance to compare
  // with the reference, so the full ratio applies again.
  const double back = std::clamp(a.midtoneSaturation / uniform.midtoneSaturation, 0.7407407407407407, 1.35);
  EXPECT_DOUBLE_EQ(solveMatchColor(uniform, a).values.at(QStringLiteral("saturation")), back);
}

TEST(MatchColor, CurvesNeverFall) {
  // The last two histograms are the hard ones: two spikes near the ends and a single spike, where
  // matching has to jump between levels. Every ordered pair is tried, each picture with itself
  // included.
  const std::vector<ClipColorStats> pictures = {
      colorStatsOfImages({rings(320, 180, 1.0)}), colorStatsOfImages({rings(320, 180, 0.1)}),
      colorStatsOfImages({verticalRamp(160, 90)}), greyLevels({{3, 0.5}, {250, 0.5}}, 0.5),
      greyLevels({{128, 1.0}}, 0.0)};
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = 0; j < pictures.size(); ++j) {
      const AutoColorSettings settings = solveMatchColor(pictures[i], pictures[j]);
      const auto curves = parseCurves(settings.curves);
      ASSERT_EQ(curves.size(), 3u);
      for (const auto& curve : curves) {
        ASSERT_EQ(curve.size(), 65u);
        // Equal neighbours are allowed, since a curve may run flat. Together with the two end
        // checks below, this keeps all 65 samples within 0 to 1.
        for (size_t k = 1; k < 65; ++k) EXPECT_GE(curve[k], curve[k - 1]) << i << " to " << j << " at " << k;
        EXPECT_GE(curve.front(), 0.0);
        EXPECT_LE(curve.back(), 1.0);
      }
    }
}

TEST(MatchColor, CurvesText) {
  // The braces set every sample to zero, which the expected "0.0000" after the first number
  // depends on.
  AutoColorCurves curves{};
  curves[0][0] = 0.123456;
  curves[2][64] = 1.0;
  const QString text = formatAutoColorCurves(curves);
  const QStringList parts = text.split(QLatin1Char(';'));
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(parts[0].split(QLatin1Char(',')).size(), 65);
  EXPECT_TRUE(parts[0].startsWith(QStringLiteral("0.1235,0.0000,")));
  EXPECT_TRUE(parts[2].endsWith(QStringLiteral(",1.0000")));
}

}  // namespace
}  // namespace kd
