// The kinds the renderer draws with the painter, and the transparent ground they leave for the
// tracks below.

#include <gtest/gtest.h>

#include <QPainter>

#include "model/transition.h"
#include "render/transitions/painter_transitions.h"
#include "render/transitions/transition_renderer.h"
#include "transition_invariants.h"

namespace kd {
namespace {

using test::samePixels;
using test::texturedPicture;

quint32 at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

QImage uniform(QSize size, quint32 pixel) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(pixel);
  return image;
}

Transition kind(const QString& type, std::map<QString, double> params = {}, const QString& color = "#000000") {
  Transition t;
  t.type = type;
  t.params = std::move(params);
  t.color = color;
  return t;
}

bool allPixels(const QImage& image, quint32 value) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (at(image, x, y) != value) return false;
  return true;
}

TEST(PainterTransitions, DipReachesThePureColourAtTheMiddle) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  EXPECT_TRUE(allPixels(renderTransition(from, to, kind("dip"), 0, 0.5), 0xff000000u));
  EXPECT_TRUE(allPixels(renderTransition(from, to, kind("dip", {}, "#ff0000"), 0, 0.5), 0xffff0000u));
  // An unreadable colour paints black.
  EXPECT_TRUE(allPixels(renderTransition(from, to, kind("dip", {}, "not a colour"), 0, 0.5), 0xff000000u));

  // Byte for byte what the painter draws: F, the colour over it at 2p; from the middle the colour,
  // T over it at 2p - 1. Translucent colours and pictures, odd sizes, the turning opacities.
  const auto painted = [](const QImage& f, const QImage& t, double p, const QString& text) {
    QImage canvas(f.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    PainterTransitionFrame frame;
    frame.from = &f;
    frame.to = &t;
    frame.p = p;
    frame.color = text;
    EXPECT_TRUE(drawPainterTransition(painter, "dip", frame));
    painter.end();
    return canvas;
  };
  for (const QSize size : {QSize(64, 36), QSize(61, 37), QSize(3, 1)}) {
    const QImage f = test::patchyPicture(size.width(), size.height(), 0);
    const QImage t = test::patchyPicture(size.width(), size.height(), 1);
    const QImage opaque = texturedPicture(size.width(), size.height(), 0);
    for (const char* colour : {"#000000", "#ff0000", "#80ff8000", "#01ffffff", "#00000000", "not a colour"})
      for (double p : {0.0, 0.001, 0.1, 0.25, 0.3, 0.499, 0.5, 0.501, 0.7, 0.998, 1.0}) {
        EXPECT_TRUE(samePixels(renderTransition(f, t, kind("dip", {}, colour), 0, p), painted(f, t, p, colour)))
            << colour << " p " << p << " " << size.width() << "x" << size.height();
        EXPECT_TRUE(samePixels(renderTransition(opaque, t, kind("dip", {}, colour), 0, p), painted(opaque, t, p, colour)))
            << colour << " p " << p << " opaque F";
      }
  }
}

TEST(PainterTransitions, PushAndSlideMoveAlongTheDirection) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  const QImage push = renderTransition(from, to, kind("push"), 0, 0.5);
  const QImage slide = renderTransition(from, to, kind("slide"), 0, 0.5);
  for (int y = 0; y < 36; y += 5) {
    for (int x = 0; x < 64; ++x) {
      // F drawn at x = W/2, T at x = -W/2.
      ASSERT_EQ(at(push, x, y), x >= 32 ? at(from, x - 32, y) : at(to, x + 32, y)) << x;
      ASSERT_EQ(at(slide, x, y), x >= 32 ? at(from, x, y) : at(to, x + 32, y)) << x;
    }
  }
  // Direction 3: F moves up and T comes from below.
  const QImage up = renderTransition(from, to, kind("push", {{"direction", 3.0}}), 0, 0.5);
  EXPECT_EQ(at(up, 5, 0), at(from, 5, 18));
  EXPECT_EQ(at(up, 5, 20), at(to, 5, 2));
}

TEST(PainterTransitions, ClockFillsTwelveToThreeAtAQuarter) {
  const QImage red = uniform(QSize(200, 100), 0xffff0000u);
  const QImage blue = uniform(QSize(200, 100), 0xff0000ffu);
  const QImage out = renderTransition(red, blue, kind("clock"), 0, 0.25);
  EXPECT_EQ(at(out, 150, 25), 0xff0000ffu);  // top right
  EXPECT_EQ(at(out, 199, 49), 0xff0000ffu);
  EXPECT_EQ(at(out, 50, 25), 0xffff0000u);   // top left
  EXPECT_EQ(at(out, 150, 75), 0xffff0000u);  // bottom right
  EXPECT_EQ(at(out, 50, 75), 0xffff0000u);
}

TEST(PainterTransitions, FlashSplitAndZoomThroughAtTheirMarks) {
  const QImage from = uniform(QSize(64, 36), 0xff000000u);
  const QImage to = uniform(QSize(64, 36), 0xff000000u);
  // The flash peaks at the middle with 95 % of (255, 250, 240) over the crossfade.
  const quint32 flash = at(renderTransition(from, to, kind("flash"), 0, 0.5), 10, 10);
  EXPECT_NEAR(int((flash >> 16) & 255), 242, 2);
  EXPECT_NEAR(int((flash >> 8) & 255), 237, 2);
  EXPECT_NEAR(int(flash & 255), 228, 2);

  const QImage a = texturedPicture(64, 36, 0);
  const QImage b = texturedPicture(64, 36, 1);
  EXPECT_TRUE(samePixels(renderTransition(a, b, kind("split", {{"direction", 2.0}}), 0, 0.0), a));
  EXPECT_TRUE(samePixels(renderTransition(a, b, kind("split", {{"direction", 2.0}}), 0, 1.0), b));
  // Sideways at the middle: the halves have moved out by a quarter each, T shows in between.
  const QImage split = renderTransition(a, b, kind("split"), 0, 0.5);
  EXPECT_EQ(at(split, 32, 10), at(b, 32, 10));
  EXPECT_EQ(at(split, 0, 10), at(a, 16, 10));
}

// The compositor draws an upper track's transition over the tracks below, so the corners a turned or
// shrunken picture leaves uncovered must stay transparent (the compositor's black canvas shows on the
// lowest track).
TEST(PainterTransitions, GroundsStayTransparent) {
  const QImage clear = uniform(QSize(96, 54), 0u);
  for (const char* id : {"spin", "zoom_through", "cube", "doors", "flip"}) {
    for (double p : {0.25, 0.5, 0.75})
      EXPECT_TRUE(allPixels(renderTransition(clear, clear, kind(id), 0, p), 0u)) << id << " " << p;
  }
  const QImage a = texturedPicture(96, 54, 0);
  EXPECT_TRUE(allPixels(renderTransition(a, a, kind("flip"), 0, 0.5), 0u));
  const QImage spun = renderTransition(a, texturedPicture(96, 54, 1), kind("spin"), 0, 0.5);
  EXPECT_EQ(at(spun, 0, 0), 0u);
  EXPECT_EQ(at(spun, 95, 53), 0u);
}

TEST(PainterTransitions, WhipSmearsBetweenThePictures) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  const QImage mid = renderTransition(from, to, kind("whip"), 0, 0.5);
  EXPECT_FALSE(samePixels(mid, renderTransition(from, to, kind("push"), 0, 0.5)));
  EXPECT_EQ(at(mid, 10, 10) >> 24, 255u);
}

}  // namespace
}  // namespace kd
