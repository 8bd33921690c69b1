/*
 * Builds the list of the voice's files from a table of paths, digests and sizes, and answers from
 * that one list what is installed, how much is left to fetch and whether fetching is possible.
 * These queries go through naturalVoiceFiles(), so rows set by the test hook change all the
 * answers together. The built-in rows are made at the first need and kept, while the folder is
 * worked out again on each call.
 */
#include "ml/voice/natural_voice_files.h"

#include <QDir>
#include <QtGlobal>

namespace kd {
namespace {

// The voice's files are pinned to one revision of the published export's repository: the one whose
// files have the sizes below (language model quantised to 4 bits). Its address, its site name and the
// digests of that revision's files are filled in by the release build; without them this copy offers
// no natural voice and fetches nothing.
constexpr auto kNaturalVoiceBaseAddress = "";  // ends in "/", names the pinned revision
constexpr auto kNaturalVoiceHostName = "";

struct NaturalVoiceRow {
  const char* repositoryPath;
  const char* sha256;
  qint64 size;
};

// The files land in one folder without their repository path, so the names after the last slash
// must differ from each other.
constexpr NaturalVoiceRow kNaturalVoiceRows[] = {
    {"tokenizer.json", "", 71798},
    {"default_voice.wav", "", 714320},
    {"onnx/speech_encoder.onnx", "", 1184608},
    {"onnx/speech_encoder.onnx_data", "", 591274880},
    {"onnx/embed_tokens.onnx", "", 13286},
    {"onnx/embed_tokens.onnx_data", "", 68390912},
    {"onnx/language_model_q4.onnx", "", 227911},
    {"onnx/language_model_q4.onnx_data", "", 353621248},
    {"onnx/conditional_decoder.onnx", "", 6350448},
    {"onnx/conditional_decoder.onnx_data", "", 533970816},
};

struct NaturalVoiceTestTable {
  std::vector<ModelFile> rows;
  QString hostName;
};

NaturalVoiceTestTable& naturalVoiceTestTable() {
  static NaturalVoiceTestTable table;
  return table;
}

std::vector<ModelFile> builtInNaturalVoiceRows() {
  const QString base = QString::fromLatin1(kNaturalVoiceBaseAddress);
  std::vector<ModelFile> rows;
  for (const NaturalVoiceRow& row : kNaturalVoiceRows) {
    const QString path = QString::fromLatin1(row.repositoryPath);
    // "onnx/embed_tokens.onnx" is stored as "embed_tokens.onnx"; without a slash lastIndexOf gives
    // -1, so mid(0) keeps "tokenizer.json" whole. With no base the address stays empty, since a
    // bare path would pass for an address in naturalVoiceAvailable().
    rows.push_back({path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), base.isEmpty() ? QString() : base + path,
                    QString::fromLatin1(row.sha256), row.size});
  }
  return rows;
}

}  // namespace

QString naturalVoiceFolder() {
  const QString base = qEnvironmentVariableIsSet("KADRELINO_MODELS") ? qEnvironmentVariable("KADRELINO_MODELS")
                                                                     : modelsFolder();
  const QString folder = QDir(base).absoluteFilePath(QStringLiteral("chatterbox"));
  QDir().mkpath(folder);
  return folder;
}

QString naturalVoiceFilePath(const QString& fileName) { return QDir(naturalVoiceFolder()).filePath(fileName); }

const std::vector<ModelFile>& naturalVoiceFiles() {
  // Asked before the static below, so the hook still works after the built-in rows were made. The
  // reference is to the live table: a later call of the hook changes the rows under a caller that
  // kept it.
  if (!naturalVoiceTestTable().rows.empty()) return naturalVoiceTestTable().rows;
  static const std::vector<ModelFile> rows = builtInNaturalVoiceRows();
  return rows;
}

bool naturalVoiceInstalled() {
  const QString folder = naturalVoiceFolder();
  for (const ModelFile& file : naturalVoiceFiles())
    if (!modelFilePresent(folder, file)) return false;
  return true;
}

int naturalVoiceDownloadMegabytes() {
  const QString folder = naturalVoiceFolder();
  qint64 missing = 0;
  for (const ModelFile& file : naturalVoiceFiles())
    if (!modelFilePresent(folder, file)) missing += file.size;
  constexpr qint64 kMiB = 1048576;
  // The bytes are summed before rounding up: with only tokenizer.json and default_voice.wav
  // missing, 71798 + 714320 = 786118 bytes give 1 MiB, not 2.
  return static_cast<int>((missing + kMiB - 1) / kMiB);
}

const QStringList& naturalVoiceLanguages() {
  static const QStringList codes{
      QStringLiteral("ar"), QStringLiteral("da"), QStringLiteral("de"), QStringLiteral("el"), QStringLiteral("en"),
      QStringLiteral("es"), QStringLiteral("fi"), QStringLiteral("fr"), QStringLiteral("hi"), QStringLiteral("it"),
      QStringLiteral("ms"), QStringLiteral("nl"), QStringLiteral("no"), QStringLiteral("pl"), QStringLiteral("pt"),
      QStringLiteral("ru"), QStringLiteral("sv"), QStringLiteral("sw"), QStringLiteral("tr")};
  return codes;
}

QString naturalVoiceHostName() {
  if (!naturalVoiceTestTable().rows.empty()) return naturalVoiceTestTable().hostName;
  return QString::fromLatin1(kNaturalVoiceHostName);
}

bool naturalVoiceAvailable() {
  const std::vector<ModelFile>& rows = naturalVoiceFiles();
  if (rows.empty()) return false;
  // A SHA-256 digest is 32 bytes, so 64 characters in hex; one row without an address or with a
  // digest of another length rules out the whole voice.
  for (const ModelFile& file : rows)
    if (file.url.isEmpty() || file.sha256.size() != 64) return false;
  return true;
}

void setNaturalVoiceFilesForTesting(std::vector<ModelFile> rows, const QString& hostName) {
  naturalVoiceTestTable().rows = std::move(rows);
  naturalVoiceTestTable().hostName = hostName;
}

}  // namespace kd
