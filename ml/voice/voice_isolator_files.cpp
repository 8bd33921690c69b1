#include "ml/voice/voice_isolator_files.h"

#include <QDir>
#include <QtGlobal>

namespace kd {
namespace {

// Pinned to one revision of a public repository of the network's ONNX export, both files at its top
// level. The address of that revision, its site name and the two digests are filled in by the release
// build; without them this copy has no voice isolation and fetches nothing.
constexpr auto kVoiceModelBaseAddress = "";  // ends in "/", names the pinned revision
constexpr auto kVoiceModelHostName = "";
constexpr auto kNetworkSha256 = "";
constexpr auto kAuxiliarySha256 = "";

struct VoiceModelTestTable {
  std::vector<ModelFile> rows;
  QString hostName;
};
VoiceModelTestTable& voiceModelTestTable() {
  static VoiceModelTestTable table;
  return table;
}

std::vector<ModelFile> builtInVoiceModelRows() {
  const QString base = QString::fromLatin1(kVoiceModelBaseAddress);
  auto row = [&](const char* name, const char* sha256, qint64 size) {
    const QString file = QString::fromLatin1(name);
    return ModelFile{file, base.isEmpty() ? QString() : base + file, QString::fromLatin1(sha256), size};
  };
  return {row("deepfilter.onnx", kNetworkSha256, 8608859), row("deepfilter-auxiliary.bin", kAuxiliarySha256, 126976)};
}

}  // namespace

const std::vector<ModelFile>& voiceModelFiles() {
  if (!voiceModelTestTable().rows.empty()) return voiceModelTestTable().rows;
  static const std::vector<ModelFile> rows = builtInVoiceModelRows();
  return rows;
}

int voiceModelSizeMb() {
  qint64 total = 0;
  for (const ModelFile& file : voiceModelFiles()) total += file.size;
  constexpr qint64 kMiB = 1048576;
  return static_cast<int>((total + kMiB - 1) / kMiB);
}

bool voiceIsolationAvailable() {
  const std::vector<ModelFile>& rows = voiceModelFiles();
  if (rows.empty()) return false;
  for (const ModelFile& file : rows)
    if (file.url.isEmpty() || file.sha256.size() != 64) return false;
  return true;
}

QString voiceModelHostName() {
  if (!voiceModelTestTable().rows.empty()) return voiceModelTestTable().hostName;
  return QString::fromLatin1(kVoiceModelHostName);
}

QString voiceModelFolder() {
  const QString models = modelsFolder();
  const QString base = qEnvironmentVariableIsSet("KADRELINO_MODELS") ? qEnvironmentVariable("KADRELINO_MODELS") : models;
  const QString folder = QDir(base).absoluteFilePath(QStringLiteral("voice"));
  QDir().mkpath(folder);
  return folder;
}

bool voiceModelInstalled() {
  const QString folder = voiceModelFolder();
  for (const ModelFile& file : voiceModelFiles())
    if (!modelFilePresent(folder, file)) return false;
  return true;
}

void setVoiceModelFilesForTesting(std::vector<ModelFile> rows, const QString& hostName) {
  voiceModelTestTable().rows = std::move(rows);
  voiceModelTestTable().hostName = hostName;
}

}  // namespace kd
