/*
 * Draws two looks in place: a glowing negative with outlines, and a red, pulsing border. For the
 * first, the picture's luma plane feeds an edge plane, the edges are coloured and blurred into a
 * glow image, and a pixel pass adds glow, inverted luma and outlines together. For the second, a
 * heartbeat worked out from the time drives the strength and reach of the border, while its shape
 * comes from a distance and noise plane kept between calls. Planes are unpadded, one float per
 * pixel, and are indexed by y * w + x.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/kept_fields.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/power_table.h"
#include "render/effects/packs/procedural.h"
#include "render/effects/packs/wide_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Float and float lanes alike (see pixel_lanes.h).
template <class T>
Q_ALWAYS_INLINE T luma(T r, T g, T b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// Sobel magnitude of plane q (w x h) with clamped neighbours, times 1.6, capped at 1, into out.
void sobelEdges(const std::vector<float>& q, int w, int h, float factor, std::vector<float>& out) {
  // q and out must be different vectors, since this wipes out before q is read. Bands then write
  // only their own rows of out and read q, so they need no locking.
  out.assign(std::size_t(w) * std::size_t(h), 0.0f);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const float* up = q.data() + std::size_t(std::max(y - 1, 0)) * std::size_t(w);
      const float* mid = q.data() + std::size_t(y) * std::size_t(w);
      const float* down = q.data() + std::size_t(std::min(y + 1, h - 1)) * std::size_t(w);
      float* row = out.data() + std::size_t(y) * std::size_t(w);
      const auto one = [&](int x) {
        const int l = std::max(x - 1, 0), r = std::min(x + 1, w - 1);
        // The 1-2-1 weights sum to 4: a clean vertical step of 0.1 gives gx = 0.4 and, after the
        // gain, 0.64.
        const float gx = (up[r] + 2.0f * mid[r] + down[r]) - (up[l] + 2.0f * mid[l] + down[l]);
        const float gy = (down[l] + 2.0f * down[x] + down[r]) - (up[l] + 2.0f * up[x] + up[r]);
        // The factor comes after the cap, so a factor of 0.5 limits the strongest edge to 0.5.
        row[x] = std::min(1.6f * std::sqrt(gx * gx + gy * gy), 1.0f) * factor;
      };
      int x = 0;
      // Column 0 goes alone because its left neighbour is clamped; the registers below read from x
      // - 1 and so need x to be at least 1.
      if (w > 0) one(x++);
#if defined(__SSE2__)
      // Inside the row no neighbour is clamped: four pixels a register, with the same operations (the
      // square root is exact, and the finite magnitude makes the minimum that of std::min).
      const __m128 two = _mm_set1_ps(2.0f), gain = _mm_set1_ps(1.6f), cap = _mm_set1_ps(1.0f),
                   scaled = _mm_set1_ps(factor);
      // The loads reach x + 4, which must stay within the row. For w = 10 the registers cover 1..4
      // and 5..8, and column 9, whose right neighbour is clamped, is left to the scalar loop.
      for (; x + 4 < w; x += 4) {
        const auto at = [x](const float* line, int offset) { return _mm_loadu_ps(line + x + offset); };
        const __m128 gx = _mm_sub_ps(_mm_add_ps(_mm_add_ps(at(up, 1), _mm_mul_ps(two, at(mid, 1))), at(down, 1)),
                                     _mm_add_ps(_mm_add_ps(at(up, -1), _mm_mul_ps(two, at(mid, -1))), at(down, -1)));
        const __m128 gy = _mm_sub_ps(_mm_add_ps(_mm_add_ps(at(down, -1), _mm_mul_ps(two, at(down, 0))), at(down, 1)),
                                     _mm_add_ps(_mm_add_ps(at(up, -1), _mm_mul_ps(two, at(up, 0))), at(up, 1)));
        const __m128 magnitude = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)));
        _mm_storeu_ps(row + x, _mm_mul_ps(_mm_min_ps(_mm_mul_ps(gain, magnitude), cap), scaled));
      }
#endif
      for (; x < w; ++x) one(x);
    }
  });
}

// Lower index, upper index and weight of a bilinear resampling from n grid cells to size pixels.
struct Tap {
  // Both indices lie within 0..n - 1; weight is the share of high, from 0 up to 1.
  int low, high;
  float weight;
};
Tap resampleTap(int i, int n, int size) {
  // Measures in cell centres: with n = 2 and size = 4, pixel 1 gives t = 0.25, a quarter of the
  // way from cell 0 to cell 1.
  const double t = (i + 0.5) * n / size - 0.5;
  // Pixels outside the first or last cell centre take that cell's value unblended.
  if (t < 0.0) return {0, std::min(1, n - 1), 0.0f};
  if (t > n - 1) return {n - 1, n - 1, 0.0f};
  // t is not negative here, so the cast rounds down. When t is exactly n - 1, the minimum below
  // keeps the upper index inside the grid.
  const int low = static_cast<int>(t);
  return {low, std::min(low + 1, n - 1), float(t - low)};
}

}  // namespace

// Fills both planes at the picture's size. The parameter luma hides the function of that name in
// this body.
void xrayEdgePlane(const QImage& picture, double scale, std::vector<float>& luma, std::vector<float>& edges) {
  straightLumaPlane(picture, luma);
  const int w = picture.width(), h = picture.height();
  if (w <= 0 || h <= 0) {
    edges.clear();
    return;
  }
  // At scale 1 or less the edges are taken at full resolution and weakened by the scale: at 0.5
  // they come out half as strong.
  if (!(scale > 1.0)) {
    sobelEdges(luma, w, h, float(std::max(scale, 0.0)), edges);
    return;
  }
  // Outlines at most at the sequence's resolution: average onto a grid of that size first.
  const int gw = std::max(static_cast<int>(std::lround(w / scale)), 1);
  // At least one cell remains even if the scale is larger than the picture. A height of 1080 at
  // scale 2 gives 540 rows.
  const int gh = std::max(static_cast<int>(std::lround(h / scale)), 1);
  std::vector<float> sums(std::size_t(gw) * std::size_t(gh), 0.0f);
  std::vector<int> counts(sums.size(), 0);
  for (int y = 0; y < h; ++y) {
    // The product is formed in 64 bits so that it cannot overflow an int on large pictures.
    const std::size_t row = std::size_t(std::min(int(qint64(y) * gh / h), gh - 1)) * std::size_t(gw);
    for (int x = 0; x < w; ++x) {
      const std::size_t cell = row + std::size_t(std::min(int(qint64(x) * gw / w), gw - 1));
      // Neighbouring picture rows add to the same cells, so this loop runs on one thread rather
      // than in bands.
      sums[cell] += luma[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      ++counts[cell];
    }
  }
  // A cell that received no pixel keeps 0 instead of dividing by zero.
  for (std::size_t i = 0; i < sums.size(); ++i) sums[i] /= float(std::max(counts[i], 1));
  std::vector<float> gridEdges;
  sobelEdges(sums, gw, gh, 1.0f, gridEdges);
  std::vector<Tap> columns(static_cast<std::size_t>(w));
  // The column taps are the same for each row, so they are worked out once before the bands start.
  for (int x = 0; x < w; ++x) columns[std::size_t(x)] = resampleTap(x, gw, w);
  edges.assign(std::size_t(w) * std::size_t(h), 0.0f);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const Tap rowTap = resampleTap(y, gh, h);
      const float* top = gridEdges.data() + std::size_t(rowTap.low) * std::size_t(gw);
      const float* bottom = gridEdges.data() + std::size_t(rowTap.high) * std::size_t(gw);
      float* out = edges.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        const Tap& c = columns[std::size_t(x)];
        // Blends along the two grid rows first, then between them by the row's weight.
        const float t = top[c.low] + (top[c.high] - top[c.low]) * c.weight;
        const float b = bottom[c.low] + (bottom[c.high] - bottom[c.low]) * c.weight;
        out[x] = t + (b - t) * rowTap.weight;
      }
    }
  });
}

void applyXray(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float amount = float(packNumber(values, "amount")), glow = float(packNumber(values, "glow")),
              contrast = float(packNumber(values, "contrast"));
  // Bounds the scale before it sets the edge grid and the blur radius.
  const double s = clampFinite(context.scale, 0.0, 1.0e6);
  const int w = picture.width(), h = picture.height();
  std::vector<float> plane, edges;
  xrayEdgePlane(picture, s, plane, edges);
  QImage glowSource(picture.size(), QImage::Format_ARGB32_Premultiplied);
  {
    // The glow's word of each outline byte v, made once: its integer divisions are the same for
    // every pixel of that v.
    quint32 glowWords[256];
    // Alpha is 255, so the premultiplied words hold the plain colour. v = 128 gives (60, 105, 128)
    // and v = 255 gives (120, 210, 255).
    for (int v = 0; v < 256; ++v) glowWords[v] = makePixel(255, v * 120 / 255, v * 210 / 255, v);
    const PixelRows rows(glowSource);
    runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
      for (int y = begin; y < end; ++y) {
        quint32* out = rows[y];
        const float* e = edges.data() + std::size_t(y) * std::size_t(w);
        // The clamp keeps the index inside the 256 words.
        for (int x = 0; x < w; ++x) out[x] = glowWords[std::clamp(static_cast<int>(e[x] * 255.0f), 0, 255)];
      }
    });
  }
  blurImageFast(glowSource, std::max(9.0 * s, 1.0));
  toPremultipliedArgb(glowSource);
  toPremultipliedArgb(picture);
  const float k = 1.6f * glow, exponent = 1.0f + 1.6f * contrast;
  // Bits and stride are read after the last change to glowSource; taken earlier, they could point
  // to a buffer that has since been replaced.
  const uchar* glowBits = glowSource.constBits();
  const qsizetype glowStride = glowSource.bytesPerLine();
  const std::shared_ptr<const UnitPowerTable> power = unitPowerTable(exponent);
  forEachStraightPixelInWideLanes(picture, [&](auto& r, auto& g, auto& b, auto column, int y) KD_WIDE_BODY {
    using T = std::remove_reference_t<decltype(r)>;
    const int x = static_cast<int>(firstLane(column));
    const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
    // The stride counts bytes, so the row offset is applied before the cast and x is added in
    // whole pixels.
    const quint32* gp = reinterpret_cast<const quint32*>(glowBits + glowStride * y) + x;
    T level, edge, glowRed, glowGreen, glowBlue;
    if constexpr (std::is_same_v<T, float>) {
      level = plane[i];
      edge = edges[i];
      glowRed = float(pixelRed(*gp));
      glowGreen = float(pixelGreen(*gp));
      glowBlue = float(pixelBlue(*gp));
    } else {
      // Four or eight lanes: the glow words' bytes a lane each.
      using Words = std::conditional_t<sizeof(T) == sizeof(Lanes4f), Lanes4u, Lanes8u>;
      using Whole = std::conditional_t<sizeof(T) == sizeof(Lanes4f), Lanes4i, Lanes8i>;
      // memcpy loads the lanes without asking for alignment, which a plane index does not
      // guarantee.
      std::memcpy(&level, plane.data() + i, sizeof level);
      std::memcpy(&edge, edges.data() + i, sizeof edge);
      Words words;
      std::memcpy(&words, gp, sizeof words);
      // The masked bytes are at most 255, so reading them as signed integers changes no value
      // before the conversion to float.
      glowRed = __builtin_convertvector(Whole((words >> 16) & 0xFFu), T);
      glowGreen = __builtin_convertvector(Whole((words >> 8) & 0xFFu), T);
      glowBlue = __builtin_convertvector(Whole(words & 0xFFu), T);
    }
    const T dark = 1.0f - level;
    // The negative: dark areas become bright. The exponent is above 1 for a positive contrast and
    // then pushes the midtones down.
    const T base = sameTablePower(pick(dark < 0.0f, T{}, dark), *power);  // std::max(dark, 0)
    const T o = 0.7f * edge;
    // Without glow, a black pixel off any edge becomes (0.5, 0.78, 1), and a white pixel on a full
    // edge becomes (0.525, 0.644, 0.7).
    const T tr = glowRed / 255.0f * k + 0.5f * base + 0.75f * o;
    const T tg = glowGreen / 255.0f * k + 0.78f * base + 0.92f * o;
    const T tb = glowBlue / 255.0f * k + base + o;
    r += (tr - r) * amount;
    g += (tg - g) * amount;
    b += (tb - b) * amount;
  });
}

namespace {

// Low HP's distance from the middle and its noise, d + 0.3 n, for every pixel: they depend on the
// picture's size alone, so a clip's plane is made once and kept.
using LowHpPlane = std::vector<float>;

// Each row builds its own noise cache, so bands share nothing but the plane, where they write
// separate rows.
LowHpPlane lowHpPlaneOf(int w, int h) {
  LowHpPlane plane(std::size_t(w) * std::size_t(h));
  const float width = float(w), height = float(h);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      // The noise cells span many pixels of a row: their corners are kept from pixel to pixel.
      ValueNoiseCache noise(0xD11B38B3u);
      // Pixel centres run from -1 to 1 on both axes, whatever the picture's shape.
      const float ny = ((float(y) + 0.5f) / height - 0.5f) * 2.0f;
      const float noiseY = 3.5f * ny + 9.0f;
      float* out = plane.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        const float nx = ((float(x) + 0.5f) / width - 0.5f) * 2.0f;
        const float n = noise(3.5f * nx + 9.0f, noiseY) - 0.5f;
        // Without noise the distance is 1 at the top and bottom, about 0.89 at the sides and about
        // 1.34 in the corners. Subtracting 0.5 lets the noise move the border both ways.
        out[x] = std::sqrt(0.8f * nx * nx + ny * ny) + 0.3f * n;
      }
    }
  });
  return plane;
}

}  // namespace

void applyLowHp(QImage& picture, const EffectValues& values, const EffectContext& context) {
  const float amount = float(packNumber(values, "amount"));
  const double bpm = packNumber(values, "bpm"), pulse = packNumber(values, "pulse");
  // The place within the current beat: at 60 bpm and 2.25 seconds the phase is 0.25.
  const double phase = std::fmod(packSeconds(context) * bpm / 60.0, 1.0);
  const auto bump = [phase](double centre) { return std::exp(-((phase - centre) / 0.06) * ((phase - centre) / 0.06)); };
  // The bump at 1.0 makes the next beat rise before the phase wraps to 0; without it the light
  // would jump there. A weaker second thump follows at 0.22. A phase that is not finite gives no
  // beat.
  const double beat = std::isfinite(phase) ? std::min(bump(0.0) + bump(1.0) + 0.6 * bump(0.22), 1.0) : 0.0;
  const float level = float(pulse * beat);
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width();
  // A clip's plane (4 bytes a pixel) is kept.
  static KeptFields<QSize, LowHpPlane> kept(2);
  const int h = picture.height();
  // Holding the shared pointer keeps the plane alive through the pass, even if the cache lets go
  // of it meanwhile.
  const std::shared_ptr<const LowHpPlane> plane =
      kept.get(QSize(w, h), qint64(w) * h, [&] { return lowHpPlaneOf(w, h); });
  const float* distances = plane->data();
  forEachStraightPixelInLanes(picture, [=](auto& r, auto& g, auto& b, auto column, int y) {
    using T = std::remove_reference_t<decltype(r)>;
    const T yl = luma(r, g, b);
    // Greying follows the amount alone and does not pulse: at amount 1, 15 percent of the colour
    // remains.
    const float u = 1.0f - 0.85f * amount;
    const T r1 = yl + (r - yl) * u, g1 = yl + (g - yl) * u, b1 = yl + (b - yl) * u;
    T dn;
    std::memcpy(&dn, distances + std::size_t(y) * std::size_t(w) + std::size_t(firstLane(column)), sizeof dn);
    // The border starts at distance 0.75 at rest and at 0.45 on a full beat, so the red moves
    // inwards with the pulse.
    const float m = 0.75f - 0.3f * level;
    // At rest, a distance of 1.1 gives q = 0.35 / 0.7 = 0.5.
    const T q = (dn - m) / (1.45f - m);
    const T edge = pick(q < 0.0f, T{}, pick(q > 1.0f, splat<T>(amount), amount * smoothStep(q)));
    // o is the red laid on, 0.6 of the edge at rest and all of it on a full beat; f dims the
    // picture beneath to as little as 0.2.
    const T o = (0.4f * level + 0.6f) * edge, f = 1.0f - 0.8f * edge;
    // The last term does not depend on the edge, so a beat tints the whole picture slightly red.
    r = r1 * f + 0.78f * o + 0.06f * level * amount;
    g = g1 * f + 0.02f * o;
    b = b1 * f + 0.03f * o;
  });
}

}  // namespace kd
