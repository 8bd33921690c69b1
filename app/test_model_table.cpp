/*
 * Reads a JSON table of model files and puts its rows in place of the speech, object and voice
 * tables. The environment variable supplies the path; the file is then read, all three lists are
 * built from checked rows, and the setters run last. That order makes it all or nothing: a bad row
 * in the last list still leaves the first two tables untouched. A list without rows leaves its own
 * table as it was.
 */
#include "app/test_model_table.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <vector>

#include "ml/cutout/object_model_files.h"
#include "ml/speech/speech_models.h"
#include "ml/voice/voice_isolator_files.h"

namespace kd {
namespace {

constexpr qint64 kMaxTableBytes = 256 * 1024;

// Accepts a single path component: "model.bin" passes, while "..", "a/b" and "a\b" are refused on
// every platform.
bool plainFileName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// One row's common fields; false when one of them is missing or malformed. The address must be a
// plain http(s) one, the digest 64 lower-case hex digits, the size positive.
bool readRow(const QJsonObject& row, ModelFile* file) {
  static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
  file->name = row.value(QStringLiteral("file")).toString();
  file->url = row.value(QStringLiteral("url")).toString();
  file->sha256 = row.value(QStringLiteral("sha256")).toString();
  // A missing or non-numeric size becomes 0 and fails the test below. The fields are filled in
  // even when the row is refused, so use them only after true.
  file->size = static_cast<qint64>(row.value(QStringLiteral("size")).toDouble(0));
  const QUrl url(file->url);
  return plainFileName(file->name) && url.isValid() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         digest.match(file->sha256).hasMatch() && file->size > 0;
}

}  // namespace

bool applyTestModelTableFile(const QString& path, QString* error) {
  QFile file(path);
  // A missing file has size 0 and is caught by open().
  if (QFileInfo(path).size() > kMaxTableBytes || !file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  QJsonParseError parseError;
  // The cap applies to the read too, should the file grow after the size test.
  const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxTableBytes), &parseError);
  // A syntax error leaves a null document, which is not an object either, so one test covers both
  // cases.
  if (!document.isObject()) {
    *error = QStringLiteral("not a JSON object: %1").arg(parseError.errorString());
    return false;
  }
  std::vector<SpeechModel> speech;
  // A missing key, or one that holds no array, gives an empty array and so no rows.
  for (const QJsonValue value : document.object().value(QStringLiteral("speech")).toArray()) {
    const QJsonObject row = value.toObject();
    ModelFile common;
    const QString id = row.value(QStringLiteral("id")).toString();
    if (id.isEmpty() || !readRow(row, &common)) {
      *error = QStringLiteral("a bad speech row");
      return false;
    }
    // Rounded up to whole units of 1048576 bytes: 1048576 gives 1, 1048577 gives 2.
    const int sizeMb = static_cast<int>((common.size + 1048575) / 1048576);
    speech.push_back({id, row.value(QStringLiteral("label")).toString(id), common.name, sizeMb, common.url,
                      common.sha256, common.size});
  }
  std::vector<ModelFile> object;
  for (const QJsonValue value : document.object().value(QStringLiteral("object")).toArray()) {
    ModelFile row;
    if (!readRow(value.toObject(), &row)) {
      *error = QStringLiteral("a bad object model row");
      return false;
    }
    object.push_back(row);
  }
  std::vector<ModelFile> voice;
  for (const QJsonValue value : document.object().value(QStringLiteral("voice")).toArray()) {
    ModelFile row;
    if (!readRow(value.toObject(), &row)) {
      *error = QStringLiteral("a bad voice isolation row");
      return false;
    }
    voice.push_back(row);
  }
  if (speech.empty() && object.empty() && voice.empty()) {
    *error = QStringLiteral("no rows");
    return false;
  }
  if (!speech.empty()) setSpeechModelsForTesting(std::move(speech));
  if (!object.empty()) setObjectModelFilesForTesting(std::move(object));
  if (!voice.empty()) setVoiceModelFilesForTesting(std::move(voice), QStringLiteral("127.0.0.1"));
  return true;
}

bool applyTestModelTable() {
  const QString path = qEnvironmentVariable("KADRELINO_TEST_MODELS");
  if (path.isEmpty()) return false;
  QString error;
  if (!applyTestModelTableFile(path, &error)) {
    qWarning("KADRELINO_TEST_MODELS: the model table is left as built: %s", qPrintable(error));
    return false;
  }
  qWarning("KADRELINO_TEST_MODELS: model files are checked against the test table %s", qPrintable(path));
  return true;
}

}  // namespace kd
