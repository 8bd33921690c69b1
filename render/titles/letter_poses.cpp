/*
 * Works out where and how one letter of an animated title is drawn at one moment, from nothing but
 * its arguments and the animation catalogue. letterPose looks the id up, has letterProgress turn
 * clip time into the letter's own staggered 0..1 progress, and hands that to the registered pose
 * function or, failing that, to the built-in formulas. These start from the neutral pose and
 * change only what the animation needs. With playOut the progress falls again towards the clip's
 * end, so one formula serves both arriving and leaving. Randomness comes from a hash without
 * state, so frames can be drawn in any order.
 */
#include "render/titles/letter_poses.h"

#include <algorithm>
#include <cmath>

#include "model/easing.h"
#include "render/titles/letter_animations.h"

namespace kd {

namespace {

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// The stagger: each letter's own span and its delay.
void letterSpan(int index, int count, double duration, double* span, double* delay) {
  *span = count > 1 ? 0.4 * duration : duration;
  *delay = count > 1 ? 0.6 * duration * index / (count - 1) : 0.0;
}

// The letter falls in large and lands with a shudder.
LetterPose slamPose(int i, double v) {
  LetterPose p;
  // The fall takes the first 45 % of the progress: at v = 0.225, a is 0.5, so the scale is 2.5 and
  // offsetY is -0.48 em. The letter is fully opaque from a = 0.4.
  if (v < 0.45) {
    const double a = v / 0.45;
    p.scale = 1 + 2 * (1 - a * a);
    p.opacity = std::min(2.5 * a, 1.0);
    p.offsetY = 0.32 * (1 - p.scale);
  } else {
    const double b = std::min((v - 0.45) / 0.55, 1.0);
    if (b > 0) {
      // q falls from 1 to 0 with the shudder, so every term dies out and the letter ends neutral.
      // The stretch starts near 0.7 and swings back; the index in the phases keeps neighbours from
      // shaking in step.
      const double q = (1 - b) * (1 - b);
      p.stretch = 1 - 0.3 * q * std::cos(3 * M_PI * b);
      p.offsetX = 0.05 * q * std::sin(8 * M_PI * b + i);
      p.rotation = 4 * q * std::sin(6 * M_PI * b + 1.7 * i);
      p.offsetY = 0.32 * (1 - p.stretch);
    }
  }
  return p;
}

// The letter blinks on like a failing neon tube, steadier as it comes in.
LetterPose flickerPose(int i, double v, double t) {
  LetterPose p;
  if (v <= 0) {
    p.opacity = 0;
  } else if (v < 1) {
    // The time is cut into fifteenths of a second, so a letter keeps its state for one such step.
    // At v = 0.5 it is lit when r is below 0.55, with opacity 0.775.
    const double r = letterRandom(quint32(i), quint32(std::floor(15 * t) + 7919));
    if (r < 0.7 * v + 0.2) {
      p.opacity = 0.55 + 0.45 * v;
      p.glow = 0.9;
    } else {
      p.opacity = 0.08;
    }
  }
  return p;
}

// Moves the letter for the poses that go on over the whole clip; any other id leaves it still.
void keepLetterMoving(const QString& id, int i, double t, LetterPose* p) {
  const auto R = [i](quint32 salt) { return letterRandom(quint32(i), salt); };
  if (id == QLatin1String("wave")) {
    p->offsetY = 0.12 * std::sin(2 * M_PI * (1.1 * t - 0.09 * i));
  } else if (id == QLatin1String("shake")) {
    // A new position 24 times a second. Three salts a step keep the two offsets and the rotation
    // independent: up to 0.04 em and 5 degrees either way.
    const quint32 c = quint32(std::floor(24 * t));
    p->offsetX = (R(3 * c) - 0.5) * 0.08;
    p->offsetY = (R(3 * c + 1) - 0.5) * 0.08;
    p->rotation = (R(3 * c + 2) - 0.5) * 10;
  } else if (id == QLatin1String("rainbow")) {
    // Neighbours are 28 degrees apart. Letter 2 at 3 s has 56 + 420 = 476, which wraps to 116.
    p->hueShift = std::fmod(28.0 * i + 140 * t, 360.0);
  } else if (id == QLatin1String("pulse")) {
    const double z = std::sin(2 * M_PI * (1.5 * t - 0.08 * i));
    // Only the positive half of the sine counts, so the letter swells to at most 1.12 and rests at
    // its normal size in between.
    p->scale = z > 0 ? 1 + 0.12 * z : 1;
  }
}

LetterPose builtInPose(const QString& id, int i, double v, double t) {
  LetterPose p;
  const double e = easeValue(Easing::EaseOut, v);
  const double w = 1 - e;
  const auto R = [i](quint32 salt) { return letterRandom(quint32(i), salt); };
  const double fade = easeValue(Easing::EaseInOut, v);
  if (id == QLatin1String("fly_up")) {
    p.offsetY = 0.9 * w;
    p.opacity = e;
  } else if (id == QLatin1String("drop")) {
    p.offsetY = -1.2 * (1 - easeValue(Easing::Bounce, v));
    p.opacity = std::min(4 * v, 1.0);
  } else if (id == QLatin1String("pop")) {
    // An easing value below zero would mirror the letter, so the scale stops at 0.
    p.scale = std::max(easeValue(Easing::Overshoot, v), 0.0);
    p.opacity = std::min(4 * v, 1.0);
  } else if (id == QLatin1String("typewriter")) {
    p.opacity = v > 0 ? 1 : 0;
  } else if (id == QLatin1String("slide")) {
    p.offsetX = -1.2 * w;
    p.opacity = v;
  } else if (id == QLatin1String("spin")) {
    p.rotation = -270 * w;
    p.scale = e;
    p.opacity = v;
  } else if (id == QLatin1String("zoom")) {
    p.scale = 1 + 2.5 * w;
    p.opacity = easeValue(Easing::EaseIn, v);
  } else if (id == QLatin1String("scatter")) {
    // The salts are fixed, so a letter has the same starting point on every frame and w draws it
    // home in a straight line. At w = 1 it is up to 2 em across, 1.5 em down and 180 degrees away.
    p.offsetX = (R(1) - 0.5) * 4 * w;
    p.offsetY = (R(2) - 0.5) * 3 * w;
    p.rotation = (R(3) - 0.5) * 360 * w;
    p.opacity = v;
  } else if (id == QLatin1String("glow")) {
    p.opacity = e;
    p.scale = 1 + 0.15 * std::sin(M_PI * v);
    // In floating point sin(pi) is not quite zero; the test gives an arrived letter a glow of
    // exactly 0.
    p.glow = v < 1 ? std::sin(M_PI * v) : 0;
  } else if (id == QLatin1String("jelly")) {
    p.stretch = 1 - 0.6 * (1 - v) * std::cos(3 * M_PI * v);
    p.scale = 0.5 + 0.5 * e;
    p.opacity = std::min(4 * v, 1.0);
    // Stretch and scale both change the height, so the vertical correction uses their product.
    p.offsetY = 0.32 * (1 - p.stretch * p.scale);
  } else if (id == QLatin1String("slam")) {
    p = slamPose(i, v);
  } else if (id == QLatin1String("split")) {
    p.split = 1.3 * (1 - v * v);
    p.opacity = std::min(3 * v, 1.0);
  } else if (id == QLatin1String("stretch")) {
    p.stretch = 1 + 1.6 * (1 - easeValue(Easing::Overshoot, v));
    p.opacity = std::min(3 * v, 1.0);
    p.offsetY = 0.32 * (1 - p.stretch);
  } else if (id == QLatin1String("orbit")) {
    // The angle and the radius both depend on w, which makes the path a spiral; each letter starts
    // 0.9 radians after the one before.
    const double theta = 2 * M_PI * (1.1 * w + 0.25) + 0.9 * i;
    p.offsetX = 2 * w * std::cos(theta);
    p.offsetY = 1.1 * w * std::sin(theta);
    p.rotation = -120 * w;
    p.scale = 1 - 0.65 * w;
    p.opacity = std::min(2.5 * v, 1.0);
  } else if (id == QLatin1String("flicker")) {
    p = flickerPose(i, v, t);
  } else {
    // The poses that keep moving, "fade", and catalogue rows that have neither a formula nor a pose
    // function fade in.
    p.opacity = fade;
    // This sets offsets, rotation, hue or scale but not the opacity, so the fade above survives.
    keepLetterMoving(id, i, t, &p);
  }
  return p;
}

}  // namespace

// Unsigned arithmetic wraps, so the result is the same everywhere. The low 24 bits over 2^24 - 1
// can give both 0 and 1. Changing a constant changes the look of scatter, shake and flicker.
double letterRandom(quint32 i, quint32 s) {
  quint32 x = (i * 0x9E3779B1u) ^ ((i << 6) + (i >> 2) + 0x7F4A7C15u + s);
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  x *= 0x297A2D39u;
  x ^= x >> 15;
  return double(x & 0xFFFFFFu) / 16777215.0;
}

double letterProgress(int index, int count, bool playOut, double time, double duration, double length) {
  // Written as a negation so that a NaN duration also counts as arrived.
  if (!(duration > 0)) return 1.0;
  double span = 0, delay = 0;
  letterSpan(index, count, duration, &span, &delay);
  // For five letters over 1 s the span is 0.4 s; letter 2 waits 0.3 s and is half way at 0.5 s.
  double v = clamp01((time - delay) / std::max(span, 0.000001));
  // The delay comes off the time left, so the last letter leaves first. In a 5 s clip with those
  // five letters, letter 4 starts leaving at 4.0 s and letter 0 at 4.6 s. The smaller value wins,
  // so in a very short clip a letter may never fully arrive.
  if (playOut && length > 0) v = std::min(v, clamp01((length - time - delay) / std::max(span, 0.000001)));
  return std::isfinite(v) ? v : 1.0;
}

LetterPose letterPose(const QString& id, int index, int count, bool playOut, double time, double duration,
                      double length) {
  // The catalogue row is required even when a pose function is registered under the id.
  if (!findLetterAnimation(id)) return LetterPose();
  const double v = letterProgress(index, count, playOut, time, duration, length);
  if (const LetterPoseFunction* pose = findLetterPoseFunction(id)) return (*pose)(index, count, v, time);
  return builtInPose(id, index, v, time);
}

}  // namespace kd
