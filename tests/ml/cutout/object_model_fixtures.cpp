#include "ml/cutout/object_model_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include <memory>

#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_files.h"
#include "tests/test_paths.h"

namespace kd::test {
namespace {

// The finder, dfine-s-coco.onnx, must stay first: the table follows this order, and
// installObjectStandIns changes its front row when a variant is used.
const char* const kNames[] = {"dfine-s-coco.onnx",
                              "prompt_encoder_mask_decoder.onnx",
                              "prompt_encoder_mask_decoder.onnx_data",
                              "sam2-vision_encoder.onnx",
                              "sam2-mask_decoder.onnx",
                              "sam2-memory_attention.onnx",
                              "sam2-memory_encoder.onnx",
                              "sam2-pointer_tpos.onnx",
                              "sam2-constants.json"};

bool sparseCopy(const QString& from, const QString& to) {
  return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("--sparse=always"), from, to}) == 0;
}

}  // namespace

QString objectStandInRoot() { return QStringLiteral(KD_OBJECT_MODELS_DIR); }
QString objectStandInFolder() { return QDir(objectStandInRoot()).filePath(QStringLiteral("object")); }
QString objectStandInVariant(const QString& name) {
  return QDir(objectStandInRoot()).filePath(QStringLiteral("variants/") + name);
}

// The name is joined directly to baseUrl, which therefore has to end in a slash. An unreadable
// manifest gives an empty table.
std::vector<ModelFile> objectStandInTable(const QString& baseUrl) {
  QFile manifest(QDir(objectStandInRoot()).filePath(QStringLiteral("manifest.json")));
  if (!manifest.open(QIODevice::ReadOnly)) return {};
  const QJsonObject rows = QJsonDocument::fromJson(manifest.readAll()).object();
  std::vector<ModelFile> table;
  for (const char* name : kNames) {
    const QJsonObject row = rows.value(QLatin1String(name)).toObject();
    table.push_back({QLatin1String(name), baseUrl.isEmpty() ? QString() : baseUrl + QLatin1String(name),
                     row.value(QStringLiteral("sha256")).toString(),
                     static_cast<qint64>(row.value(QStringLiteral("size")).toDouble())});
  }
  return table;
}

bool placeObjectStandIns(const QString& folder) {
  QDir().mkpath(folder);
  for (const char* name : kNames) {
    const QString from = QDir(objectStandInFolder()).filePath(QLatin1String(name));
    const QString to = QDir(folder).filePath(QLatin1String(name));
    // link() fails when the target exists, so an earlier file has to go first.
    QFile::remove(to);
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
        !sparseCopy(from, to))
      return false;
  }
  return true;
}

bool unshareFile(const QString& folder, const QString& name) {
  const QString path = QDir(folder).filePath(name);
  const QString copy = path + QStringLiteral(".copy");
  if (!sparseCopy(path, copy)) return false;
  // QFile::rename does not replace an existing file, so the linked name is removed before the copy
  // takes its place.
  QFile::remove(path);
  return QFile::rename(copy, path);
}

bool installObjectStandIns(const QString& root, const QString& finderVariant) {
  const QString folder = QDir(root).filePath(QStringLiteral("object"));
  if (!placeObjectStandIns(folder)) return false;
  std::vector<ModelFile> table = objectStandInTable();
  if (!finderVariant.isEmpty()) {
    const QString finder = QDir(folder).filePath(QStringLiteral("dfine-s-coco.onnx"));
    QFile::remove(finder);
    if (!QFile::copy(objectStandInVariant(finderVariant), finder)) return false;
    // The manifest describes the standard finder, so the row takes the variant's own size and
    // hash.
    table.front().size = QFileInfo(finder).size();
    table.front().sha256 = QString::fromLatin1(fileSha256Hex(finder));
  }
  qputenv("KADRELINO_MODELS", QFile::encodeName(root));
  setObjectModelFilesForTesting(std::move(table));
  return true;
}

void uninstallObjectStandIns() {
  qunsetenv("KADRELINO_MODELS");
  setObjectModelFilesForTesting({});
}

const ObjectModel& standInObjectModel() {
  // Loaded once, on first use, and shared by later callers; a failed load ends the process through
  // qFatal.
  static const std::unique_ptr<ObjectModel> model = [] {
    auto made = std::make_unique<ObjectModel>();
    QString error;
    if (!made->load(objectStandInFolder(), &error)) qFatal("stand-in object model: %s", qPrintable(error));
    return made;
  }();
  return *model;
}

}  // namespace kd::test
