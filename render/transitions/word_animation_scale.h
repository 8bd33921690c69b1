#pragma once

// The size factor of the spoken word in a word-timed caption, from the caption look's word animation
// and the time since the word began. Lives in a Qt-Core-only library so that the caption drawer can
// link it without the renderer.
//
// Threads: a pure function; any thread. Nothing fails.

#include <QString>

namespace kd {

// "pop": swells to about 1.1036 near 0.093 s and rests at 1.096 from 0.12 s on. "bounce" and "single":
// spring in from 0.55 through about 1.045 to exactly 1 at 0.25 s. Every other id (compared exactly,
// the empty one included): 1. seconds: time since the word began.
double wordAnimationScale(const QString& animation, double seconds);

}  // namespace kd
