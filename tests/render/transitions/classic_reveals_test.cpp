// The classic pack's shape reveals, remaps, camera and light kinds and its luma and ink kinds.

#include <gtest/gtest.h>

#include <QPainter>

#include "render/transitions/classic_camera.h"
#include "render/transitions/classic_kernels.h"
#include "render/transitions/classic_shapes.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_renderer.h"
#include "transition_invariants.h"
#include "transition_test_pictures.h"

namespace kd {
namespace {

using test::pixelAt;
using test::samePixels;
using test::texturedPicture;
using test::transitionOf;

QImage draw(const char* type, const QImage& from, const QImage& to, double p) {
  return renderTransition(from, to, transitionOf(type), 0, p);
}

TEST(ClassicReveals, KindsKeepTheInvariants) {
  for (const char* id : {"star", "diamond", "heart", "bubbles", "checker", "blinds", "ripple", "swirl", "rgb_split",
                         "stretch", "shake", "tv", "light_leak", "luma", "ink"}) {
    test::expectTransitionInvariants(id, [id](const QImage& f, const QImage& t, double p) { return draw(id, f, t, p); });
  }
}

TEST(ClassicReveals, CheckerCellsAndBlindsSlats) {
  const QImage from = texturedPicture(1920, 1080, 0);
  const QImage to = texturedPicture(1920, 1080, 1);
  EXPECT_EQ(checkerRows(1920, 1080), 5);
  EXPECT_EQ(checkerRows(1080, 1920), 14);
  EXPECT_EQ(checkerRows(3000, 100), 2);  // very wide: still two rows
  const QImage checker = draw("checker", from, to, 0.25);
  EXPECT_EQ(pixelAt(checker, 120, 100), pixelAt(to, 120, 100));   // cell (0, 0) half open
  EXPECT_EQ(pixelAt(checker, 30, 100), pixelAt(from, 30, 100));   // outside its open half
  EXPECT_EQ(pixelAt(checker, 360, 100), pixelAt(from, 360, 100));  // cell (0, 1) turns later

  // p = 0.5: slat 0 open to s = 0.896 about its centre line (rows 5.6 to 103.4), slat 1 to s = 0.83.
  const QImage blinds = draw("blinds", from, to, 0.5);
  EXPECT_EQ(pixelAt(blinds, 500, 3), pixelAt(from, 500, 3));
  EXPECT_EQ(pixelAt(blinds, 500, 8), pixelAt(to, 500, 8));
  EXPECT_EQ(pixelAt(blinds, 500, 101), pixelAt(to, 500, 101));
  EXPECT_EQ(pixelAt(blinds, 500, 110), pixelAt(from, 500, 110));
}

TEST(ClassicReveals, RemapsSampleWhereTheySay) {
  const QImage stripes = test::pictureOf(QSize(1920, 64), [](int x, int) {
    return 0xff000000u | quint32(x & 255) << 16 | 128u << 8 | quint32((x + 7) & 255);
  });
  const QImage split = draw("rgb_split", stripes, stripes, 0.5);
  for (int y : {0, 40, 63}) EXPECT_EQ(pixelAt(split, 50, y), 0xff0080acu) << y;

  EXPECT_EQ(remapFadeWeight("ripple", 0.45), 40);
  EXPECT_EQ(remapFadeWeight("swirl", 0.5), 128);
  EXPECT_EQ(remapFadeWeight("rgb_split", 0.45), 0);
  EXPECT_EQ(remapFadeWeight("rgb_split", 0.55), 256);

  // The swirl's centre pixel reads itself; at p = 0.5 the fade is an even mix.
  const QImage from = texturedPicture(200, 100, 0);
  const QImage to = texturedPicture(200, 100, 1);
  const QImage swirl = draw("swirl", from, to, 0.5);
  EXPECT_EQ(pixelAt(swirl, 100, 50), laneBlend(pixelAt(from, 100, 50), pixelAt(to, 100, 50), 128));
}

TEST(ClassicReveals, CameraKindsHoldPosesAndPaintTheirLight) {
  EXPECT_EQ(shakeStep(0.488), 20);
  EXPECT_EQ(shakeStep(0.5124), 20);
  EXPECT_EQ(shakeStep(0.486), 19);
  EXPECT_EQ(shakeStep(0.5126), 21);

  const QImage from = texturedPicture(1920, 1080, 0);
  const QImage to = texturedPicture(1920, 1080, 1);
  const QImage tv = draw("tv", from, to, 0.5);
  EXPECT_GT(qRed(pixelAt(tv, 960, 540)), 230);      // the bright bar
  EXPECT_GT(qAlpha(pixelAt(tv, 980, 540)), 20);     // its glow, 43.2 px around the centre
  EXPECT_EQ(pixelAt(tv, 960, 620), 0u);             // nothing beyond it: the ground is transparent
  EXPECT_EQ(pixelAt(tv, 10, 10), 0u);
  // "stretch" at the cut shows T, six times as wide, at 40 % coverage.
  const QImage stretch = draw("stretch", from, to, 0.5);
  EXPECT_NEAR(qAlpha(pixelAt(stretch, 960, 540)), 102, 2);
  EXPECT_EQ(qAlpha(pixelAt(stretch, 960, 10)), 0);  // above the 85 % high picture
}

TEST(ClassicReveals, LumaAndInk) {
  const QSize size(200, 100);
  const QImage grey = test::filledPicture(size, 0xff808080u);
  const QImage to = test::pictureOf(size, [](int x, int) { return x < 100 ? 0xffffffffu : 0xff000000u; });
  const QImage luma = draw("luma", grey, to, 0.4);
  EXPECT_EQ(pixelAt(luma, 20, 50), 0xffffffffu);
  EXPECT_EQ(pixelAt(luma, 180, 50), 0xff808080u);

  const QImage from = texturedPicture(192, 108, 0);
  const QImage other = texturedPicture(192, 108, 1);
  EXPECT_TRUE(samePixels(draw("ink", from, other, 0.05), from));
  EXPECT_TRUE(samePixels(draw("ink", from, other, 0.971), other));
  EXPECT_FALSE(samePixels(draw("ink", from, other, 0.97), other));
  EXPECT_EQ(inkMaskSize(QSize(5, 3)), QSize(3, 2));
  const QImage small = draw("ink", texturedPicture(5, 3, 0), texturedPicture(5, 3, 1), 0.6);
  EXPECT_EQ(small.size(), QSize(5, 3));

  // Inside 90 % of a blot the mask is all reveal, whatever an overlapping blot says.
  QImage mask(inkMaskSize(QSize(40, 40)), QImage::Format_ARGB32_Premultiplied);
  renderInkMask(mask, {{21, 21, 10}, {35, 21, 12}});
  EXPECT_EQ(qRed(pixelAt(mask, 10, 10)), 255);
  EXPECT_EQ(qRed(pixelAt(mask, 16, 10)), 255);
  EXPECT_EQ(pixelAt(mask, 0, 19) & 0x00ffff00u, 0u);  // far from both
}

// On transparent pictures these kinds used to lay an opaque ground; now only their own light shows.
TEST(ClassicReveals, TransparentPicturesStayTransparent) {
  const QImage clear = test::filledPicture(QSize(192, 108), 0u);
  const auto empty = [](quint32 px) { return px == 0u; };
  for (const char* id : {"stretch", "shake", "rgb_split", "ink"})
    for (double p : {0.2, 0.5, 0.8}) EXPECT_TRUE(test::allPixels(draw(id, clear, clear, p), empty)) << id << " " << p;
  const QImage tv = draw("tv", clear, clear, 0.2);  // no glow yet
  EXPECT_TRUE(test::allPixels(tv, empty));
  // Ink darkens the colour and keeps the coverage.
  const QImage half = test::filledPicture(QSize(192, 108), 0x80404040u);
  const QImage inked = draw("ink", half, clear, 0.5);
  EXPECT_TRUE(test::allPixels(inked, [](quint32 px) { return qAlpha(px) <= 0x80 && qRed(px) <= 0x40; }));
}

}  // namespace
}  // namespace kd
