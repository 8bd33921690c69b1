#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ml/voice/natural_voice_files.h"
#include "natural_voice_fixtures.h"

namespace kd {
namespace {

class NaturalVoiceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(models_.isValid());
    qputenv("KADRELINO_MODELS", QFile::encodeName(models_.path()));
    forgetModelVerdictsForTesting(true);
  }
  void TearDown() override { test::uninstallNaturalVoiceStandIns(); }

  // The built-in rows with their real sizes and a digest of their own, each file made sparse at its
  // size and its verdict recorded as a finished download records it.
  std::vector<ModelFile> realSizedRows() {
    std::vector<ModelFile> rows = naturalVoiceFiles();
    for (ModelFile& row : rows) {
      row.url = QStringLiteral("http://127.0.0.1:9/") + row.name;
      row.sha256 = QString::fromLatin1(QCryptographicHash::hash(row.name.toUtf8(), QCryptographicHash::Sha256).toHex());
      QFile file(naturalVoiceFilePath(row.name));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      EXPECT_TRUE(file.resize(row.size));
      file.close();
      rememberVerifiedFile(file.fileName(), row.sha256);
    }
    return rows;
  }

  QTemporaryDir models_;
};

TEST_F(NaturalVoiceFilesTest, FolderTableAndLanguages) {
  const QString folder = naturalVoiceFolder();
  EXPECT_EQ(folder, QDir(models_.path()).filePath(QStringLiteral("chatterbox")));
  EXPECT_TRUE(QDir(folder).exists());
  EXPECT_EQ(naturalVoiceFilePath(QStringLiteral("tokenizer.json")), folder + QStringLiteral("/tokenizer.json"));

  ASSERT_EQ(naturalVoiceFiles().size(), 10u);
  EXPECT_EQ(naturalVoiceFiles()[3].name, QStringLiteral("speech_encoder.onnx_data"));
  EXPECT_EQ(naturalVoiceDownloadMegabytes(), 1484);
  EXPECT_FALSE(naturalVoiceInstalled());
  // This copy carries no pinned addresses and digests: it offers no natural voice.
  EXPECT_FALSE(naturalVoiceAvailable());
  for (const ModelFile& row : naturalVoiceFiles()) EXPECT_TRUE(row.url.isEmpty()) << qPrintable(row.name);

  const QStringList expected = QStringLiteral("ar da de el en es fi fr hi it ms nl no pl pt ru sv sw tr").split(' ');
  EXPECT_EQ(naturalVoiceLanguages(), expected);
  for (const char* missing : {"he", "ja", "ko", "zh"}) EXPECT_FALSE(naturalVoiceLanguages().contains(QLatin1String(missing)));
}

TEST_F(NaturalVoiceFilesTest, InstalledOnlyWithExactSizesAndDigests) {
  const std::vector<ModelFile> rows = realSizedRows();
  setNaturalVoiceFilesForTesting(rows, QStringLiteral("models.example"));
  EXPECT_TRUE(naturalVoiceAvailable());
  EXPECT_EQ(naturalVoiceHostName(), QStringLiteral("models.example"));
  EXPECT_TRUE(naturalVoiceInstalled());
  EXPECT_EQ(naturalVoiceDownloadMegabytes(), 0);

  QFile::remove(naturalVoiceFilePath(QStringLiteral("tokenizer.json")));
  EXPECT_FALSE(naturalVoiceInstalled());
  EXPECT_EQ(naturalVoiceDownloadMegabytes(), 1);

  // A file one byte short or long counts its whole listed size: with the tokenizer's 71798 bytes,
  // 591346678 bytes are missing, 564 MiB rounded up (563 without the encoder's data).
  const QString encoderData = naturalVoiceFilePath(QStringLiteral("speech_encoder.onnx_data"));
  for (const qint64 delta : {-1, 1}) {
    QFile file(encoderData);
    ASSERT_TRUE(file.resize(rows[3].size + delta));
    EXPECT_EQ(naturalVoiceDownloadMegabytes(), 564) << delta;
  }
}

TEST_F(NaturalVoiceFilesTest, SameSizeWithAChangedByteIsNotInstalled) {
  std::vector<ModelFile> rows = realSizedRows();
  // The tokenizer with real content, so that its digest is checked for real.
  const QString tokenizer = naturalVoiceFilePath(QStringLiteral("tokenizer.json"));
  QByteArray content(int(rows[0].size), 'x');
  {
    QFile file(tokenizer);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }
  rows[0].sha256 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
  setNaturalVoiceFilesForTesting(rows, QStringLiteral("models.example"));
  EXPECT_TRUE(naturalVoiceInstalled());

  {
    QFile file(tokenizer);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write("y", 1);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  EXPECT_FALSE(naturalVoiceInstalled());
  EXPECT_EQ(naturalVoiceDownloadMegabytes(), 1);
}

}  // namespace
}  // namespace kd
