#pragma once

// The what's-new window: the update dialog in mode Done, built from the running version and the
// releases to show; with nothing to show it is the answer to a check that found no update.
//
// Thread: GUI thread.

#include <QImage>
#include <QList>
#include <QString>

#include "update/release_notes.h"

class QWidget;

namespace kd {

class UpdateDialog;

namespace update {

// A picture of the built-in release notes, ":/whatsnew/<name>"; null for an empty or missing name.
QImage whatsNewPicture(const QString& name);

}  // namespace update

// A new dialog over parent, not yet shown, with the releases (newest first) and their built-in
// pictures. The caller sets Qt::WA_DeleteOnClose and opens it.
UpdateDialog* openWhatsNewDialog(const update::Version& running, const QList<update::ReleaseNotes>& releases,
                                 QWidget* parent);

}  // namespace kd
