// The object model on the generated stand-ins: its files, loading, encoding, the output checks.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_files.h"
#include "ml/cutout/object_model_fixtures.h"
#include "support/qstring_printer.h"
#include "ml/model_files.h"

namespace kd {
namespace {

// KADRELINO_MODELS set for one test, and the stand-ins' table in place of the built-in one.
class ObjectModelFiles : public ::testing::Test {
 protected:
  // The variable is process wide and has to be set before a test asks for the folder, because
  // folder() only computes the path root_/object that the code under test is expected to arrive at
  // by itself.
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    qputenv("KADRELINO_MODELS", QFile::encodeName(root_.path()));
    setObjectModelFilesForTesting(test::objectStandInTable());
    // With true the stored verdicts go as well as those in memory, so a hash remembered from an
    // earlier test cannot answer for a file placed here.
    forgetModelVerdictsForTesting(true);
  }
  // Both settings outlive the fixture object, so they are undone here. ObjectModelTable uses no
  // fixture and sums the built-in table; a table left in place would change its totals.
  void TearDown() override {
    qunsetenv("KADRELINO_MODELS");
    setObjectModelFilesForTesting({});
  }
  QString folder() const { return QDir(root_.path()).filePath(QStringLiteral("object")); }

  QTemporaryDir root_;
};

TEST(ObjectModelTable, BuiltInSizeAndFolder) {
  // The size is counted in units of 1048576 bytes and rounded up: 252894412 / 1048576 is about
  // 241.2, which gives 242.
  EXPECT_EQ(objectModelSizeMb(), 242);
  qint64 total = 0;
  for (const ModelFile& file : objectModelFiles()) total += file.size;
  EXPECT_EQ(total, 252894412);
  EXPECT_EQ(objectModelFiles().size(), 9u);
  // The unpinned memory attention is never counted as installed.
  EXPECT_TRUE(objectModelFiles()[5].url.isEmpty());
  EXPECT_EQ(objectModelFilePath(QStringLiteral("/m"), "vision_encoder.onnx"), QStringLiteral("/m/sam2-vision_encoder.onnx"));
}

// The temporary root starts empty, so the directory checked on the second line can only come from
// the objectModelFolder() call before it. A folder that exists but holds no files does not count
// as installed.
TEST_F(ObjectModelFiles, FolderComesFromTheEnvironmentAndIsMade) {
  EXPECT_EQ(objectModelFolder(), folder());
  EXPECT_TRUE(QFileInfo(folder()).isDir());
  EXPECT_FALSE(objectModelInstalled());
}

TEST_F(ObjectModelFiles, InstalledOnlyWhenEverySizeAndDigestMatches) {
  ASSERT_TRUE(test::placeObjectStandIns(folder()));
  EXPECT_TRUE(objectModelInstalled());
  // The counter is compared with its own earlier value, not with a fixed number, so the test does
  // not depend on how many files the first check hashed.
  const int hashed = hashedFilesForTesting();
  EXPECT_TRUE(objectModelInstalled());
  EXPECT_EQ(hashedFilesForTesting(), hashed) << "a known file is not hashed again";

  for (const ModelFile& row : objectModelFiles()) {
    SCOPED_TRACE(row.name.toStdString());
    ASSERT_TRUE(test::placeObjectStandIns(folder()));
    // A placed file may be a hard link, so it is made private first; appending through the link
    // would change the same data in every folder that shares it.
    ASSERT_TRUE(test::unshareFile(folder(), row.name));
    QFile file(QDir(folder()).filePath(row.name));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("x", 1);
    file.close();
    EXPECT_FALSE(objectModelInstalled()) << "one byte more";
  }
  // The same size with one byte changed: only the digest tells.
  ASSERT_TRUE(test::placeObjectStandIns(folder()));
  ASSERT_TRUE(test::unshareFile(folder(), QStringLiteral("sam2-constants.json")));
  QFile constants(QDir(folder()).filePath(QStringLiteral("sam2-constants.json")));
  ASSERT_TRUE(constants.open(QIODevice::ReadWrite));
  // Overwriting the last byte keeps the length, so the size check passes. The file is closed
  // before the model is checked again because QFile buffers writes, and the change might otherwise
  // not be on disk yet.
  constants.seek(constants.size() - 1);
  constants.write("!", 1);
  constants.close();
  EXPECT_FALSE(objectModelInstalled());
}

// An empty red rectangle leaves the picture all black. The painter is a temporary that ends with
// its statement, so it no longer holds the image when that is returned.
QImage redBlock(QSize size, QRect red) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter(&image).fillRect(red, Qt::red);
  return image;
}

