/*
 * Paints lens flare, bokeh, rain and snow straight onto a picture with QPainter, and lists them in
 * a catalogue beside four distort and blur rows whose callables come from other headers. Each
 * painting function converts the picture first, then returns early when it is null or nothing
 * would show, and only then opens a painter. No particle is remembered between calls: its place,
 * size and brightness are worked out afresh from its index, a salt for each property and the
 * particle seconds. Lengths follow the picture's sides or the output scale.
 */
#include "render/effects/weather_effects.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/effects/distort_effects.h"
#include "render/effects/effect_inputs.h"
#include "render/effects/fisheye_warp.h"
#include "render/effects/tilt_shift.h"
#include "render/effects/row_builders.h"
#include "render/point_operations.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;
// Bounds the bokeh loop for values beyond the 120 lights the catalogue row offers.
constexpr int kMaxLights = 200;
constexpr int kMaxDrops = 1500;

// An alpha for QColor from an unclamped product, trunc as the tables give it.
int alphaOf(double v) {
  // Converting NaN or infinity to int is undefined, so both become 0 first. 255 * 0.9 = 229.5
  // gives 229, and negative products give 0.
  return std::clamp(int(std::trunc(std::isfinite(v) ? v : 0.0)), 0, 255);
}

QColor rgba(int r, int g, int b, double alpha) {
  return QColor(r, g, b, alphaOf(alpha));
}

// Expects a painter without a pen, or the disc gains an outline. Gradient callers use the same
// centre and radius for brush and disc, so the fade ends exactly at the rim.
void fillDisc(QPainter& painter, const QPointF& centre, double radius, const QBrush& brush) {
  painter.setBrush(brush);
  painter.drawEllipse(centre, radius, radius);
}

// A painter on the picture with antialiasing and no pen; Screen for the light rows.
void preparePainter(QPainter& painter, bool screen) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  // Screen can only lighten, so overlapping lights build up towards white instead of covering each
  // other.
  if (screen) painter.setCompositionMode(QPainter::CompositionMode_Screen);
}

// The remainder of a by b, plus b when negative.
double wrapped(double a, double b) {
  // fmod keeps the sign of a: for a = -30 and b = 100 it gives -30, which becomes 70. b must be
  // above zero.
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

}  // namespace

// The conversion comes before the intensity test, so a picture that gets no flare still goes
// through it. Nothing is read from the context: the flare stands still unless its values change.
void applyLensFlare(QImage& picture, const EffectValues& values, const EffectContext&) {
  toPremultipliedArgb(picture);
  const double intensity = clampedValue(values, "intensity", 0.0, 1.0);
  if (picture.isNull() || intensity <= 0.0) return;
  const double w = picture.width(), h = picture.height(), s = std::min(w, h);
  const QPointF light(clampedValue(values, "x", 0.0, 1.0) * w, clampedValue(values, "y", 0.0, 1.0) * h);
  const QPointF centre(w / 2, h / 2);
  QPainter painter(&picture);
  preparePainter(painter, true);

  const double g = 0.45 * s;
  QRadialGradient glow(light, g);
  glow.setColorAt(0.0, rgba(255, 250, 235, 255 * intensity));
  glow.setColorAt(0.08, rgba(255, 220, 160, 200 * intensity));
  glow.setColorAt(0.35, rgba(255, 140, 60, 60 * intensity));
  glow.setColorAt(1.0, QColor(0, 0, 0, 0));
  fillDisc(painter, light, g, QBrush(glow));

  QLinearGradient streak(QPointF(light.x() - s, light.y()), QPointF(light.x() + s, light.y()));
  streak.setColorAt(0.0, QColor(0, 0, 0, 0));
  streak.setColorAt(0.5, rgba(255, 230, 200, 150 * intensity));
  streak.setColorAt(1.0, QColor(0, 0, 0, 0));
  painter.fillRect(QRectF(light.x() - s, light.y() - 0.006 * s, 2 * s, 0.012 * s), QBrush(streak));

  const struct {
    double t;
    int r, g, b;
  } ghosts[] = {{0.6, 120, 200, 255}, {1.1, 180, 255, 150}, {1.5, 255, 160, 220}, {1.9, 255, 200, 120}};
  for (const auto& ghost : ghosts) {
    // Ghosts lie on the line from the light through the picture's centre, with t = 1 at the centre
    // and larger t beyond it. A light at (200, 100) and centre (500, 300) put the t = 1.5 ghost at
    // (650, 400).
    const QPointF at = light + ghost.t * (centre - light);
    const double radius = (0.03 * ghost.t + 0.03) * s;
    QRadialGradient gradient(at, radius);
    gradient.setColorAt(0.0, rgba(ghost.r, ghost.g, ghost.b, 90 * intensity));
    gradient.setColorAt(0.8, rgba(ghost.r, ghost.g, ghost.b, 40 * intensity));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    fillDisc(painter, at, radius, QBrush(gradient));
  }
}

