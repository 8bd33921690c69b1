#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/kept_fields.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/effects/pixel_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

enum class TopoStyle { Neon, Ink, Over };

constexpr float kTurn = 6.2831855f;
constexpr float kLineFloor = 0.002f;

struct Contour {
  float coverage = 0.0f;
  float level = 0.0f;
};

Q_ALWAYS_INLINE Lanes4f magnitudeLanes(Lanes4f v) {
  return Lanes4f(Lanes4u(v) & 0x7FFFFFFFu);
}

// The contour line nearest to a pixel of the blurred luma plane, rows above and below clamped.
struct ContourField {
  const float* plane;
  int width;
  float lines, drift, halfWidth;

  Q_ALWAYS_INLINE Contour at(const float* above, const float* row, const float* below, int x) const {
    const int left = x > 0 ? x - 1 : 0, right = x + 1 < width ? x + 1 : width - 1;
    const float v = row[x] * lines + drift;
    const float gx = ((row[right] * lines + drift) - (row[left] * lines + drift)) * 0.5f;
    const float gy = ((below[x] * lines + drift) - (above[x] * lines + drift)) * 0.5f;
    const float m = std::sqrt(gx * gx + gy * gy);
    Contour c;
    c.level = std::round(v);
    // No gradient, no contour: a flat area (black bars, white sky) is not one wide line.
    if (!(m > 1e-4f)) return c;
    const long long whole = static_cast<long long>(std::clamp(c.level, -1e15f, 1e15f));
    const float w = whole % 5 == 0 ? halfWidth * 1.8f : halfWidth;
    const float dist = std::abs(v - c.level) / m;
    c.coverage = 1.0f - smoothStep((dist - w) / ((w + 1.0f) - w));
    return c;
  }

  // at() for the four pixels x..x+3 of a row, each lane the same operations; false (nothing
  // written) where a lane would need the clamped edge or the level passes the int range.
  Q_ALWAYS_INLINE bool four(const float* above, const float* row, const float* below, int x, Lanes4f& coverage,
                            Lanes4f& level) const {
    if (x < 1 || x + 5 > width) return false;
    Lanes4f centre, left, right, up, down;
    std::memcpy(&centre, row + x, sizeof(centre));
    std::memcpy(&left, row + x - 1, sizeof(left));
    std::memcpy(&right, row + x + 1, sizeof(right));
    std::memcpy(&up, above + x, sizeof(up));
    std::memcpy(&down, below + x, sizeof(down));
    const Lanes4f v = centre * lines + drift;
    const Lanes4f limit = splat<Lanes4f>(4.0e6);  // well inside the exact whole floats
    const Lanes4i near = (v > -limit) & (v < limit);
    if ((near[0] & near[1] & near[2] & near[3]) == 0) return false;
    const Lanes4f gx = ((right * lines + drift) - (left * lines + drift)) * 0.5f;
    const Lanes4f gy = ((down * lines + drift) - (up * lines + drift)) * 0.5f;
    const Lanes4f m = __builtin_ia32_sqrtps(gx * gx + gy * gy);
    // std::round, half away from zero: v minus its truncation is exact at these sizes.
    const Lanes4i whole = __builtin_convertvector(v, Lanes4i);
    const Lanes4f t = __builtin_convertvector(whole, Lanes4f), d = v - t;
    level = d >= 0.5f ? t + 1.0f : (d <= -0.5f ? t - 1.0f : t);
    const Lanes4i levels = whole + (d >= 0.5f ? Lanes4i{1, 1, 1, 1} : (d <= -0.5f ? Lanes4i{-1, -1, -1, -1} : Lanes4i{}));
    Lanes4f w;
    for (int k = 0; k < 4; ++k) w[k] = levels[k] % 5 == 0 ? halfWidth * 1.8f : halfWidth;
    const Lanes4f dist = magnitudeLanes(v - level) / m;
    const Lanes4f covered = 1.0f - smoothStepLanes((dist - w) / ((w + 1.0f) - w));
    // No gradient, no contour (a NaN gradient length falls here too).
    coverage = m > 1e-4f ? covered : Lanes4f{};
    return true;
  }

  // Row y of the plane, clamped to the `height` rows there are.
  const float* lumaRow(int y, int height) const {
    return plane + std::size_t(std::clamp(y, 0, height - 1)) * std::size_t(width);
  }
};

