#pragma once

// Media of the motion tests, made once per process by the ffmpeg tool in the scratch folder. Each
// returns the file's path, or an empty string when it could not be made.

#include <QPointF>
#include <QString>
#include <array>

namespace kd::test {

// 1600 x 900 still of the Mandelbrot set: texture everywhere.
QString platePng();
// 3 s at 30 fps, 1280 x 720, cut from the plate by a crop that jumps every frame: the content moves by
// minus the crop step (shakeCropAt).
QString shakyTranslateMp4();
// The crop's top-left corner at frame n of shakyTranslateMp4.
QPointF shakeCropAt(int n);
// 3 s, 1280 x 720, the content turning by 0.8 * sin(0.9 n) degrees, clockwise positive.
QString shakyRotateMp4();
// 2 s of the plate standing still, 1280 x 720, lossless.
QString stillMp4();
// 2 s of flat grey, 640 x 360.
QString flatGreyMp4();
// A single frame of the plate, 1280 x 720.
QString oneFrameMp4();
// 60 s at 1920 x 1080, shaken like shakyTranslateMp4 (for the benchmark).
QString shakyLongMp4(int seconds);
// shakyTranslateMp4 with its second half cut off by truncating the file.
QString truncatedShakyMp4();

// 5 s at 30 fps, 1280 x 720: a red 96 x 96 square over black, its centre at objectCentreAt(n) and out
// of the picture from frame 134 (the object model stand-ins see the red part as the object).
QString objectMp4();
QPointF objectCentreAt(int n);
// objectMp4 with its last two thirds cut off by truncating the file.
QString truncatedObjectMp4();

// The poster: a cellular automaton at 1276 x 716 (blocks of 4 px), a still texture.
QString posterPng();
// 4 s at 30 fps, 1280 x 720: the poster in perspective over a moving background; surfaceQuadAt gives
// its corners. hiddenFrames > 0 covers the poster with an opaque box on frames 40 .. 40 + hidden - 1
// (the file is 6 s long when the box lasts past 60 frames).
QString surfaceMp4(int hiddenFrames = 0);
// The true corners at frame n in pixels of the 1280 x 720 picture, top left, top right, bottom
// right, bottom left.
std::array<QPointF, 4> surfaceQuadAt(int n);
// surfaceMp4 scaled to another size.
QString surfaceScaledMp4(int width, int height);

}  // namespace kd::test
