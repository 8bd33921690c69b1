// The saturation in float: within one step of adjustSaturation's double form on every colour
// channel with alpha equal and clear pixels clear, at amounts -1, -0.25, 0, 0.2 and 1; the eight-a-
// register form gives the one-pixel form's bytes. And the VHS look, which ends with it, within a
// step of its tape pass followed by the double saturation, in one band or several.

#include <gtest/gtest.h>

#include "effect_fixtures.h"
#include "float_tolerance.h"
#include "image_fixtures.h"
#include "render/effects/look_treatments.h"
#include "render/effects/saturation_lanes.h"
#include "render/point_operations.h"

namespace kd {
namespace {

QImage saturatedRows(QImage picture, float factor, PixelForm form) {
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    saturateRowInFloat(line, line, picture.width(), factor, form);
  }
  return picture;
}

TEST(SaturationLanes, WithinAStepOfTheDoubleFormInEitherForm) {
  for (const test::TolerancePicture& source : test::tolerancePictures()) {
    for (double amount : {-1.0, -0.25, 0.0, 0.2, 1.0}) {
      const QString what = QStringLiteral("%1, amount %2").arg(QLatin1String(source.name)).arg(amount);
      QImage want = source.picture.copy();
      adjustSaturation(want, amount);
      const QImage widest = saturatedRows(source.picture, float(amount + 1.0), PixelForm::Widest);
      test::expectWithinOneStep(widest, want, what);
      test::expectClearStaysClear(source.picture, widest, what);
      EXPECT_EQ(saturatedRows(source.picture, float(amount + 1.0), PixelForm::OnePixel), widest) << what.toStdString();
    }
  }
}

TEST(SaturationLanes, VhsWithinAStepOfItsDoubleWash) {
  for (const test::TolerancePicture& source : test::tolerancePictures()) {
    for (double amount : {0.0, 0.6, 1.0}) {
      const QString what = QStringLiteral("%1, amount %2").arg(QLatin1String(source.name)).arg(amount);
      const EffectValues values = test::valuesOf(QStringLiteral("vhs"), {{QStringLiteral("amount"), amount}});
      const EffectContext context = test::contextAt(1.0, 41);
      QImage want = source.picture.copy();
      applyVhsTape(want, values, context, VhsFinish::Unwashed);
      adjustSaturation(want, -0.25 * amount);
      QImage once;
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        QImage got = source.picture.copy();
        applyVhs(got, values, context);
        if (once.isNull()) {
          test::expectWithinOneStep(got, want, what);
          once = got;
        }
        EXPECT_EQ(got, once) << what.toStdString() << ", processors " << processors;
      }
    }
  }
}

}  // namespace
}  // namespace kd
