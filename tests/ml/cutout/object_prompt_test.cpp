// Segmenting from clicks and a box on the stand-ins: the red-map decoders, and a single-image decoder
// whose three candidates are fixed centred squares of 10, 30 and 60 % of the grid.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstring>

#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_fixtures.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {


QImage picture(QSize size, std::initializer_list<QRect> red) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  for (const QRect& r : red) painter.fillRect(r, Qt::red);
  return image;
}

ObjectPrompt clicks(std::initializer_list<PromptPoint> points) {
  ObjectPrompt prompt;
  prompt.points = points;
  return prompt;
}

int nonZero(const QImage& matte, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += test::greyAt(matte, x, y) > 0 ? 1 : 0;
  return n;
}

// Counts the runs of the single-image decoder (the one with the output "pred_masks").
class RunCounter {
 public:
  RunCounter() {
    ObjectModel::setRunHookForTesting([this](const std::vector<const char*>& outputs) {
      if (!outputs.empty() && std::strcmp(outputs.front(), "pred_masks") == 0) ++singleImageRuns;
    });
  }
  ~RunCounter() { ObjectModel::setRunHookForTesting(nullptr); }
  int singleImageRuns = 0;
};

TEST(ObjectPrompt, NothingClickedAsksForAClick) {
  const ObjectModel& model = test::standInObjectModel();
  QString error;
  const ImageFeatures features = model.encodeImage(picture({64, 64}, {{0, 0, 32, 32}}), &error);
  const ObjectMatte result = model.segmentPrompt(features, {}, &error);
  EXPECT_TRUE(result.matte.isNull());
  EXPECT_TRUE(result.memory.objectPointer.empty());
  EXPECT_EQ(error, QStringLiteral("Click the object first."));
  EXPECT_TRUE(model.maskForPrompt({}, clicks({{0.5, 0.5, true}}), &error).isNull());
}

TEST(ObjectPrompt, APositiveClickKeepsItsObjectOnly) {
  const ObjectModel& model = test::standInObjectModel();
  const QRect a(40, 60, 160, 120);
  const QRect b(400, 100, 120, 160);
  QString error;
  const ImageFeatures features = model.encodeImage(picture({640, 360}, {a, b}), &error);
  RunCounter runs;
  const ObjectMatte result = model.segmentPrompt(features, clicks({{120.0 / 640, 120.0 / 360, true}}), &error);
  ASSERT_FALSE(result.matte.isNull()) << error.toStdString();
  EXPECT_EQ(runs.singleImageRuns, 1);
  EXPECT_EQ(result.matte.size(), QSize(640, 360));
  EXPECT_EQ(result.matte.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(test::greyAt(result.matte, 120, 120), 255);
  EXPECT_EQ(nonZero(result.matte, b.adjusted(-2, -2, 2, 2)), 0);
  EXPECT_EQ(nonZero(result.matte, a.adjusted(10, 10, -10, -10)), (a.width() - 20) * (a.height() - 20));
  EXPECT_EQ(result.memory.objectPointer.size(), 256u);
  EXPECT_EQ(result.memory.memoryTokens.size(), 4096u * 64);
  // The marked frame counts as showing the object: the memory encoder was given a score of 10 or more
  // (the stand-in's score here is 1; its memory positions carry the score it was given).
  EXPECT_GE(result.memory.memoryPos.front(), 10.0f);
}

TEST(ObjectPrompt, ABoxUsesTheVideoDecoderAlone) {
  const ObjectModel& model = test::standInObjectModel();
  const QRect a(40, 60, 160, 120);
  QString error;
  const ImageFeatures features = model.encodeImage(picture({640, 360}, {a, {400, 100, 120, 160}}), &error);
  RunCounter runs;
  ObjectPrompt box = clicks({{0.2, 0.3, true}});
  box.hasBox = true;
  box.boxX = 30.0 / 640;
  box.boxY = 50.0 / 360;
  box.boxWidth = 180.0 / 640;
  box.boxHeight = 140.0 / 360;
  const ObjectMatte result = model.segmentPrompt(features, box, &error);
  ASSERT_FALSE(result.matte.isNull()) << error.toStdString();
  EXPECT_EQ(runs.singleImageRuns, 0);
  EXPECT_EQ(test::greyAt(result.matte, 120, 120), 255);
  EXPECT_EQ(test::greyAt(result.matte, 20, 20), 0);
}

// A model whose single-image decoder answers the fixed squares, whatever the picture.
class SquaresModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir;
    ASSERT_TRUE(test::placeObjectStandIns(folder_->path()));
    for (const char* name : {"prompt_encoder_mask_decoder.onnx", "prompt_encoder_mask_decoder.onnx_data"}) {
      const QString target = QDir(folder_->path()).filePath(QLatin1String(name));
      QFile::remove(target);
      ASSERT_TRUE(QFile::copy(test::objectStandInVariant(QLatin1String(name)), target));
    }
    model_ = new ObjectModel;
    QString error;
    ASSERT_TRUE(model_->load(folder_->path(), &error)) << error.toStdString();
    features_ = new ImageFeatures(model_->encodeImage(picture({512, 512}, {}), &error));
  }
  static void TearDownTestSuite() {
    delete features_;
    delete model_;
    delete folder_;
  }
  static QImage matteFor(const ObjectPrompt& prompt) {
    QString error;
    QImage matte = model_->maskForPrompt(*features_, prompt, &error);
    EXPECT_FALSE(matte.isNull()) << error.toStdString();
    return matte;
  }
  // The square of that share of the grid, in the 512 x 512 frame (the grid is 256 wide).
  static QRect square(double share) {
    const int side = static_cast<int>(std::lround(std::sqrt(share) * 256));
    const int start = (256 - side) / 2;
    return {2 * start, 2 * start, 2 * side, 2 * side};
  }

  static QTemporaryDir* folder_;
  static ObjectModel* model_;
  static ImageFeatures* features_;
};
QTemporaryDir* SquaresModel::folder_ = nullptr;
ObjectModel* SquaresModel::model_ = nullptr;
ImageFeatures* SquaresModel::features_ = nullptr;

