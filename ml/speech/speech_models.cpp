#include "ml/speech/speech_models.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

#include "app/core/translation.h"

namespace kd {
namespace {

struct Verdict {
  qint64 size = -1;
  qint64 modifiedMs = 0;
  QString sha256;
};

std::mutex& cacheMutex() {
  static std::mutex mutex;
  return mutex;
}
QHash<QString, Verdict>& verdicts() {
  static QHash<QString, Verdict> cache;
  return cache;
}
std::vector<SpeechModel>& testRows() {
  static std::vector<SpeechModel> rows;
  return rows;
}

std::vector<SpeechModel> builtInRows() {
  // Address, digest and exact size come with the speech recognition engine; until then no file
  // qualifies and nothing is downloaded.
  return {
      {QStringLiteral("turbo"), kd::tr("Large v3 Turbo - recommended, most accurate"),
       QStringLiteral("ggml-large-v3-turbo-q8_0.bin"), 834, {}, {}, 0},
      {QStringLiteral("medium"), kd::tr("Medium - accurate, slowest"), QStringLiteral("ggml-medium.bin"), 1463, {}, {}, 0},
      {QStringLiteral("small"), kd::tr("Small - smaller download, makes more mistakes"), QStringLiteral("ggml-small.bin"),
       466, {}, {}, 0},
      {QStringLiteral("base"), kd::tr("Base - fast, fine for clear English"), QStringLiteral("ggml-base.bin"), 142, {}, {}, 0},
  };
}

// True when the file as it is now was verified to have the digest; hashes it when no verdict of its
// current size and time is kept.
bool hasDigest(const QFileInfo& info, const QString& sha256) {
  const QString path = info.absoluteFilePath();
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  {
    std::lock_guard<std::mutex> lock(cacheMutex());
    const auto it = verdicts().constFind(path);
    if (it != verdicts().constEnd() && it->size == info.size() && it->modifiedMs == modified)
      return it->sha256 == sha256;
  }
  const QString digest = QString::fromLatin1(fileSha256Hex(path));
  std::lock_guard<std::mutex> lock(cacheMutex());
  verdicts().insert(path, Verdict{info.size(), modified, digest});
  return digest == sha256;
}

}  // namespace

const std::vector<SpeechModel>& speechModels() {
  if (!testRows().empty()) return testRows();
  static const std::vector<SpeechModel> rows = builtInRows();
  return rows;
}

const SpeechModel* findSpeechModel(const QString& id) {
  for (const SpeechModel& row : speechModels())
    if (row.id == id) return &row;
  return nullptr;
}

QString modelsFolder() {
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .filePath(QStringLiteral("models"));
  QDir().mkpath(folder);
  return folder;
}

QString speechModelFile(const QString& id) {
  const SpeechModel* row = findSpeechModel(id);
  if (!row || row->fileName.isEmpty() || row->bytes <= 0 || row->sha256.size() != 64) return {};
  QStringList folders;
  const QString fromEnvironment = qEnvironmentVariable("KADRELINO_WHISPER_MODELS");
  if (!fromEnvironment.isEmpty()) folders.append(fromEnvironment);
  folders.append(modelsFolder());
  for (const QString& folder : folders) {
    const QFileInfo info(QDir(folder).filePath(row->fileName));
    if (info.isFile() && info.size() == row->bytes && hasDigest(info, row->sha256.toLower()))
      return info.absoluteFilePath();
  }
  return {};
}

QString installedSpeechModel() {
  for (const SpeechModel& row : speechModels())
    if (!speechModelFile(row.id).isEmpty()) return row.id;
  return {};
}

void rememberVerifiedSpeechModel(const QString& path, const QString& sha256) {
  const QFileInfo info(path);
  if (!info.isFile()) return;
  std::lock_guard<std::mutex> lock(cacheMutex());
  verdicts().insert(info.absoluteFilePath(),
                    Verdict{info.size(), info.lastModified().toMSecsSinceEpoch(), sha256.toLower()});
}

QByteArray fileSha256Hex(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result().toHex();
}

void setSpeechModelsForTesting(std::vector<SpeechModel> rows) {
  testRows() = std::move(rows);
  std::lock_guard<std::mutex> lock(cacheMutex());
  verdicts().clear();
}

}  // namespace kd
