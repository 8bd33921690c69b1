#pragma once

// Pictures for the automatic colour tests, made once per process by the ffmpeg tool in the scratch
// folder. Each returns the file's path, or an empty string when it could not be made.

#include <QString>

namespace kd::test {

// 2 s at 640 x 360, 25 fps: a grey ramp from black at the left to white at the right.
QString greyRampMp4();
// The ramp with a warm cast: red up 20 %, blue down 20 %.
QString castMp4();
// The same cast on a ramp that stops at 80 % grey, so no channel clips.
QString softCastMp4();
// A detailed picture (mandelbrot) with its contrast cut to 40 %.
QString dullMp4();
// 2 s at 640 x 360 of another generator's picture (a test card), for a different shot.
QString otherShotMp4();
// 2 s at 320 x 180, 25 fps, whose brightness rises with the frame number (frame n: level 10 n).
QString risingMp4();

}  // namespace kd::test
