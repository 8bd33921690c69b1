// From decoder logits to a clean frame-sized matte.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "ml/cutout/mask_finishing.h"
#include "ml/cutout/object_model_fixtures.h"

namespace kd {
namespace {


std::vector<float> logits(float value) { return std::vector<float>(1024 * 1024, value); }

int countAbove(const QImage& matte, int level, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += matte.constScanLine(y)[x] > level ? 1 : 0;
  return n;
}

TEST(MaskFinishing, LogitsBecomeGreyLevels) {
  QImage matte(40, 30, QImage::Format_Grayscale8);
  for (const auto& [value, grey] : std::vector<std::pair<float, int>>{{5.0f, 255}, {0.0f, 128}, {-5.0f, 0}, {3.2f, 255}}) {
    const std::vector<float> all = logits(value);
    logitsToMatte(all.data(), 40, 30, matte.bits(), matte.bytesPerLine());
    EXPECT_EQ(test::greyAt(matte, 0, 0), grey) << value;
    EXPECT_EQ(countAbove(matte, grey, matte.rect()), 0) << value;
  }
}

TEST(MaskFinishing, TheChainIsSolidInsideAndEmptyWithoutTheObject) {
  const QImage guide = QImage(64, 48, QImage::Format_RGB32);
  MaskDecoderResult decoded{logits(5.0f), 1.0f, std::vector<float>(256)};
  QImage matte = finishMatte(decoded, {}, guide);
  ASSERT_EQ(matte.size(), QSize(64, 48));
  EXPECT_EQ(countAbove(matte, 254, matte.rect()), 64 * 48);
  decoded.objectScore = 0.0f;
  matte = finishMatte(decoded, {}, guide);
  EXPECT_EQ(countAbove(matte, 0, matte.rect()), 0);
}

TEST(MaskFinishing, OnlyTheClickedBlobStaysBeyondTheBand) {
  // Blobs A (left) and B (right) in the model's square frame; one positive click on A.
  std::vector<float> two = logits(-8.0f);
  auto blob = [&](int x0, int x1) {
    for (int y = 300; y < 700; ++y)
      for (int x = x0; x < x1; ++x) two[static_cast<size_t>(y) * 1024 + x] = 8.0f;
  };
  blob(100, 450);
  blob(470, 900);
  const MaskDecoderResult decoded{two, 2.0f, std::vector<float>(256)};
  QImage guide(1920, 1080, QImage::Format_RGB32);
  guide.fill(Qt::darkGray);
  ObjectPrompt prompt;
  prompt.points.push_back({275.0 / 1024, 0.5, true});
  const QImage matte = finishMatte(decoded, prompt, guide);
  // B: x from 470/1024 to 900/1024 of 1920.
  const QRect b(882, 0, 1688 - 882, 1080);
  EXPECT_EQ(countAbove(matte, 127, b), 0);
  const int reachPixels = matteBandReach(matte.size()) / 3 + 1;
  EXPECT_EQ(countAbove(matte, 0, b.adjusted(reachPixels, 0, 0, 0)), 0);
  EXPECT_EQ(test::greyAt(matte, 515, 540), 255);  // inside A
  // Without a click both blobs stay.
  EXPECT_EQ(test::greyAt(finishMatte(decoded, {}, guide), 1300, 540), 255);
  // A click on an empty part keeps both too.
  ObjectPrompt empty;
  empty.points.push_back({0.02, 0.02, true});
  EXPECT_EQ(test::greyAt(finishMatte(decoded, empty, guide), 1300, 540), 255);
}

TEST(MaskFinishing, BandReachAndRadiusFollowTheSize) {
  struct Case {
    QSize size;
    int reach;
    int radius;
  };
  for (const Case& c : {Case{{1920, 1080}, 12, 4}, Case{{1280, 720}, 6, 3}, Case{{3840, 2160}, 24, 9},
                        Case{{640, 360}, 6, 2}}) {
    EXPECT_EQ(matteBandReach(c.size), c.reach) << c.size.width();
    EXPECT_EQ(matteRefineRadius(c.size), c.radius) << c.size.width();
  }
}

TEST(MaskFinishing, RefiningFollowsTheGuideAndLeavesSolidPixels) {
  QImage tiny(3, 3, QImage::Format_Grayscale8);
  tiny.fill(100);
  QImage guide(3, 3, QImage::Format_RGB32);
  guide.fill(Qt::white);
  EXPECT_EQ(refineMatteEdges(tiny, guide), tiny);

  // A soft column between a solid left and an empty right, on a guide whose edge lies to its left:
  // the soft pixels go to the side whose colour they share.
  QImage matte(64, 64, QImage::Format_Grayscale8);
  matte.fill(0);
  QPainter(&matte).fillRect(0, 0, 30, 64, QColor(255, 255, 255));
  for (int y = 0; y < 64; ++y) matte.scanLine(y)[30] = matte.scanLine(y)[31] = 128;
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter(&picture).fillRect(0, 0, 30, 64, Qt::white);
  const QImage refined = refineMatteEdges(matte, picture);
  EXPECT_EQ(test::greyAt(refined, 5, 10), 255);
  EXPECT_EQ(test::greyAt(refined, 50, 10), 0);
  EXPECT_LT(test::greyAt(refined, 31, 10), 128);
}

}  // namespace
}  // namespace kd
