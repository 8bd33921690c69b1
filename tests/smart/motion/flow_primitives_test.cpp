// The surface follower's building blocks as a table of small cases: pyramid sizes, sampling at and
// past the edges, flow refusals, homography fits (singular, exact, repeatable), spread and quad tests.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <cmath>

#include "smart/motion/flow_primitives.h"

namespace kd {
namespace {

QImage texture(int width, int height, int shiftX = 0) {
  QImage image(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = x - shiftX;
      image.scanLine(y)[x] = uchar(128 + 50 * std::sin(u * 0.21) * std::cos(y * 0.17) + 40 * std::sin((u + y) * 0.09));
    }
  return image;
}

TEST(FlowPrimitives, PyramidLevels) {
  const struct {
    int w, h;
    std::vector<QSize> levels;
  } cases[] = {{120, 100, {{120, 100}, {60, 50}}},
               {100, 70, {{100, 70}}},
               {640, 360, {{640, 360}, {320, 180}, {160, 90}, {80, 45}}}};
  for (const auto& c : cases) {
    const Pyramid p = buildPyramid(texture(c.w, c.h));
    std::vector<QSize> sizes;
    for (const GrayImage& level : p) sizes.emplace_back(level.width, level.height);
    EXPECT_EQ(sizes, c.levels) << c.w << "x" << c.h;
  }
}

TEST(FlowPrimitives, SamplingAtAndPastTheEdges) {
  const Pyramid p = buildPyramid(texture(40, 30));
  const GrayImage& g = p.front();
  EXPECT_EQ(g.sample(39, 29), g.at(39, 29));
  EXPECT_EQ(g.sample(-5, -5), g.at(0, 0));
  EXPECT_EQ(g.sample(100, 3), g.at(39, 3));
  EXPECT_FLOAT_EQ(g.sample(2.5, 0), (g.at(2, 0) + g.at(3, 0)) / 2);
}

TEST(FlowPrimitives, FlowFindsShiftsAndRefusesFlatAreasAndEdges) {
  const Pyramid a = buildPyramid(texture(320, 240));
  const Pyramid b = buildPyramid(texture(320, 240, 3));
  QPointF q;
  ASSERT_TRUE(flowPointChecked(a, b, QPointF(160, 120), QPointF(), q));
  EXPECT_NEAR(q.x(), 163, 0.1);
  EXPECT_NEAR(q.y(), 120, 0.1);
  QImage flat(320, 240, QImage::Format_Grayscale8);
  flat.fill(100);
  const Pyramid f = buildPyramid(flat);
  EXPECT_FALSE(flowPoint(f, f, QPointF(160, 120), QPointF(), q));
  // The content at x 9 moved 3 px left ends 6 px from the edge: refused although it converged.
  const Pyramid left = buildPyramid(texture(320, 240, -3));
  EXPECT_FALSE(flowPoint(a, left, QPointF(9, 120), QPointF(-3, 0), q));
  EXPECT_NEAR(q.x(), 6, 0.2);
}

TEST(FlowPrimitives, HomographyFits) {
  // Four sources at one place: singular.
  QTransform h;
  EXPECT_FALSE(homographyFromPoints({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, h));
  // Pairs made by a known homography give it back; two runs agree bit for bit.
  const QTransform truth(1.1, 0.05, 0.0004, -0.08, 0.95, 0.0002, 12, -7, 1);
  std::vector<QPointF> src, dst;
  for (int i = 0; i < 40; ++i) {
    const QPointF p(13 * (i % 8) + 3, 17 * (i / 8) + 5);
    src.push_back(p);
    dst.push_back(truth.map(p));
  }
  // A few wild pairs for the consensus to drop.
  for (int i = 0; i < 6; ++i) dst[size_t(i * 6)] += QPointF(40 + i, -30);
  int inliers = 0;
  QTransform first, second;
  ASSERT_TRUE(ransacHomography(src, dst, 2.0, inliers, first));
  EXPECT_EQ(inliers, 34);
  ASSERT_TRUE(ransacHomography(src, dst, 2.0, inliers, second));
  EXPECT_EQ(first, second);
  double worst = 0;
  for (size_t i = 0; i < src.size(); ++i)
    if (i % 6 || i >= 36) worst = std::max(worst, QLineF(first.map(src[i]), truth.map(src[i])).length());
  EXPECT_LT(worst, 1e-6);

  // Exactly four pairs: all are inliers of the first good sample.
  const std::vector<QPointF> s4 = {src[1], src[10], src[20], src[35]};
  std::vector<QPointF> d4;
  for (const QPointF& p : s4) d4.push_back(truth.map(p));
  ASSERT_TRUE(ransacHomography(s4, d4, 1.0, inliers, h));
  EXPECT_EQ(inliers, 4);

  QTransform affine;
  ASSERT_TRUE(fitAffine({{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{1, 2}, {21, 2}, {1, 12}, {21, 12}}, affine));
  EXPECT_EQ(affine.map(QPointF(5, 5)), QPointF(11, 7));
}

TEST(FlowPrimitives, SpreadAndQuads) {
  std::vector<QPointF> row;
  for (int x = 0; x <= 90; x += 10) row.emplace_back(x, x);
  EXPECT_NEAR(pointSpread(row, QRectF(0, 0, 100, 100)), 0.875 * 0.875, 1e-12);
  EXPECT_EQ(pointSpread({{3, 3}}, QRectF(0, 0, 100, 100)), 0.0);

  const Quad clockwise{{QPointF(10, 10), QPointF(100, 10), QPointF(100, 80), QPointF(10, 80)}};
  const Quad counter{{QPointF(10, 10), QPointF(10, 80), QPointF(100, 80), QPointF(100, 10)}};
  const Quad tiny{{QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4)}};
  const Quad wide{{QPointF(-400, 10), QPointF(500, 10), QPointF(500, 12), QPointF(-400, 12)}};
  EXPECT_TRUE(isPlausibleQuad(clockwise, 640, 360));
  EXPECT_FALSE(isPlausibleQuad(counter, 640, 360));
  EXPECT_FALSE(isPlausibleQuad(tiny, 640, 360));
  EXPECT_FALSE(isPlausibleQuad(wide, 100, 100));
}

}  // namespace
}  // namespace kd