void applyBokeh(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  const double intensity = clampedValue(values, "intensity", 0.0, 1.0);
  if (picture.isNull() || intensity <= 0.0) return;
  const int n = int(clampedValue(values, "count", 1.0, kMaxLights, 1.0));
  const double z = clampedValue(values, "size", 0.0, 120.0) * outputScale(context);
  const double hue = clampedValue(values, "hue", -3600.0, 3600.0);
  const double t = particleSeconds(context), w = picture.width(), h = picture.height();
  QPainter painter(&picture);
  preparePainter(painter, true);
  for (int i = 0; i < n; ++i) {
    const auto u = [i](std::uint32_t salt) { return particleRandom(std::uint32_t(i), salt); };
    // The index serves as the phase in radians, so neighbouring lights don't sway in step; one
    // sway takes about 15.7 seconds.
    const double x = std::fmod(std::sin(0.4 * t + i) * 0.02 * w + u(11) * w, w);
    // Lights rise and re-enter at the bottom. With h = 1000, a start of 500 and 0.05 heights a
    // second, 12 seconds give 500 - 600 + 10000 = 9900, which wraps to 900.
    const double y = wrapped(u(23) * h - (0.02 + 0.05 * u(37)) * t * h + 10 * h, h);
    const double radius = (u(41) + 0.5) * z;
    // Pulses between 0.1 and 1, so a light dims but never goes out by itself.
    const double beta = 0.55 + 0.45 * std::sin(1.3 * t + 1.7 * i);
    // Scatters hues around the chosen one, then brings them into the 0..1 that fromHsvF needs. Hue
    // may be far below zero, where fmod stays negative: -400 degrees without scatter gives -0.111,
    // and the next line lifts it to 0.889, or 320 degrees.
    const double f = std::fmod(((u(53) - 0.5) * 40 + hue) / 360.0 + 1.0, 1.0);
    const QColor colour = QColor::fromHsvF(float(f < 0 ? f + 1.0 : f), 0.55f, 1.0f, 1.0f);
    QRadialGradient gradient(QPointF(x, y), radius);
    gradient.setColorAt(0.0, rgba(colour.red(), colour.green(), colour.blue(), intensity * beta * 120));
    gradient.setColorAt(0.85, rgba(colour.red(), colour.green(), colour.blue(), intensity * beta * 90));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    fillDisc(painter, QPointF(x, y), radius, QBrush(gradient));
  }
}

