// The pattern pack: its entry, grids and the ends of its kinds.

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>

#include "render/transitions/pattern_transitions.h"
#include "render/transitions/transition_renderer.h"
#include "transition_invariants.h"
#include "transition_test_pictures.h"

namespace kd {
namespace {

using test::pixelAt;
using test::samePixels;
using test::texturedPicture;
using test::transitionOf;

TEST(PatternTransitions, EntryDrawsOnlyItsEightKinds) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  for (const char* id : {"wipe", "lens_bulge", "Tiles", "", "crossfade"})
    EXPECT_TRUE(renderPatternTransition(from, to, transitionOf(id), 0.5).isNull()) << id;
  for (const char* id : {"tiles", "slices", "polka_dots", "diagonal_wipe", "light_sweep", "noise_dissolve", "squeeze",
                         "shutter"}) {
    EXPECT_TRUE(isPatternTransition(id));
    EXPECT_FALSE(renderPatternTransition(from, to, transitionOf(id), 0.5).isNull()) << id;
  }
}

TEST(PatternTransitions, KindsKeepTheInvariants) {
  const struct {
    const char* id;
    test::TransitionPromises promises;
  } kinds[] = {{"tiles", {}},       {"slices", {}},      {"polka_dots", {false, false}}, {"diagonal_wipe", {}},
               {"light_sweep", {}}, {"noise_dissolve", {}}, {"squeeze", {}},           {"shutter", {}}};
  for (const auto& k : kinds) {
    const Transition transition = transitionOf(k.id);
    test::expectTransitionInvariants(
        k.id, [&](const QImage& f, const QImage& t, double p) { return renderTransition(f, t, transition, 0, p); },
        k.promises);
  }
}

TEST(PatternTransitions, GridsAndBlocks) {
  EXPECT_EQ(tileGrid(1920, 1080), QSize(8, 5));
  EXPECT_EQ(tileGrid(1080, 1920), QSize(8, 14));
  EXPECT_EQ(tileGrid(1000, 100), QSize(8, 2));
  EXPECT_EQ(noiseBlockSize(1920, 1080), 2);
  EXPECT_EQ(noiseBlockSize(3840, 2160), 4);
  EXPECT_EQ(noiseBlockSize(300, 200), 1);
}

// Tile heights that are not whole used to leave rows of F that popped at the cut.
TEST(PatternTransitions, TilesEndOnTOnEverySize) {
  for (QSize size : {QSize(1080, 1920), QSize(720, 1280), QSize(192, 108), QSize(101, 37)}) {
    const QImage from = texturedPicture(size.width(), size.height(), 0);
    const QImage to = texturedPicture(size.width(), size.height(), 1);
    EXPECT_TRUE(samePixels(renderPatternTransition(from, to, transitionOf("tiles"), 1.0), to)) << size.width();
  }
}

// "squeeze" gives the bytes of one painter over the whole picture, squeezed a little (worked out
// without the painter), by more than half and to a column (one painter a row band).
TEST(PatternTransitions, SqueezeMatchesOnePainterOverThePicture) {
  const auto smooth = [](double t) { return t <= 0.0 ? 0.0 : t >= 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t); };
  // Opaque and translucent pictures, even and odd sizes, edges at every fraction of a pixel.
  for (const QSize size : {QSize(320, 180), QSize(61, 37), QSize(483, 71), QSize(2, 3), QSize(1, 4), QSize(960, 5),
                           QSize(1917, 3)}) {
    for (int kind = 0; kind < 2; ++kind) {
      const QImage from = kind == 0 ? texturedPicture(size.width(), size.height(), 0)
                                    : test::patchyPicture(size.width(), size.height(), 0);
      const QImage to = kind == 0 ? texturedPicture(size.width(), size.height(), 1)
                                  : test::patchyPicture(size.width(), size.height(), 1);
      for (double p = 0.0; p <= 1.0; p += 0.0125) {
        const double W = size.width();
        const double w = std::max(1.0, p < 0.5 ? W * (1.0 - smooth(2.0 * p)) : W * smooth(2.0 * p - 1.0));
        QImage expected(from.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
          QPainter painter(&expected);
          painter.setRenderHint(QPainter::SmoothPixmapTransform);
          const QImage& picture = p < 0.5 ? from : to;
          painter.drawImage(QRectF((W - w) / 2.0, 0, w, size.height()), picture, QRectF(picture.rect()));
        }
        EXPECT_TRUE(samePixels(renderPatternTransition(from, to, transitionOf("squeeze"), p), expected))
            << "p " << p << " " << size.width() << "x" << size.height() << (kind ? " translucent" : "");
      }
    }
  }
}

TEST(PatternTransitions, SqueezeShutterAndLightSweep) {
  const QImage from = texturedPicture(65, 36, 0);
  const QImage to = texturedPicture(65, 36, 1);
  // At the middle T is a column one pixel wide at x = 32, on a transparent ground.
  const QImage squeeze = renderPatternTransition(from, to, transitionOf("squeeze"), 0.5);
  EXPECT_EQ(qAlpha(pixelAt(squeeze, 32, 10)), 255);
  EXPECT_EQ(pixelAt(squeeze, 30, 10), 0u);
  EXPECT_EQ(pixelAt(squeeze, 34, 10), 0u);
  // Closed, the shutter shows the tracks below (it used to be rgb(10, 10, 12)).
  const QImage shutter = renderPatternTransition(from, to, transitionOf("shutter"), 0.5);
  EXPECT_TRUE(test::allPixels(shutter, [](quint32 px) { return px == 0u; }));

  // The light leaves alpha-0 pixels transparent.
  const QImage patchyFrom = test::patchyPicture(192, 108, 0);
  const QImage patchyTo = test::patchyPicture(192, 108, 0);
  const QImage sweep = renderPatternTransition(patchyFrom, patchyTo, transitionOf("light_sweep"), 0.5);
  for (int y = 0; y < 108; ++y)
    for (int x = 0; x < 192; ++x)
      if (pixelAt(patchyFrom, x, y) == 0u) {
        ASSERT_EQ(pixelAt(sweep, x, y), 0u) << x << "," << y;
      }
}

TEST(PatternTransitions, DiagonalWipeStartsAtItsCorner) {
  const QImage from = texturedPicture(192, 108, 0);
  const QImage to = texturedPicture(192, 108, 1);
  const struct {
    double direction;
    QPoint early;  // the starting corner
    QPoint late;   // the opposite one
  } cases[] = {{0, {1, 1}, {190, 106}}, {1, {190, 1}, {1, 106}}, {2, {1, 106}, {190, 1}},
               {3, {190, 106}, {1, 1}}, {7, {1, 106}, {190, 1}}, {-4, {1, 1}, {190, 106}}};
  for (const auto& c : cases) {
    Transition t = transitionOf("diagonal_wipe");
    t.params[QStringLiteral("direction")] = c.direction;
    const QImage out = renderPatternTransition(from, to, t, 0.3);
    EXPECT_EQ(pixelAt(out, c.early.x(), c.early.y()), pixelAt(to, c.early.x(), c.early.y())) << c.direction;
    EXPECT_EQ(pixelAt(out, c.late.x(), c.late.y()), pixelAt(from, c.late.x(), c.late.y())) << c.direction;
  }
}

}  // namespace
}  // namespace kd
