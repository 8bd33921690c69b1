// Every drawing row of the core part gives the same bytes twice, and the same bytes whether its
// passes run in bands on the pool or inline (as when called from inside a band).

#include <gtest/gtest.h>

#include <vector>

#include "effect_fixtures.h"
#include "render/effects/lut_file_cache.h"
#include "render/row_bands.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

namespace kd {
namespace {

// Keys left out of values keep the row's defaults, so an empty map runs the row exactly at them.
struct Setting {
  const char* id;
  std::map<QString, double> values;
};

// Each drawing row at its defaults and at one or two other settings.
const Setting kSettings[] = {
    {"brightness", {{"amount", 0.3}}},
    {"contrast", {{"amount", -0.4}}},
    {"saturation", {{"amount", 0.6}}},
    {"exposure", {{"stops", -1.2}}},
    {"temperature", {{"amount", 0.4}}},
    {"tint", {{"amount", 0.4}}},
    {"highlights_shadows", {{"highlights", -0.6}, {"shadows", 0.5}}},
    {"color_correction", {{"exposure", 0.4}, {"temperature", 0.2}, {"shadows", 0.3}, {"saturation", 0.2}}},
    {"lift_gamma_gain", {{"lift", 0.1}, {"gammaR", 1.3}}},
    {"curves", {{"master1", 0.35}}},
    {"color_wheels", {{"midAmount", 0.5}}},
    {"lut", {{"mix", 0.7}}},
    {"blur", {}},
    {"blur", {{"radius", 60}}},
    {"sharpen", {}},
    {"denoise", {}},
    {"vignette", {}},
    {"vignette", {{"amount", -0.6}}},
    {"opacity", {{"amount", 0.4}}},
    {"crop", {{"left", 0.1}, {"bottom", 0.2}, {"feather", 12}}},
    {"view360", {{"turn", 40}, {"tilt", -20}}},
    {"transform", {{"positionX", 30}, {"scale", 0.7}, {"rotation", 15}}},
};

QString lutPath() {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("determinism.cube"));
  if (!QFile::exists(path)) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Size 2 needs 2 x 2 x 2 = 8 entries, with red changing fastest. Closing the file at the end
    // of this block puts the text on disk before an effect reads the path.
    file.write("LUT_3D_SIZE 2\n0 0 0\n1 0.2 0\n0 1 0.3\n1 1 0\n0.1 0 1\n1 0 1\n0 1 1\n1 1 0.8\n");
  }
  return path;
}

QImage runInline(const QString& id, const QImage& picture, const EffectValues& values) {
  QImage out;
  // One band gives one call of the lambda, whose own passes then run inline. Waiting comes before
  // the return because the lambda fills out by reference.
  std::vector<RowBand> bands{{0, 1}};
  startImageKernel(bands, [&](int, int) { out = test::applied(id, picture, values); }).waitForFinished();
  return out;
}

// The first pooled run is the reference for both a second pooled run and the inline run. The odd
// size, 641 x 361, gives rows and bands that do not divide evenly.
TEST(EffectsDeterminism, SameBytesTwiceAndBandedEqualsInline) {
  for (const QSize size : {QSize(1920, 1080), QSize(641, 361)}) {
    const QImage picture = test::testsrc2Frame(size);
    // Null images compare equal to each other, so without this check a missing frame could let the
    // comparisons pass on nothing.
    ASSERT_FALSE(picture.isNull());
    for (const Setting& setting : kSettings) {
      SCOPED_TRACE(testing::Message() << setting.id << " at " << size.width() << "x" << size.height());
      EffectValues values = test::valuesOf(setting.id, setting.values);
      // valuesOf sets numbers only, so the path of the table has to be added to the strings here.
      if (QLatin1String(setting.id) == QLatin1String("lut")) values.strings[QStringLiteral("file")] = lutPath();
      const QImage first = test::applied(setting.id, picture, values);
      EXPECT_EQ(test::applied(setting.id, picture, values), first);
      EXPECT_EQ(runInline(setting.id, picture, values), first);
    }
  }
}

}  // namespace
}  // namespace kd