TEST_F(SquaresModel, ACentreClickChoosesTheLargestCandidateUnderHalfTheGrid) {
  const QImage matte = matteFor(clicks({{0.5, 0.5, true}}));
  const QRect thirty = square(0.3);
  // 60 % is refused (2 x area > 65535): the 30 % square is the matte, nothing outside its edge band.
  EXPECT_EQ(nonZero(matte, thirty.adjusted(6, 6, -6, -6)), (thirty.width() - 12) * (thirty.height() - 12));
  EXPECT_EQ(nonZero(matte, matte.rect()) - nonZero(matte, thirty.adjusted(-6, -6, 6, 6)), 0);
}

TEST_F(SquaresModel, ANegativeClickCutsItsRegionOut) {
  // The positive click lies in the 30 % square outside the 10 % one; the negative click's own choice
  // (the largest candidate not covering the positive click) is the 10 % square, which is cut out.
  const QRect thirty = square(0.3);
  const double px = (thirty.left() + 8) / 512.0;
  const double negativeX = (square(0.6).left() + 8) / 512.0;
  const QImage matte = matteFor(clicks({{px, 0.5, true}, {negativeX, 0.5, false}}));
  EXPECT_EQ(test::greyAt(matte, 256, 256), 0);
  EXPECT_EQ(test::greyAt(matte, thirty.left() + 8, 256), 255);
  EXPECT_EQ(test::greyAt(matte, square(0.6).left() + 8, 256), 0);
}

TEST_F(SquaresModel, WhenEveryCandidateCoversTheOtherSignAllClicksAtOnceDecide) {
  // A positive click in the 30 % square and a negative one in the middle: every square holds the
  // negative click, so the fallback picks the fewest misses (30 % and 60 % miss one), then the area.
  RunCounter runs;
  const double px = (square(0.3).left() + 8) / 512.0;
  const QImage matte = matteFor(clicks({{px, 0.5, true}, {0.5, 0.5, false}}));
  EXPECT_EQ(runs.singleImageRuns, 2);
  const QRect sixty = square(0.6);
  EXPECT_EQ(test::greyAt(matte, sixty.left() + 8, 256), 255);
  EXPECT_EQ(test::greyAt(matte, 256, 256), 255);
  EXPECT_EQ(test::greyAt(matte, 4, 4), 0);
}

