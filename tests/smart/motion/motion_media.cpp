/*
 * Builds the video and image inputs of the motion tests by running ffmpeg, and computes in C++ the
 * true positions some of them contain. Still pictures and synthetic sources come first; clips are
 * derived from them by filters, and some files are then scaled or cut short. Results stay in the
 * scratch folder under fixed names, so a repeated call finds the earlier file. An empty path from
 * one step is handed on by the steps that depend on it. The position functions repeat formulas
 * held in the filter strings, so the two sides must change together.
 */
#include "smart/motion/motion_media.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "support/test_support.h"

namespace kd::test {
namespace {

// ffmpeg applies options to the next file named, so the thread count goes directly before the
// output path, which has to come last.
QString make(const QString& name, const QStringList& arguments) {
  const QString path = scratchDir() + QLatin1Char('/') + name;
  // The name alone is the cache key: arguments are not compared, so whatever varies between calls,
  // such as a length or a size, must be part of the name.
  if (QFileInfo::exists(path)) return path;
  // x264's output depends on its thread count, which follows the processors by default: fixed, every
  // machine measures the same file.
  return runFfmpeg(arguments + QStringList{QStringLiteral("-threads"), QStringLiteral("4"), path}) ? path : QString();
}

const QStringList kH264 = {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("12"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};

// The markers take width, height, and the resting left and top, in that order. The swing is at
// most 24 + 9 = 33 px sideways and 18 + 7 = 25 px up or down, so the margins round the crop must
// be at least that large.
const char kShakeCrop[] =
    "crop=%1:%2:%3+round(24*sin(n*1.3)+9*sin(n*0.37)):%4+round(18*cos(n*1.1)+7*sin(n*0.53))";

QString fromPlate(const QString& name, const QString& seconds, const QString& filter) {
  const QString plate = platePng();
  if (plate.isEmpty()) return {};
  // A looped image never ends by itself, so -t sets the length: 3 s at 30 fps gives 90 frames,
  // with n running from 0 to 89 in the filter.
  return make(name, QStringList{QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"),
                                QStringLiteral("30"), QStringLiteral("-i"), plate, QStringLiteral("-t"), seconds,
                                QStringLiteral("-vf"), filter} +
                        kH264);
}

// A copy of the file with only the first 1 / divisor of its bytes; the index comes first so the file
// still opens.
QString cutShort(const QString& whole, const QString& stem, int divisor) {
  if (whole.isEmpty()) return {};
  // The divisor is not in the name, so a stem must keep to one divisor; a second one would get the
  // first one's file.
  const QString path = scratchDir() + QLatin1Char('/') + stem + QStringLiteral("-cut.mp4");
  if (QFileInfo::exists(path)) return path;
  // The work is done under a second name and renamed at the end, so the final name appears only
  // once the cut has succeeded.
  const QString faststart = scratchDir() + QLatin1Char('/') + stem + QStringLiteral("-faststart.mp4");
  if (!runFfmpeg({QStringLiteral("-i"), whole, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                  QStringLiteral("+faststart"), faststart}))
    return {};
  QFile file(faststart);
  if (!file.open(QIODevice::ReadWrite) || !file.resize(file.size() / divisor)) return {};
  file.close();
  return QFile::rename(faststart, path) ? path : QString();
}

}  // namespace

QString platePng() {
  return make(QStringLiteral("plate.png"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("mandelbrot=s=1600x900"), QStringLiteral("-frames:v"),
                                            QStringLiteral("1")});
}

QString shakyTranslateMp4() {
  return fromPlate(QStringLiteral("shaky-t.mp4"), QStringLiteral("3"),
                   QString::fromLatin1(kShakeCrop).arg(1280).arg(720).arg(160).arg(90));
}

// Must match kShakeCrop with the resting corner 160, 90. Frame 0 gives (160, 108), since cos(0)
// adds 18. For shakyLongMp4 only differences between frames hold, as its resting corner is 240,
// 135.
QPointF shakeCropAt(int n) {
  return QPointF(160 + std::round(24 * std::sin(n * 1.3) + 9 * std::sin(n * 0.37)),
                 90 + std::round(18 * std::cos(n * 1.1) + 7 * std::sin(n * 0.53)));
}

QString shakyRotateMp4() {
  // The first crop is centred and leaves 30 px at the sides and 17 px above and below the final
  // picture. A turn of 0.8 degrees shifts the edges by less than 10 px, so the black fill stays
  // outside the second crop, which is centred by default.
  return fromPlate(QStringLiteral("shaky-r.mp4"), QStringLiteral("3"),
                   QStringLiteral("crop=1340:754:130:73,rotate=angle='0.8*PI/180*sin(n*0.9)':c=black,crop=1280:720"));
}

QString stillMp4() {
  // Lossless, so that every frame is the same picture.
  const QString plate = platePng();
  if (plate.isEmpty()) return {};
  // The container is Matroska, whatever the function's name says. The window is the resting crop
  // of shakyTranslateMp4.
  return make(QStringLiteral("still.mkv"),
              {QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("30"),
               QStringLiteral("-i"), plate, QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-vf"),
               QStringLiteral("crop=1280:720:160:90"), QStringLiteral("-c:v"), QStringLiteral("ffv1")});
}

QString flatGreyMp4() {
  return make(QStringLiteral("grey.mp4"), QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                      QStringLiteral("color=c=gray:s=640x360:r=30:d=2")} +
                                              kH264);
}

QString oneFrameMp4() {
  const QString plate = platePng();
  if (plate.isEmpty()) return {};
  // Without -loop the image yields one frame, and the rate of 30 makes it last about 33333
  // microseconds.
  return make(QStringLiteral("one-frame.mp4"),
              QStringList{QStringLiteral("-framerate"), QStringLiteral("30"), QStringLiteral("-i"), plate,
                          QStringLiteral("-vf"), QStringLiteral("crop=1280:720:160:90"), QStringLiteral("-frames:v"),
                          QStringLiteral("1")} +
                  kH264);
}

QString shakyLongMp4(int seconds) {
  // The plate at 2400 x 1350 leaves the 1920 x 1080 crop room to shake.
  const QString plate = platePng();
  if (plate.isEmpty()) return {};
  // The margins are half the spare size: (2400 - 1920) / 2 = 240 and (1350 - 1080) / 2 = 135. The
  // length is in the name, so clips of different lengths do not share a file.
  return make(QStringLiteral("shaky-long-%1.mp4").arg(seconds),
              QStringList{QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"),
                          QStringLiteral("30"), QStringLiteral("-i"), plate, QStringLiteral("-t"),
                          QString::number(seconds), QStringLiteral("-vf"),
                          QStringLiteral("scale=2400:1350,") +
                              QString::fromLatin1(kShakeCrop).arg(1920).arg(1080).arg(240).arg(135)} +
                  QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("16"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// The cut is by bytes, not time, so the number of frames still readable is not exactly half.
QString truncatedShakyMp4() { return cutShort(shakyTranslateMp4(), QStringLiteral("shaky"), 2); }

// Scaling 319 x 179 by 4 gives 1276 x 716, and the neighbour filter keeps the cell edges hard.
QString posterPng() {
  // Seeded: the automaton starts from random cells otherwise, and some posters are followed worse.
  return make(QStringLiteral("poster.png"),
              {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("cellauto=s=319x179:rule=110:full=1:seed=2"), QStringLiteral("-frames:v"), QStringLiteral("1"),
               QStringLiteral("-vf"), QStringLiteral("scale=1276:716:flags=neighbor")});
}

// The corners go round the quad, while the perspective filter in surfaceMp4 numbers bottom left as
// 2 and bottom right as 3. At n = 10 they are (320, 160), (920, 170), (870, 590) and (300, 560).
std::array<QPointF, 4> surfaceQuadAt(int n) {
  return {QPointF(300 + 2 * n, 150 + n), QPointF(900 + 2 * n, 170), QPointF(880 - n, 600 - n), QPointF(300, 560)};
}

namespace {

// The moving background of the surface clips, made once (the generator is slow).
QString surfaceBackgroundMp4() {
  // Six seconds cover the longer of the two lengths surfaceMp4 can ask for.
  return make(QStringLiteral("surface-background.mp4"),
              QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("mandelbrot=s=1280x720:r=30"), QStringLiteral("-t"), QStringLiteral("6")} +
                  kH264);
}

}  // namespace

QString surfaceMp4(int hiddenFrames) {
  const QString poster = posterPng();
  const QString background = surfaceBackgroundMp4();
  if (poster.isEmpty() || background.isEmpty()) return {};
  // The box starts at frame 40, so 60 hidden frames end at 99 and leave 20 of the 120 frames in
  // view; a longer box gets 180 frames.
  const int seconds = hiddenFrames > 60 ? 6 : 4;
  // The 2 px transparent border makes the poster 1280 x 720 and lets the background show outside
  // the quad, where the filter would otherwise smear the edge pixels. The corners are recomputed
  // per frame through eval=frame. For 20 hidden frames the box added below is 750 px wide and ends
  // at x = 1040, past the right corner's 1018 at frame 59.
  QString filter = QStringLiteral(
      "[1]format=rgba,pad=w=1280:h=720:x=2:y=2:color=black@0,perspective=x0='300+2*on':y0='150+on':x1='900+2*on':"
      "y1='170':x2='300':y2='560':x3='880-on':y3='600-on':sense=destination:eval=frame[p];[0][p]overlay=shortest=1");
  // The box covers the poster's bounding box over the whole move.
  if (hiddenFrames > 0)
    filter += QStringLiteral(",drawbox=x=290:y=140:w=%1:h=470:color=gray:t=fill:enable='between(n,40,%2)'")
                  .arg(900 + 2 * (40 + hiddenFrames) - 290 + 20)
                  .arg(40 + hiddenFrames - 1);
  // The input order matters: the background is [0] and the looped poster [1] in the filter.
  return make(hiddenFrames > 0 ? QStringLiteral("hidden%1.mp4").arg(hiddenFrames) : QStringLiteral("surface.mp4"),
              QStringList{QStringLiteral("-i"), background, QStringLiteral("-loop"), QStringLiteral("1"),
                          QStringLiteral("-framerate"), QStringLiteral("30"), QStringLiteral("-i"), poster,
                          QStringLiteral("-filter_complex"), filter, QStringLiteral("-t"), QString::number(seconds)} +
                  kH264);
}

// Scales the clip without a box. Width and height must be even, as x264 requires for yuv420p.
QString surfaceScaledMp4(int width, int height) {
  const QString surface = surfaceMp4();
  if (surface.isEmpty()) return {};
  return make(QStringLiteral("surface-%1x%2.mp4").arg(width).arg(height),
              QStringList{QStringLiteral("-i"), surface, QStringLiteral("-vf"),
                          QStringLiteral("scale=%1:%2").arg(width).arg(height)} +
                  kH264);
}

QString objectMp4() {
  // The red source has no end, so shortest=1 stops the clip with the 5 s black one. The overlay
  // places the top-left corner; objectCentreAt adds half of 96, turning 200 and 300 into 248 and
  // 348.
  return make(QStringLiteral("object.mp4"),
              QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=black:s=1280x720:r=30:d=5"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("color=red:s=96x96"), QStringLiteral("-filter_complex"),
                          QStringLiteral("[0][1]overlay=x='200+8*n':y='300+120*sin(n/15)':eval=frame:shortest=1")} +
                  kH264);
}

// The overlay's frame counter runs one ahead of the file's frames: frame 0 shows it at n = 1.
QPointF objectCentreAt(int n) { return QPointF(248 + 8 * (n + 1), 348 + 120 * std::sin((n + 1) / 15.0)); }

QString truncatedObjectMp4() { return cutShort(objectMp4(), QStringLiteral("object"), 3); }

}  // namespace kd::test
