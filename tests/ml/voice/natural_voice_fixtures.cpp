#include "natural_voice_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ml/voice/natural_voice_files.h"
#include "tests/test_paths.h"

namespace kd::test {

const std::vector<QString>& naturalVoiceFileNames() {
  static const std::vector<QString> names{
      QStringLiteral("tokenizer.json"),           QStringLiteral("default_voice.wav"),
      QStringLiteral("speech_encoder.onnx"),      QStringLiteral("speech_encoder.onnx_data"),
      QStringLiteral("embed_tokens.onnx"),        QStringLiteral("embed_tokens.onnx_data"),
      QStringLiteral("language_model_q4.onnx"),   QStringLiteral("language_model_q4.onnx_data"),
      QStringLiteral("conditional_decoder.onnx"), QStringLiteral("conditional_decoder.onnx_data")};
  return names;
}

QString naturalVoiceStandInRoot() { return QStringLiteral(KD_NATURAL_VOICE_DIR); }

std::vector<ModelFile> naturalVoiceTableOf(const QString& root, const QString& baseUrl) {
  const QDir folder(QDir(root).filePath(QStringLiteral("chatterbox")));
  // The name is appended as it is, so baseUrl has to end with a slash.
  const QString base = baseUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:9/") : baseUrl;
  std::vector<ModelFile> rows;
  for (const QString& name : naturalVoiceFileNames()) {
    const QString path = folder.filePath(name);
    rows.push_back({name, base + name, QString::fromLatin1(fileSha256Hex(path)), QFileInfo(path).size()});
  }
  return rows;
}

bool installNaturalVoiceStandIns(const QString& root, const QString& variant, const QString& baseUrl) {
  const QDir source(QDir(naturalVoiceStandInRoot()).filePath(QStringLiteral("chatterbox")));
  const QDir target(QDir(root).filePath(QStringLiteral("chatterbox")));
  QDir().mkpath(target.path());
  for (const QString& name : naturalVoiceFileNames()) {
    // QFile::copy does not overwrite, so a second install into the same root has to clear the old
    // file first.
    QFile::remove(target.filePath(name));
    QString from = source.filePath(name);
    if (!variant.isEmpty()) {
      const QString replaced = QDir(naturalVoiceStandInRoot()).filePath(QStringLiteral("variants/%1/%2").arg(variant, name));
      // A file the variant lacks comes from the main set, so a misspelled variant name installs
      // the main files without an error.
      if (QFileInfo::exists(replaced)) from = replaced;
    }
    // A failed copy leaves the folder partly filled and the variable and table as they were.
    if (!QFile::copy(from, target.filePath(name))) return false;
  }
  qputenv("KADRELINO_MODELS", QFile::encodeName(root));
  setNaturalVoiceFilesForTesting(naturalVoiceTableOf(root, baseUrl), QStringLiteral("127.0.0.1"));
  return true;
}

void uninstallNaturalVoiceStandIns() {
  qunsetenv("KADRELINO_MODELS");
  setNaturalVoiceFilesForTesting({});
}

}  // namespace kd::test
