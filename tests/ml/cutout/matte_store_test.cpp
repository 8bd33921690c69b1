// Matte stores, smoothing over neighbouring frames and cutting a picture out by its matte.

#include <gtest/gtest.h>

#include "ml/cutout/matte_store.h"
#include "model/clip_parts.h"
#include "model/media_item.h"
#include "render/cutout_mattes.h"

namespace kd {
namespace {

QImage grey(QSize size, int level) {
  QImage image(size, QImage::Format_Grayscale8);
  image.fill(level);
  return image;
}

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
  EXPECT_EQ(level(readSmoothedMatte(*store, 5, 1)), 45);
  EXPECT_EQ(level(readSmoothedMatte(*store, 5, 0)), 90);
  EXPECT_TRUE(readSmoothedMatte(*store, 7, 2).isNull());
}

TEST(MatteStore, PicturesAreCutOutOrTheirBackgroundBlurred) {
  QImage matte(QSize(2, 1), QImage::Format_Grayscale8);
  matte.scanLine(0)[0] = 255;
  matte.scanLine(0)[1] = 0;
  CutoutSettings settings;
  settings.edgeSoftness = 0;
  QImage picture(QSize(20, 10), QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgb(200, 40, 40));
  QImage cut = picture;
  applyCutoutMatte(cut, matte, settings, 1.0);
  EXPECT_EQ(qAlpha(cut.pixel(2, 5)), 255);
  EXPECT_EQ(qAlpha(cut.pixel(17, 5)), 0);

  settings.background = CutoutBackground::Blurred;
  QImage blurred = picture;
  applyCutoutMatte(blurred, matte, settings, 1.0);
  EXPECT_EQ(qAlpha(blurred.pixel(17, 5)), 255) << "the background stays, blurred";

  installCutoutMatteService();
  EXPECT_TRUE(cutoutMatteService().isInstalled());
  setCutoutMatteService(CutoutMatteService{});
}

}  // namespace
}  // namespace kd
