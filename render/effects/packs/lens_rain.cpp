/*
 * Paints water drops over a picture, each showing the scene behind it shrunk and turned upside
 * down. The drop list comes first, from hashes of the drop number with the time and the bounded
 * settings, so equal inputs give equal drops. The picture is then copied, and bands of rows read
 * the copy while they write the picture, so a drop bends the untouched scene and not its
 * neighbours. Each band walks the whole list in order, cutting the drops to its own rows.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

struct LensDrop {
  float x, y, radius;
};

// The drop set: fixed positions and sizes, only the running third moves with the time. Later
// drops are drawn over earlier ones, so the order is part of the look.
std::vector<LensDrop> lensDrops(int count, float baseRadius, double speed, double seconds, double scale, float w,
                                float h) {
  std::vector<LensDrop> drops;
  // A running drop adds five entries, four of trail and then the head, so 90 drops need at most
  // 450.
  drops.reserve(std::size_t(count) * 5);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t n = std::uint32_t(i) * 0x9E3779B1u;
    const auto u = [n](std::uint32_t salt) { return unitHash(n ^ salt); };
    const float r = (u(0x634F5060u) * 0.7f + 0.3f) * baseRadius;
    const float x = u(0xB5ABD341u) * w, y0 = u(0x3F66B942u) * h;
    if (!(u(0x2171D47Au) < 0.3f)) {
      drops.push_back({x, y0, r});
      continue;
    }
    const float travel = float((double(u(0x35411F87u)) + 0.5) * speed * seconds * 300.0 * scale);
    // Wraps from 3r below the picture to 3r above it, where the head is out of sight: with h =
    // 1000 and r = 20, y stays between -60 and 1060.
    float y = std::fmod(y0 + travel, h + 6.0f * r) - 3.0f * r;
    if (!std::isfinite(y)) y = y0;  // an endless time: the drop stays where it started
    struct Trail {
      std::uint32_t salt;
      float above, radius;
    };
    constexpr Trail kTrail[4] = {{0xD98AA5BEu, 1.8f, 0.3f}, {0xFEAE1AF5u, 3.2f, 0.25f}, {0x9B8BA78Du, 4.6f, 0.2f},
                                 {0xBBDACA0Eu, 6.0f, 0.15f}};
    for (const Trail& t : kTrail) drops.push_back({x + (u(t.salt) - 0.5f) * r * 0.5f, y - t.above * r, t.radius * r});
    drops.push_back({x, y, r});
  }
  return drops;
}

}  // namespace

void applyLensRain(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  // Amount and size are bounded here: preset files can carry any number.
  const int count = int(std::lround(90.0 * clampFinite(packNumber(values, "amount"), 0.0, 1.0)));
  if (count == 0) return;
  const int w = picture.width(), h = picture.height();
  const double scale = clampFinite(context.scale, 0.0, 1.0e4);
  const double sized = clampFinite(packNumber(values, "size"), 8.0, 120.0) * scale;
  // At least one pixel, so no drop's radius is divided by as zero, and at most four times the
  // longer side, so the pixel bounds fit an int.
  const float baseRadius = float(std::min(sized > 1.0 ? sized : 1.0, 4.0 * double(std::max(w, h))));
  const std::vector<LensDrop> drops =
      lensDrops(count, baseRadius, clampFinite(packNumber(values, "speed"), 0.0, 2.0), packSeconds(context), scale,
                float(w), float(h));
  const QImage source = picture.copy();
  const BilinearSource sample(source);
  const PixelRows rows(picture);
  runInRowBands(h, kRowsPerBand, [&](int first, int end) {
    for (const LensDrop& d : drops) {
      const float r = d.radius;
      const int top = std::max(first, int(d.y - 1.3f * r)), bottom = std::min(end - 1, int(d.y + 1.3f * r) + 1);
      const int left = std::max(0, int(d.x - r) - 1), right = std::min(w - 1, int(d.x + r) + 1);
      for (int j = top; j <= bottom; ++j) {
        quint32* line = rows[j];
        float dy = (float(j) + 0.5f - d.y) / (1.15f * r);
        if (dy > 0.0f) dy *= 1.2f;  // flatter below the centre
        for (int c = left; c <= right; ++c) {
          const float dx = (float(c) + 0.5f - d.x) / r;
          const float q = dx * dx + dy * dy;
          if (!(q < 1.0f)) continue;
          const float dist = std::sqrt(q), k = 1.2f * q + 2.4f;
          // The minus signs read from the opposite side of the centre. At dx = 0.5, dy = 0, k is
          // 2.7, so the pixel shows the scene 1.35r to the left.
          quint32 p = sample(d.x - r * dx * k, d.y - r * dy * k);
          const float rim = 1.0f - 0.3f * smoothStep((dist - 0.7f) / 0.3f);
          const float lower = 1.05f + 0.3f * smoothStep((dy - 0.2f) / 0.7f);
          p = scalePremultipliedPixel(p, rim * lower);
          const float hx = dx + 0.35f, hy = dy + 0.42f;
          const float highlight = 0.85f * std::exp(-(hx * hx + hy * hy) / 0.018f);
          p = addLightToPixel(p, highlight, highlight, highlight);
          // The outer 14% of the drop fades into what the line already holds, earlier drops
          // included: at dist = 0.93, e is 0.5 and the two mix evenly.
          const float e = (1.0f - dist) / 0.14f;
          line[c] = e > 1.0f ? p : blendPixels8(line[c], p, smoothStep(e));
        }
      }
    }
  });
}

}  // namespace kd
