#pragma once

// What the four effect packs share: their parameter and row builders, how a callable reads its
// values and turns the effect time into seconds, the straight-colour luma plane and the two
// per-pixel light operations, and the lowbias32 hash behind packs 2 to 4. Pure functions; any
// thread. Pixel words are premultiplied ARGB32 (0xAARRGGBB).

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/effect_catalogue.h"
#include "render/effects/pixel_lanes.h"
#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"
#include "render/row_bands.h"

namespace kd {

struct EffectValues;
struct EffectContext;

// The rows of a picture that bands write, taken once on the calling thread: QImage::scanLine
// detaches a shared picture, and several bands detaching it at once would each write a copy.
class PixelRows {
 public:
  explicit PixelRows(QImage& picture) : bits_(picture.bits()), stride_(picture.bytesPerLine()) {}
  quint32* operator[](int y) const { return reinterpret_cast<quint32*>(bits_ + qsizetype(y) * stride_); }

 private:
  uchar* bits_;
  qsizetype stride_;
};

// A 0..1 number shown as 0..100 %, step 0.01, keyframable.
EffectParameter percentParameter(const char* id, const char* label, double defaultValue);

// A pack row: video, built-in, not drawn by the compositor, no lut callable, not hidden.
EffectDefinition packEffectDefinition(const char* id, const char* name, const char* category, const char* description,
                                      std::vector<EffectParameter>&& parameters, EffectApply&& apply,
                                      bool animatedPreview);

// The value of id; a missing id (or NaN) reads as 0, so no bad number reaches a loop bound.
double packNumber(const EffectValues& values, const char* id);

// Effect time in seconds. Pack 1: frames / fps when fps > 1, else the frame count itself.
double pack1Seconds(const EffectContext& context);
// Packs 2 to 4: frames / fps, with 30 fps when the rate is not positive.
double packSeconds(const EffectContext& context);

// Rec. 709 luma of the straight (unpremultiplied) colour, 0..1, of every pixel of a premultiplied
// ARGB32 picture, row-major; 0 where alpha is 0. The plane is resized to the picture's area. In
// row bands.
void straightLumaPlane(const QImage& picture, std::vector<float>& plane);

// v truncated and kept within 0..alpha (NaN gives 0). Inline: the per-pixel passes call these.
inline int limitedByte(float v, int alpha) {
  if (!(v > 0.0f)) return 0;
  return std::min(static_cast<int>(v), alpha);
}

// Each colour byte times factor, rounded, kept within 0..alpha; alpha unchanged.
inline quint32 scalePremultipliedPixel(quint32 pixel, float factor) {
  const int a = pixelAlpha(pixel);
  return makePixel(a, limitedByte(float(pixelRed(pixel)) * factor + 0.5f, a),
                   limitedByte(float(pixelGreen(pixel)) * factor + 0.5f, a),
                   limitedByte(float(pixelBlue(pixel)) * factor + 0.5f, a));
}
// Adds red, green and blue light (1 = full brightness on an opaque pixel) scaled by alpha, kept
// within 0..alpha; a transparent pixel stays as it is.
inline quint32 addLightToPixel(quint32 pixel, float red, float green, float blue) {
  const int a = pixelAlpha(pixel);
  const float fa = float(a);
  return makePixel(a, limitedByte(float(pixelRed(pixel)) + red * fa + 0.5f, a),
                   limitedByte(float(pixelGreen(pixel)) + green * fa + 0.5f, a),
                   limitedByte(float(pixelBlue(pixel)) + blue * fa + 0.5f, a));
}

// Keeps what a painted effect adds within the picture's own alpha: light and particles fall on
// the picture, not on the transparent space around it, which would otherwise cover the tracks
// below. Construct before painting (a picture with transparent parts is made premultiplied and
// its alpha saved), call restore() once the painter has ended. Nothing is saved or restored for
// a picture without transparency. Calling thread.
class PaintedAlphaGuard {
 public:
  explicit PaintedAlphaGuard(QImage& picture);
  void restore();

