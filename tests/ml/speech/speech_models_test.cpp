#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "ml/speech/speech_models.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class SpeechModels : public ::testing::Test {
 protected:
  void SetUp() override {
    body = QByteArray(2048, 'm');
    SpeechModel row{QStringLiteral("test"), QStringLiteral("Test"), QStringLiteral("ggml-test.bin"), 1, {},
                    QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()),
                    body.size()};
    setSpeechModelsForTesting({row});
    QFile::remove(QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin")));
  }
  void TearDown() override {
    QFile::remove(QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin")));
    qunsetenv("KADRELINO_WHISPER_MODELS");
    setSpeechModelsForTesting({});
  }
  QByteArray body;
};

TEST(SpeechModelTable, FourRowsInOrderAndNoneInstalledWithoutDigests) {
  const std::vector<SpeechModel>& rows = speechModels();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, QStringLiteral("turbo"));
  EXPECT_EQ(rows[0].fileName, QStringLiteral("ggml-large-v3-turbo-q8_0.bin"));
  EXPECT_EQ(rows[0].megabytes, 834);
  EXPECT_EQ(rows[1].id, QStringLiteral("medium"));
  EXPECT_EQ(rows[1].megabytes, 1463);
  EXPECT_EQ(rows[2].id, QStringLiteral("small"));
  EXPECT_EQ(rows[2].megabytes, 466);
  EXPECT_EQ(rows[3].id, QStringLiteral("base"));
  EXPECT_EQ(rows[3].label, QStringLiteral("Base - fast, fine for clear English"));
  // A file of any size is no model while the row has no digest to check it against.
  writeFile(QDir(modelsFolder()).filePath(QStringLiteral("ggml-base.bin")), QByteArray(10, 'x'));
  EXPECT_TRUE(speechModelFile(QStringLiteral("base")).isEmpty());
  EXPECT_TRUE(installedSpeechModel().isEmpty());
  QFile::remove(QDir(modelsFolder()).filePath(QStringLiteral("ggml-base.bin")));
  EXPECT_TRUE(modelsFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
  EXPECT_TRUE(QDir(modelsFolder()).exists());
}

TEST_F(SpeechModels, AFileCountsOnlyWithTheRightSizeAndDigest) {
  const QString path = QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin"));
  EXPECT_TRUE(speechModelFile(QStringLiteral("test")).isEmpty());
  writeFile(path, body);
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(path).absoluteFilePath());
  EXPECT_EQ(installedSpeechModel(), QStringLiteral("test"));

  // The right size with other bytes: the changed file is hashed again and refused.
  QByteArray changed = body;
  changed[7] = 'x';
  writeFile(path, changed);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  file.close();
  EXPECT_TRUE(speechModelFile(QStringLiteral("test")).isEmpty());
  writeFile(path, body + "!");
  EXPECT_TRUE(speechModelFile(QStringLiteral("test")).isEmpty());
  EXPECT_TRUE(speechModelFile(QStringLiteral("nope")).isEmpty());
}

TEST_F(SpeechModels, TheEnvironmentFolderComesFirstAndIsVerifiedToo) {
  const QString folder = scratchDir() + QStringLiteral("/env-models");
  QDir().mkpath(folder);
  const QString envPath = QDir(folder).filePath(QStringLiteral("ggml-test.bin"));
  const QString ownPath = QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin"));
  writeFile(envPath, body);
  writeFile(ownPath, body);
  qputenv("KADRELINO_WHISPER_MODELS", folder.toLocal8Bit());
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(envPath).absoluteFilePath());
  QByteArray sameSize = body;
  sameSize[0] = 'z';
  writeFile(envPath, sameSize);
  QFile file(envPath);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime);
  file.close();
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(ownPath).absoluteFilePath());
  QFile::remove(envPath);
}

}  // namespace
}  // namespace kd::test
