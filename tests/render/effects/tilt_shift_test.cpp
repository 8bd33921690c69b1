// The tilt-shift row saturates in float: within one step of the distort routine's double form on
// every colour channel with alpha equal, the sharp band, the ramps and the blurred rows alike; the
// eight-a-register form gives the one-pixel form's bytes, in one band or several.

#include <gtest/gtest.h>

#include "effect_fixtures.h"
#include "float_tolerance.h"
#include "image_fixtures.h"
#include "render/effects/distort_effects.h"
#include "render/effects/tilt_shift.h"

namespace kd {
namespace {

EffectValues tiltValues(double focus, double band, double blur) {
  EffectValues values;
  values.numbers[QStringLiteral("focus")] = focus;
  values.numbers[QStringLiteral("band")] = band;
  values.numbers[QStringLiteral("blur")] = blur;
  return values;
}

TEST(TiltShift, WithinAStepOfTheDoubleFormAndTheSameInAnyFormAndBands) {
  const EffectValues settings[] = {tiltValues(0.55, 0.2, 16), tiltValues(0.0, 0.02, 1), tiltValues(1.0, 0.8, 60),
                                   tiltValues(0.3, 0.1, 0)};
  for (const test::TolerancePicture& source : test::tolerancePictures()) {
    for (size_t s = 0; s < std::size(settings); ++s) {
      const QString what = QStringLiteral("%1, setting %2").arg(QLatin1String(source.name)).arg(s);
      QImage want = source.picture.copy();
      applyTiltShift(want, settings[s], test::contextAt());
      QImage once;
      for (int processors : test::kBandProcessorCounts) {
        const test::ProcessorLimit limit(processors);
        for (PixelForm form : {PixelForm::Widest, PixelForm::OnePixel}) {
          QImage got = source.picture.copy();
          tiltShiftInForm(got, settings[s], test::contextAt(), form);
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

}  // namespace
}  // namespace kd
