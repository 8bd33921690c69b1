/*
 * Builds the colour test clips by handing ffmpeg filter graphs to one helper, which encodes 50
 * frames, 2 s at 25 fps, through makeMedia. Quantiser 0 and yuv444p avoid compression loss and
 * chroma subsampling, so measured levels stay close to the drawn ones.
 */
#include "smart/color/color_media.h"

#include <QStringList>

#include "smart/smart_media.h"

namespace kd::test {
namespace {

QString lavfiClip(const QString& name, const QString& graph) {
  return makeMedia(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph,
                          QStringLiteral("-frames:v"), QStringLiteral("50"), QStringLiteral("-c:v"),
                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                          QStringLiteral("-qp"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                          QStringLiteral("yuv444p")});
}

// The last of 640 columns gets 639 x 255 / 640, about 254.6.
const char kRamp[] = "color=black:s=640x360:r=25:d=2,format=gray,geq=lum='X*255/W'";

}  // namespace

QString greyRampMp4() { return lavfiClip(QStringLiteral("ramp.mp4"), QLatin1String(kRamp)); }

QString castMp4() {
  return lavfiClip(QStringLiteral("cast.mp4"),
                   QLatin1String(kRamp) + QStringLiteral(",format=rgb24,colorchannelmixer=rr=1.2:bb=0.8"));
}

QString softCastMp4() {
  // Red peaks near 204 x 1.2 = 244.8; on the full ramp it would pass 255 from about level 213.
  return lavfiClip(QStringLiteral("soft-cast.mp4"),
                   QStringLiteral("color=black:s=640x360:r=25:d=2,format=gray,geq=lum='X*204/W',format=rgb24,"
                                  "colorchannelmixer=rr=1.2:bb=0.8"));
}

QString dullMp4() {
  return lavfiClip(QStringLiteral("dull.mp4"), QStringLiteral("mandelbrot=s=640x360:r=25,eq=contrast=0.4"));
}

QString otherShotMp4() { return lavfiClip(QStringLiteral("other.mp4"), QStringLiteral("testsrc=s=640x360:r=25")); }

QString risingMp4() {
  // The minimum holds the level at 255 from frame 26 on.
  return lavfiClip(QStringLiteral("rising.mp4"),
                   QStringLiteral("color=black:s=320x180:r=25:d=2,format=gray,geq=lum='min(N*10,255)'"));
}

}  // namespace kd::test
