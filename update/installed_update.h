#pragma once

// The first start after an update: the installer's staging folder goes and what is new is shown.
//
// The updater that installs an update stores the new version in "update/installedVersion" before it
// restarts the program and keeps its files in the staging folder updateStagingFolder().
//
// Thread: GUI thread.

#include <QString>

namespace kd {

class UpdateFlow;

// The updater's staging folder: "update-staging" in the application's local data location.
QString updateStagingFolder();

// When the previous run installed an update: removes the staging folder, logs "Kadrelino was updated to
// %1." and shows what is new over the flow's window. Otherwise does nothing visible. Returns true when
// an installed update was finished.
bool finishInstalledUpdate(UpdateFlow& flow);

}  // namespace kd
