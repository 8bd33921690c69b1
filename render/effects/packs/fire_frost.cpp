#include <algorithm>
#include <cmath>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

int flameHeight(int pictureHeight, double height) {
  const double f = std::ceil(double(pictureHeight) * clampFinite(height, 0.0, 1.0));
  return std::clamp(int(f), 1, std::max(pictureHeight, 1));
}

// Per-column steps of a grid stretched over the picture's width.
std::vector<GridStep> columnSteps(int pictureWidth, int gridWidth) {
  std::vector<GridStep> steps(std::size_t(std::max(pictureWidth, 0)));
  for (int x = 0; x < pictureWidth; ++x) {
    steps[std::size_t(x)] = gridStep((float(x) + 0.5f) / float(pictureWidth) * float(gridWidth) - 0.5f, gridWidth);
  }
  return steps;
}

}  // namespace

QSize fireGridSize(QSize picture, double height) {
  return reducedSize(QSize(picture.width(), flameHeight(picture.height(), height)), 420);
}

QSize frostGridSize(QSize picture) {
  return reducedSize(picture, 900);
}

void applyFireEdge(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float intensity = float(clampFinite(packNumber(values, "intensity"), 0.0, 1.5));
  if (!(intensity > 0.0f)) return;  // the flames and the glow both scale with it
  const int W = picture.width(), H = picture.height();
  const double height = packNumber(values, "height");
  const float T = float(clampFinite(packNumber(values, "speed"), 0.0, 3.0) * packSeconds(context));
  const int F = flameHeight(H, height), flameTop = H - F;
  const int glowTop = std::max(0, H - int(2.2 * double(F)));
  const QSize grid = fireGridSize(picture.size(), height);
  const int gw = grid.width(), gh = grid.height();
  const float aspect = float(W) / float(F);
  std::vector<float> field(std::size_t(gw) * std::size_t(gh));
  runGridBands(gh, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const float c = 1.0f - (float(r) + 0.5f) / float(gh);
      FbmNoiseCache body(0xD5CE40E4u, 4);
      ValueNoiseCache detail(0x48EEA524u);
      float* out = field.data() + std::size_t(r) * std::size_t(gw);
      for (int i = 0; i < gw; ++i) {
        const float e = (float(i) + 0.5f) / float(gw) * aspect;
        const float wave = std::sin(1.7f * T + 3.0f * c + 2.0f * e);
        const float b = body(5.0f * e + 0.25f * wave, 3.0f * c - 2.2f * T);
        const float d = detail(9.0f * e, 1.3f * T);
        const float v = (d - 0.5f) * 0.5f * c + (1.0f - c) * 1.35f - 0.45f + (b - 0.5f) * 1.5f;
        out[i] = std::max(v, 0.0f);
      }
    }
  });
  const float flicker = 0.85f + 0.15f * valueNoise(6.0f * T, 0.5f, 0xF54BDB2Fu);
  const float glowShare = float(clampFinite(packNumber(values, "glow"), 0.0, 1.0)) * intensity * flicker;
  const std::vector<GridStep> columns = columnSteps(W, gw);
  const PixelRows rows(picture);
  runInRowBands(H - glowTop, kRowsPerBand, [&](int begin, int end) {
    for (int j = glowTop + begin; j < glowTop + end; ++j) {
      quint32* line = rows[j];
      const float ramp = 1.0f - float(H - j) / float(H - glowTop + 1);
      const float m = glowShare * ramp * ramp;
      if (j < flameTop) {
        for (int x = 0; x < W; ++x) line[x] = addLightToPixel(line[x], 0.35f * m, 0.12f * m, 0.0f);
        continue;
      }
      const float o = (float(j - flameTop) + 0.5f) / float(F);
      const GridStep row = gridStep(o * float(gh) - 0.5f, gh);
      for (int x = 0; x < W; ++x) {
        const float l = sampleGridAt(field.data(), gw, columns[std::size_t(x)], row);
        const float red = smoothStep(0.0f, 0.3f, l), green = 0.85f * smoothStep(0.15f, 0.7f, l),
                    blue = 0.7f * smoothStep(0.55f, 1.0f, l);
        line[x] = addLightToPixel(line[x], red * intensity + 0.35f * m, green * intensity + 0.12f * m, blue * intensity);
      }
    }
  });
}