// std::round for |v| < 2^23 without the library call (v - trunc(v) is exact there), but with +0 for
// results of -0: the caller adds it to a positive tone.
float roundedHalfAway(float v) {
  const float t = float(int(v));
  const float d = v - t;
  return d >= 0.5f ? t + 1.0f : (d <= -0.5f ? t - 1.0f : t);
}

void neonColour(float level, float& r, float& g, float& b) {
  const float a = 0.06f * level + 0.55f;
  r = std::cos(kTurn * a) * 0.5f + 0.5f;
  g = std::cos(kTurn * (a + 0.667f)) * 0.5f + 0.5f;
  b = std::cos(kTurn * (a + 0.333f)) * 0.5f + 0.5f;
}

// neonColour of the last level asked for kept: neighbouring pixels mostly lie on one contour, and
// its three cosines are worked out once for the run.
class NeonColours {
 public:
  void at(float level, float& r, float& g, float& b) {
    if (!(valid_ && level == level_)) {
      neonColour(level, r_, g_, b_);
      level_ = level;
      valid_ = true;
    }
    r = r_;
    g = g_;
    b = b_;
  }

 private:
  bool valid_ = false;
  float level_ = 0.0f, r_ = 0.0f, g_ = 0.0f, b_ = 0.0f;
};

// Ink and over: the lines drawn straight onto the picture in one pass, since the coverage is needed
// only where it is drawn.
void drawTopoPaperLines(const PixelRows& rows, const ContourField& field, int h, TopoStyle style) {
  const int w = field.width;
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const float *above = field.lumaRow(y - 1, h), *row = field.lumaRow(y, h), *below = field.lumaRow(y + 1, h);
      for (int x = 0; x < w; ++x) {
        const int a = pixelAlpha(line[x]);
        if (a == 0) continue;
        const float k = field.at(above, row, below, x).coverage;
        float r, g, b;
        if (style == TopoStyle::Ink) {
          const float p = 0.18f * row[x] + 0.82f;
          r = 0.95f * p + (0.42f - 0.95f * p) * k;
          g = 0.91f * p + (0.26f - 0.91f * p) * k;
          b = 0.82f * p + (0.14f - 0.82f * p) * k;
        } else {
          const float inverse = 1.0f / float(a);
          const auto over = [k](float c) { return 0.85f * c + (1.0f - 0.85f * c) * k; };
          r = over(float(pixelRed(line[x])) * inverse);
          g = over(float(pixelGreen(line[x])) * inverse);
          b = over(float(pixelBlue(line[x])) * inverse);
        }
        line[x] = makePixel(a, straightToByte(r, a), straightToByte(g, a), straightToByte(b, a));
      }
    }
  });
}

// Neon, first pass: every pixel's contour kept for the second pass, and the coloured lines drawn on
// black into the glow picture.
void traceNeonContours(const PixelRows& glowRows, std::vector<Contour>& contours, const ContourField& field, int h) {
  const int w = field.width;
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    NeonColours colours;
    for (int y = begin; y < end; ++y) {
      quint32* out = glowRows[y];
      Contour* contour = contours.data() + std::size_t(y) * std::size_t(w);
      const float *above = field.lumaRow(y - 1, h), *row = field.lumaRow(y, h), *below = field.lumaRow(y + 1, h);
      const auto lay = [&](const Contour& c, int x) {
        contour[x] = c;
        if (c.coverage < kLineFloor) {
          out[x] = 0xFF000000u;
          return;
        }
        float r, g, b;
        colours.at(c.level, r, g, b);
        const auto byte = [k = c.coverage](float v) { return static_cast<int>(v * k * 255.0f); };
        out[x] = makePixel(255, byte(r), byte(g), byte(b));
      };
      int x = 0;
      while (x < w) {
        Lanes4f coverage, level;
        if (x + 4 <= w && field.four(above, row, below, x, coverage, level)) {
          for (int k = 0; k < 4; ++k) lay(Contour{coverage[k], level[k]}, x + k);
          x += 4;
        } else {
          lay(field.at(above, row, below, x), x);
          ++x;
        }
      }
    }
  });
}

