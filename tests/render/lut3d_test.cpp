/*
 * Checks the .cube loader and the table lookup it feeds. The loading tests write small text files
 * into a scratch folder, read them back through loadCubeLut and compare the result, the exact
 * message and the untouched output on refusal. The applying tests take tables loaded that way, or
 * filled with random entries, and run applyLut3d on pictures in place. Expected pixels come from
 * worked constants or from a slow per-pixel reference, which the real pass must equal byte for
 * byte under each processor limit.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <random>

#include "image_fixtures.h"
#include "render/lut3d.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::makeImage;
using test::pixelAt;
using test::uniformImage;

// Writes a file into the scratch folder and returns its path. A name used again replaces the
// earlier file because of Truncate. The file is flushed and closed when the local QFile is
// destroyed on return, so the loader sees the whole text. EXPECT is used because ASSERT would need
// a function returning void.
QString writeCube(const QString& name, const QByteArray& text) {
  const QString path = QDir(test::scratchDir()).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  return path;
}

// The eight data lines of a size-2 table: output = f(input) per channel, red fastest.
QByteArray dataLines(float (*f)(float)) {
  // Blue is the outermost loop and red the innermost, so with same the text starts "0 0 0", "1 0
  // 0", "0 1 0". The comment case below relies on this: it looks for the line "1 0 0" between two
  // line breaks.
  QByteArray lines;
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        lines +=
            QByteArray::number(f(r)) + ' ' + QByteArray::number(f(g)) + ' ' + QByteArray::number(f(b)) + '\n';
  return lines;
}

float same(float v) {
  return v;
}
// Swaps the two end points, so the table's first line becomes "1 1 1" and interpolation between
// the points gives 1 - v for each channel.
float inverse(float v) {
  return 1.0f - v;
}

TEST(CubeLut, LoadsAndRefusesWithItsMessages) {
  const QByteArray identity = dataLines(same);
  struct Case {
    const char* name;
    QByteArray text;
    QString error;  // %1 is the path; empty when the file loads
  };
  // Expected counts are the cube of the size: 2 gives 8, 3 gives 27 and 256 gives 16777216. Data
  // lines with fewer or more than three fields are skipped, while three fields with one that is
  // not a finite float refuse the file. Several range cases have no size line and still expect the
  // range message, so a bad range must be reported before the entry count. In "empty domain" only
  // blue runs from the default 0 to 0, and one such channel is enough.
  const Case cases[] = {
      {"identity", "TITLE \"x\"\nLUT_3D_SIZE 2\n" + identity, {}},
      {"comments and blanks",
       "# made by hand\n\nLUT_3D_SIZE 2 # two points\n\n" +
           QByteArray(identity).replace("\n1 0 0\n", "\n1 0 0 # red\n") + "# end\n",
       {}},
      {"data before size", identity + "LUT_3D_SIZE 2\n", {}},
      {"short and long lines skipped", "LUT_3D_SIZE 2\n1 2\n1 2 3 4\n" + identity, {}},
      {"crlf", QByteArray("LUT_3D_SIZE 2\r\n") + QByteArray(identity).replace("\n", "\r\n"), {}},
      {"size 1", "LUT_3D_SIZE 1\n" + identity, "Unsupported LUT size 1 in %1."},
      {"size 257", "LUT_3D_SIZE 257\n", "Unsupported LUT size 257 in %1."},
      {"size missing", "LUT_3D_SIZE\n" + identity, "Unsupported LUT size 0 in %1."},
      {"size word", "LUT_3D_SIZE two\n", "Unsupported LUT size 0 in %1."},
      {"size beyond int", "LUT_3D_SIZE 99999999999\n", "Unsupported LUT size 0 in %1."},
      {"one-dimensional", "LUT_1D_SIZE 1024\n", "%1 is a 1D LUT; Kadrelino supports 3D .cube LUTs."},
      {"no size", identity, "%1 is not a valid 3D .cube LUT (expected 0 entries, found 8)."},
      {"lower-case size", "lut_3d_size 2\n" + identity,
       "%1 is not a valid 3D .cube LUT (expected 0 entries, found 8)."},
      {"too few entries", "LUT_3D_SIZE 3\n" + identity,
       "%1 is not a valid 3D .cube LUT (expected 27 entries, found 8)."},
      {"too many entries", "LUT_3D_SIZE 2\n" + identity + "0 0 0\n",
       "%1 is not a valid 3D .cube LUT (expected 8 entries, found 9)."},
      {"short domain", "DOMAIN_MIN 0 0  # x\nLUT_3D_SIZE 2\n" + identity,
       "%1 is not a valid 3D .cube LUT: \"DOMAIN_MIN 0 0\" is not a range."},
      {"word in domain", "DOMAIN_MAX 1 one 1\n",
       "%1 is not a valid 3D .cube LUT: \"DOMAIN_MAX 1 one 1\" is not a range."},
      {"infinite domain", "DOMAIN_MAX 1 inf 1\n",
       "%1 is not a valid 3D .cube LUT: \"DOMAIN_MAX 1 inf 1\" is not a range."},
      {"short input range", "LUT_3D_INPUT_RANGE 0\n",
       "%1 is not a valid 3D .cube LUT: \"LUT_3D_INPUT_RANGE 0\" is not a range."},
      {"empty domain", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 1 0\n" + identity,
       "%1 is not a valid 3D .cube LUT: its input range ends where it begins."},
      {"word in data", "LUT_3D_SIZE 2\n0.5 abc 0.2\n",
       "%1 is not a valid 3D .cube LUT: \"0.5 abc 0.2\" is not three numbers."},
      {"nan in data", "LUT_3D_SIZE 2\n0 nan 0\n",
       "%1 is not a valid 3D .cube LUT: \"0 nan 0\" is not three numbers."},
      {"float overflow", "LUT_3D_SIZE 2\n0 1e39 0\n",
       "%1 is not a valid 3D .cube LUT: \"0 1e39 0\" is not three numbers."},
      {"large size, short file", "LUT_3D_SIZE 256\n0 0 0\n",
       "%1 is not a valid 3D .cube LUT (expected 16777216 entries, found 1)."},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The running number gives each case its own file, so no case can read the text of another.
    const QString path = writeCube(QStringLiteral("case%1.cube").arg(n++), c.text);
    Lut3d lut;
    lut.size = 5;  // changed only on success
    QString error;
    const bool loaded = loadCubeLut(path, lut, &error);
    if (c.error.isEmpty()) {
      EXPECT_TRUE(loaded) << c.name << ": " << error.toStdString();
      EXPECT_EQ(lut.size, 2) << c.name;
      EXPECT_TRUE(lut.isUsable()) << c.name;
    } else {
      // A refusal must leave the caller's table alone: the size stays at the marker 5 and no
      // values appear, even where some data lines had been read before the error.
      EXPECT_FALSE(loaded) << c.name;
      EXPECT_EQ(error, c.error.arg(QDir::toNativeSeparators(path))) << c.name;
      EXPECT_EQ(lut.size, 5) << c.name;
      EXPECT_TRUE(lut.values.empty()) << c.name;
    }
  }
}

TEST(CubeLut, DomainsAndFileProblems) {
  Lut3d lut;
  // LUT_3D_INPUT_RANGE carries one pair for all three channels, so "0 2" becomes a minimum of 0
  // and a maximum of 2 in each. The DOMAIN lines in the next file give each channel its own
  // limits, and they must replace the range already held in the same lut.
  ASSERT_TRUE(
      loadCubeLut(writeCube("range.cube", "LUT_3D_INPUT_RANGE 0 2\nLUT_3D_SIZE 2\n" + dataLines(same)), lut));
  EXPECT_EQ(lut.domainMin, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(lut.domainMax, (std::array<float, 3>{2, 2, 2}));
  ASSERT_TRUE(loadCubeLut(
      writeCube("domain.cube", "DOMAIN_MIN -1 0 0.5\nDOMAIN_MAX 1 2 1.5\nLUT_3D_SIZE 2\n" + dataLines(same)),
      lut));
  EXPECT_EQ(lut.domainMin, (std::array<float, 3>{-1, 0, 0.5f}));
  EXPECT_EQ(lut.domainMax, (std::array<float, 3>{1, 2, 1.5f}));

  QString error;
  const QString missing = QDir(test::scratchDir()).filePath("missing.cube");
  EXPECT_FALSE(loadCubeLut(missing, lut, &error));
  // Only the fixed start is compared, since the reason after the colon can differ between systems.
  EXPECT_TRUE(error.startsWith(
      QStringLiteral("Kadrelino could not open the LUT %1: ").arg(QDir::toNativeSeparators(missing))))
      << error.toStdString();
  EXPECT_FALSE(loadCubeLut(test::scratchDir(), lut, &error));  // a folder

  // Refused by its size before a byte is read (a sparse file, so the test writes nothing).
  const QString huge = QDir(test::scratchDir()).filePath("huge.cube");
  {
    // The inner block closes the file before the loader opens it. One byte above the limit is the
    // smallest size that must be refused.
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kMaxCubeFileBytes + 1));
  }
  EXPECT_FALSE(loadCubeLut(huge, lut, &error));
  EXPECT_EQ(error, QStringLiteral("%1 is too large for a 3D .cube LUT (more than 1024 MB).")
                       .arg(QDir::toNativeSeparators(huge)));

  // One endless line is skipped without being held in memory.
  QByteArray longLine(200 * 1024, '7');
  // The line holds 204800 sevens and then " 1 1", so it has three fields and its first number is
  // far beyond a float. Parsed normally it would be refused like the 1e39 case; loading succeeds
  // only if the length is dealt with first.
  EXPECT_TRUE(
      loadCubeLut(writeCube("long.cube", "LUT_3D_SIZE 2\n" + longLine + " 1 1\n" + dataLines(same)), lut));
  // The device opens without error but yields no bytes, so the failure is the entry count and not
  // the opening.
  EXPECT_FALSE(loadCubeLut(QStringLiteral("/dev/null"), lut, &error));
  EXPECT_EQ(error, QStringLiteral("/dev/null is not a valid 3D .cube LUT (expected 0 entries, found 0)."));
}

TEST(CubeLut, Apply) {
  Lut3d identity;
  ASSERT_TRUE(loadCubeLut(writeCube("id.cube", "LUT_3D_SIZE 2\n" + dataLines(same)), identity));
  // Interpolating between 0 and 1 returns the input, so any share of the mapped colour must give
  // the same bytes, including a mix above 1.
  for (double mix : {1.0, 0.37, 3.0}) {
    QImage image = test::randomPremultiplied(64, 70, 21, true);
    const QImage before = image.copy();
    applyLut3d(image, identity, mix);
    EXPECT_EQ(image, before) << mix;
  }

  Lut3d invert;
  ASSERT_TRUE(loadCubeLut(writeCube("inv.cube", "LUT_3D_SIZE 2\n" + dataLines(inverse)), invert));
  struct Case {
    double mix;
    quint32 in, out;
  };
  // In the first case red 200 becomes 55 (0x37), green 100 becomes 155 (0x9B) and blue 0 becomes
  // 255. In the last, red 64 at alpha 128 is 127.5 unpremultiplied, inverts to 127.5 and returns
  // to 64, while green and blue go from 0 to 255 and end at the alpha, 128.
  const Case cases[] = {
      {1.0, 0xFFC86400u, 0xFF379BFFu},
      {0.5, 0xFFC86400u, 0xFF808080u},  // half way: (55 - 200) / 2 + 200 = 127.5
      {3.0, 0xFFC86400u, 0xFF379BFFu},  // above 1 counts as 1
      {1.0, 0x00000000u, 0x00000000u},  // transparent pixels are never changed
      {1.0, 0x80400000u, 0x80408080u},  // mapped unpremultiplied, premultiplied again
  };
  for (const Case& c : cases) {
    QImage image = uniformImage(3, 3, c.in);
    applyLut3d(image, invert, c.mix);
    EXPECT_EQ(pixelAt(image, 1, 1), c.out) << c.mix << " " << std::hex << c.in;
  }

  // Values above 1 in a table keep half-transparent pixels valid.
  Lut3d bright = invert;
  // At alpha 128 an entry of 4.0 would give 512 after premultiplication, so the result has to be
  // held to the alpha.
  for (float& v : bright.values) v = 4.0f;
  QImage soft = test::randomPremultiplied(40, 40, 22);
  applyLut3d(soft, bright, 1.0);
  EXPECT_TRUE(test::isValidPremultiplied(soft));

  // An unusable table or no mix leaves the picture as it was, format included.
  Lut3d broken = invert;
  // A size-2 table needs 2 * 2 * 2 * 3 = 24 floats; with 23 the size and the values no longer
  // agree.
  broken.values.pop_back();
  for (const auto& [table, mix] : {std::pair{broken, 1.0}, std::pair{invert, 0.0}, std::pair{Lut3d{}, 1.0}}) {
    // The picture starts in another format so that even a conversion that keeps the colours would
    // show.
    QImage rgb(4, 4, QImage::Format_RGB32);
    rgb.fill(0xFF112233u);
    applyLut3d(rgb, table, mix);
    EXPECT_EQ(rgb.format(), QImage::Format_RGB32);
  }
}


// The trilinear lookup by its definition, one pixel at a time: coordinates of the unpremultiplied
// colour, interpolation along red, green, blue (neighbour differences in float), the mix, the
// premultiplication and the rounding within the alpha.
QImage plainLut(QImage image, const Lut3d& lut, double mix) {
  // The image is taken by value and scanLine detaches it from shared data, so the caller's source
  // stays intact for the next comparison.
  mix = std::min(mix, 1.0);
  const int n = lut.size;
  // Distances in floats between neighbours: 3 along red, one row along green, one plane along
  // blue. For size 17 these are 3, 51 and 867.
  const size_t stepG = size_t(n) * 3, stepB = size_t(n) * n * 3;
  // The negated comparison sends NaN to 0 along with values at or below -0.5, before lround could
  // see them.
  const auto rounded = [](double v, int hi) { return !(v > -0.5) ? 0 : v >= hi ? hi : std::min(hi, int(std::lround(v))); };
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const quint32 p = row[x];
      const int a = int(p >> 24);
      // Transparent pixels keep their bytes, and skipping them also avoids dividing by a zero
      // alpha below.
      if (a == 0) continue;
      double c[3] = {double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF)};
      int index[3];
      double fraction[3];
      for (int k = 0; k < 3; ++k) {
        if (a < 255) c[k] *= 255.0 / a;
        const double lo = lut.domainMin[k], span = double(lut.domainMax[k]) - double(lut.domainMin[k]);
        // With size 33 and a domain of 0.1 to 0.9, a channel of 128 gives (0.502 - 0.1) / 0.8 * 32
        // = 16.08: cell 16, fraction 0.08. Colours outside the domain are clamped to its nearest
        // end.
        const double t = std::clamp((c[k] / 255.0 - lo) / span, 0.0, 1.0) * (n - 1);
        // The top point uses the last cell with fraction 1 instead of a cell of its own, so the
        // neighbour at index + 1 stays inside the table. For size 17, t = 16 gives index 15.
        index[k] = std::min(int(t), n - 2);
        fraction[k] = t - index[k];
      }
      const float* cell = lut.values.data() + index[2] * stepB + index[1] * stepG + size_t(index[0]) * 3;
      int out[3];
      for (int ch = 0; ch < 3; ++ch) {
        const float* q = cell + ch;
        const auto along = [&](size_t at) { return q[at] + double(q[at + 3] - q[at]) * fraction[0]; };
        // The first digit is the step along green and the second the step along blue; red is
        // already interpolated in each of the four.
        const double r00 = along(0), r10 = along(stepG), r01 = along(stepB), r11 = along(stepB + stepG);
        const double g0 = r00 + (r10 - r00) * fraction[1], g1 = r01 + (r11 - r01) * fraction[1];
        // The mix is taken against the unpremultiplied colour, so premultiplying has to come after
        // it. The limit a in the rounding then keeps each channel within the alpha.
        double v = ((g0 + (g1 - g0) * fraction[2]) * 255.0 - c[ch]) * mix + c[ch];
        if (a < 255) v *= a / 255.0;
        out[ch] = rounded(v, a);
      }
      row[x] = quint32(a) << 24 | quint32(out[0]) << 16 | quint32(out[1]) << 8 | quint32(out[2]);
    }
  }
  return image;
}

// Random tables of several sizes (entries a little outside 0..1, shifted domains) on noisy opaque
// and translucent pictures give the plain bytes, with one band or several.
TEST(CubeLut, ApplyGivesThePlainBytesInAnyBands) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> entry(-0.1f, 1.15f);
  struct Case {
    int size;
    float domainLow, domainHigh;
    double mix;
  };
  const Case cases[] = {{2, 0.0f, 1.0f, 1.0}, {17, 0.0f, 1.0f, 0.6}, {33, 0.1f, 0.9f, 1.0}, {65, -0.2f, 1.3f, 0.25}};
  for (const Case& c : cases) {
    Lut3d lut;
    lut.size = c.size;
    lut.values.resize(size_t(c.size) * c.size * c.size * 3);
    for (float& v : lut.values) v = entry(rng);
    // Green keeps 0 to 1 while red and blue are shifted, so in the cases with a shifted domain a
    // mix-up of the channels' limits changes the bytes.
    lut.domainMin = {c.domainLow, 0.0f, c.domainLow};
    lut.domainMax = {c.domainHigh, 1.0f, c.domainHigh};
    for (bool opaque : {true, false}) {
      const QImage source = test::randomPremultiplied(83, 75, unsigned(c.size), opaque);
      const QImage expected = plainLut(source, lut, c.mix);
      for (int processors : test::kBandProcessorCounts) {
        // The limit object has to live until the end of the loop body so that it covers the call.
        // Each round starts from a new copy because applyLut3d writes into its argument.
        const test::ProcessorLimit limit(processors);
        QImage mapped = source.copy();
        applyLut3d(mapped, lut, c.mix);
        EXPECT_EQ(mapped, expected) << c.size << " opaque " << opaque << " processors " << processors;
      }
    }
  }
}

}  // namespace
}  // namespace kd
