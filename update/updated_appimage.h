#pragma once

// Starting the downloaded AppImage in place of the running one, and removing the old file once the
// new version runs.
//
// Thread: GUI thread.

#include <QString>

namespace kd::update {

// Starts newPath detached, with no arguments, in its own folder, with an environment cleaned of the
// running AppImage's traces (APPDIR, APPIMAGE, ARGV0, OWD and every variable whose value contains the
// APPDIR path). Deletes nothing: the old AppImage stays until the new version has started (see
// removePreviousAppImage). On failure error receives "The new Kadrelino could not be started: %1".
bool startUpdatedAppImage(const QString& newPath, const QString& oldPath, QString* error);

// Called by the new version at its first start: removes path only when it is a regular file (not a
// link) whose name ends in ".AppImage" and which is not the running AppImage. True when it was removed.
bool removePreviousAppImage(const QString& path, const QString& running);

}  // namespace kd::update
