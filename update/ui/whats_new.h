#pragma once

// Showing what is new once per version: after an update, and the first time a newer version runs.
//
// Thread: GUI thread.

#include <QString>
#include <QStringList>

#include "update/update_source.h"

class QWidget;

namespace kd {

// Stores "update/seen" when it is missing or older than running. Shows the what's-new dialog over
// parent (not blocking) when the program ran before and running is newer than the version seen, or
// when installed (the version just put in place) is not empty: the built-in releases after the seen
// version, else this version's, else noteLines as this version's notes. A first start shows nothing.
void showWhatsNewOnce(QWidget* parent, const update::Version& running, const QString& installed,
                      const QStringList& noteLines);

}  // namespace kd