TEST(ObjectModelLoad, EncodesAFrameOfAnySizeIntoTheFiveMaps) {
  const ObjectModel& model = test::standInObjectModel();
  ASSERT_TRUE(model.isLoaded());
  EXPECT_EQ(model.temporalEncoding().size(), 448u);
  QString error;
  const ImageFeatures features = model.encodeImage(redBlock({1920, 1080}, {0, 0, 960, 1080}), &error);
  ASSERT_FALSE(features.isEmpty()) << error.toStdString();
  // Sizes count floats, not bytes: 2097152 is 32 planes of 256 x 256, and the checks below read
  // the first plane.
  EXPECT_EQ(features.features[0].size(), 2097152u);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(features.features[i].size(), 1048576u) << i;
  EXPECT_EQ(features.image.size(), QSize(1920, 1080));
  // The stand-in encoder's first map is the red channel: left half red, right half black.
  EXPECT_NEAR(features.features[0][128 * 256 + 10], 1.0f, 0.01f);
  // Row 128, column 245 of a plane 256 wide lies near x = 1837 of the 1920 pixel frame, right of
  // the red edge at 960; column 10 above lies at x = 75, inside the red.
  EXPECT_NEAR(features.features[0][128 * 256 + 245], 0.0f, 0.01f);

  // A null picture given to a loaded model is answered with the text for a model that is not
  // loaded, so that text alone does not prove that loading failed.
  const ImageFeatures none = model.encodeImage(QImage(), &error);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(error, QStringLiteral("The object model is not loaded."));
  EXPECT_TRUE(ObjectModel().encodeImage(redBlock({8, 8}, {}), &error).isEmpty());
}

// Writes count numbers as JSON rows of 64: 448 gives 7 full rows, 447 leaves the last row one
// short, 449 starts an eighth row with a single number, and 0 gives an empty list. The file is
// closed when the function returns, so the caller can load it at once. A failed ASSERT here leaves
// only this helper, not the calling test.
void writeConstants(const QString& path, int count) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QByteArray rows = "[";
  for (int i = 0; i < count; ++i) rows += (i % 64 == 0 ? (i ? "],[" : "[") : ",") + QByteArray::number(i * 0.01);
  rows += count ? "]]" : "]";
  file.write("{\"memory_temporal_positional_encoding\":" + rows + "}");
}

TEST_F(ObjectModelFiles, ConstantsMustHoldExactly448FiniteNumbers) {
  ASSERT_TRUE(test::placeObjectStandIns(folder()));
  const QString constants = QDir(folder()).filePath(QStringLiteral("sam2-constants.json"));
  ASSERT_TRUE(test::unshareFile(folder(), QStringLiteral("sam2-constants.json")));
  for (const int count : {447, 449, 0}) {
    SCOPED_TRACE(count);
    writeConstants(constants, count);
    ObjectModel model;
    QString error;
    EXPECT_FALSE(model.load(folder(), &error));
    EXPECT_FALSE(model.isLoaded());
    EXPECT_EQ(error, QStringLiteral("The object model cannot be loaded: %1").arg(constants));
  }
  writeConstants(constants, 448);
  QString error;
  EXPECT_TRUE(ObjectModel().load(folder(), &error)) << error.toStdString();
  // A number too large for a float, and a file far larger than any constants file, are refused.
  QFile file(constants);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("{\"memory_temporal_positional_encoding\":[[1e300]]}");
  file.close();
  EXPECT_FALSE(ObjectModel().load(folder(), &error));
  // The valid constants are written again and then padded with 71680 spaces. Trailing blanks leave
  // the JSON valid, so only the length of the file is left as a reason to refuse it.
  writeConstants(constants, 448);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(QByteArray(70 * 1024, ' '));
  file.close();
  EXPECT_FALSE(ObjectModel().load(folder(), &error));
}