// Neon, second pass: the lines, a dimmed picture and the blurred glow added together.
void drawNeonContours(const PixelRows& rows, const PixelRows& blurredGlow, const std::vector<Contour>& contours,
                      int w, int h) {
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    NeonColours colours;
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const quint32* halo = blurredGlow[y];
      const Contour* contour = contours.data() + std::size_t(y) * std::size_t(w);
      int x = 0;
      // Four pixels at a time in float lanes (the colours of their levels one by one, in order, as
      // the loop below asks for them), each lane the same operations as the loop below.
      for (; x + 4 <= w; x += 4) {
        Lanes4u p;
        std::memcpy(&p, line + x, sizeof(p));
        const Lanes4i a = Lanes4i(p >> 24);
        if ((a[0] | a[1] | a[2] | a[3]) == 0) continue;
        Lanes4f k, tr{}, tg{}, tb{};
        for (int i = 0; i < 4; ++i) {
          k[i] = contour[x + i].coverage;
          if (a[i] != 0 && k[i] >= kLineFloor) colours.at(contour[x + i].level, tr[i], tg[i], tb[i]);
        }
        const Lanes4f alpha = __builtin_convertvector(a, Lanes4f);
        const Lanes4f inverse = 1.0f / alpha;  // infinite where clear: that lane keeps its pixel
        Lanes4u gl;
        std::memcpy(&gl, halo + x, sizeof(gl));
        const Lanes4f r = (tr * 0.6f + 0.4f) * k + 0.16f * channelLanes(p, 16) * inverse + channelLanes(gl, 16) * 1.6f / 255.0f;
        const Lanes4f g = (tg * 0.6f + 0.4f) * k + 0.16f * channelLanes(p, 8) * inverse + channelLanes(gl, 8) * 1.6f / 255.0f;
        const Lanes4f b = (tb * 0.6f + 0.4f) * k + 0.18f * channelLanes(p, 0) * inverse + channelLanes(gl, 0) * 1.6f / 255.0f;
        const Lanes4u made = makePixelLanes(a, straightToByteLanes(r, alpha), straightToByteLanes(g, alpha),
                                            straightToByteLanes(b, alpha));
        const Lanes4u kept = a == 0 ? p : made;
        std::memcpy(line + x, &kept, sizeof(kept));
      }
      for (; x < w; ++x) {
        const quint32 p = line[x];
        const int a = pixelAlpha(p);
        if (a == 0) continue;
        const float k = contour[x].coverage;
        float tr = 0.0f, tg = 0.0f, tb = 0.0f;
        if (k >= kLineFloor) colours.at(contour[x].level, tr, tg, tb);
        const float inverse = 1.0f / float(a);
        const quint32 gl = halo[x];
        const float r = (tr * 0.6f + 0.4f) * k + 0.16f * float(pixelRed(p)) * inverse + float(pixelRed(gl)) * 1.6f / 255.0f;
        const float g =
            (tg * 0.6f + 0.4f) * k + 0.16f * float(pixelGreen(p)) * inverse + float(pixelGreen(gl)) * 1.6f / 255.0f;
        const float b =
            (tb * 0.6f + 0.4f) * k + 0.18f * float(pixelBlue(p)) * inverse + float(pixelBlue(gl)) * 1.6f / 255.0f;
        line[x] = makePixel(a, straightToByte(r, a), straightToByte(g, a), straightToByte(b, a));
      }
    }
  });
}

}  // namespace

void applyTopoLines(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double styleValue = packNumber(values, "style");
  const TopoStyle style = styleValue >= 2.0 ? TopoStyle::Over : (styleValue >= 1.0 ? TopoStyle::Ink : TopoStyle::Neon);
  const double scale = clampFinite(context.scale, 0.0, 1.0e4);
  const int w = picture.width(), h = picture.height();
  const std::vector<float> luma = blurredLumaPlane(picture, std::max(4.0 * scale, 1.0));
  const float drift = float(clampFinite(packNumber(values, "speed") * packSeconds(context), -1e6, 1e6));
  const ContourField field{luma.data(), w, float(clampFinite(packNumber(values, "lines"), 3.0, 40.0)), drift,
                           float(std::max(0.5 * clampFinite(packNumber(values, "thickness"), 0.5, 8.0) * scale, 0.35))};
  const PixelRows rows(picture);

  if (style != TopoStyle::Neon) {
    drawTopoPaperLines(rows, field, h, style);
    return;
  }

  std::vector<Contour> contours(std::size_t(w) * std::size_t(h));
  QImage glow(picture.size(), QImage::Format_ARGB32_Premultiplied);
  if (glow.isNull()) return;
  const PixelRows glowRows(glow);
  traceNeonContours(glowRows, contours, field, h);
  blurImageFast(glow, std::max(7.0 * scale, 1.0));
  toPremultipliedArgb(glow);
  const PixelRows blurredGlow(glow);
  drawNeonContours(rows, blurredGlow, contours, w, h);
}

