// The impact pack: its entry and hand-on to the warp and glow packs, and its eight kinds.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "app/core/paint_threads.h"
#include "render/transitions/impact_transitions.h"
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

const char* const kImpactKinds[] = {"flash_stack", "feed_scroll", "echo_slide", "comic_slam",
                                    "puzzle_fall", "poof",        "lightning",  "domino"};

TEST(ImpactTransitions, EntryAnswersTheEndsAndHandsOn) {
  const QStringList& ids = impactTransitionIds();
  ASSERT_EQ(ids.size(), 21);
  EXPECT_EQ(ids.first(), "flash_stack");
  EXPECT_EQ(ids.last(), "neon_trace");

  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  EXPECT_TRUE(renderImpactTransition(from, to, transitionOf("wipe"), 0.5).isNull());
  EXPECT_TRUE(renderImpactTransition(from, to, transitionOf("Poof"), 0.5).isNull());
  EXPECT_TRUE(samePixels(renderImpactTransition(from, to, transitionOf("poof"), 0.0), from));

  QStringList calls;
  ImpactHandOn counting;
  counting.warp = [&](const QImage&, const QImage&, const Transition&, double) {
    calls << "warp";
    return QImage();
  };
  counting.glow = [&](const QImage&, const QImage&, const Transition&, double) {
    calls << "glow";
    return QImage();
  };
  EXPECT_TRUE(samePixels(renderImpactTransitionWith(counting, from, to, transitionOf("lens_bulge"), 1.0), to));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(renderImpactTransitionWith(counting, from, to, transitionOf("hex_reveal"), 0.5).isNull());
  EXPECT_EQ(calls, QStringList({"warp", "glow"}));
  calls.clear();
  renderImpactTransitionWith(counting, from, to, transitionOf("domino"), 0.5);
  EXPECT_TRUE(calls.isEmpty());
}

TEST(ImpactTransitions, KindsKeepTheInvariants) {
  for (const char* id : kImpactKinds) {
    const Transition transition = transitionOf(id);
    test::expectTransitionInvariants(
        id, [&](const QImage& f, const QImage& t, double p) { return renderTransition(f, t, transition, 0, p); });
  }
}

TEST(ImpactTransitions, FlashStackAndLightning) {
  const QImage from = texturedPicture(192, 108, 0);
  const QImage to = texturedPicture(192, 108, 1);
  EXPECT_TRUE(test::allPixels(renderFlashStack(from, to, 0.33), [](quint32 px) { return px == 0xfffffcf6u; }));

  const QList<QPointF> one = lightningBoltPath(3, 1, QPointF(0, 0), QPointF(100, 0), 10);
  ASSERT_EQ(one.size(), 3);
  EXPECT_NE(one[1].y(), 0.0);
  const QList<QPointF> six = lightningBoltPath(7, 6, QPointF(5, -3), QPointF(60, 200), 30);
  ASSERT_EQ(six.size(), 65);
  EXPECT_EQ(six.first(), QPointF(5, -3));
  EXPECT_EQ(six.last(), QPointF(60, 200));
  EXPECT_EQ(lightningBoltPath(7, 6, QPointF(5, -3), QPointF(60, 200), 30), six);

  // p = 0.61 (step 24) fails the flicker test: T under the fading flash only.
  QImage expected = to.copy();
  {
    QPainter painter(&expected);
    painter.fillRect(expected.rect(), QColor(228, 236, 255, int(245.0 * std::exp(-0.08 / 0.05))));
  }
  EXPECT_TRUE(samePixels(renderLightningStrike(from, to, 0.61), expected));
  EXPECT_FALSE(samePixels(renderLightningStrike(from, to, 0.5), renderLightningStrike(from, to, 0.61)));
}

TEST(ImpactTransitions, ComicPrint) {
  const QImage print = comicPrint(test::filledPicture(QSize(200, 150), 0xffffffffu));
  EXPECT_EQ(pixelAt(print, 0, 0), 0xfffffaf1u);
  // Black gets big dots: a cell centre is inked.
  const QImage dark = comicPrint(test::filledPicture(QSize(200, 150), 0xff000000u));
  EXPECT_EQ(qAlpha(pixelAt(dark, 2, 2)), 255);
  EXPECT_LT(qRed(pixelAt(dark, 2, 2)), 40);
  // Transparent areas stay transparent, half-covered ones keep their coverage.
  EXPECT_TRUE(test::allPixels(comicPrint(test::filledPicture(QSize(40, 30), 0u)), [](quint32 px) { return px == 0u; }));
  const QImage half = comicPrint(test::filledPicture(QSize(40, 30), 0x80808080u));
  EXPECT_TRUE(test::allPixels(half, [](quint32 px) { return qAlpha(px) == 0x80 && qRed(px) <= 0x80; }));
}