 private:
  QImage& picture_;
  std::vector<quint8> alpha_;
};

// Runs f(r, g, b, x, y) on the straight colour (channel / alpha, 0..1, single precision) of every
// pixel of a premultiplied ARGB32 picture whose alpha is not 0, then writes r, g, b back clamped
// to 0..1, times alpha, rounded down after adding 0.5; alpha stays. Rows in bands of 32; f must
// keep no state across pixels.
template <class F>
void forEachStraightPixel(QImage& picture, F&& f);
// The same with state made by makeState() at the start of every row and passed to
// f(state, r, g, b, x, y): for caches (of noise corners, say) that give the values f would
// compute without them.
template <class MakeState, class F>
void forEachStraightPixelWithRowState(QImage& picture, MakeState&& makeState, F&& f);

// forEachStraightPixel for an f written for float and Lanes4f alike (generic parameters): four
// pixels at a time in float lanes, the rest one by one, the same bytes. f(r, g, b, column, y) gets
// the column as float(x) (a lane each).
template <class F>
void forEachStraightPixelInLanes(QImage& picture, F&& f);

// forEachStraightPixelInLanes with state made by makeState() at the start of every row and passed
// to f(state, r, g, b, column, y), as forEachStraightPixelWithRowState.
template <class MakeState, class F>
void forEachStraightPixelInLanesWithRowState(QImage& picture, MakeState&& makeState, F&& f);

// forEachStraightPixelInLanes for an f whose lane form comes near its float form without giving the
// same bits (a power read from a UnitPowerTable, say): a group of four in which some channel's
// scaled value (v * alpha + 0.5 before truncation) lies within margin of a whole number is done
// again a pixel at a time in the float form. The bytes are the float form's wherever the lanes
// stay within margin of it in those scaled values.
template <class F>
void forEachStraightPixelInLanesChecked(QImage& picture, float margin, F&& f);

// The lowbias32 integer hash (modulo 2^32).
constexpr std::uint32_t lowBiasHash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// A hash as a number in [0, 1): its top 24 bits, exact in float.
constexpr float hashUnit(std::uint32_t h) {
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

inline int straightToByte(float v, int alpha) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);  // NaN stays NaN and reads as 0 below
  const float scaled = v * float(alpha) + 0.5f;
  return scaled > 0.0f ? static_cast<int>(scaled) : 0;
}

// One pixel of the straight passes: f on its straight colour, written back; a clear pixel stays.
template <class F>
Q_ALWAYS_INLINE void straightPixel(quint32& p, int x, int y, F& f) {
  const int a = int(p >> 24);
  if (a == 0) return;
  const float inverse = 1.0f / float(a);
  float r = float((p >> 16) & 0xFFu) * inverse, g = float((p >> 8) & 0xFFu) * inverse, b = float(p & 0xFFu) * inverse;
  f(r, g, b, float(x), y);
  p = (quint32(a) << 24) | (quint32(straightToByte(r, a)) << 16) | (quint32(straightToByte(g, a)) << 8) |
      quint32(straightToByte(b, a));
}

template <class MakeState, class F>
void forEachStraightPixelWithRowState(QImage& picture, MakeState&& makeState, F&& f) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const int w = picture.width();
  const PixelRows rows(picture);
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      auto state = makeState();
      for (int x = 0; x < w; ++x) {
        const quint32 p = line[x];
        const int a = int(p >> 24);
        if (a == 0) continue;
        const float inverse = 1.0f / float(a);
        float r = float((p >> 16) & 0xFFu) * inverse, g = float((p >> 8) & 0xFFu) * inverse,
              b = float(p & 0xFFu) * inverse;
        f(state, r, g, b, x, y);
        line[x] = (quint32(a) << 24) | (quint32(straightToByte(r, a)) << 16) | (quint32(straightToByte(g, a)) << 8) |
                  quint32(straightToByte(b, a));
      }
    }
  });
}

template <class F>
void forEachStraightPixel(QImage& picture, F&& f) {
  forEachStraightPixelWithRowState(
      picture, [] { return 0; }, [&f](int, float& r, float& g, float& b, int x, int y) { f(r, g, b, x, y); });
}

template <class F>
void forEachStraightPixelInLanes(QImage& picture, F&& f) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const auto toByte = [](Lanes4f v, Lanes4f alpha) {  // straightToByte
    v = v < 0.0f ? Lanes4f{} : (v > 1.0f ? splat<Lanes4f>(1.0) : v);
    const Lanes4f scaled = v * alpha + 0.5f;
    return scaled > 0.0f ? __builtin_convertvector(scaled, Lanes4i) : Lanes4i{};
  };
  forEachPixelGroupInBands<4>(
      picture,
      [&](quint32* four, int x, int y) {
        if (((four[0] | four[1] | four[2] | four[3]) >> 24) == 0) return;
        const PixelQuad q = loadPixelQuad(four);
        const Lanes4f a = __builtin_convertvector(q.a, Lanes4f);
        const Lanes4f inverse = 1.0f / a;  // inf in a clear lane, whose result is not kept
        Lanes4f r = __builtin_convertvector(q.r, Lanes4f) * inverse, g = __builtin_convertvector(q.g, Lanes4f) * inverse,
                b = __builtin_convertvector(q.b, Lanes4f) * inverse;
        f(r, g, b, Lanes4f{0.0f, 1.0f, 2.0f, 3.0f} + float(x), y);
        storePixelQuadKeepingClear(four, q, toByte(r, a), toByte(g, a), toByte(b, a));
      },
      [&](quint32& p, int x, int y) { straightPixel(p, x, y, f); });
}

