// The fisheye warp mixes its four source pixels in float: within one step of the double mix of the
// distort routine on every channel, alpha equal, at strengths -1, a middle value, 0 and 1; the four-
// a-register form gives the one-pixel form's bytes, in one band or several.

#include <gtest/gtest.h>

#include "effect_fixtures.h"
#include "float_tolerance.h"
#include "image_fixtures.h"
#include "render/effects/distort_effects.h"
#include "render/effects/fisheye_warp.h"

namespace kd {
namespace {

EffectValues fisheyeValues(double strength, double size) {
  EffectValues values;
  values.numbers[QStringLiteral("strength")] = strength;
  values.numbers[QStringLiteral("size")] = size;
  return values;
}

TEST(FisheyeWarp, WithinAStepOfTheDoubleMixAndTheSameInAnyLanesAndBands) {
  const std::pair<double, double> settings[] = {{0.5, 0.9}, {1.0, 1.5}, {-1.0, 0.6}, {-0.35, 0.2}, {0.0, 0.9}};
  for (const test::TolerancePicture& source : test::tolerancePictures()) {
    for (const auto& [strength, size] : settings) {
      const QString what = QStringLiteral("%1, strength %2, size %3").arg(QLatin1String(source.name)).arg(strength).arg(size);
      QImage want = source.picture.copy();
      applyFisheye(want, fisheyeValues(strength, size), test::contextAt());
      QImage once;
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        for (PixelForm form : {PixelForm::Widest, PixelForm::OnePixel}) {
          QImage got = source.picture.copy();
          warpFisheye(got, strength, size, form);
          if (once.isNull()) {
            test::expectWithinOneStep(got, want, what);
            once = got;
          }
          EXPECT_EQ(got, once) << what.toStdString() << ", processors " << processors
                               << (form == PixelForm::OnePixel ? ", one pixel" : ", widest");
        }
      }
    }
  }
}

TEST(FisheyeWarp, RowReadsAndClampsItsValues) {
  const QImage source = test::randomPremultiplied(64, 48, 9, true);
  QImage viaRow = source.copy(), direct = source.copy();
  applyFisheyeWarp(viaRow, fisheyeValues(3.0, -2.0), test::contextAt());
  warpFisheye(direct, 1.0, 0.0);
  EXPECT_EQ(viaRow, direct);
  QImage none;
  warpFisheye(none, 0.5, 0.9);
  EXPECT_TRUE(none.isNull());
}

}  // namespace
}  // namespace kd