namespace {

// The paper's grain factor of every pixel, from the picture size and the grain's cell size alone.
using PaperGrain = std::vector<float>;

PaperGrain paperGrainOf(int w, int h, float grainScale) {
  PaperGrain grain(std::size_t(w) * std::size_t(h));
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      ValueNoiseCache noise(0xEA2AA78Eu);
      float* row = grain.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) row[x] = noise(float(x) * grainScale, float(y) * grainScale) * 0.06f + 0.97f;
    }
  });
  return grain;
}

// A clip's grain (4 bytes a pixel) is kept.
std::shared_ptr<const PaperGrain> keptPaperGrain(int w, int h, float grainScale) {
  struct Key {
    int w, h;
    float grainScale;
  };
  static KeptFields<Key, PaperGrain> kept(2);
  return kept.get(Key{w, h, grainScale}, qint64(w) * h, [&] { return paperGrainOf(w, h, grainScale); });
}

}  // namespace

namespace {

constexpr int kPaperReads = 5;  // the four shadow steps, then the rim
constexpr float kShadowStep[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kShadowWeight[4] = {0.3f, 0.225f, 0.15f, 0.075f};

// What the paper pass reads for every pixel, worked out once: the layer tones, the shadow length and
// the clamped cell of each shifted read (the column depends on x alone, kPaperReads a column).
struct PaperSteps {
  float tones[8];
  float f;
  std::vector<int> readColumns;
  // From column wideFrom on, read i of column x is x - offsets[i]: eight neighbours read eight
  // neighbouring cells there.
  int offsets[kPaperReads];
  int wideFrom;
};

// One row: its pixels, their blurred colours, the layer rows of the reads and the grain.
struct PaperRow {
  quint32* line;
  const quint32* colour;
  const quint8* own;
  const quint8* reads[kPaperReads];
  const float* grain;
};

// The layer, the light and the grain of pixel x, in float as the one-pixel form.
Q_ALWAYS_INLINE void paperLayer(const PaperRow& row, const PaperSteps& steps, int x, int& k, float& light, float& K) {
  k = row.own[x];
  const int* columns = steps.readColumns.data() + std::size_t(x) * kPaperReads;
  float shade = 0.0f;
  if (steps.f > 0.0f) {
    // Adding 0 leaves the sum as it is: the steps without a shadow add 0, with no branch on the
    // picture's noise.
    for (int i = 0; i < 4; ++i) shade += k < row.reads[i][columns[i]] ? kShadowWeight[i] : 0.0f;
  }
  light = 1.0f - std::min(shade, 0.6f);
  light = row.reads[4][columns[4]] < k ? light * 1.12f : light;  // the upper-left rim of a higher layer
  K = row.grain[x];
}

// Pixels from..to of a row: four at a time (the colour steps in float lanes, the same operations a
// lane each), then one by one.
void paperPixelsInFours(const PaperRow& row, const PaperSteps& steps, int from, int to) {
  int x = from;
  for (; x + 4 <= to; x += 4) {
    quint32* four = row.line + x;
    if (((four[0] | four[1] | four[2] | four[3]) >> 24) == 0) continue;
    const PixelQuad own = loadPixelQuad(four), c = loadPixelQuad(row.colour + x);
    const Lanes4i ones = {1, 1, 1, 1};
    const Lanes4f inverse = 1.0f / __builtin_convertvector(c.a < 2 ? ones : c.a, Lanes4f);
    const Lanes4f R = __builtin_convertvector(c.r, Lanes4f) * inverse;
    const Lanes4f G = __builtin_convertvector(c.g, Lanes4f) * inverse;
    const Lanes4f B = __builtin_convertvector(c.b, Lanes4f) * inverse;
    const Lanes4f Y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    Lanes4f tone, light, K;
    for (int i = 0; i < 4; ++i) {
      int k;
      float l, g;
      paperLayer(row, steps, x + i, k, l, g);
      tone[i] = steps.tones[k];
      light[i] = l;
      K[i] = g;
    }
    const Lanes4f alpha = __builtin_convertvector(own.a, Lanes4f);
    const auto channel = [&](Lanes4f v) {
      const Lanes4f s = 7.0f * (v - Y);
      const Lanes4f t = __builtin_convertvector(__builtin_convertvector(s, Lanes4i), Lanes4f);
      const Lanes4f d = s - t;
      const Lanes4f rounded = d >= 0.5f ? t + 1.0f : (d <= -0.5f ? t - 1.0f : t);  // roundedHalfAway
      Lanes4f out = (rounded / 7.0f * 1.5f + tone) * K * light;
      out = out < 0.0f ? Lanes4f{} : (out > 1.0f ? splat<Lanes4f>(1.0) : out);  // straightToByte
      const Lanes4f scaled = out * alpha + 0.5f;
      return scaled > 0.0f ? __builtin_convertvector(scaled, Lanes4i) : Lanes4i{};
    };
    storePixelQuadKeepingClear(four, own, channel(R), channel(G), channel(B));
  }
  for (; x < to; ++x) {
    const int a = pixelAlpha(row.line[x]);
    if (a == 0) continue;
    const quint32 c = row.colour[x];
    const int ca = pixelAlpha(c);
    const float inverse = 1.0f / float(ca < 2 ? 1 : ca);
    const float R = float(pixelRed(c)) * inverse, G = float(pixelGreen(c)) * inverse, B = float(pixelBlue(c)) * inverse;
    const float Y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    int k;
    float light, K;
    paperLayer(row, steps, x, k, light, K);
    const auto channel = [&](float v) {
      return straightToByte((roundedHalfAway(7.0f * (v - Y)) / 7.0f * 1.5f + steps.tones[k]) * K * light, a);
    };
    row.line[x] = makePixel(a, channel(R), channel(G), channel(B));
  }
}

#if defined(__x86_64__)
// Eight bytes from p as lanes.
__attribute__((target("avx2"), always_inline)) inline Lanes8i eightLayers(const quint8* p) {
  typedef quint8 Bytes8 __attribute__((vector_size(8)));
  Bytes8 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, Lanes8i);
}

// Groups of eight of pixels from..to (from >= steps.wideFrom), each lane the operations of the four
// and one at a time forms; returns the first pixel left.
__attribute__((target("avx2"))) int paperPixelsInEights(const PaperRow& row, const PaperSteps& steps, int from, int to) {
  int x = from;
  for (; x + 8 <= to; x += 8) {
    quint32* eight = row.line + x;
    Lanes8u own, c;
    std::memcpy(&own, eight, sizeof own);
    std::memcpy(&c, row.colour + x, sizeof c);
    const Lanes8i a = Lanes8i(own >> 24), ca = Lanes8i(c >> 24);
    if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5] | a[6] | a[7]) == 0) continue;
    const Lanes8f inverse = 1.0f / __builtin_convertvector(ca < 2 ? Lanes8i{} + 1 : ca, Lanes8f);
    const Lanes8f R = __builtin_convertvector(Lanes8i((c >> 16) & 0xFFu), Lanes8f) * inverse;
    const Lanes8f G = __builtin_convertvector(Lanes8i((c >> 8) & 0xFFu), Lanes8f) * inverse;
    const Lanes8f B = __builtin_convertvector(Lanes8i(c & 0xFFu), Lanes8f) * inverse;
    const Lanes8f Y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    const Lanes8i k = eightLayers(row.own + x);
    Lanes8f shade = {};
    if (steps.f > 0.0f) {
      for (int i = 0; i < 4; ++i)
        shade += k < eightLayers(row.reads[i] + x - steps.offsets[i]) ? splat<Lanes8f>(kShadowWeight[i]) : Lanes8f{};
    }
    Lanes8f light = 1.0f - (0.6f < shade ? splat<Lanes8f>(0.6) : shade);  // std::min(shade, 0.6)
    light = eightLayers(row.reads[4] + x - steps.offsets[4]) < k ? light * 1.12f : light;
    Lanes8f K, tone;
    std::memcpy(&K, row.grain + x, sizeof K);
    for (int i = 0; i < 8; ++i) tone[i] = steps.tones[k[i]];
    const Lanes8f alpha = __builtin_convertvector(a, Lanes8f);
    Lanes8u made = Lanes8u(a) << 24;
    int shift = 16;
    for (const Lanes8f v : {R, G, B}) {
      const Lanes8f s = 7.0f * (v - Y);
      const Lanes8f t = __builtin_convertvector(__builtin_convertvector(s, Lanes8i), Lanes8f);
      const Lanes8f d = s - t;
      const Lanes8f rounded = d >= 0.5f ? t + 1.0f : (d <= -0.5f ? t - 1.0f : t);  // roundedHalfAway
      Lanes8f out = (rounded / 7.0f * 1.5f + tone) * K * light;
      out = out < 0.0f ? Lanes8f{} : (out > 1.0f ? splat<Lanes8f>(1.0) : out);  // straightToByte
      const Lanes8f scaled = out * alpha + 0.5f;
      made |= Lanes8u(scaled > 0.0f ? __builtin_convertvector(scaled, Lanes8i) : Lanes8i{}) << shift;
      shift -= 8;
    }
    const Lanes8u kept = a == 0 ? own : made;
    std::memcpy(eight, &kept, sizeof kept);
  }
  return x;
}
#endif