// comicPrint pixel by pixel in its first form: the cell, the dot radius and the square root of the
// distance worked out for every pixel.
QImage plainComicPrint(const QImage& source) {
  const int w = source.width(), h = source.height();
  const double c = std::max(4.0, 0.016 * std::min(w, h));
  return test::pictureOf(source.size(), [&](int x, int y) {
    const double cx = (std::trunc(x / c) + 0.5) * c, cy = (std::trunc(y / c) + 0.5) * c;
    const quint32 q = pixelAt(source, std::clamp(int(cx), 0, w - 1), std::clamp(int(cy), 0, h - 1));
    const double l = (0.21 * ((q >> 16) & 255u) + 0.72 * ((q >> 8) & 255u) + 0.07 * (q & 255u)) / 255.0;
    const double r = 0.62 * c * std::sqrt(std::max(0.0, 1.0 - l));
    const double ex = x + 0.5 - cx, ey = y + 0.5 - cy;
    const double m = r - std::sqrt(ex * ex + ey * ey) + 0.5;
    const int k = m < 0.0 ? 0 : m > 1.0 ? 230 : int(230.0 * m);
    const quint32 P = pixelAt(source, x, y);
    quint32 paper = 0xff000000u;
    for (int shift : {16, 8, 0})
      paper |= ((((P >> shift) & 255u) * 146u + ((0xfffff4e0u >> shift) & 255u) * 110u) >> 8) << shift;
    const quint32 inked = laneBlend(paper, 0xff1a1424u, k), A = P >> 24;
    quint32 out = A << 24;
    for (int shift : {16, 8, 0}) out |= ((((inked >> shift) & 255u) * A + 127u) / 255u) << shift;
    return out;
  });
}

TEST(ImpactTransitions, ComicPrintMatchesPlainForm) {
  // Dots of every size from noise; odd sizes cut the last cells short; translucent and transparent
  // pixels keep their coverage.
  for (QSize size : {QSize(211, 97), QSize(64, 301), QSize(5, 3)}) {
    for (bool opaque : {true, false}) {
      const QImage source = test::noisyPicture(size, unsigned(size.width()), opaque);
      EXPECT_TRUE(samePixels(comicPrint(source), plainComicPrint(source))) << size.width() << " opaque " << opaque;
    }
  }
}

TEST(ImpactTransitions, PuzzleAndDomino) {
  EXPECT_EQ(puzzleGrid(1920, 1080), QSize(8, 5));
  EXPECT_EQ(puzzleGrid(1080, 1920), QSize(5, 9));
  EXPECT_EQ(puzzleGrid(3000, 100), QSize(12, 2));
  EXPECT_EQ(puzzleLoosePieces(1920, 1080, 0.01), std::vector<int>({36}));
  EXPECT_EQ(puzzleLoosePieces(1920, 1080, 0.95).size(), 40u);

  EXPECT_EQ(dominoStripCount(1920, 1080), 10);
  EXPECT_EQ(dominoStripCount(2560, 1080), 13);
  EXPECT_EQ(dominoStripCount(1080, 1920), 4);
  // Wide pictures used to end with strips still standing; now every strip has fallen by 0.915.
  for (QSize size : {QSize(1920, 1080), QSize(2560, 1080)}) {
    const QImage from = texturedPicture(size.width(), size.height(), 0);
    const QImage to = texturedPicture(size.width(), size.height(), 1);
    EXPECT_TRUE(samePixels(renderDomino(from, to, 0.95), to)) << size.width();
    EXPECT_FALSE(samePixels(renderDomino(from, to, 0.9), to)) << size.width();
  }
}

// Runs same(F, T, p) on noisy pictures of each size, with T (and F too when bothTranslucent) opaque
// and translucent, at each progress.
void expectSameOnPictures(std::initializer_list<QSize> sizes, std::initializer_list<double> progress,
                          bool bothTranslucent, const std::function<bool(const QImage&, const QImage&, double)>& same) {
  for (QSize size : sizes) {
    for (bool opaque : {true, false}) {
      const QImage from = test::noisyPicture(size, 3, opaque || !bothTranslucent);
      const QImage to = test::noisyPicture(size, 4, opaque);
      for (double p : progress)
        EXPECT_TRUE(same(from, to, p)) << size.width() << "x" << size.height() << " opaque " << opaque << " p " << p;
    }
  }
}

// The kept seam coverage and the falling pieces drawn wave by wave on the pool against one painter's
// own strokes and pieces in turn: noisy pictures, odd and portrait sizes, translucent incoming
// pictures, faint seams near the start, home sets met again (cache hits), many pieces loose at once
// and pieces partly and wholly below the frame.
TEST(ImpactTransitions, KeptPuzzleSeamsMatchThePainter) {
  expectSameOnPictures({QSize(960, 540), QSize(637, 411), QSize(301, 533), QSize(1920, 1080)},
                       {0.005, 0.04, 0.1, 0.3, 0.1, 0.5, 0.62, 0.75}, false, [](const QImage& f, const QImage& t, double p) {
                         // The one painter paints on the pool too, as every picture's painting does.
                         QImage plain;
                         runOnPaintThreads(1, [&] { plain = renderPuzzleFall(f, t, p, false); });
                         return samePixels(renderPuzzleFall(f, t, p), plain);
                       });
}

