/*
 * Builds model folders and matching model tables for the translation tests. A table row holds
 * plain char pointers to its codes and digests, so strings made at run time go into a store that
 * lives as long as the process. Installing copies files, hashes the copies and only then switches
 * the models folder and the table, both of which are global; uninstalling has to follow, or the
 * next test inherits them.
 */
#include "translation_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>

#include "tests/test_paths.h"

namespace kd::test {
namespace {

const char kMadeUp[] = "5f1c2e7a9b0d4c3e8f6a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3e4f5a6";

// Keeps the digests the rows point at.
std::deque<QByteArray>& digestStore() {
  // A deque because push_back leaves references to its existing elements valid. Nothing is ever
  // removed, so rows from earlier installs stay readable too.
  static std::deque<QByteArray> store;
  return store;
}
// Takes a temporary and returns a pointer that outlives it. The stored array is not changed
// afterwards, which would invalidate the pointer.
const char* kept(const QByteArray& digest) {
  digestStore().push_back(digest);
  return digestStore().back().constData();
}

}  // namespace

QString translationStandInRoot() { return QStringLiteral(KD_TRANSLATION_DIR); }
QString madeUpTranslationDigest() { return QLatin1String(kMadeUp); }

bool installTranslationStandIns(const QString& root, const QString& decoderVariant, const QString& baseUrl) {
  std::vector<TranslationModelInfo> rows;
  for (const char* direction : {"de-en", "en-de", "ja-en"}) {
    const QString name = QStringLiteral("translate-") + QLatin1String(direction);
    const QDir source(QDir(translationStandInRoot()).filePath(name));
    const QDir target(QDir(root).filePath(name));
    QDir().mkpath(target.path());
    for (const char* file : {"encoder_model_quantized.onnx", "decoder_model_quantized.onnx", "tokenizer.json"}) {
      QString from = source.filePath(QLatin1String(file));
      // Only the decoder of en-de is swapped; its encoder and tokenizer, and the other two
      // directions, stay the regular ones.
      if (!decoderVariant.isEmpty() && QLatin1String(direction) == QLatin1String("en-de") &&
          QLatin1String(file) == QLatin1String("decoder_model_quantized.onnx"))
        from = QDir(translationStandInRoot()).filePath(QStringLiteral("variants/%1/%2").arg(decoderVariant, QLatin1String(file)));
      // QFile::copy refuses to overwrite, so a second install into the same root needs the old
      // file gone.
      QFile::remove(target.filePath(QLatin1String(file)));
      if (!QFile::copy(from, target.filePath(QLatin1String(file)))) return false;
    }
    // Hashes the copy in place, so a variant decoder gets a row that matches it and passes as a
    // proper install.
    auto digest = [&](const char* file) { return kept(fileSha256Hex(target.filePath(QLatin1String(file)))); };
    auto size = [&](const char* file) { return QFileInfo(target.filePath(QLatin1String(file))).size(); };
    // "de-en" gives left(2) = "de" and mid(3) = "en".
    const QByteArray codes(direction);
    rows.push_back({kept(codes.left(2)), kept(codes.mid(3)), digest("encoder_model_quantized.onnx"),
                    size("encoder_model_quantized.onnx"), digest("decoder_model_quantized.onnx"),
                    size("decoder_model_quantized.onnx"), digest("tokenizer.json"), size("tokenizer.json")});
  }
  qputenv("KADRELINO_MODELS", QFile::encodeName(root));
  setTranslationModelsForTesting(rows, baseUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:9/") : baseUrl,
                                 QStringLiteral("127.0.0.1"));
  return true;
}

std::vector<TranslationModelInfo> realSizedTranslationRows() {
  // Start from the built-in table, otherwise rows set by an earlier test would be read back here.
  setTranslationModelsForTesting({}, {}, {});
  std::vector<TranslationModelInfo> rows;
  for (const QString& from : translationSourceLanguages())
    for (const QString& to : translationTargetLanguages()) {
      const std::optional<TranslationModelInfo> row = findTranslationModel({from, to});
      // Every source is paired with every target, and pairs without a model of their own are
      // skipped.
      if (!row) continue;
      TranslationModelInfo made = *row;
      made.encoderSha256 = made.decoderSha256 = made.tokenizerSha256 = kMadeUp;
      rows.push_back(made);
    }
  return rows;
}

bool writeZeroModel(const QString& folder, TranslationModelInfo& row) {
  QDir().mkpath(folder);
  const std::pair<const char*, qint64> files[] = {{"encoder_model_quantized.onnx", row.encoderSize},
                                                  {"decoder_model_quantized.onnx", row.decoderSize},
                                                  {"tokenizer.json", row.tokenizerSize}};
  const char* digests[3] = {};
  for (int i = 0; i < 3; ++i) {
    QFile file(QDir(folder).filePath(QLatin1String(files[i].first)));
    // Truncating first and then growing the file leaves nothing but zeros, even over an older
    // file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(files[i].second)) return false;
    file.close();
    digests[i] = kept(fileSha256Hex(file.fileName()));
  }
  // Set only after all three files succeeded, so a failure leaves the row as it came.
  row.encoderSha256 = digests[0];
  row.decoderSha256 = digests[1];
  row.tokenizerSha256 = digests[2];
  return true;
}

void uninstallTranslationStandIns() {
  qunsetenv("KADRELINO_MODELS");
  setTranslationModelsForTesting({}, {}, {});
}

}  // namespace kd::test
