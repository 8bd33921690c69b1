#include <algorithm>
#include <cmath>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

void applyTinyPlanet(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  const float planet = float(std::max(1.0, clampFinite(packNumber(values, "size"), 0.3, 3.0) * std::min(w, h) * 0.5));
  // Only the fraction of a turn matters; reducing in double keeps long clips exact.
  const double turns = (clampFinite(packNumber(values, "spin"), -120.0, 120.0) * packSeconds(context) +
                        clampFinite(packNumber(values, "turn"), -180.0, 180.0)) /
                       360.0;
  const float rot = std::isfinite(turns) ? float(turns - std::floor(turns)) : 0.0f;
  const float seam = std::max(1.0f, 0.08f * float(w)), span = std::max(1.0f, float(w) - seam);
  const float inversePlanet = 1.0f / planet;
  const QImage source = picture.copy();
  const BilinearSource sample(source);
  const PixelRows rows(picture);
  constexpr float kTurn = 6.2831855f;
  // The picture is mirrored about its vertical centre line: column w - 1 - x lies at -ex with the
  // same distance and the opposite angle, so each row works out its left half and takes the right
  // half's angles and heights from it.
  const int half = (w + 1) / 2;
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const float ey = float(y) + 0.5f - 0.5f * float(h);
      for (int x = 0; x < half; ++x) {
        const float ex = float(x) + 0.5f - 0.5f * float(w);
        const float dist = std::sqrt(ex * ex + ey * ey);
        const float angle = std::atan2(ex, ey) / kTurn;
        const float q = dist * inversePlanet;
        // Beyond the planet's radius every pixel shows the top row: the power is not needed there.
        const float sy = q < 1.0f ? (1.0f - std::pow(q, 0.9f)) * float(h) - 0.5f : -0.5f;
        const auto put = [&](int column, float a) {
          float u = a + 0.5f + rot;
          u -= std::floor(u);
          const float sx = u * span;
          const quint32 p = sample(sx, sy);
          line[column] = sx < seam ? blendPixels8(sample(sx + span, sy), p, sx / seam) : p;
        };
        put(x, angle);
        if (w - 1 - x != x) put(w - 1 - x, -angle);
      }
    }
  });
}

}  // namespace kd