// "lightning" as one painter over the whole frame draws it: the tint, the bolts' three strokes in
// Plus mode and the flash, in turn.
QImage plainLightningStrike(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), S = std::min(W, H);
  QImage out = (p < 0.5 ? from : to).copy();
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  if (p < 0.5 && smoothStep(p / 0.35) * 110.0 >= 1.0)
    painter.fillRect(out.rect(), QColor(8, 10, 30, static_cast<int>(110.0 * smoothStep(p / 0.35))));
  const auto step = static_cast<std::uint32_t>(std::floor(40.0 * p));
  if (p > 0.3 && p < 0.72 && (p < 0.5 || cellHash(step, 51) > 0.3)) {
    const double R = smoothStep((p - 0.3) / 0.15);
    const QList<QPointF> main =
        lightningBoltPath(7, 6, QPointF(0.42 * W, -0.05 * S), QPointF(0.58 * W, H + 0.05 * S), 0.16 * W);
    QList<QPolygonF> lines{QPolygonF(main.mid(0, std::max(2, static_cast<int>(std::ceil(65.0 * R)))))};
    for (int i = 0; i < 3; ++i) {
      const int j = static_cast<int>((0.3 + 0.2 * i) * 65);
      if (!(j < 65.0 * R)) continue;
      const QList<QPointF> branch =
          lightningBoltPath(100 + i, 4, main[j], main[j] + QPointF((i == 1 ? -0.18 : 0.18) * W, 0.22 * H), 0.05 * W);
      lines.append(QPolygonF(branch.mid(0, std::max(2, static_cast<int>(std::ceil(17.0 * smoothStep((65.0 * R - j) / 12.0)))))));
    }
    const double g = p < 0.5 ? 1.0 : 1.0 - smoothStep((p - 0.5) / 0.22);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const struct {
      QColor colour;
      double alpha, width;
    } pens[] = {{QColor(80, 110, 255), 70, 0.045}, {QColor(150, 180, 255), 170, 0.016}, {QColor(255, 255, 255), 255, 0.005}};
    for (const auto& pen : pens) {
      QColor colour = pen.colour;
      colour.setAlpha(static_cast<int>(pen.alpha * g));
      painter.setPen(QPen(QBrush(colour), std::max(1.0, pen.width * S), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      for (const QPolygonF& line : lines) painter.drawPolyline(line);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  const double h = p < 0.43 ? 0.0 : p < 0.47 ? smoothStep((p - 0.43) / 0.04) : p < 0.53 ? 1.0 : std::exp(-(p - 0.53) / 0.05);
  if (h > 0.004) painter.fillRect(out.rect(), QColor(228, 236, 255, static_cast<int>(245.0 * h)));
  return out;
}

// The tint, strokes and flash drawn in row bands against the one painter: noisy pictures, odd,
// portrait and full sizes, translucent pictures, and moments with and without the bolt and flash.
TEST(ImpactTransitions, BandedLightningMatchesOnePainter) {
  expectSameOnPictures({QSize(1920, 1080), QSize(637, 411), QSize(301, 533), QSize(97, 61)},
                       {0.1, 0.32, 0.4, 0.45, 0.5, 0.55, 0.6, 0.7}, true, [](const QImage& f, const QImage& t, double p) {
                         return samePixels(renderLightningStrike(f, t, p), plainLightningStrike(f, t, p));
                       });
}

// On transparent pictures these kinds used to lay opaque grounds; now only what they paint shows.
TEST(ImpactTransitions, TransparentPicturesStayTransparent) {
  const QImage clear = test::filledPicture(QSize(192, 108), 0u);
  const auto empty = [](quint32 px) { return px == 0u; };
  for (double p : {0.1, 0.45, 0.9}) EXPECT_TRUE(test::allPixels(renderTransition(clear, clear, transitionOf("echo_slide"), 0, p), empty));
  EXPECT_TRUE(test::allPixels(renderFlashStack(clear, clear, 0.1), empty));
  EXPECT_TRUE(test::allPixels(renderFlashStack(clear, clear, 0.45), empty));
  EXPECT_TRUE(test::allPixels(renderFlashStack(clear, clear, 0.8), empty));
  // The feed's background and cards are transparent; only the cards' shadows are painted (black).
  const QImage feed = renderTransition(clear, clear, transitionOf("feed_scroll"), 0, 0.5);
  EXPECT_TRUE(test::allPixels(feed, [](quint32 px) { return (px & 0x00ffffffu) == 0u; }));
  EXPECT_EQ(pixelAt(feed, 2, 2), 0u);
  // The comic slam before its panel and rays: the print of nothing.
  EXPECT_TRUE(test::allPixels(renderComicSlam(clear, clear, 0.15), empty));
}

}  // namespace
}  // namespace kd
