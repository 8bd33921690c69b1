/*
 * Keeps the table of downloadable models and answers which of them is present on disk and
 * verified. Every lookup goes through the current table, which is the built-in one unless test
 * rows are set. A row is turned into a path only after its file has matched the row's size and
 * digest, and the search for an installed model is that same check repeated in table order.
 */
#include "ml/speech/speech_models.h"

#include <QDir>
#include <QFileInfo>

#include "app/core/translation.h"
#include "ml/model_files.h"

namespace kd {
namespace {

std::vector<SpeechModel>& testRows() {
  static std::vector<SpeechModel> rows;
  return rows;
}

// One repository of whisper model files at one revision: a changed upstream file cannot slip in.
constexpr const char* kModelRevisionUrl =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/";

// The download address is the pinned base plus the file name, so the name on the server and the
// name looked for on disk are the same string.
SpeechModel row(const char* id, const QString& label, const char* fileName, int sizeMb, const char* sha256,
                qint64 bytes) {
  return {QString::fromLatin1(id),   label, QString::fromLatin1(fileName), sizeMb,
          QString::fromLatin1(kModelRevisionUrl) + QString::fromLatin1(fileName), QString::fromLatin1(sha256), bytes};
}

// The order matters: installedSpeechModel takes the first row that is present, so a row placed
// higher is preferred.
std::vector<SpeechModel> builtInRows() {
  return {
      row("turbo", kd::tr("Large v3 Turbo - recommended, most accurate"), "ggml-large-v3-turbo-q8_0.bin", 834,
          "317eb69c11673c9de1e1f0d459b253999804ec71ac4c23c17ecf5fbe24e259a1", 874188075),
      row("medium", kd::tr("Medium - accurate, slowest"), "ggml-medium.bin", 1463,
          "6c14d5adee5f86394037b4e4e8b59f1673b6cee10e3cf0b11bbdbee79c156208", 1533763059),
      row("small", kd::tr("Small - smaller download, makes more mistakes"), "ggml-small.bin", 466,
          "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b", 487601967),
      row("base", kd::tr("Base - fast, fine for clear English"), "ggml-base.bin", 142,
          "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe", 147951465),
  };
}

}  // namespace

const std::vector<SpeechModel>& speechModels() {
  if (!testRows().empty()) return testRows();
  // Built once, on first use, so the labels keep the translation in force at that moment.
  static const std::vector<SpeechModel> rows = builtInRows();
  return rows;
}

// The pointer leads into the table itself and is valid until setSpeechModelsForTesting replaces
// the rows.
const SpeechModel* findSpeechModel(const QString& id) {
  for (const SpeechModel& row : speechModels())
    if (row.id == id) return &row;
  return nullptr;
}

QString speechModelFile(const QString& id) {
  const SpeechModel* row = findSpeechModel(id);
  // Without a size and a 64-character digest there is nothing to verify against, so such a row
  // never counts as installed.
  if (!row || row->fileName.isEmpty() || row->bytes <= 0 || row->sha256.size() != 64) return {};
  QStringList folders{modelsFolder()};
  const QString fromEnvironment = qEnvironmentVariable("KADRELINO_WHISPER_MODELS");
  if (!fromEnvironment.isEmpty()) folders.append(fromEnvironment);
  for (const QString& folder : folders) {
    const QString path = QDir(folder).filePath(row->fileName);
    // The first folder with a matching file wins; a wrong or damaged file in the models folder
    // does not stop the search in the next one. The digest is lower-cased here and in
    // rememberVerifiedSpeechModel, so both use one spelling.
    if (fileHasDigest(path, row->bytes, row->sha256.toLower())) return QFileInfo(path).absoluteFilePath();
  }
  return {};
}

QString installedSpeechModel() {
  for (const SpeechModel& row : speechModels())
    if (!speechModelFile(row.id).isEmpty()) return row.id;
  return {};
}

QString installedSpeechModelFile() {
  const QString id = installedSpeechModel();
  // The file is checked again here, so the result can be empty if it disappeared after the first
  // check.
  return id.isEmpty() ? QString() : speechModelFile(id);
}

void rememberVerifiedSpeechModel(const QString& path, const QString& sha256) {
  rememberVerifiedFile(path, sha256.toLower());
}

void setSpeechModelsForTesting(std::vector<SpeechModel> rows) {
  testRows() = std::move(rows);
  forgetModelVerdictsForTesting(true);
}

}  // namespace kd
