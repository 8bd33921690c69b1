/*
 * Keeps the table of the model's download files and answers from it where they lie, how large they
 * are together and whether they are all present. The built-in rows are made once on first use;
 * non-empty test rows take their place in every answer. The size and the installed check both go
 * through objectModelFiles, so they follow the same table.
 */
#include "ml/cutout/object_model_files.h"

#include <QDir>
#include <QtGlobal>

namespace kd {
namespace {

// Shared and not locked: tests must set the rows while nobody reads the table or holds a reference
// to it.
std::vector<ModelFile>& testRows() {
  static std::vector<ModelFile> rows;
  return rows;
}

// The address names a fixed revision instead of a branch, so the content behind it keeps matching
// the digest in the same row.
QString pinned(const char* repository, const char* revision, const char* path) {
  return QStringLiteral("https://huggingface.co/%1/resolve/%2/%3")
      .arg(QLatin1String(repository), QLatin1String(revision), QLatin1String(path));
}

constexpr auto kDetector = "onnx-community/dfine_s_coco-ONNX";
constexpr auto kDetectorRevision = "a3cf03147a9b86c78475139115c8ac142577352d";
constexpr auto kSingleImage = "onnx-community/sam2.1-hiera-tiny-ONNX";
constexpr auto kSingleImageRevision = "814a066640debee5a91e70aa401fb8e17e030503";
constexpr auto kVideo = "square-zero-labs/sam2.1-tiny-video-onnx";
constexpr auto kVideoRevision = "3b2984dd865f6e9d2cc6aed0be6a5a5c2eb352ce";

std::vector<ModelFile> builtInRows() {
  // The name is the one the file has on disk. It has to agree with the paths ObjectModel::load
  // opens, so most rows carry the "sam2-" prefix while the prompt decoder does not.
  auto row = [](const char* name, QString url, const char* sha256, qint64 size) {
    return ModelFile{QString::fromLatin1(name), std::move(url), QString::fromLatin1(sha256), size};
  };
  return {
      row("dfine-s-coco.onnx", pinned(kDetector, kDetectorRevision, "onnx/model.onnx"),
          "cd8a49a945feda6d28c6304ae8ae85c2759ba1d78a5a83a22c5ce8db82ef7238", 41535197),
      row("prompt_encoder_mask_decoder.onnx",
          pinned(kSingleImage, kSingleImageRevision, "onnx/prompt_encoder_mask_decoder.onnx"),
          "874414704c5d686db7d206a35f6e15d26563d50c8c4468fccc6739bd7e491dcf", 213114),
      row("prompt_encoder_mask_decoder.onnx_data",
          pinned(kSingleImage, kSingleImageRevision, "onnx/prompt_encoder_mask_decoder.onnx_data"),
          "e9874d900dd4134ed60eab1e97910327c2419e0b2954485d8fd6e7f1a1470f47", 20958208),
      row("sam2-vision_encoder.onnx", pinned(kVideo, kVideoRevision, "onnx/vision_encoder.onnx"),
          "aa7a8542942f042e235a993a1ab0ccf5f049918500577802a7f10ec1b39bb873", 134335567),
      row("sam2-mask_decoder.onnx", pinned(kVideo, kVideoRevision, "onnx/mask_decoder.onnx"),
          "0461896de3db00936fe1643506f129d71cb6d5d2ae15754811756b7ea1b070c6", 17794355),
      // The second export's memory attention could not be pinned yet: no address, no digest, so it is
      // never fetched and the model never counts as installed in this version.
      row("sam2-memory_attention.onnx", QString(), "", 32364264),
      row("sam2-memory_encoder.onnx", pinned(kVideo, kVideoRevision, "onnx/memory_encoder.onnx"),
          "580d246c109de88838f600ba7c1c0d03d1fe267f7641b06f8c88c5f0dc5834cd", 5616496),
      row("sam2-pointer_tpos.onnx", pinned(kVideo, kVideoRevision, "onnx/pointer_tpos.onnx"),
          "7e71df1d75dba09bc18dd4ae745c2a2cceebdd14d84eadea2fe65d0205f101fc", 67289),
      row("sam2-constants.json", pinned(kVideo, kVideoRevision, "constants.json"),
          "172edc70e892aab0aef6caedf97b8e4091fbf6c5d26dac5fd9ea69d093d927d3", 9922),
  };
}

}  // namespace

QString objectModelFolder() {
  // Tests whether the variable exists, not whether it has text; an empty value gives a folder
  // relative to the working directory.
  const QString base = qEnvironmentVariableIsSet("KADRELINO_MODELS") ? qEnvironmentVariable("KADRELINO_MODELS")
                                                                     : modelsFolder();
  const QString folder = QDir(base).filePath(QStringLiteral("object"));
  // The result is not looked at: the path is returned even when the folder could not be made.
  QDir().mkpath(folder);
  return folder;
}

QString objectModelFilePath(const QString& folder, const char* name) {
  return QDir(folder).filePath(QStringLiteral("sam2-") + QLatin1String(name));
}

const std::vector<ModelFile>& objectModelFiles() {
  // An empty test list means the built-in rows, so the table is never empty and the installed
  // check cannot succeed for want of rows.
  if (!testRows().empty()) return testRows();
  static const std::vector<ModelFile> rows = builtInRows();
  return rows;
}

int objectModelSizeMb() {
  qint64 total = 0;
  for (const ModelFile& file : objectModelFiles()) total += file.size;
  constexpr qint64 kMiB = 1048576;
  // Adding one byte less than a MiB before dividing rounds up: the built-in rows add up to
  // 252894412 bytes, about 241.2 MiB, which gives 242.
  return static_cast<int>((total + kMiB - 1) / kMiB);
}

bool objectModelInstalled() {
  const QString folder = objectModelFolder();
  // Stops at the first file that does not count as present, so one missing row is enough for
  // false.
  for (const ModelFile& file : objectModelFiles())
    if (!modelFilePresent(folder, file)) return false;
  return true;
}

void setObjectModelFilesForTesting(std::vector<ModelFile> rows) { testRows() = std::move(rows); }

}  // namespace kd