PaperSteps paperStepsOf(int w, int n, float f, float q) {
  PaperSteps steps;
  for (int k = 0; k < n; ++k) steps.tones[k] = (float(k) + 0.5f) * 0.85f / float(n) + 0.1f;
  steps.f = f;
  // The clamped cell of a shifted position: the column depends on x alone.
  const auto cellOf = [](float v, int size) { return std::clamp(int(std::clamp(v, -1.0f, float(size))), 0, size - 1); };
  steps.readColumns.resize(std::size_t(w) * kPaperReads);
  for (int x = 0; x < w; ++x) {
    for (int i = 0; i < 4; ++i)
      steps.readColumns[std::size_t(x) * kPaperReads + std::size_t(i)] = cellOf(float(x) - 0.6f * kShadowStep[i] * f, w);
    steps.readColumns[std::size_t(x) * kPaperReads + 4] = cellOf(float(x) - q, w);
  }
  const auto read = [&](int x, int i) { return steps.readColumns[std::size_t(x) * kPaperReads + std::size_t(i)]; };
  for (int i = 0; i < kPaperReads; ++i) steps.offsets[i] = (w - 1) - read(w - 1, i);
  steps.wideFrom = w;
  const auto steady = [&](int x) {
    for (int i = 0; i < kPaperReads; ++i) {
      if (read(x, i) != x - steps.offsets[i]) return false;
    }
    return true;
  };
  while (steps.wideFrom > 0 && steady(steps.wideFrom - 1)) --steps.wideFrom;
  return steps;
}

}  // namespace

