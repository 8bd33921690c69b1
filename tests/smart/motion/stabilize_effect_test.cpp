// The stabilize effect: the path text and its parser, the smoothing and zoom, the cached look-up and
// the pixel work, on several threads at once.

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <thread>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "smart/motion/stabilize_effect.h"

namespace kd {
namespace {

QImage pattern(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
  return image;
}

EffectValues valuesOf(const QString& path, double smoothness, double fill) {
  EffectValues values;
  values.numbers = {{QStringLiteral("smoothness"), smoothness}, {QStringLiteral("fill"), fill}};
  values.strings = {{QStringLiteral("path"), path}};
  return values;
}

EffectContext at(double sourceTimeUs) {
  EffectContext context;
  context.sourceTimeUs = sourceTimeUs;
  return context;
}

// A path jumping between two far places every frame: the strongest possible shake.
QString jumpyPath(int frames, double amplitude) {
  std::vector<ShakeSample> samples;
  for (int i = 0; i < frames; ++i)
    samples.push_back({qint64(i) * 33333, (i % 2 ? amplitude : -amplitude), 0.0, (i % 2 ? 5.0 : -5.0)});
  return shakePathText(samples);
}

TEST(StabilizePath, TextIsFixedWhateverTheLocale) {
  const std::vector<ShakeSample> samples = {{0, 0, 0, 0}, {33333, 0.0041667, -0.00125, 0.031}};
  const QString expected = QStringLiteral("0,0.000000,0.000000,0.0000;33,0.004167,-0.001250,0.0310");
  EXPECT_EQ(shakePathText(samples), expected);
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(shakePathText(samples), expected);
  EXPECT_EQ(parseShakePath(expected).size(), 2u);
  QLocale::setDefault(before);
}

TEST(StabilizePath, ParserKeepsOnlyWellFormedEntriesSorted) {
  struct Case {
    const char* text;
    std::vector<qint64> times;
  };
  const Case cases[] = {
      {"66,0,0,0;;0,0,0,0;5,1,2;7,x,0,0;9,100,0,0", {0, 66000}},
      {"3,0,0,0,0;4,0,0,1e6;5,0,nan,0;6,0,inf,0;8,0,-99.5,-99999", {8000}},
      {"", {}},
      {";;;", {}},
      {"2,0.1,0,0;1,0.2,0,0;1,0.3,0,0", {1000, 1000, 2000}},
  };
  for (const Case& c : cases) {
    const std::vector<ShakeSample> parsed = parseShakePath(QString::fromLatin1(c.text));
    std::vector<qint64> times;
    for (const ShakeSample& s : parsed) times.push_back(s.timeUs);
    EXPECT_EQ(times, c.times) << c.text;
  }
  // Equal times keep their text order.
  const std::vector<ShakeSample> ties = parseShakePath(QStringLiteral("2,0.1,0,0;1,0.2,0,0;1,0.3,0,0"));
  EXPECT_DOUBLE_EQ(ties[0].x, 0.2);
  EXPECT_DOUBLE_EQ(ties[1].x, 0.3);
  // The round trip keeps milliseconds and the stated decimals.
  const std::vector<ShakeSample> back = parseShakePath(shakePathText({{1234567, 0.1234567, -0.5, 12.34567}}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].timeUs, 1234000);
  EXPECT_DOUBLE_EQ(back[0].x, 0.123457);
  EXPECT_DOUBLE_EQ(back[0].angle, 12.3457);
}

TEST(StabilizeCorrections, WidthZoomAndLookUp) {
  // One entry is not a path: the identity.
  const StabilizeCorrection one = stabilizeCorrectionAt(QStringLiteral("0,0.1,0.1,3"), 0, 0.5, 16.0 / 9.0);
  EXPECT_EQ(one.dx, 0.0);
  EXPECT_EQ(one.scale, 1.0);

  // An impulse in the middle of a long path shows the filter's reach: radius 3 at smoothness 0 (and
  // below), 138 at 1 (and above).
  std::vector<ShakeSample> impulse(401);
  for (size_t i = 0; i < impulse.size(); ++i) impulse[i].timeUs = qint64(i) * 1000;
  impulse[200].x = 0.01;
  const struct {
    double smoothness;
    int radius;
  } widths[] = {{0.0, 3}, {-1.0, 3}, {1.0, 138}, {2.0, 138}, {0.5, 71}};
  for (const auto& w : widths) {
    const std::vector<StabilizeCorrection> c = stabilizeCorrections(impulse, w.smoothness, 1.0);
    EXPECT_NE(c[size_t(200 + w.radius)].dx, 0.0) << w.smoothness;
    EXPECT_EQ(c[size_t(200 + w.radius + 1)].dx, 0.0) << w.smoothness;
  }

  // Halfway between two samples takes the later one; before the first the first, after the last the last.
  const std::vector<ShakeSample> two = {{0, 0, 0, 0}, {1000, 0, 0, 0}, {3000, 0, 0, 0}};
  EXPECT_EQ(nearestShakeSample(two, 500), 1u);
  EXPECT_EQ(nearestShakeSample(two, 499), 0u);
  EXPECT_EQ(nearestShakeSample(two, 2000), 2u);
  EXPECT_EQ(nearestShakeSample(two, -50), 0u);
  EXPECT_EQ(nearestShakeSample(two, 99999), 2u);

  // The zoom never passes 1.6; zeros need none.
  const std::vector<StabilizeCorrection> strong = stabilizeCorrections(parseShakePath(jumpyPath(30, 0.4)), 1.0, 16.0 / 9.0);
  EXPECT_DOUBLE_EQ(strong.front().scale, 1.6);
  const std::vector<StabilizeCorrection> flat = stabilizeCorrections(std::vector<ShakeSample>(5), 0.6, 1.0);
  EXPECT_DOUBLE_EQ(flat.front().scale, 1.0);
}

TEST(StabilizeEffect, PixelWork) {
  const QImage source = pattern(160, 90);
  // An all-zero path leaves the frame byte for byte.
  QImage untouched = source;
  applyStabilize(untouched, valuesOf(QStringLiteral("0,0,0,0;33,0,0,0;66,0,0,0"), 0.6, 1.0), at(33000));
  EXPECT_EQ(untouched, source);
  // No source time, or no path: unchanged.
  const QString strong = jumpyPath(30, 0.4);
  QImage noTime = source;
  applyStabilize(noTime, valuesOf(strong, 1.0, 1.0), at(-1));
  EXPECT_EQ(noTime, source);
  QImage noPath = source;
  applyStabilize(noPath, valuesOf(QString(), 1.0, 1.0), at(0));
  EXPECT_EQ(noPath, source);

  // "Hide edges": a frame whose only change is the zoom shows how far it went. At 100 % the whole
  // 1.6 zoom, at 50 % half the extra (1.3), at 0 % none; the centre stays where it is.
  std::vector<ShakeSample> zoomOnly;
  for (int i = 0; i < 30; ++i) zoomOnly.push_back({qint64(i) * 33333, (i == 15 ? 1.0 : 0.0), 0.0, 0.0});
  const QString zoomPath = shakePathText(zoomOnly);
  const StabilizeCorrection c = stabilizeCorrectionAt(zoomPath, 0, 0.0, 160.0 / 90.0);
  ASSERT_DOUBLE_EQ(c.scale, 1.6);
  ASSERT_NEAR(c.dx, 0.0, 1e-4);
  const struct {
    double fill;
    double zoom;
  } fills[] = {{1.0, 1.6}, {0.5, 1.3}, {0.0, 1.0}};
  for (const auto& f : fills) {
    QImage image = source;
    applyStabilize(image, valuesOf(zoomPath, 0.0, f.fill), at(0));
    QImage expected(source.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(80, 45);
    painter.scale(f.zoom, f.zoom);
    painter.rotate(c.angle);
    painter.translate(c.dx * 160, c.dy * 90);
    painter.translate(-80, -45);
    painter.drawImage(0, 0, source);
    painter.end();
    EXPECT_EQ(image, expected) << f.fill;
  }
}

TEST(StabilizeEffect, CachesStayBoundedAndThreadsAgree) {
  for (int i = 0; i < 17; ++i) {
    (void)stabilizeCorrectionAt(jumpyPath(10 + i, 0.01), 0, 0.5, 1.5);
    const auto [paths, corrections] = stabilizeCacheSizes();
    EXPECT_LE(paths, 16u);
    EXPECT_LE(corrections, 16u);
  }
  // Eight threads on one path, some of them also filling the caches with other texts meanwhile.
  const QString path = jumpyPath(120, 0.05);
  const QImage source = pattern(96, 54);
  QImage reference = source;
  applyStabilize(reference, valuesOf(path, 0.7, 1.0), at(33333 * 40));
  std::vector<QImage> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t]() {
      for (int round = 0; round < 20; ++round) {
        if (t % 2) (void)stabilizeCorrectionAt(jumpyPath(20 + round + 30 * t, 0.02), 0, 0.3, 1.0);
        QImage image = source;
        applyStabilize(image, valuesOf(path, 0.7, 1.0), at(33333 * 40));
        results[size_t(t)] = image;
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const QImage& image : results) EXPECT_EQ(image, reference);
}

}  // namespace
}  // namespace kd
