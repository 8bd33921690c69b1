// The classic pack's entry, its quad drawer and the 3D turns.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "model/transition.h"
#include "render/transitions/classic_transitions.h"
#include "transition_invariants.h"

namespace kd {
namespace {

using test::samePixels;
using test::texturedPicture;

quint32 at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

QImage blank(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

bool transparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (at(image, x, y) != 0u) return false;
  return true;
}

// The classic entry as the renderer calls it: a fresh transparent canvas with its painter.
struct Drawn {
  bool claimed = false;
  QImage canvas;
};

const char* const kClassicIds[] = {"cube",    "doors", "flip", "fold",      "star", "checker",    "diamond",
                                   "bubbles", "ripple", "swirl", "blinds",   "heart", "stretch",   "shake",
                                   "luma",    "rgb_split", "tv", "light_leak", "ink"};

Drawn drawClassic(const QString& type, const QImage& from, const QImage& to, double p) {
  Drawn d;
  d.canvas = blank(from.size());
  QPainter painter(&d.canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Transition t;
  t.type = type;
  d.claimed = renderClassicTransition(painter, d.canvas, from, to, t, p);
  painter.end();
  return d;
}

TEST(ClassicTransitions, EntryClaimsOnlyItsOwnIdsExactly) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  for (const char* id : {"Cube", "crossfade", "wipe", "noise_dissolve", "", "cube "}) {
    const Drawn d = drawClassic(id, from, to, 0.5);
    EXPECT_FALSE(d.claimed) << id;
    EXPECT_TRUE(transparent(d.canvas)) << id;
  }
  for (const char* id : kClassicIds) {
    EXPECT_TRUE(isClassicTransition(id)) << id;
    EXPECT_TRUE(drawClassic(id, from, to, 0.5).claimed) << id;
  }
}

TEST(ClassicTransitions, QuadDrawer) {
  const QImage image = test::patchyPicture(40, 30, 0);
  QPolygonF rect;
  rect << QPointF(0, 0) << QPointF(40, 0) << QPointF(40, 30) << QPointF(0, 30);
  QImage canvas = blank(image.size());
  {
    QPainter painter(&canvas);
    drawImageQuad(painter, image, rect, QRect(), 0.0);
  }
  EXPECT_TRUE(samePixels(canvas, image));

  // A collapsed quad (all points on a line) draws nothing.
  QPolygonF line;
  line << QPointF(0, 0) << QPointF(10, 10) << QPointF(20, 20) << QPointF(30, 30);
  QImage empty = blank(image.size());
  {
    QPainter painter(&empty);
    drawImageQuad(painter, image, line, QRect(), 0.0);
  }
  EXPECT_TRUE(transparent(empty));

  // A part of the image, shaded: the colour darkens and the coverage stays.
  const QImage opaque = texturedPicture(40, 30, 1);
  QImage half = blank(QSize(20, 30));
  QPolygonF halfRect;
  halfRect << QPointF(0, 0) << QPointF(20, 0) << QPointF(20, 30) << QPointF(0, 30);
  {
    QPainter painter(&half);
    drawImageQuad(painter, opaque, halfRect, QRect(20, 0, 20, 30), 0.5);
  }
  const quint32 source = at(opaque, 25, 7), shaded = at(half, 5, 7);
  EXPECT_EQ(shaded >> 24, 255u);
  EXPECT_EQ((shaded >> 16) & 255, ((source >> 16) & 255) / 2);

  // Through a transformed painter it draws with the painter, black at the shade's alpha over it.
  QImage moved = blank(QSize(80, 30));
  {
    QPainter painter(&moved);
    painter.translate(40, 0);
    drawImageQuad(painter, opaque, rect, QRect(), 0.0);
  }
  EXPECT_EQ(at(moved, 45, 7), at(opaque, 5, 7));
  EXPECT_EQ(at(moved, 5, 7), 0u);
}

TEST(ClassicTransitions, RevealThroughPath) {
  const QImage from = texturedPicture(40, 30, 0);
  const QImage to = texturedPicture(40, 30, 1);
  QImage canvas = blank(from.size());
  QPainterPath path;
  path.addRect(QRectF(0, 0, 20, 30));
  {
    QPainter painter(&canvas);
    revealThroughPath(painter, from, to, path);
  }
  EXPECT_EQ(at(canvas, 5, 5), at(to, 5, 5));
  EXPECT_EQ(at(canvas, 35, 5), at(from, 35, 5));
}

TEST(ClassicTransitions, CubeEndsExactlyAndTurnsBetween) {
  const QImage from = texturedPicture(160, 90, 0);
  const QImage to = texturedPicture(160, 90, 1);
  EXPECT_TRUE(samePixels(drawClassic("cube", from, to, 0.0).canvas, from));
  EXPECT_TRUE(samePixels(drawClassic("cube", from, to, 1.0).canvas, to));
  // At e = 0.25 the incoming face shows at the right, narrower and shaded.
  const double p = 0.3263518223;  // e = 0.25
  const QImage quarter = drawClassic("cube", from, to, p).canvas;
  EXPECT_NE(at(quarter, 155, 45), 0u);
  EXPECT_NE(at(quarter, 155, 45), at(from, 155, 45));
}

TEST(ClassicTransitions, DoorsSplitEvenColumnsAndFadeAtTheEnd) {
  // Width 5: the doors show columns 0-1 and 2-3; column 4 is not on them.
  QImage from(5, 4, QImage::Format_ARGB32_Premultiplied);
  const quint32 colours[5] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffff00u, 0xffff00ffu};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) from.setPixel(x, y, colours[x]);
  QImage to(5, 4, QImage::Format_ARGB32_Premultiplied);
  to.fill(0xff000000u);
  const QImage doors = drawClassic("doors", from, to, 0.0).canvas;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_NE(at(doors, x, y), colours[4]) << x;
  // The last output column is the right door's last column, yellow, stretched.
  EXPECT_GT((at(doors, 4, 1) >> 8) & 255, 200u);
  EXPECT_LT(at(doors, 4, 1) & 255, 60u);

