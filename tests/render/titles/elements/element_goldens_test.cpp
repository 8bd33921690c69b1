// Golden pictures of every element of catalogue parts 1, 2, 4 and 5 at three times, drawn at scale
// 0.5 on a 1280 x 720 canvas (full-frame ones at 0.25, so that no picture is over 320 pixels a
// side). Antialiasing may differ by a level or two between builds, and text edges a little more,
// so pictures are compared with a tolerance. KD_UPDATE_GOLDENS=1 rewrites them (look at them before
// committing).

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

#include "element_fixtures.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {
namespace {

struct Difference {
  int maxChannel = 0;
  double psnr = INFINITY;
};

Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  double squared = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      for (const int shift : {0, 8, 16, 24}) {
        const int e = int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff);
        d.maxChannel = std::max(d.maxChannel, std::abs(e));
        squared += e * e;
      }
    }
  }
  const double mse = squared / (4.0 * a.width() * a.height());
  if (mse > 0) d.psnr = 10 * std::log10(255.0 * 255.0 / mse);
  return d;
}

TEST(ElementGoldens, EveryElementAtThreeTimes) {
  ASSERT_TRUE(qEnvironmentVariable("FONTCONFIG_FILE").endsWith(QLatin1String("fonts.conf")))
      << "run through ctest, which pins the fonts to DejaVu";
  std::vector<ElementDefinition> rows;
  addShapeAndEmojiElements(rows);
  addCalloutElements(rows);
  addGameHudElements(rows);
  addStreamOverlayElements(rows);
  const QString folder = QStringLiteral(KD_ELEMENT_GOLDEN_DIR);
  const bool update = qEnvironmentVariableIntValue("KD_UPDATE_GOLDENS") == 1;
  if (update) QDir().mkpath(folder);
  const Sequence landscape = test::elementCanvas(1280, 720), portrait = test::elementCanvas(720, 1280);
  for (const ElementDefinition& row : rows) {
    // VS Split lays itself out from the frame's shape, so it is also kept on a portrait frame.
    const bool twoShapes = row.id == QLatin1String("vs");
    for (const double t : {0.3, 1.0, 1.8, -0.3, -1.0, -1.8}) {
      if (t < 0 && !twoShapes) continue;
      const Sequence& canvas = t < 0 ? portrait : landscape;
      const QImage picture = test::renderRow(row, canvas, std::abs(t), 6, row.fullFrame ? 0.25 : 0.5)
                                 .convertToFormat(QImage::Format_ARGB32);
      ASSERT_LE(std::max(picture.width(), picture.height()), 320) << row.id.toStdString();
      const QString path = folder + QStringLiteral("/%1%2_%3.png")
                                        .arg(row.id, t < 0 ? QStringLiteral("_portrait") : QString())
                                        .arg(int(std::lround(std::abs(t) * 10)), 2, 10, QLatin1Char('0'));
      if (update) {
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        continue;
      }
      const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
      ASSERT_FALSE(golden.isNull()) << "no golden " << path.toStdString();
      ASSERT_EQ(golden.size(), picture.size()) << path.toStdString();
      const Difference d = compare(picture, golden);
      EXPECT_TRUE(d.maxChannel <= 2 || d.psnr >= 45) << path.toStdString() << ": max channel difference "
                                                     << d.maxChannel << ", PSNR " << d.psnr << " dB";
    }
  }
}

}  // namespace
}  // namespace kd
