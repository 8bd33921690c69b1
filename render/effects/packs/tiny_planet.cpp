#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/kept_fields.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

constexpr float kPlanetTurn = 6.2831855f;  // a turn in radians

struct PlanetKey {
  int w, h;
  float planet;
};

// Where a pixel of the left half looks on the unrolled picture: the angle (in turns) and the
// source row. They depend on the size and the planet's radius alone, so a clip's field is made
// once and kept.
struct PlanetPoint {
  float angle, sy;
};
using PlanetField = std::vector<PlanetPoint>;

PlanetField planetFieldOf(const PlanetKey& key) {
  const int w = key.w, h = key.h, half = (w + 1) / 2;
  const float inversePlanet = 1.0f / key.planet;
  PlanetField field(std::size_t(half) * std::size_t(h));
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const float ey = float(y) + 0.5f - 0.5f * float(h);
      PlanetPoint* out = field.data() + std::size_t(y) * std::size_t(half);
      for (int x = 0; x < half; ++x) {
        const float ex = float(x) + 0.5f - 0.5f * float(w);
        const float dist = std::sqrt(ex * ex + ey * ey);
        const float q = dist * inversePlanet;
        // Beyond the planet's radius every pixel shows the top row: the power is not needed there.
        out[x] = {std::atan2(ex, ey) / kPlanetTurn, q < 1.0f ? (1.0f - std::pow(q, 0.9f)) * float(h) - 0.5f : -0.5f};
      }
    }
  });
  return field;
}

}  // namespace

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
  // A clip's field (4 bytes a pixel) is kept.
  static KeptFields<PlanetKey, PlanetField> kept(2);
  const PlanetKey key{w, h, planet};
  const std::shared_ptr<const PlanetField> field = kept.get(key, qint64(w) * h, [&] { return planetFieldOf(key); });
  const QImage source = picture.copy();
  const BilinearSource sample(source);
  const PixelRows rows(picture);
  // The picture is mirrored about its vertical centre line: column w - 1 - x lies at -ex with the
  // same distance and the opposite angle, so each row takes the right half's angles and heights
  // from its left half.
  const int half = (w + 1) / 2;
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const PlanetPoint* points = field->data() + std::size_t(y) * std::size_t(half);
      for (int x = 0; x < half; ++x) {
        const float sy = points[x].sy;
        const auto put = [&](int column, float a) {
          float u = a + 0.5f + rot;
          u -= std::floor(u);
          const float sx = u * span;
          const quint32 p = sample(sx, sy);
          line[column] = sx < seam ? blendPixels8(sample(sx + span, sy), p, sx / seam) : p;
        };
        put(x, points[x].angle);
        if (w - 1 - x != x) put(w - 1 - x, -points[x].angle);
      }
    }
  });
}

}  // namespace kd
