#include <gtest/gtest.h>

#include "playback/video_scopes.h"

namespace kd::test {
namespace {

QImage solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

TEST(VideoScopes, WithoutAFrameOnlyTheBackground) {
  const QImage scope = renderScope(QImage(), 0, QSize(204, 128));
  ASSERT_EQ(scope.size(), QSize(204, 128));
  for (int y = 0; y < scope.height(); y += 9) {
    for (int x = 0; x < scope.width(); x += 7) ASSERT_EQ(scope.pixel(x, y), qRgb(14, 15, 18)) << x << "," << y;
  }
  EXPECT_EQ(renderScope(QImage(), 3, QSize(10, 10)).size(), QSize(32, 32));
  EXPECT_TRUE(renderScope(solid({8, 8}, Qt::white), 7, QSize(100, 100)).isNull());
}

TEST(VideoScopes, WideFramesAreCountedAt480) {
  EXPECT_EQ(prepareScopeFrame(solid({1920, 1080}, Qt::red)).size(), QSize(480, 270));
  EXPECT_EQ(prepareScopeFrame(solid({320, 180}, Qt::red)).size(), QSize(320, 180));
  EXPECT_EQ(prepareScopeFrame(solid({320, 180}, Qt::red)).format(), QImage::Format_RGB32);
}

TEST(VideoScopes, WhiteFillsTheTopBinsAndBlackTheBottomOnes) {
  const std::vector<int> white = histogramCounts(prepareScopeFrame(solid({10, 10}, Qt::white)));
  EXPECT_EQ(white[255], 100);        // red
  EXPECT_EQ(white[256 + 255], 100);  // green
  EXPECT_EQ(white[512 + 255], 100);  // blue
  EXPECT_EQ(white[768 + 254], 100);  // luma: the double sum for white is just below 255
  const std::vector<int> black = histogramCounts(prepareScopeFrame(solid({10, 10}, Qt::black)));
  EXPECT_EQ(black[0], 100);
  EXPECT_EQ(black[768], 100);
  // Bins 0 and 255 do not raise the peak: black draws a full-height bar at the left.
  const QImage histogram = renderHistogram(prepareScopeFrame(solid({10, 10}, Qt::black)), QSize(200, 100));
  EXPECT_NE(histogram.pixel(6, 50), qRgb(14, 15, 18));
  EXPECT_EQ(histogram.pixel(100, 50), qRgb(14, 15, 18));
}

TEST(VideoScopes, VectorscopePlacesGreyInTheMiddleAndRedOnItsTarget) {
  const QSize size(200, 200);
  EXPECT_EQ(vectorscopePoint(qRgb(128, 128, 128), size), QPoint(100, 100));
  EXPECT_EQ(vectorscopePoint(qRgb(0, 0, 0), size), QPoint(100, 100));
  // The "R" target square is centred on the 75 % red colour's own position.
  const QPoint red = vectorscopePoint(qRgb(191, 0, 0), size);
  const double r = (200 - 12) / 2.0;
  const double R = 191 / 255.0;
  const double Y = 0.2126 * R;
  const QPointF target(100 + (0 - Y) / 1.8556 * 2 * r, 100 - (R - Y) / 1.5748 * 2 * r);
  EXPECT_LT(std::abs(red.x() - target.x()), 5.0);
  EXPECT_LT(std::abs(red.y() - target.y()), 5.0);
  const QImage scope = renderVectorscope(prepareScopeFrame(solid({20, 20}, QColor(191, 0, 0))), size);
  const QColor lit = scope.pixelColor(red);
  EXPECT_GT(lit.red(), 200);
}

TEST(VideoScopes, WaveformOfBlackLiesOnItsBottomRows) {
  const QImage scope = renderWaveformScope(prepareScopeFrame(solid({64, 36}, Qt::black)), QSize(200, 120), false);
  // The trace area ends at row H - 7 = 113; black with the dither lands within a row of it.
  int litBottom = 0;
  int litHigh = 0;
  for (int x = 40; x < 190; ++x) {
    for (int y = 6; y <= 113; ++y) {
      const QRgb p = scope.pixel(x, y);
      if (qGreen(p) > 100 && qRed(p) > 100) (y >= 111 ? litBottom : litHigh)++;
    }
  }
  EXPECT_GT(litBottom, 40);  // the 64 columns the frame reaches
  EXPECT_EQ(litHigh, 0);
  // Too narrow for a trace: plain background.
  const QImage narrow = renderWaveformScope(prepareScopeFrame(solid({64, 36}, Qt::white)), QSize(40, 120), false);
  for (int x = 0; x < 40; ++x) ASSERT_EQ(narrow.pixel(x, 60), qRgb(14, 15, 18));
}

}  // namespace
}  // namespace kd::test
