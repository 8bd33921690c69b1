#pragma once

// The pose of one letter of an animated title at one moment: how far it is moved, scaled, turned and
// stretched, how opaque it is, whether it glows, how its colour is shifted, whether it is split,
// blurred, replaced by another character or cut at its line. Letters start one after another during
// the first 60 % of the animation's duration, each moving for 40 % of it.
//
// Pure functions of their arguments, the letter catalogue and its registered pose functions; any
// thread once plugins are registered.

#include <QString>
#include <QtGlobal>

namespace kd {

// Lengths in em (the font's pixel size); the neutral pose leaves a letter where the static title has it.
struct LetterPose {
  double offsetX = 0;       // em, right
  double offsetY = 0;       // em, down
  double scale = 1;         // about the letter's pivot
  double rotation = 0;      // degrees, clockwise on screen
  double opacity = 1;       // 0..1
  double glow = 0;          // additive glow strength, 0..1
  double hueShift = 0;      // degrees of hue
  double tilt = 0;          // degrees about the horizontal axis, in perspective
  double stretch = 1;       // vertical factor; the width changes inversely to its square root
  double split = 0;         // em: the upper half moves left, the lower half right
  double blur = 0;          // em
  char32_t glyph = 0;       // drawn in place of the letter; 0 = the letter itself
  bool clipToLine = false;  // cut off below the line's descent
};

// The letter's progress 0..1 at `time` (seconds since the clip's start) for a stagger over
// `duration` seconds; with playOut and length > 0 the letters leave again in reverse by `length`.
double letterProgress(int index, int count, bool playOut, double time, double duration, double length);
// The pose of letter `index` of `count` for the animation `id` (neutral for an unknown id).
LetterPose letterPose(const QString& id, int index, int count, bool playOut, double time, double duration,
                      double length);
// A repeatable value in 0..1 of a letter index and a salt.
double letterRandom(quint32 index, quint32 salt);

}  // namespace kd
