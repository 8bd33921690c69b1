// The facecam box picker under QTest's mouse on a 640 x 360 picture: moving, drawing, the smallest
// box, the edge and the border, and how the box is painted.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "smart/ui/cam_region_picker.h"

namespace kd {
namespace {

const QRectF kStart(0.02, 0.02, 0.25, 0.25);

void drag(CamRegionPicker& picker, QPoint from, QPoint to) {
  QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, from);
  // A few steps on the way, as a hand would move; the last one lands on `to`.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(&picker, from + (to - from) * i / 4);
  QTest::mouseRelease(&picker, Qt::LeftButton, Qt::NoModifier, to);
}

void expectBox(const QRectF& got, const QRectF& expected) {
  EXPECT_NEAR(got.x(), expected.x(), 1e-9);
  EXPECT_NEAR(got.y(), expected.y(), 1e-9);
  EXPECT_NEAR(got.width(), expected.width(), 1e-9);
  EXPECT_NEAR(got.height(), expected.height(), 1e-9);
}

TEST(CamRegionPicker, Gestures) {
  QImage picture(640, 360, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const struct {
    const char* name;
    QRectF start;
    QPoint from;
    QPoint to;
    QRectF expected;
  } cases[] = {
      {"inside, far to the right", kStart, {50, 40}, {2000, 40}, QRectF(0.75, 0.02, 0.25, 0.25)},
      {"outside, a tiny drag", kStart, {300, 200}, {305, 203}, kStart},
      {"a new box to the corner", kStart, {320, 180}, {640, 360}, QRectF(0.5, 0.5, 0.5, 0.5)},
      {"a new box past the widget", kStart, {320, 180}, {900, 700}, QRectF(0.5, 0.5, 0.5, 0.5)},
      {"moved past the top left", kStart, {50, 40}, {-300, -300}, QRectF(0, 0, 0.25, 0.25)},
      // x = 160 is exactly the left edge of a box from 0.25.
      {"exactly on the edge", QRectF(0.25, 0.25, 0.25, 0.25), {160, 120}, {260, 120},
       QRectF(0.25 + 100.0 / 640, 0.25, 0.25, 0.25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CamRegionPicker picker(picture, c.start);
    picker.show();
    EXPECT_EQ(picker.size(), QSize(640, 360));
    EXPECT_EQ(picker.objectName(), QStringLiteral("camRegionPicker"));
    drag(picker, c.from, c.to);
    expectBox(picker.region(), c.expected);
  }
  CamRegionPicker picker(picture, kStart);
  EXPECT_EQ(picker.unitPoint(QPoint(-5, 720)), QPointF(0, 1));
  EXPECT_EQ(picker.unitPoint(QPoint(320, 90)), QPointF(0.5, 0.25));
}

TEST(CamRegionPicker, OutsideIsDarkenedAndTheBoxOutlined) {
  QImage picture(640, 360, QImage::Format_RGB32);
  picture.fill(Qt::white);
  CamRegionPicker picker(picture, QRectF(0.25, 0.25, 0.5, 0.5));
  const QImage shown = picker.grab().toImage();
  // White under black at alpha 120: 255 * (1 - 120 / 255) = 135.
  EXPECT_NEAR(qRed(shown.pixel(20, 20)), 135, 1);
  EXPECT_EQ(shown.pixel(320, 180), qRgb(255, 255, 255));
  // The box runs from (160, 90) to (480, 270); a 2 px outline straddles its edges.
  EXPECT_EQ(QColor(shown.pixel(160, 180)), QColor(0xe3, 0xa2, 0x3b));
  EXPECT_EQ(QColor(shown.pixel(159, 180)), QColor(0xe3, 0xa2, 0x3b));
  EXPECT_NE(QColor(shown.pixel(157, 180)), QColor(0xe3, 0xa2, 0x3b));
  EXPECT_NE(QColor(shown.pixel(162, 180)), QColor(0xe3, 0xa2, 0x3b));
}

}  // namespace
}  // namespace kd
