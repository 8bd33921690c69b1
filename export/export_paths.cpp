#include "export/export_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include "app/core/translation.h"

namespace kd {

namespace {

QMutex registryMutex;
QSet<QString> heldPartials;  // guarded by registryMutex
QSet<QString> reservedOutputs;  // guarded by registryMutex

QString outputKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

QString partialExportPath(const QString& outputPath, const QString& unique) {
  const QFileInfo info(outputPath);
  return info.dir().filePath(QStringLiteral(".%1.%2.kadrelino-partial").arg(info.fileName(), unique));
}

QString createPartialExportFile(const QString& outputPath, QString* error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString path = partialExportPath(outputPath, unique);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      file.close();
      QMutexLocker lock(&registryMutex);
      heldPartials.insert(path);
      return path;
    }
    if (QFile::exists(path)) continue;
    if (error)
      *error = tr("Kadrelino cannot write to %1. Choose a folder you have permission to write to.")
                   .arg(QDir::toNativeSeparators(QFileInfo(outputPath).absolutePath()));
    return QString();
  }
  if (error)
    *error = tr("Kadrelino cannot write to %1. Choose a folder you have permission to write to.")
                 .arg(QDir::toNativeSeparators(QFileInfo(outputPath).absolutePath()));
  return QString();
}

void releasePartialExportFile(const QString& partialPath) {
  QMutexLocker lock(&registryMutex);
  heldPartials.remove(partialPath);
}

void removeStalePartialFiles(const QString& outputPath) {
  const QFileInfo output(outputPath);
  QDir dir = output.dir();
  const QString prefix = QLatin1Char('.') + output.fileName() + QLatin1Char('.');
  const QStringList names = dir.entryList({prefix + QStringLiteral("*.kadrelino-partial")},
                                          QDir::Files | QDir::Hidden | QDir::System);
  QMutexLocker lock(&registryMutex);
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    if (heldPartials.contains(path)) continue;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) continue;
    QFile::remove(path);
  }
}

OutputReservation::~OutputReservation() {
  if (key_.isEmpty()) return;
  QMutexLocker lock(&registryMutex);
  reservedOutputs.remove(key_);
}

bool OutputReservation::reserve(const QString& outputPath) {
  const QString key = outputKey(outputPath);
  QMutexLocker lock(&registryMutex);
  if (reservedOutputs.contains(key)) return false;
  reservedOutputs.insert(key);
  key_ = key;
  return true;
}

}  // namespace kd
