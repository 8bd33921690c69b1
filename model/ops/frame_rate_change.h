#pragma once

// Converting a sequence, its nested sequences included, to another frame rate, so that the edit keeps
// playing the same content at about the same times. Model code on a sequence value (an edit's working
// copy), GUI thread.
//
// Every timeline position x becomes round(x * r), halves away from zero, r = new fps / old fps:
//
//   30 fps:  [a 15..45)      key at clip frame 10      marker 40    out point 300
//   60 fps:  [a 30..90)      key at clip frame 20      marker 80    out point 600
//
// Rounding may push a clip (or a subtitle item) later so that it never runs into the one before it;
// nothing moves earlier. A clip lasts at least 1 frame and a transition at least 2 afterwards. A
// reversed clip keeps the earliest source time it shows on its last frame; a forward clip keeps its
// source in-point. Speeds, picture size and sample rate stay.
//
// The frame-rate chooser and the project-format change call this (the model value has no member for it).

#include "model/sequence.h"

namespace kd {

// Converts the sequence to the rate. False, with nothing changed, when the new rate is not one the
// project reader accepts (FrameRate::isUsable), when the sequence's own rate has a numerator or
// denominator below 1, or when both rates are the same number (30000/1001 equals 60000/2002).
bool changeFrameRate(Sequence& seq, const FrameRate& rate);

}  // namespace kd
