/*
 * Compares the running version with the one kept in QSettings and, when it is newer, records it
 * and opens a non-blocking message box with the release notes.
 */
#include "update/whats_new.h"

#include <QMessageBox>
#include <QSettings>

#include "app/core/translation.h"

namespace kd {
namespace {

const QString kLastVersionKey = QStringLiteral("update/lastVersion");

}  // namespace

bool showWhatsNewOnce(QWidget* parent, const update::Version& running, const QString& releaseNotes,
                      const QStringList& pictures) {
  Q_UNUSED(pictures);
  QSettings settings;
  const update::Version stored =
      update::parseVersion(settings.value(kLastVersionKey).toString()).value_or(update::Version{});
  if (!(running > stored)) return false;
  // Stored before the notes are checked, so a version without notes also counts as seen and the
  // next call returns false.
  settings.setValue(kLastVersionKey, update::versionText(running));
  if (releaseNotes.trimmed().isEmpty()) return true;
  auto* box =
      new QMessageBox(QMessageBox::Information, QStringLiteral("Kadrelino"),
                      kd::tr("What's new in Kadrelino %1").arg(update::versionText(running)), QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("whatsNew"));
  box->setTextFormat(Qt::PlainText);
  box->setDetailedText(releaseNotes);
  box->setInformativeText(releaseNotes.left(600));
  // open() returns at once and nothing here keeps the pointer, so the box deletes itself when
  // closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return true;
}

}  // namespace kd
