// Stylize, keying and look rows through the effect harness beside the ffmpeg tool's filters that do
// the same thing, on opaque pictures made by the ffmpeg tool.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "effect_fixtures.h"
#include "render/effects/effect_harness.h"
#include "render/effects/effect_inputs.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "support/test_support.h"

namespace kd {
namespace {

using Settings = std::vector<std::pair<QString, QString>>;

// Only builds the path inside the scratch directory. Nothing is created here, so callers write the
// file themselves.
QString scratch(const QString& name) {
  return QDir(test::scratchDir()).filePath(name);
}

// The opaque testsrc2 frame as an RGB PNG, the input of both sides.
QString testFrame() {
  const QString path = scratch(QStringLiteral("stylize-in.png"));
  // Written once and reused while the file exists, so a change to the source picture shows only
  // after the old file is removed. Converting to RGB888 drops alpha, and both sides then load the
  // same opaque PNG.
  if (!QFile::exists(path)) test::testsrc2Frame(QSize(320, 180)).convertToFormat(QImage::Format_RGB888).save(path);
  return path;
}

// A green screen with a paler testsrc2 picture standing in front of it in the middle (testsrc2's
// own pure greens would be keyed by both keyers, differently).
QString greenScreen() {
  const QString path = scratch(QStringLiteral("stylize-greenscreen.png"));
  if (!QFile::exists(path)) {
    // The 160x90 picture lands at (320 - 160) / 2 = 80 and (180 - 90) / 2 = 45, so it spans
    // columns 80 to 239 and rows 45 to 134. The matte test picks its two sample points by this
    // layout.
    test::runFfmpeg({"-f", "lavfi", "-i", "color=c=0x10E020:s=320x180", "-f", "lavfi", "-i", "testsrc2=s=160x90,hue=s=0.4",
                     "-filter_complex", "[0][1]overlay=80:45", "-frames:v", "1", "-pix_fmt", "rgb24", path});
  }
  return path;
}

// Runs one effect row over the loaded picture in place. A failed run is recorded by EXPECT_TRUE
// but does not stop the test, so the picture comes back and the comparison after it may fail as
// well.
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

// Sends the same input file through an ffmpeg graph and reads the result back as premultiplied
// ARGB, the form the comparisons with ours() use. The default rgb24 drops alpha, so a graph that
// makes a matte has to ask for rgba.
QImage theirs(const QString& input, const QString& graph, const QString& pixelFormat = QStringLiteral("rgb24")) {
  static int count = 0;
  // The running number gives every call its own output file, so one result never overwrites
  // another within a run.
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
  // Red moves right and blue moves left by the same distance. The shift leaves d columns at an
  // edge without a source pixel, and smear repeats the edge pixel there, so the exact match covers
  // the borders too.
  for (const int d : {1, 7, 30}) {
    EXPECT_EQ(test::maxChannelDifference(ours(testFrame(), "rgb_split", {{"distance", QString::number(d)}}),
                                         theirs(testFrame(), QStringLiteral("rgbashift=rh=%1:bh=-%1:edge=smear").arg(d))),
              0)
        << d;
  }
}

// Both halves come from the left 160 columns, the right one flipped: output column 160 repeats
// column 159 and column 319 repeats column 0.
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
    // Seventeen significant digits carry a double through text unchanged, so ffmpeg multiplies by
    // the very factor computed above. A shorter number could tip a product across a rounding
    // boundary and break the exact match.
    const QString e = QStringLiteral("clip(round(val*%1),0,255)").arg(f, 0, 'g', 17);
    EXPECT_EQ(test::maxChannelDifference(ours(testFrame(), "flicker", {}, frame),
                                         theirs(testFrame(), QStringLiteral("lutrgb=r='%1':g='%1':b='%1'").arg(e))),
              0)
        << frame;
  }
}

TEST(StylizeAgainstFfmpeg, ChromaKeyMatteBesideChromakeyAndDespill) {
  const QImage keyed = ours(greenScreen(), "chroma_key", {});
  // rgba keeps the alpha that chromakey writes; with the default rgb24 the reference would have no
  // matte to compare.
  const QImage reference =
      theirs(greenScreen(), "chromakey=color=0x10E020:similarity=0.12:blend=0.04,despill=type=green", "rgba");
  // Has to stop the test on a mismatch, because the loop reads both pictures at the same
  // coordinates.
  ASSERT_EQ(keyed.size(), reference.size());
  int both = 0, either = 0;
  for (int y = 0; y < keyed.height(); ++y) {
    for (int x = 0; x < keyed.width(); ++x) {
      // A pixel counts as kept when its alpha is in the upper half, 128 or more. Soft edges thus
      // fall on one side or the other before the overlap is measured.
      const bool a = pixelAlpha(keyed.pixel(x, y)) > 127, b = pixelAlpha(reference.pixel(x, y)) > 127;
      both += a && b;
      either += a || b;
    }
  }
  // Shared kept pixels over pixels kept by either side: 90 shared out of 120 gives 0.75. If both
  // mattes were empty this would be 1, and the check on the middle pixel below is what catches
  // that case.
  const double iou = either ? double(both) / either : 1.0;
  std::printf("chroma_key matte IoU against chromakey+despill: %.4f\n", iou);
  // Printed, not held to a figure: chromakey measures in chroma only, so it also thins greys.
  EXPECT_GT(iou, 0.5);
  // The green around the picture is gone and the middle of the picture stays.
  EXPECT_EQ(pixelAlpha(keyed.pixel(10, 10)), 0);
  EXPECT_EQ(pixelAlpha(keyed.pixel(160, 90)), 255);
}

