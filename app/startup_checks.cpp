/*
 * Turns the install kind and the check flags into an update flow tied to the window, and hands a
 * crash of the last run to the window's problem report. The decision is kept apart from the work:
 * planUpdateFlow only fills a plan from its arguments, while setUpUpdateFlow reads the setting,
 * asks for the plan and connects signals by it. The caller owns the flow, and the flow's
 * connection to the window ends when it is destroyed.
 */
#include "app/startup_checks.h"

#include "app/core/crash_guard.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "ui/main_window.h"
#include "ui/kit/message_box.h"
#include "update/ui/update_flow.h"
#include "update/ui/whats_new.h"

namespace kd {

using update::InstallKind;

UpdateFlowPlan planUpdateFlow(InstallKind installKind, bool forcedCheck, bool checkAtStartSetting) {
  UpdateFlowPlan plan;
  if (installKind == InstallKind::StorePackage && !forcedCheck) {
    plan.storeNotice = true;
    return plan;
  }
  plan.constructFlow = true;
  // UpdateFlow gets neither Other nor StorePackage: both are passed on as UnpackedFolder, the
  // latter reaching this line only with a forced check.
  plan.flowKind = (installKind == InstallKind::Other || installKind == InstallKind::StorePackage)
                      ? InstallKind::UnpackedFolder
                      : installKind;
  if (installKind == InstallKind::Other) {
    plan.checkAtStart = forcedCheck;
  } else {
    plan.finishInstalledUpdate = true;
    plan.checkAtStart = checkAtStartSetting || forcedCheck;
  }
  return plan;
}

std::unique_ptr<UpdateFlow> setUpUpdateFlow(MainWindow& window, update::Source& source,
                                            InstallKind installKind, bool updateTest) {
  const bool forcedCheck = updateTest || source.overridden;
  // Must precede the construction of the flow, which takes its copy of source then.
  if (updateTest) source.running = update::Version{};
  // The setting is read only where it matters, so a store package never touches it.
  const bool checkAtStart = installKind != InstallKind::Other && installKind != InstallKind::StorePackage &&
                            checkUpdatesAtStartSetting();
  const UpdateFlowPlan plan = planUpdateFlow(installKind, forcedCheck, checkAtStart);

  if (!plan.constructFlow) {
    // The window is also the context object, so the connection, and with it the captured
    // reference, ends with the window.
    QObject::connect(&window, &MainWindow::checkForUpdatesRequested, &window, [&window]() {
      informUser(&window, MessageKind::Information, tr("Updates come from the Microsoft Store"),
                 tr("This copy of Kadrelino comes from the Microsoft Store, which keeps it up to date."));
    });
    showWhatsNewOnce(&window, source.running, QString(), QStringList());
    return nullptr;
  }

  auto flow = std::make_unique<UpdateFlow>(&window, source, plan.flowKind);
  QObject::connect(&window, &MainWindow::checkForUpdatesRequested, flow.get(), &UpdateFlow::checkFromMenu);
  if (plan.finishInstalledUpdate) flow->finishInstalledUpdate();
  if (plan.checkAtStart) flow->checkNow();
  return flow;
}

void offerProblemReportAfterCrash(MainWindow& window, const QString& crashNotes, const QString& logFolder) {
  if (crashNotes.isEmpty()) return;
  const QString logPath = previousLogPath(logFolder);
  qInfo("crash guard: the last run crashed; its log with the crash note is %s", qUtf8Printable(logPath));
  window.offerProblemReport(logPath);
}

}  // namespace kd
