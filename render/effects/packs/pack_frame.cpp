/*
 * Helpers shared by effect packs: building parameters and definitions, reading numbers and time,
 * making a luma plane, and keeping a picture's transparency through painting. The pixel helpers
 * work on premultiplied ARGB words, in row bands that write separate rows. PaintedAlphaGuard is
 * used in two steps: its constructor records alpha before the painting, and restore puts it back
 * afterwards.
 */
#include "render/effects/packs/pack_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/effect_builders.h"
#include "render/effects/pixel_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

// The range is passed as 0.0 to 1.0, so a default of one half is given as 0.5, not 50.
EffectParameter percentParameter(const char* id, const char* label, double defaultValue) {
  return numberParameter(QString::fromLatin1(id), QString::fromLatin1(label), QStringLiteral("%"), 0.0, 1.0,
                         defaultValue, 0.01, 100.0);
}

// The parameters and the apply function are moved on, so the caller must not count on their
// contents afterwards. Texts are read as Latin-1.
EffectDefinition packEffectDefinition(const char* id, const char* name, const char* category, const char* description,
                                      std::vector<EffectParameter>&& parameters, EffectApply&& apply,
                                      bool animatedPreview) {
  return makeDefinition(QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(category),
                        QString::fromLatin1(description), std::move(parameters), std::move(apply), animatedPreview);
}

double packNumber(const EffectValues& values, const char* id) {
  const double v = values.number(QString::fromLatin1(id));
  // Turns NaN into 0 so that it cannot spread through an effect's arithmetic; infinities pass
  // unchanged.
  return std::isnan(v) ? 0.0 : v;
}

namespace {

// A rate with a zero denominator has no frames per second; it counts as not positive.
double framesPerSecond(const EffectContext& context) {
  if (context.frameRate.den == 0) return 0.0;
  return double(context.frameRate.num) / double(context.frameRate.den);
}

}  // namespace

double pack1Seconds(const EffectContext& context) {
  const double fps = framesPerSecond(context);
  // Rates of 1 or less leave the time undivided, unlike packSeconds: at rate 0.5, time 10 stays 10
  // here and becomes 20 there.
  return fps > 1.0 ? context.time / fps : context.time;
}

double packSeconds(const EffectContext& context) {
  const double fps = framesPerSecond(context);
  // Without a positive rate 30 is assumed, so time 60 gives 2 seconds.
  return context.time / (fps > 0.0 ? fps : 30.0);
}

void straightLumaPlane(const QImage& picture, std::vector<float>& plane) {
  const int w = picture.width(), h = picture.height();
  // The plane is sized before the format check, so a picture in another format yields zeros of the
  // right size rather than an empty plane.
  plane.assign(std::size_t(w) * std::size_t(std::max(h, 0)), 0.0f);
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const auto* line = reinterpret_cast<const quint32*>(picture.constScanLine(y));
      float* out = plane.data() + std::size_t(y) * std::size_t(w);
      int x = 0;
      // Four pixels a register, each lane the operations below; a clear lane keeps its 0.
      for (; x + 4 <= w; x += 4) {
        const PixelQuad q = loadPixelQuad(line + x);
        const Lanes4f sum = __builtin_convertvector(q.r, Lanes4f) * 0.2126f +
                            __builtin_convertvector(q.g, Lanes4f) * 0.7152f + __builtin_convertvector(q.b, Lanes4f) * 0.0722f;
        const Lanes4f alpha = __builtin_convertvector(q.a, Lanes4f);
        // Channels and alpha share the 255 scale, so dividing one by the other gives straight luma
        // in 0..1: a grey of 64 at alpha 128 gives 0.5. Clear lanes divide by 1 to avoid 0 / 0.
        const Lanes4f value = q.a == 0 ? Lanes4f{} : sum / (q.a == 0 ? splat<Lanes4f>(1.0) : alpha);
        std::memcpy(out + x, &value, sizeof value);
      }
      for (; x < w; ++x) {
        const quint32 p = line[x];
        const int a = pixelAlpha(p);
        if (a == 0) continue;
        const float sum = float(pixelRed(p)) * 0.2126f + float(pixelGreen(p)) * 0.7152f + float(pixelBlue(p)) * 0.0722f;
        out[x] = sum / float(a);
      }
    }
  });
}

// Keeps a reference, so the picture must outlive the guard. alpha_ stays empty for a null or
// opaque picture, which restore takes as nothing to do.
PaintedAlphaGuard::PaintedAlphaGuard(QImage& picture) : picture_(picture) {
  if (picture.isNull() || !picture.hasAlphaChannel()) return;
  toPremultipliedArgb(picture);
  const int w = picture.width(), h = picture.height();
  bool transparent = false;
  for (int y = 0; y < h && !transparent; ++y) {
    // A row is opaque when the AND of its words has alpha 255: a loop without an early exit, which
    // the compiler runs several words a register.
    const auto* line = reinterpret_cast<const quint32*>(picture.constScanLine(y));
    quint32 all = 0xFFFFFFFFu;
    // One alpha below 255 clears a bit of the result for good: 255 AND 254 is 254.
    for (int x = 0; x < w; ++x) all &= line[x];
    transparent = pixelAlpha(all) != 255;
  }
  if (!transparent) return;
  alpha_.resize(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(picture.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha_[std::size_t(y) * std::size_t(w) + std::size_t(x)] = quint8(pixelAlpha(line[x]));
  }
}

// The picture must still have the size it had at construction, since alpha_ is indexed with the
// current width.
void PaintedAlphaGuard::restore() {
  if (alpha_.empty()) return;
  toPremultipliedArgb(picture_);
  const int w = picture_.width();
  const PixelRows rows(picture_);
  runInRowBands(picture_.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const quint8* alpha = alpha_.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        const int a = alpha[x];
        const quint32 p = line[x];
        // A premultiplied channel may not exceed its alpha: a painted 200 under a kept alpha of
        // 100 becomes 100, and alpha 0 clears the pixel.
        line[x] = makePixel(a, std::min(pixelRed(p), a), std::min(pixelGreen(p), a), std::min(pixelBlue(p), a));
      }
    }
  });
  // Makes a second call do nothing.
  alpha_.clear();
}

}  // namespace kd
