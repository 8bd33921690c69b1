/*
 * Finishes an update on the next start: a version text left in the settings marks it as pending
 * and triggers the clean-up, the log line and the display of what is new.
 */
#include "update/installed_update.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "update/update_flow.h"
#include "update/update_source.h"
#include "update/whats_new.h"

namespace kd {
namespace {

const QString kInstalledVersionKey = QStringLiteral("update/installedVersion");

}  // namespace

QString updateStagingFolder() {
  return update::stagingFolder();
}

bool finishInstalledUpdate(UpdateFlow& flow) {
  QSettings settings;
  const QString installed = settings.value(kInstalledVersionKey).toString();
  if (installed.isEmpty()) return false;
  // Removed before the steps below, so a later start does not repeat them.
  settings.remove(kInstalledVersionKey);
  update::removeStagingFolder();
  Log::user(tr("Kadrelino was updated to %1.").arg(installed));
  showWhatsNewOnce(flow.window(), flow.source().running, QString(), QStringList());
  return true;
}

}  // namespace kd
