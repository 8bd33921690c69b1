#pragma once

// Showing what is new once per version.
//
// Thread: GUI thread.

#include <QString>
#include <QStringList>

#include "update/update_source.h"

class QWidget;

namespace kd {

// Compares running with the version stored in "update/lastVersion"; when running is newer it stores
// it and shows the release notes over parent (a box that does not block), unless there are none to
// show. Returns true when running was newer than the stored version. pictures names the images the
// release notes refer to (used once the release tour exists).
bool showWhatsNewOnce(QWidget* parent, const update::Version& running, const QString& releaseNotes,
                      const QStringList& pictures);

}  // namespace kd
