// The Help commands the window carries out itself: emptying the thumbnail cache and What's New.

#include <QAction>
#include <QDialog>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "app/core/version.h"
#include "media/thumbnail_cache.h"
#include "ui/main_window.h"
#include "update/update_source.h"
#include "update/ui/update_dialog.h"
#include "update/ui/whats_new_dialog.h"

namespace kd {

// Chooses which release notes to show for the running version, and empties the thumbnail cache.
// whatsNewVersion() returns the first entry that is not newer than the running version: with 2.1,
// 2.0, 1.9 listed and 2.0 running it gives 2.0, so the list has to start with the newest. Text
// that cannot be parsed counts as a default Version.
QString MainWindow::whatsNewVersion(const QStringList& versions, const QString& running) {
  const update::Version own = update::parseVersion(running).value_or(update::Version{});
  for (const QString& version : versions)
    if (!(update::parseVersion(version).value_or(update::Version{}) > own)) return version;
  return {};
}

void MainWindow::showWhatsNew() {
  const QString running = QString::fromLatin1(kVersion);
  const QList<update::ReleaseNotes> history = update::loadReleaseHistory();
  QStringList versions;
  for (const update::ReleaseNotes& release : history) versions.append(update::versionText(release.version));
  // One release: what this version brought, not every release before it.
  const QString chosen = whatsNewVersion(versions, running);
  QList<update::ReleaseNotes> shown;
  // versions was filled from history in the same order, so an index into one fits the other.
  if (!chosen.isEmpty()) shown.append(history.at(versions.indexOf(chosen)));
  UpdateDialog* dialog = openWhatsNewDialog(update::parseVersion(running).value_or(update::Version{}), shown, this);
  // open() returns at once, so the dialog outlives this method and deletes itself when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void MainWindow::clearThumbnailCache() {
  thumbnailCache_->clear();
  Log::user(kd::tr("Thumbnail cache cleared."));
}

}  // namespace kd
