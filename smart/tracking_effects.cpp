/*
 * Describes the automatic colour effect as data: its id, texts and adjustable numbers, together
 * with the function that applies it to an image. The definition does no measuring itself; it
 * passes stored values on to applyAutoColor.
 */
#include "smart/tracking_effects.h"

#include "render/effect_values.h"
#include "smart/color/auto_color.h"

namespace kd {

EffectCatalogue autoColorEffectDefinition() {
  EffectDefinition d;
  d.id = QStringLiteral("auto_color");
  d.name = QStringLiteral("Auto Color");
  d.category = QStringLiteral("Color");
  d.description = QStringLiteral(
      "Automatic exposure, white balance and colour (Auto Enhance), or the look of another clip (Match "
      "Color). "
      "Adding it measures the clip; the sliders fine-tune the result.");
  const QString none;
  const QString percent = QStringLiteral("%");
  // The ids are the keys under which the values are stored, so renaming one would cut it off from
  // values saved under the old id.
  d.parameters = {
      numberParameter(QStringLiteral("amount"), QStringLiteral("Amount"), percent, 0, 1, 1, 100),
      numberParameter(QStringLiteral("gainR"), QStringLiteral("Red gain"), none, 0.4, 2.5, 1),
      numberParameter(QStringLiteral("gainG"), QStringLiteral("Green gain"), none, 0.4, 2.5, 1),
      numberParameter(QStringLiteral("gainB"), QStringLiteral("Blue gain"), none, 0.4, 2.5, 1),
      numberParameter(QStringLiteral("offsetR"), QStringLiteral("Red offset"), none, -0.6, 0.6, 0, 0.005, 1),
      numberParameter(QStringLiteral("offsetG"), QStringLiteral("Green offset"), none, -0.6, 0.6, 0, 0.005,
                      1),
      numberParameter(QStringLiteral("offsetB"), QStringLiteral("Blue offset"), none, -0.6, 0.6, 0, 0.005, 1),
      numberParameter(QStringLiteral("gamma"), QStringLiteral("Mid-tones"), none, 0.5, 2, 1),
      numberParameter(QStringLiteral("saturation"), QStringLiteral("Saturation"), percent, 0, 2, 1, 100),
  };
  // Captures nothing and ignores the context, so the result depends on the image and the values
  // alone. The image is changed in place. The curves are read separately, as a string, because the
  // parameters above hold only numbers.
  d.apply = [](QImage& image, const EffectValues& values, const EffectContext&) {
    applyAutoColor(image, values, values.string(QLatin1String(kAutoColorCurvesKey)));
  };
  return {d};
}

}  // namespace kd
