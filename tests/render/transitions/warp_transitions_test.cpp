// The warp pack, its kinds called directly and through the renderer.

#include <gtest/gtest.h>

#include "render/transitions/transition_renderer.h"
#include "render/transitions/warp_transitions.h"
#include "transition_invariants.h"
#include "transition_test_pictures.h"

namespace kd {
namespace {

using test::pixelAt;
using test::samePixels;
using test::texturedPicture;
using test::transitionOf;

const char* const kWarpKinds[] = {"lens_bulge", "twist", "flag_wave", "portal", "planet_wrap", "kaleido_spin",
                                  "glass_blob"};

QImage warp(const char* id, const QImage& f, const QImage& t, double p) {
  return renderWarpTransition(f, t, transitionOf(id), p);
}

TEST(WarpTransitions, EntryAndInvariants) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  for (const char* id : {"crossfade", "wipe", "hex_reveal", "Twist"}) EXPECT_TRUE(warp(id, from, to, 0.5).isNull()) << id;
  for (const char* id : kWarpKinds) {
    const Transition transition = transitionOf(id);
    test::expectTransitionInvariants(
        id, [&](const QImage& f, const QImage& t, double p) { return renderTransition(f, t, transition, 0, p); });
    // Called directly, the kinds also give F at 0 (all but the portal, whose ring glows) and T at 1.
    const QImage f = texturedPicture(96, 54, 0), t = texturedPicture(96, 54, 1);
    if (QLatin1String(id) != QLatin1String("portal")) {
      EXPECT_TRUE(samePixels(warp(id, f, t, 0.0), f)) << id;
    }
    EXPECT_TRUE(samePixels(warp(id, f, t, 1.0), t)) << id;
    const QImage dot = texturedPicture(1, 1, 0);
    EXPECT_EQ(warp(id, dot, dot, 0.5).size(), QSize(1, 1)) << id;
  }
}

TEST(WarpTransitions, TwistLensAndFlag) {
  // The middle row of an odd-height picture is edge-on at the middle: transparent across the width.
  const QImage twist = warp("twist", texturedPicture(64, 63, 0), texturedPicture(64, 63, 1), 0.5);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(pixelAt(twist, x, 31), 0u) << x;

  const QSize size(200, 100);
  const QImage grey = test::filledPicture(size, 0xff646464u);
  const QImage other = test::filledPicture(size, 0xff101010u);
  EXPECT_EQ(pixelAt(warp("lens_bulge", other, grey, 0.5), 100, 50), 0xfff0f0f0u);  // T with +140 of light
  // At 0.75 the centre pinches: a pixel right of the centre reads from further out.
  const QImage ramp = test::pictureOf(size, [](int x, int) { return 0xff000000u | quint32(x) << 16; });
  const QImage pinched = warp("lens_bulge", ramp, ramp, 0.75);
  EXPECT_GT(qRed(pixelAt(pinched, 110, 50)), 111);
  EXPECT_LT(qRed(pixelAt(pinched, 90, 50)), 89);
  // The flag's shade stays within the alpha of half-covered pictures.
  const QImage half = test::filledPicture(size, 0x80808080u);
  EXPECT_TRUE(test::allPixels(warp("flag_wave", half, half, 0.3), [](quint32 px) {
    return qRed(px) <= qAlpha(px) && qGreen(px) <= qAlpha(px) && qBlue(px) <= qAlpha(px);
  }));
}

TEST(WarpTransitions, PortalPlanetKaleidoAndGlass) {
  const QImage red = test::filledPicture(QSize(160, 90), 0xffff0000u);
  const QImage blue = test::filledPicture(QSize(160, 90), 0xff0000ffu);
  EXPECT_TRUE(test::allPixels(renderPlanetWrap(red, blue, 0.3), [](quint32 px) { return px == 0xffff0000u; }));
  EXPECT_TRUE(test::allPixels(renderPlanetWrap(red, blue, 0.7), [](quint32 px) { return px == 0xff0000ffu; }));
  EXPECT_TRUE(samePixels(renderPortal(red, blue, 1.0), blue));
  // The ring's light is held at the alpha of transparent pictures: nothing shows there.
  const QImage clear = test::filledPicture(QSize(160, 90), 0u);
  EXPECT_TRUE(test::allPixels(renderPortal(clear, clear, 0.02), [](quint32 px) { return px == 0u; }));
  // Under 18 px on the shorter side: no sparks, so transparent pictures stay transparent.
  const QImage small = test::filledPicture(QSize(60, 17), 0u);
  for (double p : {0.3, 0.5, 0.7})
    EXPECT_TRUE(test::allPixels(renderPortal(small, small, p), [](quint32 px) { return px == 0u; })) << p;

  const QImage thin = texturedPicture(1, 40, 0);
  const QImage folded = renderKaleidoSpin(thin, texturedPicture(1, 40, 1), 0.5);
  EXPECT_EQ(folded.size(), QSize(1, 40));

  for (QSize size : {QSize(1920, 1080), QSize(1080, 1920), QSize(600, 600)}) {
    const QImage f = texturedPicture(size.width(), size.height(), 0);
    const QImage t = texturedPicture(size.width(), size.height(), 1);
    EXPECT_TRUE(samePixels(renderGlassBlob(f, t, 1.0), t)) << size.width();
  }
}

}  // namespace
}  // namespace kd
