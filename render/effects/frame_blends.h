#pragma once

// The two in-between frames of slow motion: a plain mix of neighbouring source frames ("blend") and
// a made-up frame between them ("newFrames"). Any thread; nothing fails.
//
// Still plain: morphBlend mixes like blendFramesPlain until point matching is added.

#include <QImage>

namespace kd {

// a and b mixed by factor (0 gives a, 1 gives b), ARGB32 premultiplied of a's size.
QImage blendFramesPlain(const QImage& a, const QImage& b, double factor);
// An in-between frame of a and b at factor.
QImage morphBlend(const QImage& a, const QImage& b, double factor);

}  // namespace kd
