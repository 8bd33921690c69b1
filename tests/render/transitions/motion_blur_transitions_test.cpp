// The motion-blur pack: poses, the shutter's sample count, the full and the fast paths.

#include <gtest/gtest.h>

#include <QPainter>

#include "model/transition.h"
#include "render/blur.h"
#include "render/transitions/motion_blur_transitions.h"
#include "render/transitions/transition_renderer.h"
#include "transition_invariants.h"

namespace kd {
namespace {

using test::samePixels;
using test::texturedPicture;

Transition kind(const QString& type, std::map<QString, double> params = {}) {
  Transition t;
  t.type = type;
  t.params = std::move(params);
  return t;
}

TEST(MotionBlurTransitions, Poses) {
  const MotionBlurPose bounce = motionBlurPose("bounce_zoom", 0, 0.79);
  EXPECT_TRUE(bounce.side);
  EXPECT_NEAR(bounce.scale, 0.92, 1e-4);

  const MotionBlurPose before = motionBlurPose("zoom_in_blur", 0, 0.4999);
  EXPECT_FALSE(before.side);
  EXPECT_NEAR(before.scale, 3.0, 2e-3);
  const MotionBlurPose after = motionBlurPose("zoom_in_blur", 0, 0.5);
  EXPECT_TRUE(after.side);
  EXPECT_NEAR(after.scale, 0.45, 1e-12);

  EXPECT_LT(motionBlurPose("spin_blur", 1, 0.3).angle, 0.0);  // counter-clockwise
  EXPECT_GT(motionBlurPose("spin_blur", 0, 0.3).angle, 0.0);
  const MotionBlurPose swipe = motionBlurPose("swipe_blur", 5, 0.3);
  EXPECT_EQ(swipe.offsetX, 0.0);
  EXPECT_EQ(swipe.offsetY, 0.0);
  EXPECT_NEAR(motionBlurPose("swipe_blur", 2, 0.25).offsetY, 0.125, 1e-12);

  const MotionBlurPose early = motionBlurPose("zoom_out_blur", 0, -3.0);
  EXPECT_FALSE(early.side);
  EXPECT_EQ(early.scale, 1.0);
  const MotionBlurPose late = motionBlurPose("zoom_out_blur", 0, 7.0);
  EXPECT_TRUE(late.side);
  EXPECT_EQ(late.scale, 1.0);
  EXPECT_EQ(motionBlurPose("crossfade", 0, 0.3).scale, 1.0);

  // The inverse map undoes the pose: the picture centre plus the offset maps back to the centre.
  MotionBlurPose moved;
  moved.scale = 2.0;
  moved.angle = 30.0;
  moved.offsetX = 0.25;
  const PoseMap map = motionBlurPoseMap(moved, 400, 200);
  EXPECT_NEAR(map.m11 * 300 + map.m12 * 100 + map.tx, 200.0, 1e-9);
  EXPECT_NEAR(map.m21 * 300 + map.m22 * 100 + map.ty, 100.0, 1e-9);
}

TEST(MotionBlurTransitions, ShutterSamples) {
  const QSize hd(1920, 1080);
  // Across the cut at 0.5: one sample per 1.5 output pixels of width, at most 160.
  EXPECT_EQ(motionBlurSampleCount(kind("zoom_in_blur"), 160, 0.5, hd, hd), 160);
  EXPECT_EQ(motionBlurSampleCount(kind("zoom_in_blur"), 10, 0.5, hd, QSize(480, 270)), 10);
  EXPECT_EQ(motionBlurSampleCount(kind("swipe_blur", {{"direction", 5.0}}), 160, 0.5, QSize(12, 8), QSize(12, 8)),
            10);  // at least 10 across the cut
  // No window: one sample.
  EXPECT_EQ(motionBlurSampleCount(kind("zoom_in_blur"), 160, 0.0, hd, hd), 1);
  EXPECT_EQ(motionBlurSampleCount(kind("zoom_in_blur"), 160, 1.0, hd, hd), 1);
  EXPECT_EQ(motionBlurSampleCount(kind("zoom_in_blur", {{"blur", 0.0}}), 160, 0.3, hd, hd), 1);
  // Travel decides between: still moments cost one sample.
  EXPECT_EQ(motionBlurSampleCount(kind("swipe_blur", {{"direction", 5.0}}), 160, 0.3, hd, hd), 1);
  const double travel = motionBlurTravel(kind("zoom_in_blur"), 0.3, 1920, 1080);
  EXPECT_GT(travel, 40.0);
  EXPECT_EQ(motionBlurSampleCount(kind("zoom_in_blur"), 160, 0.3, hd, hd), int(std::ceil(travel / 1.5)));
  EXPECT_EQ(motionBlurTravel(kind("zoom_in_blur"), 0.5, 1920, 1080), 1920.0);
  EXPECT_EQ(motionBlurTravel(kind("zoom_in_blur"), -0.5, 1920, 1080), 0.0);
}

TEST(MotionBlurTransitions, FullPathEndsExactlyAndDissolvesAcrossTheCut) {
  const QImage from = texturedPicture(160, 90, 0);
  const QImage to = texturedPicture(160, 90, 1);
  const Transition zoom = kind("zoom_in_blur");
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(from, to, zoom, 0, 0.0), from));
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(from, to, zoom, 0, -0.3), from));
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(from, to, zoom, 0, 1.0), to));
  // Blur 0: the moves without blur, a cut at 0.5.
  const Transition sharp = kind("swipe_blur", {{"blur", 0.0}, {"direction", 5.0}});
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(from, to, sharp, 0, 0.49), from));
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(from, to, sharp, 0, 0.51), to));
  // With a window the cut dissolves: neither picture alone.
  const QImage mid = renderMotionBlurTransition(from, to, kind("swipe_blur", {{"direction", 5.0}}), 0, 0.5);
  EXPECT_FALSE(samePixels(mid, from));
  EXPECT_FALSE(samePixels(mid, to));
  // Through the entry the pack gets the unclamped progress and the fast flag.
  EXPECT_TRUE(samePixels(renderTransition(from, to, zoom, 0, 0.3), renderMotionBlurTransition(from, to, zoom, 0, 0.3)));
  EXPECT_TRUE(renderMotionBlurTransition(QImage(), to, zoom, 0, 0.3).isNull());
}

