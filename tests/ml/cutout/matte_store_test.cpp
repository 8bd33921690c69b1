// Matte stores, smoothing over neighbouring frames and cutting a picture out by its matte.

#include <gtest/gtest.h>

#include "ml/cutout/matte_store.h"
#include "model/clip_parts.h"
#include "model/media_item.h"
#include "render/cutout_mattes.h"

#include <limits>

namespace kd {
namespace {

QImage grey(QSize size, int level) {
  QImage image(size, QImage::Format_Grayscale8);
  image.fill(level);
  return image;
}

// Reads the pixel at (1, 1), so the matte must not be null and needs at least two rows and two
// columns.
int level(const QImage& matte) {
  return matte.constScanLine(1)[1];
}

TEST(MatteStore, SmoothingAveragesStoredNeighboursOfTheSameSize) {
  MediaItem media;
  media.id = "m";
  media.path = "/media/m.mp4";
  CutoutSettings settings;
  MatteStore* store = matteFilePath(media, settings);
  ASSERT_EQ(matteFilePath(media, settings), store) << "one store per clip and settings";
  CutoutSettings object = settings;
  object.subject = CutoutSubject::Object;
  EXPECT_NE(matteFilePath(media, object), store);

  ASSERT_TRUE(store->write(4, grey(QSize(4, 4), 0), nullptr));
  ASSERT_TRUE(store->write(5, grey(QSize(4, 4), 90), nullptr));
  ASSERT_TRUE(store->write(6, grey(QSize(8, 8), 255), nullptr));  // another size: left out of the average
  EXPECT_TRUE(store->contains(5));
  EXPECT_FALSE(store->contains(7));
  // Radius 1 takes in frames 4 to 6. Frame 6 drops out for its size, leaving (0 + 90) / 2 = 45;
  // counting its 255 as well would give 115.
  EXPECT_EQ(level(steadiedMatte(*store, 5, 1)), 45);
  EXPECT_EQ(level(steadiedMatte(*store, 5, 0)), 90);
  // Frames 5 and 6 lie within reach, but frame 7 itself is not stored, so the result is null and
  // not a matte made up from neighbours.
  EXPECT_TRUE(steadiedMatte(*store, 7, 2).isNull());
}

TEST(MatteStore, PicturesAreCutOutOrTheirBackgroundBlurred) {
  // Each matte pixel covers ten picture columns. Columns 2 and 17 map to about 0.25 and 1.75 in
  // the matte, outside the pixel centres at 0.5 and 1.5, so blending between the two pixels cannot
  // change their values.
  QImage matte(QSize(2, 1), QImage::Format_Grayscale8);
  matte.scanLine(0)[0] = 255;
  matte.scanLine(0)[1] = 0;
  CutoutSettings settings;
  settings.edgeSoftness = 0;
  QImage picture(QSize(20, 10), QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgb(200, 40, 40));
  QImage cut = picture;
  applyCutout(cut, matte, settings, 1.0);
  EXPECT_EQ(qAlpha(cut.pixel(2, 5)), 255);
  EXPECT_EQ(qAlpha(cut.pixel(17, 5)), 0);

  settings.background = CutoutBackground::Blurred;
  QImage blurred = picture;
  applyCutout(blurred, matte, settings, 1.0);
  EXPECT_EQ(qAlpha(blurred.pixel(17, 5)), 255) << "the background stays, blurred";

  installCutoutMatteService();
  EXPECT_TRUE(cutoutMatteService().isInstalled());
  // The service is shared by the whole process, so a default one is put back to keep later tests
  // from seeing the installed one.
  setCutoutMatteService(CutoutMatteService{});
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// A 100 x 100 matte holding a 10 x 10 square at (45, 45) on black.
QImage squareMatte(QSize size, QRect square) {
  QImage matte(size, QImage::Format_Grayscale8);
  matte.fill(0);
  // QRect's right and bottom are the last pixels inside, hence the inclusive loops: a width of 10
  // from 45 covers 45 to 54.
  for (int y = square.top(); y <= square.bottom(); ++y)
    for (int x = square.left(); x <= square.right(); ++x) matte.scanLine(y)[x] = 255;
  return matte;
}

// Bounds the fully opaque pixels only. With none, the box stays empty.
QRect opaqueBox(const QImage& picture) {
  QRect box;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(picture.pixel(x, y)) == 255) box |= QRect(x, y, 1, 1);
  return box;
}

int softAlphas(const QImage& picture) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += qAlpha(picture.pixel(x, y)) > 0 && qAlpha(picture.pixel(x, y)) < 255;
  return n;
}

TEST(MatteApplication, TheEdgeShiftGrowsAndShrinksTheKeptArea) {
  const QImage matte = squareMatte({100, 100}, {45, 45, 10, 10});
  struct Case {
    double shift;
    int side;
  };
  // The shift is rounded to whole pixels and acts on both sides: 0.4 changes nothing, 0.5 counts
  // as 1 and gives 10 + 2 = 12, and -2 gives 10 - 4 = 6.
  for (const Case& c : {Case{0.4, 10}, Case{0.5, 12}, Case{-2, 6}, Case{3, 16}}) {
    CutoutSettings settings;
    settings.edgeSoftness = 0;
    settings.edgeShift = c.shift;
    // RGB32 pixels all read as opaque, so the smaller box below also shows that applyCutout gives
    // the picture an alpha channel.
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::green);
    applyCutout(picture, matte, settings, 1.0);
    EXPECT_EQ(opaqueBox(picture).size(), QSize(c.side, c.side)) << c.shift;
    EXPECT_EQ(softAlphas(picture), 0) << c.shift;
  }
  // A 3840 x 2160 picture over a 1920 x 1080 matte: 4 picture pixels are 2 matte pixels.
  CutoutSettings settings;
  settings.edgeSoftness = 0;
  settings.edgeShift = 4;
  QImage big(3840, 2160, QImage::Format_RGB32);
  big.fill(Qt::green);
  applyCutout(big, squareMatte({1920, 1080}, {900, 500, 100, 100}), settings, 1.0);
  // The square spans picture pixels 1800..1999; grown by 2 matte pixels it spans about 1796..2003.
  EXPECT_EQ(qAlpha(big.pixel(1793, 1100)), 0);
  // Row 1100 is inside the square's rows 1000 to 1199, so x alone decides. The samples keep 2 or 3
  // pixels away from the expected edges, because one matte pixel is two picture pixels wide.
  EXPECT_EQ(qAlpha(big.pixel(1798, 1100)), 255);
  EXPECT_EQ(qAlpha(big.pixel(2001, 1100)), 255);
  EXPECT_EQ(qAlpha(big.pixel(2006, 1100)), 0);
}

