#include "update/installed_update.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "update/update_flow.h"
#include "update/whats_new.h"

namespace kd {
namespace {

const QString kInstalledVersionKey = QStringLiteral("update/installedVersion");

// Removes the staging folder only when it is a real folder where we expect it: never through a
// symbolic link, never anything outside the data location.
void removeStagingFolder() {
  const QString path = updateStagingFolder();
  const QFileInfo info(path);
  if (!info.exists() || info.isSymLink() || !info.isDir()) return;
  const QString base =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).canonicalPath();
  const QString canonical = info.canonicalFilePath();
  if (base.isEmpty() || !canonical.startsWith(base + QLatin1Char('/'))) return;
  QDir(canonical).removeRecursively();
}

}  // namespace

QString updateStagingFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
      .filePath(QStringLiteral("update-staging"));
}

bool finishInstalledUpdate(UpdateFlow& flow) {
  QSettings settings;
  const QString installed = settings.value(kInstalledVersionKey).toString();
  if (installed.isEmpty()) return false;
  settings.remove(kInstalledVersionKey);
  removeStagingFolder();
  Log::user(tr("Kadrelino was updated to %1.").arg(installed));
  showWhatsNewOnce(flow.window(), flow.source().runningVersion, QString(), QStringList());
  return true;
}

}  // namespace kd
