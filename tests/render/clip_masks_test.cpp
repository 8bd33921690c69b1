// Clip masks made into mattes, and the blurred cover.

#include <gtest/gtest.h>

#include "compositor_fixtures.h"
#include "model/clip.h"
#include "render/clip_masks.h"

namespace kd {
namespace {

using test::pixel;

Mask rectangle(const QString& id, double x, double y, double w, double h, double opacity = 1.0) {
  Mask mask;
  mask.id = id;
  mask.shape = MaskShape::Rectangle;
  mask.x = x;
  mask.y = y;
  mask.w = w;
  mask.h = h;
  mask.opacity = opacity;
  return mask;
}

int coverage(const QImage& matte, int x, int y) {
  return qAlpha(pixel(matte, x, y));
}

TEST(ClipMasks, MasksCombineByTheLargerCoverageWithOpacityAndInversion) {
  Clip clip;
  // Left half at 0.5 and the middle half fully, overlapping on x 25..49.
  clip.masks = {rectangle("a", 0.0, 0.0, 0.5, 1.0, 0.5), rectangle("b", 0.25, 0.0, 0.5, 1.0, 1.0)};
  QImage matte = clipMaskImage(clip, QSize(100, 10), 1.0, 0);
  EXPECT_NEAR(coverage(matte, 10, 5), 128, 1);
  EXPECT_EQ(coverage(matte, 40, 5), 255);
  EXPECT_EQ(coverage(matte, 60, 5), 255);
  EXPECT_EQ(coverage(matte, 90, 5), 0);

  // An inverted mask of opacity 0.5: half coverage outside, none inside.
  Mask inverted = rectangle("i", 0.25, 0.0, 0.5, 1.0, 0.5);
  inverted.invert = true;
  clip.masks = {inverted};
  matte = clipMaskImage(clip, QSize(100, 10), 1.0, 0);
  EXPECT_NEAR(coverage(matte, 10, 5), 128, 1);
  EXPECT_EQ(coverage(matte, 50, 5), 0);

  // Disabled masks give no matte at all; no masks likewise.
  clip.masks[0].enabled = false;
  EXPECT_TRUE(clipMaskImage(clip, QSize(100, 10), 1.0, 0).isNull());
  clip.masks.clear();
  EXPECT_TRUE(clipMaskImage(clip, QSize(100, 10), 1.0, 0).isNull());
}

TEST(ClipMasks, KeyframedSettingsFeatherAndExpansion) {
  Clip clip;
  clip.masks = {rectangle("m", 0.25, 0.25, 0.5, 0.5)};
  // The box slides right over ten frames through its "x" track.
  clip.keyframes[maskParamId("m", "x")].setKey(0, 0.0);
  clip.keyframes[maskParamId("m", "x")].setKey(10, 0.5);
  QImage matte = clipMaskImage(clip, QSize(100, 100), 1.0, 10);
  EXPECT_EQ(coverage(matte, 20, 50), 0);
  EXPECT_EQ(coverage(matte, 75, 50), 255);
  clip.keyframes.clear();

  // Feather of 0.5 pixels or less keeps hard edges; more softens them.
  clip.masks[0].feather = 0.5;
  matte = clipMaskImage(clip, QSize(100, 100), 1.0, 0);
  EXPECT_EQ(coverage(matte, 24, 50), 0);
  EXPECT_EQ(coverage(matte, 25, 50), 255);
  clip.masks[0].feather = 4.0;
  matte = clipMaskImage(clip, QSize(100, 100), 1.0, 0);
  EXPECT_GT(coverage(matte, 23, 50), 0);
  EXPECT_LT(coverage(matte, 26, 50), 255);

  // Expansion grows the shape by its amount in canvas units times the picture scale; below 0.01
  // pixels it does nothing.
  clip.masks[0].feather = 0;
  clip.masks[0].expansion = 2.0;
  matte = clipMaskImage(clip, QSize(100, 100), 2.0, 0);
  EXPECT_EQ(coverage(matte, 22, 50), 255);
  EXPECT_EQ(coverage(matte, 20, 50), 0);
  clip.masks[0].expansion = -0.005;
  matte = clipMaskImage(clip, QSize(100, 100), 1.0, 0);
  EXPECT_EQ(coverage(matte, 25, 50), 255);
}

TEST(ClipMasks, PathsOfEveryShape) {
  Clip clip;
  Mask polygon;
  polygon.id = "p";
  polygon.shape = MaskShape::Polygon;
  polygon.points = {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)};
  polygon.offsetX = 0.1;
  const QPainterPath triangle = maskPath(clip, polygon, 100, 100, 0);
  EXPECT_TRUE(triangle.contains(QPointF(20, 20)));
  EXPECT_FALSE(triangle.contains(QPointF(5, 50)));  // moved right by the offset
  EXPECT_FALSE(triangle.contains(QPointF(90, 90)));

  // A freehand mask is a closed rounded curve through the midpoints of its points.
  Mask freehand = polygon;
  freehand.shape = MaskShape::Freehand;
  freehand.offsetX = 0;
  const QPainterPath curve = maskPath(clip, freehand, 100, 100, 0);
  EXPECT_TRUE(curve.contains(QPointF(20, 20)));
  EXPECT_FALSE(curve.contains(QPointF(2, 2)));  // the corner is rounded off
  const QRectF bounds = curve.boundingRect();
  EXPECT_NEAR(bounds.left(), 0, 0.01);
  EXPECT_NEAR(bounds.top(), 0, 0.01);

  // Fewer than three points: an empty path, so no coverage (or full coverage inverted).
  freehand.points.pop_back();
  EXPECT_TRUE(maskPath(clip, freehand, 100, 100, 0).isEmpty());
  freehand.invert = true;
  clip.masks = {freehand};
  EXPECT_EQ(coverage(clipMaskImage(clip, QSize(10, 10), 1.0, 0), 5, 5), 255);

  // A negative box size flips the box instead of vanishing.
  Mask flipped = rectangle("f", 0.75, 0.5, -0.5, 0.25);
  EXPECT_TRUE(maskPath(clip, flipped, 100, 100, 0).contains(QPointF(50, 60)));
}

TEST(ClipMasks, BlurredCoverFillsAndDims) {
  const QImage source = test::uniformColour(QSize(40, 10), qRgb(200, 100, 0));
  QImage cover = blurredCover(source, QSize(64, 36), 8.0, 0.0);
  ASSERT_EQ(cover.size(), QSize(64, 36));
  EXPECT_TRUE(test::near(pixel(cover, 32, 18), qRgb(200, 100, 0), 3)) << "cropped to cover, not letterboxed";
  EXPECT_TRUE(test::near(pixel(cover, 2, 2), qRgb(200, 100, 0), 3));

  cover = blurredCover(source, QSize(64, 36), 8.0, 0.5);  // black of alpha 127 over it
  EXPECT_NEAR(qRed(pixel(cover, 32, 18)), 200 * 128 / 255, 3);

  EXPECT_EQ(blurredCover(source, QSize(1, 1), 4.0, 0.0).size(), QSize(1, 1));
  EXPECT_EQ(blurredCover(QImage(), QSize(8, 8), 4.0, 0.0).size(), QSize(8, 8));
}

}  // namespace
}  // namespace kd
