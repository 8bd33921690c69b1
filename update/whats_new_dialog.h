#pragma once

// The what's-new window: the release notes of the running version and the ones before it, and the
// answer to an update check that found nothing.
//
// Thread: GUI thread.

#include <QList>

#include "update/release_notes.h"

class QDialog;
class QWidget;

namespace kd {

// A new dialog over parent, not yet shown, showing the note lines of releases (newest first) that are
// not newer than running; with nothing to show it says the program is up to date. The texts are shown
// as plain text. The caller sets Qt::WA_DeleteOnClose and opens it; parent owns it until then.
QDialog* openWhatsNewDialog(const update::Version& running, const QList<update::ReleaseNotes>& releases,
                            QWidget* parent);

}  // namespace kd
