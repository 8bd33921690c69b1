// Stylize and keying rows through the effect harness beside the ffmpeg tool's filters that do the
// same thing, on opaque pictures made by the ffmpeg tool.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdio>

#include "effect_fixtures.h"
#include "render/effects/effect_harness.h"
#include "render/effects/effect_inputs.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "support/test_support.h"

namespace kd {
namespace {

using Settings = std::vector<std::pair<QString, QString>>;

QString scratch(const QString& name) {
  return QDir(test::scratchDir()).filePath(name);
}

// The opaque testsrc2 frame as an RGB PNG, the input of both sides.
QString testFrame() {
  const QString path = scratch(QStringLiteral("stylize-in.png"));
  if (!QFile::exists(path)) test::testsrc2Frame(QSize(320, 180)).convertToFormat(QImage::Format_RGB888).save(path);
  return path;
}

// A green screen with a paler testsrc2 picture standing in front of it in the middle (testsrc2's
// own pure greens would be keyed by both keyers, differently).
QString greenScreen() {
  const QString path = scratch(QStringLiteral("stylize-greenscreen.png"));
  if (!QFile::exists(path)) {
    test::runFfmpeg({"-f", "lavfi", "-i", "color=c=0x10E020:s=320x180", "-f", "lavfi", "-i", "testsrc2=s=160x90,hue=s=0.4",
                     "-filter_complex", "[0][1]overlay=80:45", "-frames:v", "1", "-pix_fmt", "rgb24", path});
  }
  return path;
}

QImage ours(const QString& input, const QString& id, const Settings& settings, double time = 0) {
  EffectHarnessRun run;
  run.effectId = id;
  run.settings = settings;
  run.time = time;
  QImage picture(input);
  QString error;
  EXPECT_TRUE(runEffectRow(test::builtInEffects(), run, picture, &error)) << error.toStdString();
  return picture;
}

QImage theirs(const QString& input, const QString& graph, const QString& pixelFormat = QStringLiteral("rgb24")) {
  static int count = 0;
  const QString out = scratch(QStringLiteral("stylize-out-%1.png").arg(++count));
  EXPECT_TRUE(test::runFfmpeg({"-i", input, "-filter_complex", graph, "-frames:v", "1", "-pix_fmt", pixelFormat, out}))
      << graph.toStdString();
  QImage image(out);
  return toPremultipliedArgb(image);
}

TEST(StylizeAgainstFfmpeg, InvertMatchesNegate) {
  EXPECT_LE(test::maxChannelDifference(ours(testFrame(), "invert", {}), theirs(testFrame(), "negate")), 1);
}

TEST(StylizeAgainstFfmpeg, RgbSplitMatchesRgbashiftWithSmearedEdges) {
  for (const int d : {1, 7, 30}) {
    EXPECT_EQ(test::maxChannelDifference(ours(testFrame(), "rgb_split", {{"distance", QString::number(d)}}),
                                         theirs(testFrame(), QStringLiteral("rgbashift=rh=%1:bh=-%1:edge=smear").arg(d))),
              0)
        << d;
  }
}

TEST(StylizeAgainstFfmpeg, MirrorMatchesHflipCropAndHstack) {
  EXPECT_EQ(test::maxChannelDifference(
                ours(testFrame(), "mirror", {{"mode", "0"}}),
                theirs(testFrame(), "split[a][b];[a]crop=160:ih:0:0[l];[b]crop=160:ih:0:0,hflip[r];[l][r]hstack")),
            0);
}

TEST(StylizeAgainstFfmpeg, FlickerTableMatchesLutrgb) {
  for (const int frame : {0, 9, 31}) {
    // flicker at its defaults: amount 0.35, speed 12, so the level holds for 1/12 s.
    const double f = 1.0 - hashUnit(timeSeed(intervalIndex(frame / 30.0, 12.0)), 0xBE26DB86u) * 0.35;
    const QString e = QStringLiteral("clip(round(val*%1),0,255)").arg(f, 0, 'g', 17);
    EXPECT_EQ(test::maxChannelDifference(ours(testFrame(), "flicker", {}, frame),
                                         theirs(testFrame(), QStringLiteral("lutrgb=r='%1':g='%1':b='%1'").arg(e))),
              0)
        << frame;
  }
}

TEST(StylizeAgainstFfmpeg, ChromaKeyMatteBesideChromakeyAndDespill) {
  const QImage keyed = ours(greenScreen(), "chroma_key", {});
  const QImage reference =
      theirs(greenScreen(), "chromakey=color=0x10E020:similarity=0.12:blend=0.04,despill=type=green", "rgba");
  ASSERT_EQ(keyed.size(), reference.size());
  int both = 0, either = 0;
  for (int y = 0; y < keyed.height(); ++y) {
    for (int x = 0; x < keyed.width(); ++x) {
      const bool a = pixelAlpha(keyed.pixel(x, y)) > 127, b = pixelAlpha(reference.pixel(x, y)) > 127;
      both += a && b;
      either += a || b;
    }
  }
  const double iou = either ? double(both) / either : 1.0;
  std::printf("chroma_key matte IoU against chromakey+despill: %.4f\n", iou);
  // Printed, not held to a figure: chromakey measures in chroma only, so it also thins greys.
  EXPECT_GT(iou, 0.5);
  // The green around the picture is gone and the middle of the picture stays.
  EXPECT_EQ(pixelAlpha(keyed.pixel(10, 10)), 0);
  EXPECT_EQ(pixelAlpha(keyed.pixel(160, 90)), 255);
}

}  // namespace
}  // namespace kd