void applyPaperCutout(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  const int n = int(clampFinite(packNumber(values, "layers"), 2.0, 8.0));
  const double scale = clampFinite(context.scale, 0.0, 1.0e4);
  QImage blurred = picture.copy();
  blurImageFast(blurred, std::max(clampFinite(packNumber(values, "smooth"), 0.0, 30.0) * scale, 0.5));
  toPremultipliedArgb(blurred);
  std::vector<float> luma;
  straightLumaPlane(blurred, luma);
  std::vector<quint8> layers(luma.size());
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (std::size_t i = std::size_t(begin) * std::size_t(w); i < std::size_t(end) * std::size_t(w); ++i)
      layers[i] = quint8(std::min(n - 1, int(luma[i] * float(n))));
  });
  const float f = float(clampFinite(packNumber(values, "shadow"), 0.0, 40.0) * scale);
  const float q = float(std::max(1.5 * scale, 1.0));
  const PaperSteps steps = paperStepsOf(w, n, f, q);
  const std::shared_ptr<const PaperGrain> grain = keptPaperGrain(w, h, 0.35f / q);
  const PixelRows rows(picture), soft(blurred);
  // The clamped row of a shifted position.
  const auto rowOf = [h](float v) { return std::clamp(int(std::clamp(v, -1.0f, float(h))), 0, h - 1); };
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const float fy = float(y);
      PaperRow row{rows[y], soft[y], layers.data() + std::size_t(y) * std::size_t(w), {},
                   grain->data() + std::size_t(y) * std::size_t(w)};
      for (int i = 0; i < 4; ++i) row.reads[i] = layers.data() + std::size_t(rowOf(fy - kShadowStep[i] * f)) * std::size_t(w);
      row.reads[4] = layers.data() + std::size_t(rowOf(fy - q)) * std::size_t(w);
#if defined(__x86_64__)
      if (hasAvx2()) {
        paperPixelsInFours(row, steps, 0, steps.wideFrom);
        paperPixelsInFours(row, steps, paperPixelsInEights(row, steps, steps.wideFrom, w), w);
        continue;
      }
#endif
      paperPixelsInFours(row, steps, 0, w);
    }
  });
}

}  // namespace kd
