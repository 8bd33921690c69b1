#pragma once

// The start-up steps of main that look after the installation rather than the editing session: the
// problem-report offer after a crash and the set-up of the update flow.
//
// Thread: GUI thread.

#include <QString>
#include <memory>

#include "update/install_kind.h"
#include "update/update_source.h"

namespace kd {

class MainWindow;
class UpdateFlow;

// What step 24 of start-up does for an install kind.
struct UpdateFlowPlan {
  bool constructFlow = false;                                          // an update flow exists
  update::InstallKind flowKind = update::InstallKind::UnpackedFolder;  // the kind it is given
  bool finishInstalledUpdate = false;  // run the clean-up after an installed update
  bool checkAtStart = false;           // start a check now
  bool storeNotice = false;            // no flow: update requests are answered by the store notice
};

// forcedCheck: --update-test was given or KADRELINO_UPDATE_URL set the address.
UpdateFlowPlan planUpdateFlow(update::InstallKind installKind, bool forcedCheck, bool checkAtStartSetting);

// Sets up the update flow over window as planned for installKind. With updateTest the running version of
// source counts as 0.0.0 (source is changed, the flow gets a copy). Returns the flow, or null for a store
// package without a forced check (asking for updates then shows the store notice). The caller destroys
// the flow before the window.
std::unique_ptr<UpdateFlow> setUpUpdateFlow(MainWindow& window, update::Source& source,
                                            update::InstallKind installKind, bool updateTest);

// When crashNotes is not empty, asks (about a second later) whether to report the crash, with the
// previous run's log of logFolder attached.
void offerProblemReportAfterCrash(MainWindow& window, const QString& crashNotes, const QString& logFolder);

}  // namespace kd