TEST(LooksAgainstFfmpeg, PosterizeAndBlackWhiteMatchLutrgbAndColorchannelmixer) {
  // Five levels leave four steps. A value of 100 gives 100 * 4 / 255 = 1.57, rounds to step 2 and
  // returns as 127.5, which becomes 128. Such halves are where two roundings can differ by the one
  // step allowed.
  const QString poster = QStringLiteral("clip(round(round(val*4/255)*255/4),0,255)");
  EXPECT_LE(test::maxChannelDifference(ours(testFrame(), "posterize", {{"levels", "5"}}),
                                       theirs(testFrame(), QStringLiteral("lutrgb=r='%1':g='%1':b='%1'").arg(poster))),
            1);
  // The same weights feed red, green and blue, which makes the result grey. They add up to 1, so
  // white stays white, and the last 0 takes nothing from alpha.
  const QString row = QStringLiteral("0.2126:0.7152:0.0722:0");
  EXPECT_LE(test::maxChannelDifference(
                ours(testFrame(), "black_white", {{"amount", "1"}, {"contrast", "0"}}),
                theirs(testFrame(), QStringLiteral("colorchannelmixer=%1:%1:%1").arg(row))),
            1);
}

TEST(LooksAgainstFfmpeg, LetterboxMatchesDrawbox) {
  // 320x180 at 1 : 1 leaves side bars of 70 pixels.
  EXPECT_EQ(test::maxChannelDifference(
                ours(testFrame(), "letterbox", {{"ratio", "3"}}),
                theirs(testFrame(), "drawbox=x=0:y=0:w=70:h=ih:color=black:t=fill,drawbox=x=250:y=0:w=70:h=ih:color=black:t=fill")),
            0);
}

using Formula = std::function<void(const double* c, double* out)>;

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// A 65-point cube of the look's formula on straight colours, as the ffmpeg tool's lut3d reads it.
QString cubeOf(const char* name, const Formula& formula) {
  const QString path = scratch(QStringLiteral("%1.cube").arg(QLatin1String(name)));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QByteArray text = "LUT_3D_SIZE 65\n";
  // Red runs fastest and blue slowest, the order a .cube file requires. Swapping the loops would
  // exchange colour axes without any read error.
  for (int b = 0; b < 65; ++b) {
    for (int g = 0; g < 65; ++g) {
      for (int r = 0; r < 65; ++r) {
        const double c[3] = {r / 64.0, g / 64.0, b / 64.0};
        double out[3];
        formula(c, out);
        // The formulas may leave 0 to 1, as sepia's red does at white with 1.07 + 0.06 = 1.13, so
        // each node is clamped before it is written.
        text += QByteArray::number(clamp01(out[0]), 'f', 6) + ' ' + QByteArray::number(clamp01(out[1]), 'f', 6) + ' ' +
                QByteArray::number(clamp01(out[2]), 'f', 6) + '\n';
      }
    }
  }
  // The file closes when it goes out of scope on return, which flushes the text before ffmpeg
  // opens the path.
  file.write(text);
  return path;
}

double lumaOf(const double* c) {
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

TEST(LooksAgainstFfmpeg, ColourLooksMatchLut3dOfTheirFormula) {
  const Formula sepia = [](const double* c, double* out) {
    const double l = lumaOf(c);
    out[0] = 1.07 * l + 0.06;
    out[1] = 0.93 * l + 0.02;
    out[2] = 0.72 * l;
  };
  const Formula cinematic = [](const double* c, double* out) {
    // The weight is 0 up to a luma of 0.35 and reaches 1 at 0.85. It blends the shadow tint into
    // the highlight tint, and the 1.15 contrast then pivots on 0.5.
    const double w = clamp01(2 * (lumaOf(c) - 0.35));
    out[0] = (c[0] + 0.1 * w - 0.06 * (1 - w) - 0.5) * 1.15 + 0.5;
    out[1] = (c[1] + 0.03 * w + 0.02 * (1 - w) - 0.5) * 1.15 + 0.5;
    out[2] = (c[2] + 0.08 * (1 - w) - 0.08 * w - 0.5) * 1.15 + 0.5;
  };
  const Formula thermal = [](const double* c, double* out) {
    static const int palette[7][3] = {{0, 0, 0},     {20, 0, 120},   {160, 0, 160}, {230, 30, 40},
                                      {255, 130, 0}, {255, 230, 40}, {255, 255, 255}};
    const double p = 6 * clamp01(lumaOf(c));
    // Seven colours make six segments. At luma 1, p is 6, and the cap at 5 keeps palette[i + 1]
    // inside the table with a fraction of 1, giving the last colour. Luma 0.25 gives p = 1.5,
    // halfway between the second and third colours: (90, 0, 140).
    const int i = std::min(int(p), 5);
    for (int k = 0; k < 3; ++k) out[k] = (palette[i][k] + (palette[i + 1][k] - palette[i][k]) * (p - i)) / 255.0;
  };
  const struct {
    const char* id;
    const Formula* formula;
  } looks[] = {{"sepia", &sepia}, {"cinematic", &cinematic}, {"thermal", &thermal}};
  for (const auto& look : looks) {
    const QString cube = cubeOf(look.id, *look.formula);
    const int difference = test::maxChannelDifference(
        ours(testFrame(), look.id, {}), theirs(testFrame(), QStringLiteral("lut3d=file='%1':interp=trilinear").arg(cube)));
    std::printf("%s against lut3d of its formula: at most %d apart\n", look.id, difference);
    // Trilinear steps of 1/64 follow the piecewise-linear formulas closely but not exactly at their kinks.
    EXPECT_LE(difference, 3) << look.id;
  }
}

}  // namespace
}  // namespace kd
