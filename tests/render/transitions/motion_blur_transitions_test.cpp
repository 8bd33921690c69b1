// The motion-blur pack: poses, the shutter's sample count, the full and the fast paths.

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/transition.h"
#include "render/blur.h"
#include "render/transitions/motion_blur_transitions.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_renderer.h"
#include "transition_test_pictures.h"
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
  const Transition zoom = kind("zoom_in_blur");
  ASSERT_GT(motionBlurTravel(zoom, 0.3, 1920, 1080), 40.0);
  // More than 40 px of travel: a quarter-size frame with 10 jittered samples, smoothed twice and
  // stretched back by one painter (more than 3 px: a half-size one); whole shrinks stretch back in
  // bands, which must give the same bytes. Sizes that shrink by whole numbers and sizes that do not.
  const struct {
    const char* type;
    QSize size;
    double p;
  } cases[] = {{"zoom_in_blur", {1920, 1080}, 0.3}, {"zoom_in_blur", {960, 540}, 0.5},
               {"zoom_in_blur", {960, 540}, 0.9},  {"spin_blur", {1001, 563}, 0.5},
               {"spin_blur", {640, 360}, 0.5},     {"zoom_out_blur", {722, 406}, 0.1},
               {"zoom_out_blur", {996, 562}, 0.5}};
  for (const auto& c : cases) {
    const QImage from = test::noisyPicture(c.size, 5, true);
    const QImage to = test::noisyPicture(c.size, 6, true);
    const Transition transition = kind(c.type);
    const double W = c.size.width(), H = c.size.height();
    const double travel = motionBlurTravel(transition, c.p, W, H);
    ASSERT_GT(travel, 3.0) << c.type << " " << c.p;
    const double factor = travel > 40.0 ? 4.0 : 2.0;
    const QSize small(static_cast<int>(std::lround(W / factor)), static_cast<int>(std::lround(H / factor)));
    QImage reduced = renderMotionBlurFrame(from, to, transition, 10, true, c.p, small);
    applyImageKernelA(reduced);
    applyImageKernelA(reduced);
    QImage expected(from.size(), QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&expected);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(0, 0, W, H), reduced, QRectF(0, 0, small.width(), small.height()));
    }
    EXPECT_TRUE(samePixels(renderMotionBlurTransition(from, to, transition, 1, c.p), expected))
        << c.type << " " << W << "x" << H << " p " << c.p;
  }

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

// renderMotionBlurFrame pixel by pixel in its first form: each stratum's sample point, its mirrored
// fold, its taps and its mix one at a time, the channel sums in ints.
QImage plainMotionBlurFrame(const QImage& F, const QImage& T, const Transition& transition, int maxSamples,
                            bool jitter, double progress, QSize size) {
  const double W = F.width(), H = F.height(), sx = W / size.width(), sy = H / size.height();
  const double p = std::clamp(progress, 0.0, 1.0);
  const double blur = std::clamp(transition.params.count(QStringLiteral("blur")) ? transition.params.at(QStringLiteral("blur")) : 1.0, 0.0, 2.0);
  const double half = std::min({0.05 * blur, p, 1.0 - p}), t0 = p - half, t1 = p + half;
  const int samples = motionBlurSampleCount(transition, maxSamples, progress, F.size(), size);
  std::vector<PoseMap> maps;
  std::vector<bool> sides;
  for (int i = 0; i <= (samples < 2 ? 0 : samples); ++i) {
    const MotionBlurPose pose = motionBlurPose(transition.type, 0, samples < 2 ? p : t0 + (t1 - t0) * i / samples);
    maps.push_back(motionBlurPoseMap(pose, W, H));
    sides.push_back(pose.side);
  }
  const auto sample = [&](bool side, double x, double y) {
    const QImage& pic = side ? T : F;
    const auto fold = [](double v, int n) {
      if (v >= 0.0 && v < n) return v;
      v -= std::floor(v / (2.0 * n)) * (2.0 * n);
      return v >= n ? 2.0 * n - v - 1.0 : v;
    };
    const auto tap = [](double v, int n, int* i0, int* i1, int* f) {
      *i0 = v < 0.0 ? 0 : v > n - 1 ? n - 1 : int(v);
      *f = v < 0.0 || v > n - 1 ? 0 : int((v - *i0) * 256.0);
      *i1 = std::min(*i0 + 1, n - 1);
    };
    int x0, x1, fx, y0, y1, fy;
    tap(fold(x - 0.5, pic.width()), pic.width(), &x0, &x1, &fx);
    tap(fold(y - 0.5, pic.height()), pic.height(), &y0, &y1, &fy);
    return laneBlend(laneBlend(test::pixelAt(pic, x0, y0), test::pixelAt(pic, x1, y0), fx),
                     laneBlend(test::pixelAt(pic, x0, y1), test::pixelAt(pic, x1, y1), fx), fy);
  };
  return test::pictureOf(size, [&](int j, int i) {
    const double qx = (j + 0.5) * sx, qy = (i + 0.5) * sy;
    std::vector<double> px, py;
    for (const PoseMap& m : maps) {
      px.push_back(m.m11 * qx + m.m12 * qy + m.tx);
      py.push_back(m.m21 * qx + m.m22 * qy + m.ty);
    }
    if (maps.size() == 1) return sample(sides[0], px[0], py[0]);
    double E = 0.5;
    if (jitter) {
      const double inner = 0.06711056 * (j & 63) + 0.00583715 * (i & 63);
      const double v = 52.9829189 * (inner - std::floor(inner));
      E = static_cast<float>(v - std::floor(v));
    }
    int sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < samples; ++k) {
      const size_t a = size_t(k), b = a + 1, pick = E < 0.5 ? a : b;
      const quint32 v = sides[a] == sides[b]
                            ? sample(sides[a], px[a] + (px[b] - px[a]) * E, py[a] + (py[b] - py[a]) * E)
                            : sample(sides[pick], px[pick], py[pick]);
      for (int c = 0; c < 4; ++c) sum[c] += int((v >> (24 - 8 * c)) & 0xff);
    }
    int channel[4];
    for (int c = 0; c < 4; ++c) channel[c] = std::min(c == 0 ? 255 : channel[0], (sum[c] + samples / 2) / samples);
    return quint32(channel[0]) << 24 | quint32(channel[1]) << 16 | quint32(channel[2]) << 8 | quint32(channel[3]);
  });
}

TEST(MotionBlurTransitions, FrameMatchesPlainForm) {
  // Noisy translucent pictures, every kind, reduced and full sizes, with and without jitter, a few
  // samples and many, moments away from the cut and across it.
  const QImage f = test::noisyPicture(QSize(97, 61), 9, false), t = test::noisyPicture(QSize(97, 61), 10, false);
  for (const char* type : {"zoom_in_blur", "zoom_out_blur", "spin_blur", "swipe_blur", "bounce_zoom"}) {
    for (double p : {0.1, 0.3, 0.48, 0.5, 0.7, 0.93}) {
      for (QSize size : {QSize(97, 61), QSize(49, 31)}) {
        for (int maxSamples : {10, 160}) {
          for (bool jitter : {false, true}) {
            const Transition transition = kind(QString::fromLatin1(type));
            EXPECT_TRUE(samePixels(renderMotionBlurFrame(f, t, transition, maxSamples, jitter, p, size),
                                   plainMotionBlurFrame(f, t, transition, maxSamples, jitter, p, size)))
                << type << " p " << p << " " << size.width() << " samples " << maxSamples << " jitter " << jitter;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kd