TEST(ObjectPrompt, KeepClickedRegionsAndCells) {
  LowResLogits logits(65536, -1.0f);
  for (int x = 10; x < 20; ++x) logits[static_cast<size_t>(50 * 256 + x)] = 3.0f;   // region 1
  for (int x = 100; x < 120; ++x) logits[static_cast<size_t>(50 * 256 + x)] = 2.0f;  // region 2
  EXPECT_EQ(lowResLogitAt(logits, 15.0 / 256, 50.5 / 256), std::make_pair(true, 3.0f));
  EXPECT_EQ(lowResLogitAt(logits, -1.0, 2.0).first, false);  // clamped to a corner cell
  LowResLogits untouched = logits;
  keepClickedRegions(untouched, clicks({{0.9, 0.9, true}}));
  EXPECT_EQ(untouched, logits);  // no positive click on a region: nothing changes
  keepClickedRegions(logits, clicks({{15.0 / 256, 50.5 / 256, true}, {110.0 / 256, 50.5 / 256, false}}));
  EXPECT_EQ(logits[static_cast<size_t>(50 * 256 + 12)], 3.0f);
  EXPECT_EQ(logits[static_cast<size_t>(50 * 256 + 110)], -10.0f);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

SamImageFeatures memoryNumbered(float n) {
  return {std::vector<float>(4096 * 64, n), std::vector<float>(4096 * 64, n), std::vector<float>(256, n)};
}

TEST(ObjectTracking, TheBankKeepsFifteenAndThreeSpatialMemories) {
  ObjectMemoryBank bank;
  for (int i = 0; i < 20; ++i) pushObjectMemory(bank, memoryNumbered(static_cast<float>(i)));
  ASSERT_EQ(bank.size(), 15u);
  EXPECT_EQ(bank.front().objectPointer.front(), 19.0f);
  EXPECT_EQ(bank.back().objectPointer.front(), 5.0f);
  for (size_t i = 0; i < bank.size(); ++i) EXPECT_EQ(bank[i].memoryTokens.empty(), i >= 3) << i;
}

TEST(ObjectTracking, TheMarkedObjectIsFollowedIntoOtherFramesAndLostWhenItLeaves) {
  const ObjectModel& model = test::standInObjectModel();
  QString error;
  const ImageFeatures marked = model.encodeImage(picture({640, 360}, {{40, 100, 80, 80}}), &error);
  const ObjectMatte first = model.segmentPrompt(marked, clicks({{80.0 / 640, 140.0 / 360, true}}), &error);
  ASSERT_FALSE(first.matte.isNull()) << error.toStdString();

  ObjectMemoryBank bank;
  EXPECT_TRUE(model.trackFrame(marked, SamImageFeatures{}, 1, bank, &error).matte.isNull());
  EXPECT_EQ(error, QStringLiteral("Click the object first."));
  for (int step = 1; step <= 5; ++step) {
    const int x = 40 + 40 * step;
    const ImageFeatures frame = model.encodeImage(picture({640, 360}, {{x, 100, 80, 80}}), &error);
    ObjectMatte followed = model.trackFrame(frame, first.memory, step, bank, &error);
    ASSERT_FALSE(followed.matte.isNull()) << error.toStdString();
    EXPECT_EQ(test::greyAt(followed.matte, x + 40, 140), 255) << step;
    EXPECT_EQ(test::greyAt(followed.matte, x - 20, 140), 0) << step;
    pushObjectMemory(bank, std::move(followed.memory));
  }
  const ImageFeatures gone = model.encodeImage(picture({640, 360}, {}), &error);
  const ObjectMatte lost = model.trackFrame(gone, first.memory, 6, bank, &error);
  ASSERT_FALSE(lost.matte.isNull());
  EXPECT_EQ(nonZero(lost.matte, lost.matte.rect()), 0);
  EXPECT_EQ(lost.memory.objectPointer.size(), 256u);
}

}  // namespace
}  // namespace kd