void applyRain(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  const double amount = clampedValue(values, "amount", 0.0, 1.0);
  if (picture.isNull()) return;
  const int count = std::clamp(int(std::trunc(600 * amount)), 0, kMaxDrops);
  const double theta = kPi * clampedValue(values, "angle", -90.0, 90.0) / 180.0;
  const double st = std::sin(theta), ct = std::cos(theta);
  const double w = picture.width(), h = picture.height(), length = 0.06 * h, t = particleSeconds(context);
  const int tint = alphaOf(60 * amount);
  // Drops start at an amount of 1/600 and the tint at 1/60, so 0.01 draws six drops without a
  // tint.
  if (tint == 0 && count == 0) return;
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The tint goes down before the drops, so it darkens the picture but not the rain.
  painter.fillRect(picture.rect(), QColor(20, 30, 45, tint));
  const double penWidth = std::max(1.5 * outputScale(context), 1.0);
  for (int i = 0; i < count; ++i) {
    const auto u = [i](std::uint32_t salt) { return particleRandom(std::uint32_t(i), salt); };
    // The cycle is one streak longer than the height because drawing starts at y - length: a drop
    // enters from wholly above and leaves wholly below. With h = 1000, length 60 and 2300 pixels
    // fallen, y is 180 and the streak starts at 120.
    const double y = std::fmod((1.6 + u(5)) * h * t + u(29) * h, h + length);
    // Starts spread a quarter height past both sides, so slanted rain also reaches the edges; st *
    // y carries the drop sideways as it falls.
    const double x0 = u(13) * (w + 0.5 * h) - 0.25 * h + st * y;
    // One random number sets both opacity and length, so fainter drops are also shorter.
    const double m = 0.5 + 0.5 * u(31), k = 0.6 + 0.4 * m;
    painter.setPen(QPen(QBrush(rgba(210, 225, 245, 110 * m)), penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(QPointF(x0, y - length), QPointF(x0 + st * length * k, y - length + ct * length * k));
  }
}

void applySnow(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  const int count = std::clamp(int(std::trunc(500 * clampedValue(values, "amount", 0.0, 1.0))), 0, kMaxDrops);
  if (picture.isNull() || count == 0) return;
  const double wind = clampedValue(values, "wind", -1.0, 1.0);
  const double size = clampedValue(values, "size", 0.0, 12.0) * outputScale(context);
  const double w = picture.width(), h = picture.height(), t = particleSeconds(context);
  QPainter painter(&picture);
  preparePainter(painter, false);
  for (int i = 0; i < count; ++i) {
    const auto u = [i](std::uint32_t salt) { return particleRandom(std::uint32_t(i), salt); };
    // Depth ties speed, sway, size and opacity together: nearer flakes are larger, faster and more
    // opaque. At 0.3 a flake falls 0.064 heights a second with alpha 180, at 1 it falls 0.12 with
    // alpha 250.
    const double depth = 0.3 + 0.7 * u(7);
    const double v = (0.5 + depth) * 0.08 * h;
    const double across = u(17) * w + std::sin(i + 0.8 * t) * 0.02 * w * depth;
    // Wind can push the sum below zero. Ten added widths offset 200 seconds of full leftward wind,
    // and wrapped handles anything beyond.
    const double x = wrapped(across + wind * t * 0.05 * w + 10 * w, w);
    const double y = std::fmod(u(19) * h + v * t, h);
    // The 0.8 pixel floor keeps far flakes visible on small outputs, and even at size 0.
    fillDisc(painter, QPointF(x, y), std::max(size * depth, 0.8), QBrush(QColor(255, 255, 255, alphaOf(150 + 100 * depth))));
  }
}

// Value ids must match the strings the callables read. The callables here clamp for themselves,
// often more widely than the row: rain's angle offers 45 degrees either way but accepts 90.
EffectCatalogue weatherEffectsCatalogue() {
  EffectCatalogue rows;
  // Passed for bokeh, rain and snow, the rows whose callables read the particle seconds.
  constexpr bool live = true;
  appendEffectRow(rows, "fisheye", "Fisheye", "Distort", "Bulges the centre out like a wide lens (or pinches it in).",
                  {rowNumber("strength", "Strength", "%", -1, 1, 0.5, 0.01, 100),
                   rowNumber("size", "Size", "%", 0.2, 1.5, 0.9, 0.01, 100)},
                  &applyFisheyeWarp);
  appendEffectRow(rows, "twirl", "Twirl", "Distort", "Twists the middle of the picture into a whirl.",
                  {rowNumber("angle", "Angle", "°", -720, 720, 180, 1), rowNumber("size", "Size", "%", 0.1, 1, 0.5, 0.01, 100)},
                  &applyTwirl);
  appendEffectRow(rows, "kaleidoscope", "Kaleidoscope", "Distort", "Mirrors wedges of the picture round the centre.",
                  {rowNumber("segments", "Segments", "", 2, 16, 6, 1), rowNumber("rotation", "Rotation", "°", 0, 360, 0, 1)},
                  &applyKaleidoscope);
  appendEffectRow(rows, "tilt_shift", "Tilt-Shift", "Blur & Sharpen",
                  "Keeps a band sharp and blurs the rest, like a miniature model.",
                  {rowNumber("focus", "Focus", "%", 0, 1, 0.55, 0.01, 100),
                   rowNumber("band", "Sharp band", "%", 0.02, 0.8, 0.2, 0.01, 100), rowNumber("blur", "Blur", "px", 1, 60, 16, 0.5)},
                  &applyTiltShiftBand);
  appendEffectRow(rows, "lens_flare", "Lens Flare", "Light", "A bright light source with streak and lens ghosts.",
                  {rowNumber("x", "Position X", "%", 0, 1, 0.22, 0.01, 100), rowNumber("y", "Position Y", "%", 0, 1, 0.2, 0.01, 100),
                   rowNumber("intensity", "Intensity", "%", 0, 1, 0.9, 0.01, 100)},
                  &applyLensFlare);
  appendEffectRow(rows, "bokeh", "Bokeh Lights", "Light", "Soft out-of-focus lights drifting through the picture.",
                  {rowNumber("count", "Lights", "", 5, 120, 35, 1), rowNumber("size", "Size", "px", 5, 120, 38, 1),
                   rowNumber("hue", "Colour", "°", 0, 360, 40, 1), rowNumber("intensity", "Intensity", "%", 0, 1, 0.8, 0.01, 100)},
                  &applyBokeh, live);
  appendEffectRow(rows, "rain", "Rain", "Weather", "Falling rain with an overcast tint.",
                  {rowNumber("amount", "Amount", "%", 0, 1, 0.5, 0.01, 100), rowNumber("angle", "Wind", "°", -45, 45, 12, 1)},
                  &applyRain, live);
  appendEffectRow(rows, "snow", "Snow", "Weather", "Gently falling snowflakes, near and far.",
                  {rowNumber("amount", "Amount", "%", 0, 1, 0.5, 0.01, 100), rowNumber("size", "Flake size", "px", 1, 12, 4, 0.5),
                   rowNumber("wind", "Wind", "%", -1, 1, 0.2, 0.01, 100)},
                  &applySnow, live);
  return rows;
}

}  // namespace kd