TEST(MotionBlurTransitions, FastPath) {
  const QImage from = texturedPicture(1920, 1080, 0);
  const QImage to = texturedPicture(1920, 1080, 1);
  const Transition zoom = kind("zoom_in_blur");
  ASSERT_GT(motionBlurTravel(zoom, 0.3, 1920, 1080), 40.0);
  // More than 40 px of travel: a quarter-size frame with 10 jittered samples, smoothed twice and
  // stretched back.
  QImage reduced = renderMotionBlurFrame(from, to, zoom, 10, true, 0.3, QSize(480, 270));
  applyImageKernelA(reduced);
  applyImageKernelA(reduced);
  QImage expected(from.size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&expected);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 1920, 1080), reduced, QRectF(0, 0, 480, 270));
  }
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(from, to, zoom, 1, 0.3), expected));

  // Before the start: no travel and the pose covers the frame, so F comes back drawn sharp.
  const QImage small = texturedPicture(640, 360, 0);
  const QImage smallTo = texturedPicture(640, 360, 1);
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(small, smallTo, zoom, 1, -0.5), small));
  EXPECT_TRUE(samePixels(renderTransition(small, smallTo, zoom, 1, -0.5), small));

  // Narrower than 480: the full path even when fast.
  const QImage narrow = texturedPicture(479, 120, 0);
  const QImage narrowTo = texturedPicture(479, 120, 1);
  EXPECT_TRUE(samePixels(renderMotionBlurTransition(narrow, narrowTo, zoom, 1, 0.3),
                         renderMotionBlurFrame(narrow, narrowTo, zoom, 160, false, 0.3, narrow.size())));
}

}  // namespace
}  // namespace kd
