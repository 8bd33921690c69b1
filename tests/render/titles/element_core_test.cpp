/*
 * Tests the title elements from catalogue lookup to finished picture, together with the drawing
 * helpers they share. The fixture swaps in two elements that paint solid white, so the alpha of a
 * rendered pixel directly shows the opacity that the entrance and exit apply. Contexts are mostly
 * built by hand to set the animation time and the clip time separately; makeElementContext is
 * checked on its own. The helper tests need no catalogue and check noise, paths and text fitting
 * against fixed numbers.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

#include <atomic>
#include <cmath>

#include "model/clip.h"
#include "model/sequence.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/element_drawing.h"

namespace kd {
namespace {

// Lets a test tell a painter that was skipped from one that drew at zero opacity, as both leave a
// transparent picture. SetUp resets it for each test.
std::atomic<int> gPainterCalls{0};

// Fills its whole drawing space opaque white, so the picture's alpha is the caller's opacity.
void fillWhite(QPainter& painter, const ElementContext& context) {
  ++gPainterCalls;
  painter.fillRect(QRectF(QPointF(0, 0), context.size), Qt::white);
}

Sequence canvas(int w, int h) {
  Sequence s;
  s.width = w;
  s.height = h;
  s.frameRate = {30, 1};
  return s;
}

class ElementCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<ElementDefinition> rows;
    // The size of 360 x 220 applies to a canvas whose shorter side is 1080. The second row's final
    // true makes it full-frame, so its 100 x 100 is not used.
    rows.emplace_back("test_box", "Box", "Tests", "A fixture", "#00ff00", 360, 220, fillWhite);
    rows.emplace_back("test_frame", "Frame", "Tests", "A full-frame fixture", "#00ff00", 100, 100, fillWhite,
                      nullptr, true);
    setTestElements(std::move(rows));
    gPainterCalls = 0;
  }
  // The test rows are global state, so they are removed after each test. References returned by
  // box() and frame() must not be kept beyond this point.
  void TearDown() override { setTestElements({}); }
  const ElementDefinition& box() { return *findElement(QStringLiteral("test_box")); }
  const ElementDefinition& frame() { return *findElement(QStringLiteral("test_frame")); }
  // Both clocks get the same time, as in a clip that does not loop. Times are in seconds, and a
  // duration of 0 means no exit fade.
  static ElementContext at(double time, double duration = 10) {
    ElementContext c;
    c.time = c.clipTime = time;
    c.duration = duration;
    c.color = Qt::red;
    return c;
  }
  static int maxAlpha(const QImage& image) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
  }
};

TEST_F(ElementCoreTest, RectScalesWithTheShorterCanvasSide) {
  // The rectangle is centred on the origin and scaled by the shorter side / 1080. Turning the
  // canvas upright changes nothing, while 3840 x 2160 gives a factor of 2 and so 720 x 440.
  EXPECT_EQ(elementRect(box(), canvas(1920, 1080)), QRectF(-180, -110, 360, 220));
  EXPECT_EQ(elementRect(box(), canvas(1080, 1920)), QRectF(-180, -110, 360, 220));
  EXPECT_EQ(elementRect(box(), canvas(3840, 2160)), QRectF(-360, -220, 720, 440));
  EXPECT_EQ(elementRect(frame(), canvas(1080, 1920)), QRectF(-540, -960, 1080, 1920));
  Clip unknown;
  unknown.element.id = QStringLiteral("no_such_element");
  EXPECT_EQ(elementBounds(unknown, canvas(1920, 1080)), QRectF(0, 0, 0, 0));
  EXPECT_TRUE(renderElement(unknown, canvas(1920, 1080), 1, 1).isNull());
}

TEST_F(ElementCoreTest, TimeZeroIsTransparentAndSkipsThePainter) {
  const QImage image = renderElementImage(box(), canvas(1920, 1080), at(0), 1);
  // The picture keeps its full size even when nothing is drawn.
  EXPECT_EQ(image.size(), QSize(360, 220));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(maxAlpha(image), 0);
  EXPECT_EQ(gPainterCalls, 0);
  EXPECT_EQ(elementPopScale(0), 0.0);
  EXPECT_EQ(elementPopScale(-1), 0.0);
}

TEST_F(ElementCoreTest, PopOvershootsThenSettles) {
  double peak = 0, peakTime = 0;
  for (double t = 0; t <= 0.32; t += 0.001) {
    // elementPopScale takes the fraction of the 0.32 s entrance that has passed, not seconds. The
    // peak at 0.186 s is thus at about 0.58 of the way, some 10% over the final size.
    const double p = elementPopScale(t / 0.32);
    if (p > peak) peak = p, peakTime = t;
  }
  EXPECT_NEAR(peak, 1.10, 0.005);
  EXPECT_NEAR(peakTime, 0.186, 0.003);
  EXPECT_DOUBLE_EQ(elementPopScale(1), 1.0);
  EXPECT_DOUBLE_EQ(elementPopScale(3), 1.0);
}

TEST_F(ElementCoreTest, EntranceAndExitOpacity) {
  const Sequence hd = canvas(1920, 1080);
  // Full frame: cubic ease-out of the entrance, 1 - 0.5^3 at 0.16 s.
  EXPECT_EQ(qAlpha(renderElementImage(frame(), hd, at(0.16), 0.1).pixel(5, 5)), 223);
  EXPECT_EQ(maxAlpha(renderElementImage(frame(), hd, at(0), 0.1)), 0);
  // At 1 s the entrance is over. Scale 0.5 makes the box picture 180 x 110, so (90, 55) is its
  // centre.
  EXPECT_EQ(qAlpha(renderElementImage(box(), hd, at(1), 0.5).pixel(90, 55)), 255);
  // The last quarter second fades out; at the clip's end nothing shows.
  EXPECT_EQ(maxAlpha(renderElementImage(box(), hd, at(10, 10), 0.5)), 0);
  // 0.125 s remain of the 0.25 s fade, so the opacity is one half: 255 / 2 = 127.5, hence the
  // tolerance of 1.
  EXPECT_NEAR(qAlpha(renderElementImage(box(), hd, at(9.875, 10), 0.5).pixel(90, 55)), 128, 1);
  // No duration: no exit fade.
  EXPECT_EQ(qAlpha(renderElementImage(box(), hd, at(50, 0), 0.5).pixel(90, 55)), 255);
}

TEST_F(ElementCoreTest, ExitFadeFollowsTheUnloopedClipClock) {
  const Sequence hd = canvas(1920, 1080);
  // A looping animation (repeat 3 s, phase 2.5 s) on a 2 s clip: at 0.1 s into the clip the animation
  // is at 2.6 s, past the clip's length, yet the element shows...
  ElementContext early = at(2.6, 2);
  // The fade is measured on clipTime: 1.9 s of the clip remain. Measured on the animation time of
  // 2.6 s, the clip would already be over and the element invisible.
  early.clipTime = 0.1;
  EXPECT_EQ(qAlpha(renderElementImage(box(), hd, early, 0.5).pixel(90, 55)), 255);
  // ...and at the clip's end it fades out though the animation has just restarted.
  ElementContext end = at(1.0, 2);
  end.clipTime = 2;
  EXPECT_EQ(maxAlpha(renderElementImage(box(), hd, end, 0.5)), 0);

  Clip clip;
  clip.kind = ClipKind::Element;
  clip.element.id = QStringLiteral("test_box");
  clip.duration = 60;
  // 60 frames at 30 fps make 2 seconds. The last argument is the clip clock; when it is left out,
  // as in the final check, the animation time stands in for it.
  const ElementContext c = makeElementContext(clip, hd.frameRate, 2.6, 0.1);
  EXPECT_DOUBLE_EQ(c.duration, 2.0);
  EXPECT_DOUBLE_EQ(c.clipTime, 0.1);
  EXPECT_DOUBLE_EQ(makeElementContext(clip, hd.frameRate, 1.5).clipTime, 1.5);
}

TEST_F(ElementCoreTest, ContextResolvesColourAndText) {
  Clip clip;
  clip.kind = ClipKind::Element;
  clip.element.id = QStringLiteral("test_box");
  const FrameRate rate{30000, 1001};
  // With no colour set, the element's own default from the catalogue is used. Text that is no
  // colour gives the fixed red instead, not the element's green, and so does an unknown element
  // without a colour. The clip's text is kept even then.
  EXPECT_EQ(makeElementContext(clip, rate, 0).color, QColor(0, 255, 0));
  clip.element.color = QStringLiteral("not a colour");
  EXPECT_EQ(makeElementContext(clip, rate, 0).color, QColor(255, 59, 59));
  clip.element.id = QStringLiteral("unknown");
  clip.element.color.clear();
  clip.element.text = QStringLiteral("Hi");
  const ElementContext unknown = makeElementContext(clip, rate, 0);
  EXPECT_EQ(unknown.color, QColor(255, 59, 59));
  EXPECT_EQ(unknown.text, QStringLiteral("Hi"));
}

TEST_F(ElementCoreTest, ScaleIsClampedAndPicturesAreCapped) {
  const Sequence hd = canvas(1920, 1080);
  // Sides are rounded up: 3.6 x 2.2 becomes 4 x 3, so even the smallest scale leaves a picture
  // with pixels.
  EXPECT_EQ(renderElementImage(box(), hd, at(1), 0).size(), QSize(4, 3));  // 0.01 x 360 x 220
  // Scale 10 is held to 4, and a scale that is not a number counts as 1.
  EXPECT_EQ(renderElementImage(box(), hd, at(1), 10).size(), QSize(1440, 880));
  EXPECT_EQ(renderElementImage(box(), hd, at(1), std::nan("")).size(), QSize(360, 220));
  // Full frame at scale 4 on a 4K canvas would be 15360 x 8640; it is held to 64 Mpx, same shape.
  const QImage big = renderElementImage(frame(), canvas(3840, 2160), at(1), 4);
  // Rounding both sides up can add almost one column and one row, so the limit allows width +
  // height + 1 pixels above the cap.
  EXPECT_LE(double(big.width()) * big.height(), kMaxElementPixels + big.width() + big.height() + 1);
  EXPECT_GT(double(big.width()) * big.height(), 0.99 * kMaxElementPixels);
  EXPECT_NEAR(double(big.width()) / big.height(), 16.0 / 9.0, 0.01);
  // An opaque last corner shows that the drawing was scaled along with the capped picture and
  // still fills it.
  EXPECT_EQ(qAlpha(big.pixel(big.width() - 1, big.height() - 1)), 255);
}

TEST(ElementDrawingTest, NoiseMatchesItsTable) {
  struct Row {
    quint32 a, b;
    int value;  // x 65535, computed outside the program
  };
  const Row rows[] = {{0, 0, 16961},       {1, 0, 5960},   {0, 1, 22842},
                      {7, 3, 45850},       {97, 2, 25591}, {4294967295u, 4294967295u, 56872},
                      {123456, 789, 41165}};
  // The noise is a whole number from 0 to 65535 divided by 65535. The same pair must give the same
  // value everywhere, including at the largest 32-bit arguments.
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(elementNoise(r.a, r.b), r.value / 65535.0) << r.a << " " << r.b;
}

TEST(ElementDrawingTest, PathsHaveTheirShape) {
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(100, 0);
  EXPECT_EQ(partialPath(line, 0.01).elementCount(), 3);
  // A complete path has one move and 96 line pieces. Fractions over 1 count as 1, while zero, a
  // value that is not a number or an empty source gives an empty path.
  EXPECT_EQ(partialPath(line, 1).elementCount(), 97);
  EXPECT_EQ(partialPath(line, 5).elementCount(), 97);
  EXPECT_TRUE(partialPath(line, 0).isEmpty());
  EXPECT_TRUE(partialPath(line, std::nan("")).isEmpty());
  EXPECT_TRUE(partialPath(QPainterPath(), 0.5).isEmpty());
  EXPECT_NEAR(partialPath(line, 0.5).currentPosition().x(), 50, 1e-9);

  const QPainterPath star = starPath(5, 34, 15);
  // The first point is the top tip: y grows downwards, so the outer radius of 34 gives -34.
  EXPECT_NEAR(star.elementAt(0).x, 0, 1e-9);
  EXPECT_NEAR(star.elementAt(0).y, -34, 1e-9);
  EXPECT_NEAR(star.boundingRect().top(), -34, 1e-9);
  EXPECT_TRUE(starPath(0, 10, 5).isEmpty());

  const QRectF heart = heartPath(100).boundingRect();
  EXPECT_NEAR(heart.width(), 91, 1.5);
  EXPECT_NEAR(heart.height(), 80, 1.5);
  // The heart is not centred vertically: with a height near 80 and its bottom at 35, its top is
  // near -45.
  EXPECT_NEAR(heart.bottom(), 35, 1e-6);
}

TEST(ElementDrawingTest, FittedTextShrinksAtMostTwelveTimes) {
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const QRectF box(100, 50, 200, 100);
  EXPECT_EQ(drawFittedText(painter, box, QString(), Qt::white, QColor(), false, 80, 0, 900), 0);
  // The return value is the number of shrink steps, each to 0.9 of the size. Twelve steps take 80
  // down to about 22.6, still far too large for 200 unbroken letters in a 200-wide box, so the cap
  // ends the loop.
  EXPECT_EQ(
      drawFittedText(painter, box, QString(200, QLatin1Char('W')), Qt::white, QColor(), false, 80, 0, 900),
      12);
  painter.end();
  // Overflowing words are drawn beyond the box, not clipped.
  EXPECT_GT(qAlpha(image.pixel(20, 100)) + qAlpha(image.pixel(380, 100)), 0);

  image.fill(Qt::transparent);
  painter.begin(&image);
  const int steps =
      drawFittedText(painter, box, QStringLiteral("WOWOWOW"), Qt::white, Qt::black, false, 80, 4, 900);
  painter.end();
  EXPECT_GT(steps, 0);
  EXPECT_LT(steps, 12);
  // Repeats the shrinking to get the size that was finally used, then measures the word at that
  // size against the box width.
  double size = 80;
  for (int i = 0; i < steps; ++i) size *= 0.9;
  EXPECT_LE(QFontMetricsF(elementFont(false, 900, size)).horizontalAdvance(QStringLiteral("WOWOWOW")), 200);
  EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
}

}  // namespace
}  // namespace kd
