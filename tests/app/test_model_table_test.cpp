/*
 * Writes JSON model tables to temporary files and passes them to applyTestModelTableFile. A good
 * table must replace the speech and object rows; a bad one must be refused with an error text and
 * leave both lists at their former length. The lists are shared by the whole process, which is why
 * the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/test_model_table.h"
#include "ml/cutout/object_model_files.h"
#include "ml/speech/speech_models.h"

namespace kd {
namespace {

// 64 lower-case hex digits, the length of a SHA-256 digest. The bad rows below are made from it by
// changing its case or cutting it short.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// The file is deleted together with the temporary folder, so the object must live until the table
// has been applied.
struct TableFile {
  QTemporaryDir dir;
  // Built from dir, so it must stay declared after it: members are initialized in order of
  // declaration.
  QString path = dir.filePath(QStringLiteral("models.json"));
  explicit TableFile(const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
  }
};

class TestModelTable : public ::testing::Test {
 protected:
  void TearDown() override {
    setSpeechModelsForTesting({});
    setObjectModelFilesForTesting({});
  }
};

TEST_F(TestModelTable, ReplacesTheSpeechAndObjectRows) {
  // The single arg() call fills in both %1 places, so the two rows share one digest.
  const TableFile table(QStringLiteral(R"({"speech": [{"id": "base", "label": "Stand-in", "file": "ggml-tiny.bin",
      "url": "http://127.0.0.1:9/ggml-tiny.bin", "sha256": "%1", "size": 3000000}],
      "object": [{"file": "dfine-s-coco.onnx", "url": "http://127.0.0.1:9/d", "sha256": "%1", "size": 12}]})")
                            .arg(kDigest)
                            .toUtf8());
  QString error;
  ASSERT_TRUE(applyTestModelTableFile(table.path, &error)) << error.toStdString();
  ASSERT_EQ(speechModels().size(), 1u);
  EXPECT_EQ(speechModels().front().id, QStringLiteral("base"));
  EXPECT_EQ(speechModels().front().fileName, QStringLiteral("ggml-tiny.bin"));
  EXPECT_EQ(speechModels().front().sha256, kDigest);
  EXPECT_EQ(speechModels().front().bytes, 3000000);
  // The table has no megabyte field; the 3 is derived from the size of 3000000 bytes.
  EXPECT_EQ(speechModels().front().sizeMb, 3);
  ASSERT_EQ(objectModelFiles().size(), 1u);
  EXPECT_EQ(objectModelFiles().front().size, 12);
}

TEST_F(TestModelTable, ABadTableChangesNothing) {
  const std::size_t builtInSpeech = speechModels().size();
  const std::size_t builtInObject = objectModelFiles().size();
  // The size goes in without quotes, so it reaches the parser as a JSON number.
  auto row = [](const char* id, const char* file, const char* url, const QString& digest, const char* size) {
    return QStringLiteral(R"({"speech": [{"id": "%1", "file": "%2", "url": "%3", "sha256": "%4", "size": %5}]})")
        .arg(QLatin1String(id), QLatin1String(file), QLatin1String(url), digest, QLatin1String(size));
  };
  // The rows without a remark have, in turn, a digest in capitals, a digest of 60 digits, a size
  // of 0 and an empty id. The last two texts are a table with no speech rows and one that is not
  // JSON.
  const QStringList bad{
      row("base", "../ggml.bin", "http://127.0.0.1/x", kDigest, "10"),  // a path, not a file name
      row("base", "ggml.bin", "file:///etc/passwd", kDigest, "10"),     // not a download address
      row("base", "ggml.bin", "http://127.0.0.1/x", kDigest.toUpper(), "10"),
      row("base", "ggml.bin", "http://127.0.0.1/x", kDigest.left(60), "10"),
      row("base", "ggml.bin", "http://127.0.0.1/x", kDigest, "0"),
      row("", "ggml.bin", "http://127.0.0.1/x", kDigest, "10"),
      QStringLiteral(R"({"speech": []})"),
      QStringLiteral("not json"),
  };
  for (const QString& text : bad) {
    const TableFile table(text.toUtf8());
    QString error;
    EXPECT_FALSE(applyTestModelTableFile(table.path, &error)) << text.toStdString();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(speechModels().size(), builtInSpeech);
    EXPECT_EQ(objectModelFiles().size(), builtInObject);
  }
  QString error;
  EXPECT_FALSE(applyTestModelTableFile(QStringLiteral("/nonexistent/models.json"), &error));
}

}  // namespace
}  // namespace kd
