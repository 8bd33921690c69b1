/*
 * Checks the table of speech models and the search for an installed file. The table test reads the
 * built-in rows, while the fixture's tests swap in a single row whose size and digest belong to a
 * 2048-byte body. They then write that body, or variants of it, into the models folder and the
 * environment folder and see which path speechModelFile returns. Table, environment variable and
 * models folder are shared by the whole process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "ml/speech/speech_models.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// Opening for writing truncates, so a second call replaces the whole file, and the bytes are on
// disk when the QFile closes on return. A failed ASSERT leaves this helper but does not stop the
// calling test.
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
    // A file left by an earlier run would make the first lookup succeed.
    QFile::remove(QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin")));
  }
  void TearDown() override {
    QFile::remove(QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin")));
    qunsetenv("KADRELINO_WHISPER_MODELS");
    setSpeechModelsForTesting({});
  }
  QByteArray body;
};

TEST(SpeechModelTable, FourPinnedRowsInOrderAndAShortFileIsNoModel) {
  // This is a plain TEST, so the fixture's one-row table is not in place here.
  const std::vector<SpeechModel>& rows = speechModels();
  ASSERT_EQ(rows.size(), 4u);
  struct Expected {
    const char* id;
    const char* fileName;
    int sizeMb;
    qint64 bytes;
    const char* sha256Start;
  };
  const Expected expected[] = {
      {"turbo", "ggml-large-v3-turbo-q8_0.bin", 834, 874188075, "317eb69c"},
      {"medium", "ggml-medium.bin", 1463, 1533763059, "6c14d5ad"},
      {"small", "ggml-small.bin", 466, 487601967, "1be3a9b2"},
      {"base", "ggml-base.bin", 142, 147951465, "60ed5bc3"},
  };
  // The address names a fixed revision, not a branch, so the files behind it keep matching the
  // sizes and digests in the table.
  const QString revision = QStringLiteral(
      "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/");
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rows[i].id, QLatin1String(expected[i].id));
    EXPECT_EQ(rows[i].fileName, QLatin1String(expected[i].fileName));
    EXPECT_EQ(rows[i].sizeMb, expected[i].sizeMb);
    EXPECT_EQ(rows[i].bytes, expected[i].bytes);
    EXPECT_EQ(rows[i].url, revision + rows[i].fileName);
    // A SHA-256 digest is 64 hex digits; the table's copy is compared by its first eight.
    EXPECT_EQ(rows[i].sha256.size(), 64);
    EXPECT_TRUE(rows[i].sha256.startsWith(QLatin1String(expected[i].sha256Start)));
  }
  EXPECT_EQ(rows[3].label, QStringLiteral("Base - fast, fine for clear English"));
  // A file one byte short is a partial download, never hashed and never installed.
  const QString shortFile = QDir(modelsFolder()).filePath(QStringLiteral("ggml-small.bin"));
  {
    QFile file(shortFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize() sets the length without the test having to write half a gigabyte.
    ASSERT_TRUE(file.resize(487601967 - 1));
  }
  EXPECT_TRUE(speechModelFile(QStringLiteral("small")).isEmpty());
  EXPECT_TRUE(installedSpeechModel().isEmpty());
  EXPECT_TRUE(installedSpeechModelFile().isEmpty());
  QFile::remove(shortFile);
  EXPECT_TRUE(modelsFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
  EXPECT_TRUE(QDir(modelsFolder()).exists());
}

TEST_F(SpeechModels, AFileCountsOnlyWithTheRightSizeAndDigest) {
  const QString path = QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin"));
  // Nothing is found before the file exists, so the hit below comes from the write.
  EXPECT_TRUE(speechModelFile(QStringLiteral("test")).isEmpty());
  writeFile(path, body);
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(path).absoluteFilePath());
  EXPECT_EQ(installedSpeechModel(), QStringLiteral("test"));

  // The right size with other bytes: the changed file is hashed again and refused.
  QByteArray changed = body;
  changed[7] = 'x';
  writeFile(path, changed);
  QFile file(path);
  // ReadWrite keeps the bytes just written, where WriteOnly would empty the file; setFileTime
  // needs the file open.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Both writes can fall within one tick of the file clock. A time 60 s ahead makes the change
  // visible to a check that compares size and time.
  file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  file.close();
  EXPECT_TRUE(speechModelFile(QStringLiteral("test")).isEmpty());
  // 2049 bytes: one too many is refused as well.
  writeFile(path, body + "!");
  EXPECT_TRUE(speechModelFile(QStringLiteral("test")).isEmpty());
  EXPECT_TRUE(speechModelFile(QStringLiteral("nope")).isEmpty());
}

TEST_F(SpeechModels, TheModelsFolderComesFirstThenTheEnvironmentFolder) {
  const QString folder = scratchDir() + QStringLiteral("/env-models");
  QDir().mkpath(folder);
  const QString envPath = QDir(folder).filePath(QStringLiteral("ggml-test.bin"));
  const QString ownPath = QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin"));
  qputenv("KADRELINO_WHISPER_MODELS", folder.toLocal8Bit());
  writeFile(envPath, body);
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(envPath).absoluteFilePath());
  EXPECT_EQ(installedSpeechModelFile(), QFileInfo(envPath).absoluteFilePath());
  // Both folders now hold a good file, and the one in the models folder wins.
  writeFile(ownPath, body);
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(ownPath).absoluteFilePath());

  // A file of the right size but other bytes in the models folder is passed over.
  QByteArray sameSize = body;
  sameSize[0] = 'z';
  writeFile(ownPath, sameSize);
  QFile file(ownPath);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime);
  file.close();
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(envPath).absoluteFilePath());
  // TearDown clears the models folder but not this one.
  QFile::remove(envPath);
}

}  // namespace
}  // namespace kd::test