TEST_F(ObjectModelFiles, AMissingSessionFileFailsWithTheRuntimesText) {
  ASSERT_TRUE(test::placeObjectStandIns(folder()));
  QFile::remove(QDir(folder()).filePath(QStringLiteral("sam2-memory_encoder.onnx")));
  ObjectModel model;
  QString error;
  EXPECT_FALSE(model.load(folder(), &error));
  EXPECT_FALSE(model.isLoaded());
  EXPECT_TRUE(error.startsWith(QStringLiteral("The object model cannot be loaded: "))) << error.toStdString();
  // The fixed prefix is 35 characters long, so more than 40 means that some text of the runtime
  // follows it.
  EXPECT_GT(error.size(), 40);
}

TEST_F(ObjectModelFiles, OldEncoderFilesGoOnlyFromTheDefaultFolder) {
  // In the KADRELINO_MODELS folder (a developer's) nothing is deleted.
  ASSERT_TRUE(test::placeObjectStandIns(folder()));
  const QString planted = QDir(folder()).filePath(QStringLiteral("vision_encoder.onnx"));
  // Opening for writing creates the empty file, and the temporary QFile closes it again at the end
  // of the statement.
  QFile(planted).open(QIODevice::WriteOnly);
  QString error;
  ASSERT_TRUE(ObjectModel().load(folder(), &error)) << error.toStdString();
  EXPECT_TRUE(QFile::exists(planted));

  // This has to be a different folder from folder(): the same file name must survive there and
  // disappear here.
  const QString defaultFolder = QDir(modelsFolder()).filePath(QStringLiteral("object"));
  ASSERT_TRUE(test::placeObjectStandIns(defaultFolder));
  const QString old = QDir(defaultFolder).filePath(QStringLiteral("vision_encoder.onnx"));
  const QString oldData = QDir(defaultFolder).filePath(QStringLiteral("vision_encoder.onnx_data"));
  QFile(old).open(QIODevice::WriteOnly);
  // A link named like the old weights points outside: it is left, and so is what it points at.
  ASSERT_TRUE(QFile::link(planted, oldData));
  ASSERT_TRUE(ObjectModel().load(defaultFolder, &error)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(old));
  EXPECT_TRUE(QFileInfo(oldData).isSymLink());
  EXPECT_TRUE(QFile::exists(planted));
  EXPECT_TRUE(QFile::exists(QDir(defaultFolder).filePath(QStringLiteral("sam2-vision_encoder.onnx"))));
}

TEST_F(ObjectModelFiles, AnEncoderOfAnotherShapeFailsInsteadOfReadingPastItsData) {
  ASSERT_TRUE(test::placeObjectStandIns(folder()));
  const QString encoder = QDir(folder()).filePath(QStringLiteral("sam2-vision_encoder.onnx"));
  // QFile::copy does not overwrite, so the placed encoder is removed first. Where it is a hard
  // link, only this folder's name for it goes and the shared data stays.
  QFile::remove(encoder);
  ASSERT_TRUE(QFile::copy(test::objectStandInVariant(QStringLiteral("half-feats1-vision_encoder.onnx")), encoder));
  ObjectModel model;
  QString error;
  // Loading succeeds although this encoder is not the one in the table: load() leaves sizes and
  // digests to objectModelInstalled(), and the wrong shape shows only when encodeImage() looks at
  // the outputs.
  ASSERT_TRUE(model.load(folder(), &error)) << error.toStdString();
  EXPECT_TRUE(model.encodeImage(redBlock({64, 64}, {0, 0, 32, 32}), &error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("The object model failed: unexpected output shape"));
}

}  // namespace
}  // namespace kd
