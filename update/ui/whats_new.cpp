/*
 * Decides whether this start shows release notes, records the running version as seen, and opens a
 * dialog with the best notes it finds.
 */
#include "update/ui/whats_new.h"

#include <QSettings>

#include "update/release_notes.h"
#include "update/ui/update_dialog.h"
#include "update/ui/whats_new_dialog.h"

namespace kd {

void showWhatsNewOnce(QWidget* parent, const update::Version& running, const QString& installed,
                      const QStringList& noteLines) {
  QSettings settings;
  const std::optional<update::Version> seen =
      update::parseVersion(settings.value(QStringLiteral("update/seen")).toString());
  // Saved window geometry marks an earlier run that left no readable update/seen.
  const bool ranBefore = seen.has_value() || settings.contains(QStringLiteral("window/geometry"));
  // Stored before the early returns, so a version counts as seen even when nothing is shown; seen
  // keeps the old value for the tests below. With 1.4.0 stored, running 1.3.0 leaves it alone.
  if (!seen || update::compareVersions(*seen, running) < 0)
    settings.setValue(QStringLiteral("update/seen"), update::versionText(running));
  if (installed.isEmpty()) {
    if (!ranBefore) return;
    if (seen && update::compareVersions(*seen, running) >= 0) return;
  }
  const QList<update::ReleaseNotes> history = update::loadReleaseHistory();
  QList<update::ReleaseNotes> releases;
  if (seen) releases = update::releasesBetween(history, *seen, running);
  if (releases.isEmpty())
    for (const update::ReleaseNotes& release : history)
      if (release.version == running) releases.append(release);
  if (releases.isEmpty() && !noteLines.isEmpty()) releases.append(update::ReleaseNotes{running, noteLines, {}, {}, {}});
  if (releases.isEmpty()) return;
  UpdateDialog* dialog = openWhatsNewDialog(running, releases, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace kd
