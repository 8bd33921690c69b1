// Rows run through the effect harness beside the ffmpeg tool's filters with the same formula, on
// the opaque testsrc2 frame.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

#include "effect_fixtures.h"
#include "render/effects/effect_harness.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Both sides read this one file, so a difference between them comes from the processing and not
// from the source. It is stored without alpha.
QString inputFrame() {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("compare-in.png"));
  if (!QFile::exists(path)) test::testsrc2Frame(QSize(320, 180)).convertToFormat(QImage::Format_RGB888).save(path);
  return path;
}

QImage harness(const QString& id, const std::vector<std::pair<QString, QString>>& settings) {
  EffectHarnessRun run;
  run.effectId = id;
  run.settings = settings;
  QImage picture(inputFrame());
  QString error;
  QStringList problems;
  // The row changes picture in place. EXPECT is used because ASSERT needs a function that returns
  // void, so after a failure the picture is still returned and compared.
  EXPECT_TRUE(runEffectRow(test::builtInEffects(), run, picture, &error, &problems)) << error.toStdString();
  EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString();
  return picture;
}

QImage ffmpeg(const QString& filter, const QString& pixelFormat = QStringLiteral("rgb24")) {
  static int count = 0;
  // The counter gives each call its own output file, so a call that fails cannot pick up the
  // picture of an earlier one in this process.
  const QString out = QDir(test::scratchDir()).filePath(QStringLiteral("compare-out-%1.png").arg(++count));
  EXPECT_TRUE(test::runFfmpeg({"-i", inputFrame(), "-vf", filter, "-pix_fmt", pixelFormat, out})) << filter.toStdString();
  QImage image(out);
  return toPremultipliedArgb(image);
}

QString sameForAll(const QString& expression) {
  // arg replaces all three places of %1 at once. The quotes keep the commas inside the expression
  // from being read as separators between filters.
  return QStringLiteral("lutrgb=r='%1':g='%1':b='%1'").arg(expression);
}

TEST(EffectsAgainstFfmpeg, TableRowsMatchLutrgb) {
  EXPECT_LE(test::maxChannelDifference(harness("brightness", {{"amount", "0.2"}}),
                                       ffmpeg(sameForAll("clip(round(val+0.2*255),0,255)"))),
            1);
  EXPECT_LE(test::maxChannelDifference(harness("contrast", {{"amount", "0.4"}}),
                                       ffmpeg(sameForAll("clip(round((val-127.5)*2.2+127.5),0,255)"))),
            1);
  // The contrast slope here is 0.5 about the middle, 127.5: value 200 becomes 72.5 * 0.5 + 127.5 =
  // 163.75, so 164. With the slope 2.2 above it would reach 287 and be clipped to 255.
  EXPECT_LE(test::maxChannelDifference(harness("contrast", {{"amount", "-0.5"}}),
                                       ffmpeg(sameForAll("clip(round((val-127.5)*0.5+127.5),0,255)"))),
            1);
  // lift_c = lift + liftC, gamma_c = gamma * gammaC, gain_c = gain * gainC.
  const auto lgg = [](double lift, double gamma, double gain) {
    // Lift moves black to %1 and leaves white at 1, then gain %3 scales, and the power 1/%2 comes
    // last. The max with 0 comes before the power because a negative base with a fractional
    // exponent has no real result.
    return QStringLiteral("clip(round(pow(max(((1-val/255)*%1+val/255)*%3,0),1/%2)*255),0,255)")
        .arg(lift)
        .arg(gamma)
        .arg(gain);
  };
  const QImage graded = harness("lift_gamma_gain", {{"lift", "0.05"},
                                                    {"liftR", "0.02"},
                                                    {"gamma", "1.2"},
                                                    {"gammaB", "0.9"},
                                                    {"gain", "0.9"},
                                                    {"gainG", "1.1"}});
  // The combined values for each channel: red lift is 0.05 + 0.02 = 0.07, green gain 0.9 * 1.1 =
  // 0.99, and blue gamma 1.2 * 0.9 = 1.08.
  const QString filter = QStringLiteral("lutrgb=r='%1':g='%2':b='%3'")
                             .arg(lgg(0.07, 1.2, 0.9), lgg(0.05, 1.2, 0.99), lgg(0.05, 1.08, 0.9));
  EXPECT_LE(test::maxChannelDifference(graded, ffmpeg(filter)), 1);
}