template <class MakeState, class F>
void forEachStraightPixelInLanesWithRowState(QImage& picture, MakeState&& makeState, F&& f) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const int w = picture.width();
  const PixelRows rows(picture);
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      auto state = makeState();
      int x = 0;
      for (; x + 4 <= w; x += 4) {
        quint32* four = line + x;
        if (((four[0] | four[1] | four[2] | four[3]) >> 24) == 0) continue;
        const PixelQuad q = loadPixelQuad(four);
        const Lanes4f a = __builtin_convertvector(q.a, Lanes4f);
        const Lanes4f inverse = 1.0f / a;  // inf in a clear lane, whose result is not kept
        Lanes4f r = __builtin_convertvector(q.r, Lanes4f) * inverse, g = __builtin_convertvector(q.g, Lanes4f) * inverse,
                b = __builtin_convertvector(q.b, Lanes4f) * inverse;
        f(state, r, g, b, Lanes4f{0.0f, 1.0f, 2.0f, 3.0f} + float(x), y);
        const auto toByte = [&](Lanes4f v) {  // straightToByte
          v = v < 0.0f ? Lanes4f{} : (v > 1.0f ? splat<Lanes4f>(1.0) : v);
          const Lanes4f scaled = v * a + 0.5f;
          return scaled > 0.0f ? __builtin_convertvector(scaled, Lanes4i) : Lanes4i{};
        };
        storePixelQuadKeepingClear(four, q, toByte(r), toByte(g), toByte(b));
      }
      for (; x < w; ++x) {
        quint32& p = line[x];
        const int a = int(p >> 24);
        if (a == 0) continue;
        const float inverse = 1.0f / float(a);
        float r = float((p >> 16) & 0xFFu) * inverse, g = float((p >> 8) & 0xFFu) * inverse,
              b = float(p & 0xFFu) * inverse;
        f(state, r, g, b, float(x), y);
        p = (quint32(a) << 24) | (quint32(straightToByte(r, a)) << 16) | (quint32(straightToByte(g, a)) << 8) |
            quint32(straightToByte(b, a));
      }
    }
  });
}

template <class F>
void forEachStraightPixelInLanesChecked(QImage& picture, float margin, F&& f) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const auto single = [&](quint32& p, int x, int y) {
    const int a = int(p >> 24);
    if (a == 0) return;
    const float inverse = 1.0f / float(a);
    float r = float((p >> 16) & 0xFFu) * inverse, g = float((p >> 8) & 0xFFu) * inverse,
          b = float(p & 0xFFu) * inverse;
    f(r, g, b, float(x), y);
    p = (quint32(a) << 24) | (quint32(straightToByte(r, a)) << 16) | (quint32(straightToByte(g, a)) << 8) |
        quint32(straightToByte(b, a));
  };
  forEachPixelGroupInBands<4>(
      picture,
      [&](quint32* four, int x, int y) {
        if (((four[0] | four[1] | four[2] | four[3]) >> 24) == 0) return;
        const PixelQuad q = loadPixelQuad(four);
        const Lanes4f a = __builtin_convertvector(q.a, Lanes4f);
        const Lanes4f inverse = 1.0f / a;  // inf in a clear lane, whose result is not kept
        Lanes4f r = __builtin_convertvector(q.r, Lanes4f) * inverse, g = __builtin_convertvector(q.g, Lanes4f) * inverse,
                b = __builtin_convertvector(q.b, Lanes4f) * inverse;
        f(r, g, b, Lanes4f{0.0f, 1.0f, 2.0f, 3.0f} + float(x), y);
        Lanes4i near = {};
        const auto toByte = [&](Lanes4f v) {  // straightToByte, and whether it is near a step
          v = v < 0.0f ? Lanes4f{} : (v > 1.0f ? splat<Lanes4f>(1.0) : v);
          const Lanes4f scaled = v * a + 0.5f;
          const Lanes4i whole = scaled > 0.0f ? __builtin_convertvector(scaled, Lanes4i) : Lanes4i{};
          const Lanes4f step = scaled - __builtin_convertvector(whole, Lanes4f);
          near |= (step < margin) | (step > 1.0f - margin) | (scaled != scaled);
          return whole;
        };
        const Lanes4i rb = toByte(r), gb = toByte(g), bb = toByte(b);
        near &= q.a != 0;
        if ((near[0] | near[1] | near[2] | near[3]) != 0) {
          for (int i = 0; i < 4; ++i) single(four[i], x + i, y);
          return;
        }
        storePixelQuadKeepingClear(four, q, rb, gb, bb);
      },
      single);
}

}  // namespace kd
