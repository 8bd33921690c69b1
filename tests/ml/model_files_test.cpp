// When a model file counts as present: size and digest, hashed once, remembered across runs.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ml/model_files.h"

namespace kd {
namespace {

class ModelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    forgetModelVerdictsForTesting(true);
    path_ = QDir(dir_.path()).filePath(QStringLiteral("model.bin"));
    write(QByteArray(4096, 'a'));
    row_ = {QStringLiteral("model.bin"), {}, digest(QByteArray(4096, 'a')), 4096};
  }
  void write(const QByteArray& bytes) {
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  static QString digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }

  QTemporaryDir dir_;
  QString path_;
  ModelFile row_;
};

TEST_F(ModelFiles, AFileCountsOnlyWithItsSizeAndDigest) {
  EXPECT_TRUE(modelFilePresent(dir_.path(), row_));
  ModelFile upper = row_;
  upper.sha256 = row_.sha256.toUpper();
  EXPECT_FALSE(modelFilePresent(dir_.path(), upper));
  ModelFile longer = row_;
  longer.size = 4097;
  EXPECT_FALSE(modelFilePresent(dir_.path(), longer));
  ModelFile missing = row_;
  missing.name = QStringLiteral("other.bin");
  EXPECT_FALSE(modelFilePresent(dir_.path(), missing));
  ModelFile unpinned = row_;
  unpinned.sha256.clear();
  EXPECT_FALSE(modelFilePresent(dir_.path(), unpinned));
  // A link to the right bytes is not the file.
  ASSERT_TRUE(QFile::link(path_, QDir(dir_.path()).filePath(QStringLiteral("link.bin"))));
  ModelFile link = row_;
  link.name = QStringLiteral("link.bin");
  EXPECT_FALSE(modelFilePresent(dir_.path(), link));
}

TEST_F(ModelFiles, AFileIsHashedOnceAlsoAcrossRuns) {
  EXPECT_TRUE(modelFilePresent(dir_.path(), row_));
  EXPECT_EQ(hashedFilesForTesting(), 1);
  EXPECT_TRUE(modelFilePresent(dir_.path(), row_));
  forgetModelVerdictsForTesting(false);  // a new run: only the stored verdicts remain
  EXPECT_TRUE(modelFilePresent(dir_.path(), row_));
  EXPECT_EQ(hashedFilesForTesting(), 0);

  // The same size with other bytes and another time: hashed again, and refused.
  QByteArray changed(4096, 'a');
  changed[100] = 'b';
  write(changed);
  QFile touched(path_);
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  touched.close();
  EXPECT_FALSE(modelFilePresent(dir_.path(), row_));
  EXPECT_EQ(hashedFilesForTesting(), 1);

  // A download's verdict is taken as it is: the file is not read again.
  rememberVerifiedFile(path_, digest(changed));
  ModelFile now = row_;
  now.sha256 = digest(changed);
  EXPECT_TRUE(modelFilePresent(dir_.path(), now));
  EXPECT_EQ(hashedFilesForTesting(), 1);
}

}  // namespace
}  // namespace kd