TEST(EffectsAgainstFfmpeg, LutMatchesLut3dTrilinear) {
  const QString cube = QDir(test::scratchDir()).filePath(QStringLiteral("compare.cube"));
  {
    // The inner block closes the file, and so flushes it, before the harness and ffmpeg open it.
    QFile file(cube);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const int n = 17;
    QByteArray text = "LUT_3D_SIZE 17\n";
    // The cube format lists red fastest and blue slowest, so red must be the innermost loop. The
    // 17 in the header has to match n, for 4913 entries.
    for (int b = 0; b < n; ++b) {
      for (int g = 0; g < n; ++g) {
        for (int r = 0; r < n; ++r) {
          const double x = r / 16.0, y = g / 16.0, z = b / 16.0;
          // The curves treat the three inputs differently and mix them, so swapped axes would
          // show. Each output stays within 0..1: the first is at most 0.9 + 0.1.
          text += QByteArray::number(std::pow(x, 0.8) * 0.9 + 0.1 * z, 'f', 6) + ' ' +
                  QByteArray::number(y * y, 'f', 6) + ' ' + QByteArray::number(0.5 * z + 0.5 * x * y, 'f', 6) + '\n';
        }
      }
    }
    file.write(text);
  }
  EXPECT_LE(test::maxChannelDifference(harness("lut", {{"file", cube}, {"mix", "1"}}),
                                       ffmpeg(QStringLiteral("lut3d=file='%1':interp=trilinear").arg(cube))),
            1);
}

TEST(EffectsAgainstFfmpeg, SaturationMatchesColorchannelmixerWithRec709Rows) {
  for (const double amount : {0.5, -0.6}) {
    const double f = 1 + amount;
    // Each row of the matrix adds up to (1 - f) + f = 1, so greys stay as they are. For amount
    // 0.5, f is 1.5, kr is -0.1063 and the red-to-red weight is 1.3937.
    const double kr = 0.2126 * (1 - f), kg = 0.7152 * (1 - f), kb = 0.0722 * (1 - f);
    const QString mixer = QStringLiteral("colorchannelmixer=rr=%1:rg=%2:rb=%3:gr=%4:gg=%5:gb=%6:br=%7:bg=%8:bb=%9")
                              .arg(kr + f)
                              .arg(kg)
                              .arg(kb)
                              .arg(kr)
                              .arg(kg + f)
                              .arg(kb)
                              .arg(kr)
                              .arg(kg)
                              .arg(kb + f);
    EXPECT_LE(test::maxChannelDifference(harness("saturation", {{"amount", QString::number(amount)}}), ffmpeg(mixer)),
              1)
        << amount;
  }
}

TEST(EffectsAgainstFfmpeg, OpacityMatchesColorchannelmixerAlphaExactly) {
  // On opaque input 0.5 gives 127.5 and 0.3 gives 76.5, so the two sides must also agree on
  // halves.
  for (const double amount : {0.5, 0.3, 0.77}) {
    const QImage ours = harness("opacity", {{"amount", QString::number(amount)}});
    const QImage theirs =
        ffmpeg(QStringLiteral("format=rgba,colorchannelmixer=aa=%1").arg(amount), QStringLiteral("rgba"));
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (int y = 0; y < ours.height(); ++y) {
      for (int x = 0; x < ours.width(); ++x) {
        // pixel() returns straight colour, but alpha is the same in both forms, and only alpha is
        // compared here.
        worst = std::max(worst, std::abs(pixelAlpha(ours.pixel(x, y)) - pixelAlpha(theirs.pixel(x, y))));
      }
    }
    EXPECT_EQ(worst, 0) << amount;
  }
}

}  // namespace
}  // namespace kd