TEST(MatteApplication, SoftnessBlurAndHugeScales) {
  const QImage matte = squareMatte({100, 100}, {45, 45, 10, 10});
  // Softness is rounded like the shift: 0.4 leaves a hard edge, and 0.5 is the first value to give
  // partly transparent pixels.
  for (const auto& [softness, soft] : {std::make_pair(0.4, false), std::make_pair(0.5, true)}) {
    CutoutSettings settings;
    settings.edgeSoftness = softness;
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::green);
    applyCutout(picture, matte, settings, 1.0);
    EXPECT_EQ(softAlphas(picture) > 0, soft) << softness;
  }
  // A blurred background of radius 0: the picture as it was.
  CutoutSettings blurred;
  blurred.background = CutoutBackground::Blurred;
  blurred.blur = 0;
  QImage picture(100, 100, QImage::Format_RGB32);
  // Each step of one pixel changes red or green by 2, so a picture displaced by even one pixel
  // would exceed the tolerance of 1. The highest value is 198, which fits a channel.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) picture.setPixel(x, y, qRgb(x * 2, y * 2, 90));
  QImage cut = picture;
  applyCutout(cut, matte, blurred, 1.0);
  for (const QPoint p : {QPoint(5, 5), QPoint(50, 50), QPoint(90, 20)}) {
    EXPECT_NEAR(qRed(cut.pixel(p)), qRed(picture.pixel(p)), 1);
    EXPECT_NEAR(qGreen(cut.pixel(p)), qGreen(picture.pixel(p)), 1);
    EXPECT_EQ(qAlpha(cut.pixel(p)), 255);
  }
  // A tiny laid-out clip makes the scale huge: the window stays within the matte and the call returns.
  CutoutSettings huge;
  huge.edgeShift = 50;
  huge.edgeSoftness = 50;
  QImage small(100, 100, QImage::Format_RGB32);
  small.fill(Qt::green);
  applyCutout(small, matte, huge, 1e6);
  // The corner lies 45 pixels from the square in each direction, so it is opaque only because the
  // shift has grown the kept area over the whole matte.
  EXPECT_EQ(qAlpha(small.pixel(0, 0)), 255);
  // Converting an infinite double to int is undefined in C++, so the shift has to be bounded while
  // it is still a double. Only returning with a picture is checked here.
  huge.edgeShift = std::numeric_limits<double>::infinity();
  applyCutout(small, matte, huge, 1e300);
  EXPECT_FALSE(small.isNull());
}

}  // namespace
}  // namespace kd
