// The glow pack, its kinds called directly and through the renderer.

#include <gtest/gtest.h>

#include <thread>

#include "render/transitions/glow_transitions.h"
#include "render/transitions/transition_renderer.h"
#include "transition_invariants.h"
#include "transition_test_pictures.h"

namespace kd {
namespace {

using test::pixelAt;
using test::samePixels;
using test::texturedPicture;
using test::transitionOf;

const char* const kGlowKinds[] = {"hex_reveal", "ray_burst", "flare_hit", "fog_wipe", "neon_trace", "glyph_decode"};

// Calls the pack's entry without the renderer, so the null image it returns for an id it doesn't
// own reaches the test.
QImage glow(const char* id, const QImage& f, const QImage& t, double p) {
  return renderGlowTransition(f, t, transitionOf(id), p);
}

TEST(GlowTransitions, EntryAndInvariants) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  // Ids match exactly, case included: "Hex_reveal" is not claimed.
  for (const char* id : {"crossfade", "wipe", "lens_bulge", "Hex_reveal"}) EXPECT_TRUE(glow(id, from, to, 0.5).isNull()) << id;
  const QImage dot = texturedPicture(1, 1, 0);
  for (const char* id : kGlowKinds) {
    const Transition transition = transitionOf(id);
    test::expectTransitionInvariants(
        id, [&](const QImage& f, const QImage& t, double p) { return renderTransition(f, t, transition, 0, p); });
    EXPECT_EQ(glow(id, dot, dot, 0.5).size(), QSize(1, 1)) << id;
    // Light stays within the alpha: transparent pictures stay transparent.
    const QImage clear = test::filledPicture(QSize(96, 54), 0u);
    if (QLatin1String(id) != QLatin1String("fog_wipe")) {  // the fog is painted
      for (double p : {0.3, 0.5, 0.7})
        EXPECT_TRUE(test::allPixels(glow(id, clear, clear, p), [](quint32 px) { return px == 0u; })) << id << p;
    }
  }
}

TEST(GlowTransitions, HexRayAndFlare) {
  const QImage from = texturedPicture(1920, 1080, 0);
  const QImage to = texturedPicture(1920, 1080, 1);
  // Cell (0, 0) opens first (delay 0.0283) and is fully open, with no glow, at 0.5.
  EXPECT_EQ(pixelAt(glow("hex_reveal", from, to, 0.5), 960, 540), pixelAt(to, 960, 540));
  // Just after the start the flare must still return the outgoing picture byte for byte, with no
  // rounding from a blend.
  EXPECT_TRUE(samePixels(renderFlareHit(from, to, 0.0001), from));

  // Half widths of the twelve rays at p = 0.5, written to four decimals, hence the tolerance of
  // 5e-5. By 0.68 they have all stopped at exactly 0.5.
  const double expected[12] = {0.2995, 0.3302, 0.3032, 0.2248, 0.2322, 0.2302,
                               0.3313, 0.3458, 0.3324, 0.3362, 0.3943, 0.3356};
  const std::array<double, 12> half = rayBurstHalfWidths(0.5);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(half[static_cast<size_t>(k)], expected[k], 5e-5) << k;
  for (double h : rayBurstHalfWidths(0.68)) EXPECT_EQ(h, 0.5);
}

TEST(GlowTransitions, FogGridsAreCachedPerThreadByRows) {
  const QImage from = texturedPicture(192, 108, 0);
  const QImage to = texturedPicture(192, 108, 1);
  EXPECT_TRUE(samePixels(renderFogWipe(from, to, 1.0), to));
  EXPECT_TRUE(samePixels(renderFogWipe(from, to, 0.0), from));
  // Rows follow 96 * height / width, rounded down: 96 * 1080 / 1920 = 54 and 96 * 1920 / 1080 =
  // 170.7, so 170. The 4000 x 100 picture would get 2.4 and is held at 8.
  EXPECT_EQ(fogGridRows(QSize(1920, 1080)), 54);
  EXPECT_EQ(fogGridRows(QSize(1080, 1920)), 170);
  EXPECT_EQ(fogGridRows(QSize(4000, 100)), 8);
  // The cache is per thread, and this thread has already drawn fog. A new one starts with no grid
  // and a build count of zero, so the counts below are exact.
  std::thread worker([] {
    EXPECT_EQ(fogGridCachedRows(), 0);
    const auto frame = [](int w, int h) {
      const QImage f = test::filledPicture(QSize(w, h), 0xff202020u);
      renderFogWipe(f, f, 0.5);
    };
    frame(1920, 1080);
    EXPECT_EQ(fogGridCachedRows(), 54);
    // 1280 x 720 also needs 54 rows, so the grid is reused; the portrait frame after it needs 170
    // and forces the second build.
    frame(1280, 720);
    EXPECT_EQ(fogGridBuildCount(), 1);  // shared: the same rows
    frame(1080, 1920);
    EXPECT_EQ(fogGridCachedRows(), 170);
    EXPECT_EQ(fogGridBuildCount(), 2);
  });
  worker.join();
  FogNoiseGrid grid;
  buildFogNoiseGrid(grid, 96, 20, 11);
  EXPECT_EQ(grid.values.size(), 96u * 20u);
  // Written as a positive range check, so a NaN fails too. ASSERT stops at the first bad value
  // instead of reporting up to 1920 of them.
  for (float v : grid.values) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(GlowTransitions, NeonAndGlyphs) {
  const QImage grey = test::filledPicture(QSize(192, 108), 0xffc8c8c8u);
  // A flat picture has no edges to trace, so what remains is the grey dimmed to 12 %: 0xc8 is 200,
  // and 200 * 0.12 = 24 = 0x18. Nothing of the incoming picture shows yet.
  EXPECT_TRUE(test::allPixels(renderNeonTrace(grey, texturedPicture(192, 108, 1), 0.35),
                              [](quint32 px) { return px == 0xff181818u; }));
  // The shorter side becomes 540 and the aspect is kept, so small pictures are enlarged: 480 x 270
  // is doubled. For 16384 x 16 the long side is held at 2160, where 16 * 2160 / 16384 = 2.1 comes
  // out as 3.
  EXPECT_EQ(neonWorkSize(QSize(1920, 1080)), QSize(960, 540));
  EXPECT_EQ(neonWorkSize(QSize(480, 270)), QSize(960, 540));
  EXPECT_EQ(neonWorkSize(QSize(1080, 1920)), QSize(540, 960));
  EXPECT_EQ(neonWorkSize(QSize(2160, 540)), QSize(2160, 540));  // 4:1 is unchanged
  EXPECT_EQ(neonWorkSize(QSize(16384, 16)), QSize(2160, 3));    // longer ones are held at 2160
  const QImage edges = neonEdgeMap(texturedPicture(480, 270, 0));
  // The map comes back at the picture's size, although the work size for 480 x 270 is twice as
  // large.
  EXPECT_EQ(edges.size(), QSize(480, 270));
  // At the work size itself the outline skips the resize: the same bytes as through it, on noisy
  // opaque and translucent pictures of the sizes whose shorter side is 540.
  for (QSize size : {QSize(960, 540), QSize(540, 540), QSize(540, 1203), QSize(2160, 540)}) {
    for (bool opaque : {true, false}) {
      const QImage picture = test::noisyPicture(size, 7, opaque);
      // Passing false turns the shortcut off and sends the picture through the resize.
      EXPECT_TRUE(samePixels(neonEdgeMap(picture), neonEdgeMap(picture, false))) << size.width() << " " << opaque;
    }
  }

  EXPECT_EQ(glyphCellSize(QSize(1920, 1080)), 36);
  // The first cell is 1080 / 30 = 36; the same share of 180 would be 6, yet the small picture gets
  // 7.
  EXPECT_EQ(glyphCellSize(QSize(320, 180)), 7);
  const QImage from = texturedPicture(320, 180, 0);
  const QImage to = texturedPicture(320, 180, 1);
  // The decode has a rest at both ends: up to 0.04 the outgoing picture is returned unchanged, and
  // by 0.98 the incoming one is complete. The check at 0.4 makes sure that something happens in
  // between.
  EXPECT_TRUE(samePixels(renderGlyphDecode(from, to, 0.98), to));
  EXPECT_TRUE(samePixels(renderGlyphDecode(from, to, 0.04), from));
  EXPECT_TRUE(samePixels(renderGlyphDecode(from, to, 0.0), from));
  EXPECT_FALSE(samePixels(renderGlyphDecode(from, to, 0.4), from));
}

}  // namespace
}  // namespace kd