namespace {

float power14(float v) {
  const float v2 = v * v, v4 = v2 * v2, v8 = v4 * v4;
  return v8 * v4 * v2;
}

// The ice over a grid stretched across the picture: how much each cell is covered (0 to 1) and how
// bright its crystal veins are.
struct FrostField {
  std::vector<float> cover;
  std::vector<float> crystal;
};

// The ice grown in from the edges and deeper into the corners as far as amount (0 to 1) reaches,
// with its veins.
FrostField growFrost(QSize grid, float amount) {
  const int gw = grid.width(), gh = grid.height();
  const float e = float(std::min(gw, gh));
  FrostField field;
  std::vector<float>& cover = field.cover;
  std::vector<float>& crystal = field.crystal;
  cover.resize(std::size_t(gw) * std::size_t(gh));
  crystal.resize(cover.size());
  std::uint32_t veinSalts[4];
  for (int k = 0; k < 4; ++k) veinSalts[k] = lowBiasHash(0x96EFF401u - std::uint32_t(k) * 0x7A143589u);
  const float u = 0.62f * amount;
  runGridBands(gh, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      FbmNoiseCache noise(0x1104298Au, 4);
      ValueNoiseCache veins[4] = {ValueNoiseCache(veinSalts[0]), ValueNoiseCache(veinSalts[1]),
                                  ValueNoiseCache(veinSalts[2]), ValueNoiseCache(veinSalts[3])};
      const float cy = float(r) + 0.5f;
      const float ey = std::min(float(gh) - cy, cy) / e;
      const std::size_t row = std::size_t(r) * std::size_t(gw);
      for (int i = 0; i < gw; ++i) {
        const float cx = float(i) + 0.5f;
        const float ex = std::min(float(gw) - cx, cx) / e;
        float edge = std::min(ex, ey);
        const float k = 0.25f - std::abs(ex - ey);
        if (k > 0.0f) edge -= 0.04f * k;  // deeper into the corners
        const float n = noise(6.0f * cx / e, 6.0f * cy / e);
        const float c = smoothStep(0.03f + u, u - 0.08f, (n - 0.5f) * 0.45f + edge);
        cover[row + std::size_t(i)] = c;
        if (!(c > 0.0f)) {
          crystal[row + std::size_t(i)] = 0.0f;
          continue;
        }
        float A = 12.0f * cx / e + 3.0f * n, B = 12.0f * cy / e - 3.0f * n, weight = 0.6f, sum = 0.0f;
        for (ValueNoiseCache& vein : veins) {
          const float v = vein(A, B);
          sum += power14(1.0f - std::abs(2.0f * v - 1.0f)) * weight;
          weight *= 0.75f;
          const float nextA = (0.8f * A - 0.6f * B) * 2.1f + 3.3f;
          B = (0.6f * A + 0.8f * B) * 2.1f - 1.7f;
          A = nextA;
        }
        crystal[row + std::size_t(i)] = std::min(1.3f * sum, 1.0f) * c;
      }
    }
  });
  return field;
}

// Each pixel under the ice takes on its frosted colour: the blurred picture's light, bluer and
// brighter where the cover is thick, with crystals (0 to 1) of the veins and a few glints.
void laySampledFrost(QImage& picture, QImage& blurred, QSize grid, const FrostField& field, float crystals) {
  const int W = picture.width(), H = picture.height();
  const int gw = grid.width(), gh = grid.height();
  const std::vector<float>& cover = field.cover;
  const std::vector<float>& crystal = field.crystal;
  const PixelRows soft(blurred);
  const std::vector<GridStep> columns = columnSteps(W, gw);
  const PixelRows rows(picture);
  runInRowBands(H, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const quint32* blurredLine = soft[y];
      const GridStep row = gridStep(float(gh) * ((float(y) + 0.5f) / float(H)) - 0.5f, gh);
      for (int x = 0; x < W; ++x) {
        const quint32 p = line[x];
        const int pa = pixelAlpha(p);
        if (pa == 0) continue;
        const GridStep& column = columns[std::size_t(x)];
        const float c = sampleGridAt(cover.data(), gw, column, row);
        if (c <= 0.001f) continue;  // no ice: the colour stays as it is
        const float o = sampleGridAt(crystal.data(), gw, column, row) * crystals;
        const quint32 s = blurredLine[x];
        const int sa = pixelAlpha(s);
        const float l = sa == 0 ? 0.0f
                                : 0.45f * (0.2126f * float(pixelRed(s)) + 0.7152f * float(pixelGreen(s)) +
                                           0.0722f * float(pixelBlue(s))) / float(sa);
        const float share = std::min(0.92f * c, 1.0f);
        const float glint = unitHash2(std::uint32_t(y), std::uint32_t(x), 0x1CE4E1CFu) > 0.996f ? 0.5f : 0.0f;
        const float lift = l + c * (1.0f - c) * 0.8f + glint;
        const float inverse = 1.0f / float(pa);
        const auto ice = [&](int channel, float target) {
          const float v = float(channel) * inverse;
          return straightToByte(v + (target + lift - v) * share, pa);
        };
        line[x] = makePixel(pa, ice(pixelRed(p), 0.46f + 0.5f * o), ice(pixelGreen(p), 0.52f + 0.5f * o),
                            ice(pixelBlue(p), 0.58f + 0.45f * o));
      }
    }
  });
}

}  // namespace

void applyFrost(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  float a = float(clampFinite(packNumber(values, "amount"), 0.0, 1.0));
  const double grow = clampFinite(packNumber(values, "grow"), 0.0, 10.0);
  if (grow > 0.0) a *= float(std::clamp(packSeconds(context) / grow, 0.0, 1.0));
  if (!(a > 0.0f)) return;
  const QSize grid = frostGridSize(picture.size());
  const FrostField field = growFrost(grid, a);
  QImage blurred = picture.copy();
  blurImageFast(blurred, std::max(8.0 * clampFinite(context.scale, 0.0, 1.0e4), 1.0));
  toPremultipliedArgb(blurred);
  const float crystals = float(clampFinite(packNumber(values, "crystals"), 0.0, 1.0));
  laySampledFrost(picture, blurred, grid, field, crystals);
}

}  // namespace kd