  const QImage a = texturedPicture(160, 90, 0);
  const QImage b = texturedPicture(160, 90, 1);
  EXPECT_TRUE(samePixels(drawClassic("doors", a, b, 0.0).canvas, a));
  EXPECT_TRUE(samePixels(drawClassic("doors", a, b, 1.0).canvas, b));
}

TEST(ClassicTransitions, FlipAndFold) {
  const QImage from = texturedPicture(160, 90, 0);
  const QImage to = texturedPicture(160, 90, 1);
  // Edge-on at the middle nothing is drawn.
  EXPECT_TRUE(transparent(drawClassic("flip", from, to, 0.5).canvas));
  // At e = 0.75 T shows, not mirrored, about 0.71 of the half width either side of the centre.
  const QImage late = drawClassic("flip", from, to, 0.6736481777).canvas;
  EXPECT_EQ(at(late, 80 - 50, 45) >> 24, 255u);
  EXPECT_EQ(at(late, 80 - 62, 45), 0u);
  EXPECT_TRUE(samePixels(drawClassic("fold", from, to, 1.0).canvas, to));
  EXPECT_TRUE(samePixels(drawClassic("fold", from, to, 0.0).canvas, from));
}

TEST(ClassicTransitions, OnePixelHighPicturesDraw) {
  const QImage from = texturedPicture(64, 1, 0);
  const QImage to = texturedPicture(64, 1, 1);
  for (const char* id : kClassicIds) {
    for (double p : {0.0, 0.2, 0.5, 0.8, 1.0}) {
      const Drawn d = drawClassic(id, from, to, p);
      EXPECT_TRUE(d.claimed);
      EXPECT_EQ(d.canvas.size(), from.size());
    }
  }
  // One pixel wide as well.
  const QImage thin = texturedPicture(1, 1, 0);
  for (const char* id : kClassicIds) EXPECT_TRUE(drawClassic(id, thin, thin, 0.5).claimed) << id;
}

}  // namespace
}  // namespace kd
