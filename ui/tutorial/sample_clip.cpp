#include "ui/tutorial/sample_clip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/core/translation.h"

namespace kd {

QString writeSampleClip(QString* error) {
  QFile resource(QString::fromLatin1(kSampleClipResource));
  const QString folder =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("samples"));
  const QString target = QDir(folder).filePath(kd::tr("Kadrelino sample clip") + QStringLiteral(".mp4"));
  const auto fail = [&]() {
    if (error) *error = kd::tr("The sample clip could not be written to %1.").arg(QDir::toNativeSeparators(target));
    return QString();
  };
  const qint64 size = resource.size();
  const QFileInfo existing(target);
  // Only a plain file of ours is reused or replaced; a link placed there is left alone.
  if (existing.isSymLink()) return fail();
  if (size > 0 && existing.isFile() && existing.size() == size) return target;
  if (!QDir().mkpath(folder)) return fail();
  if (existing.exists()) {
    if (!existing.isFile() || !QFile::remove(target)) return fail();
  }
  if (!resource.copy(target)) return fail();
  // A copy out of the resources is read-only.
  (void)QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
  return target;
}

}  // namespace kd
