/*
 * Checks what happens with updates when the program starts, given how it was installed, whether an
 * update test is forced and whether the check-at-start setting is on. The first test runs the
 * decision alone over a table. The others hand a real MainWindow to setUpUpdateFlow and watch
 * where a check request from that window ends up: in a flow or in the store notice. QSettings is
 * shared by the whole process, so the tests with a window clear it when they finish.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "app/startup_checks.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"
#include "support/wait_for.h"
#include "update/ui/update_dialog.h"
#include "update/ui/update_flow.h"
#include "update/update_fixture.h"
#include "update/update_service.h"

namespace kd {
namespace {

using update::InstallKind;

TEST(StartupChecks, UpdateFlowPlanForEveryInstallKind) {
  struct Case {
    InstallKind kind;
    bool forced;
    bool checkAtStart;
    bool construct;
    InstallKind flowKind;
    bool finishStep;
    bool check;
  };
  // Each row gives kind, forced and checkAtStart, then the expected plan in the order of the
  // remaining fields. In the third row, for example, the setting is off but forced is on, so the
  // check still runs.
  const Case cases[] = {
      {InstallKind::Installed, false, true, true, InstallKind::Installed, true, true},
      {InstallKind::Installed, false, false, true, InstallKind::Installed, true, false},
      {InstallKind::Installed, true, false, true, InstallKind::Installed, true, true},
      {InstallKind::AppImage, false, true, true, InstallKind::AppImage, true, true},
      {InstallKind::UnpackedFolder, false, false, true, InstallKind::UnpackedFolder, true, false},
      // A build folder or a distribution's package: the user may still ask, nothing runs at start.
      {InstallKind::Other, false, true, true, InstallKind::UnpackedFolder, false, false},
      {InstallKind::Other, true, false, true, InstallKind::UnpackedFolder, false, true},
      {InstallKind::StorePackage, false, true, false, InstallKind::UnpackedFolder, false, false},
      {InstallKind::StorePackage, true, false, true, InstallKind::UnpackedFolder, true, true},
  };
  for (const Case& c : cases) {
    const UpdateFlowPlan plan = planUpdateFlow(c.kind, c.forced, c.checkAtStart);
    // Names the failing row, since the expectations below report the same source lines for each of
    // them.
    SCOPED_TRACE(testing::Message() << int(c.kind) << " forced " << c.forced << " setting "
                                    << c.checkAtStart);
    EXPECT_EQ(plan.constructFlow, c.construct);
    EXPECT_EQ(plan.storeNotice, !c.construct);
    // A plan without a flow has no meaningful flow kind, so the value in the unforced store row is
    // a filler that is not compared.
    if (c.construct) {
      EXPECT_EQ(plan.flowKind, c.flowKind);
    }
    EXPECT_EQ(plan.finishInstalledUpdate, c.finishStep);
    EXPECT_EQ(plan.checkAtStart, c.check);
  }
}

TEST(StartupChecks, UpdateTestOnAStorePackageChecksAsVersionZero) {
  test::UpdateServer server;
  ASSERT_TRUE(server.started());
  server.publish(server.document("1.4.6"));
  MainWindow window;
  update::Source source = server.source();
  // The last argument forces the flow. Without it a store package gets none, as the last test
  // shows.
  std::unique_ptr<UpdateFlow> flow = setUpUpdateFlow(window, source, InstallKind::StorePackage, true);
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->installKind(), InstallKind::UnpackedFolder);
  EXPECT_EQ(flow->source().running, update::Version{});
  // Any published version is offered.
  ASSERT_TRUE(test::waitFor([&]() { return flow->dialog() != nullptr; }, 15000));
  EXPECT_EQ(flow->dialog()->installKind(), InstallKind::UnpackedFolder);
  // The flow goes before the settings are cleared, so anything it writes while closing is wiped
  // too.
  flow.reset();
  QSettings().clear();
}

TEST(StartupChecks, BuildFolderGetsAFlowThatWaitsForTheUser) {
  // The setting is on, so the missing check below can only be due to the install kind.
  QSettings().setValue(QStringLiteral("updates/checkAtStart"), true);
  test::UpdateServer server;
  ASSERT_TRUE(server.started());
  server.publish(server.document("1.4.6"));
  MainWindow window;
  update::Source source = server.source();
  std::unique_ptr<UpdateFlow> flow = setUpUpdateFlow(window, source, InstallKind::Other, false);
  ASSERT_TRUE(flow);
  EXPECT_FALSE(flow->service().isChecking());
  Q_EMIT window.checkForUpdatesRequested();
  EXPECT_TRUE(flow->service().isChecking());
  ASSERT_TRUE(test::waitFor([&]() { return !flow->service().isChecking(); }, 15000));
  // Exactly one request means that the start itself fetched nothing and the user's request fetched
  // once.
  EXPECT_EQ(server.server.requestCount(QStringLiteral("/download/latest.json")), 1);
  flow.reset();
  QSettings().clear();
}

TEST(StartupChecks, StorePackageAnswersUpdateRequestsWithTheStoreNotice) {
  MainWindow window;
  update::Source source = update::defaultSource();
  EXPECT_FALSE(setUpUpdateFlow(window, source, InstallKind::StorePackage, false));

  QString headline;
  // The timer has to be set before the signal is emitted: the modal box blocks the emit in its own
  // event loop, and the timer fires there to read the headline and close the box.
  QTimer::singleShot(0, [&headline]() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      headline = messageHeadline(*box);
      box->accept();
    }
  });
  Q_EMIT window.checkForUpdatesRequested();
  // If no box came up, the headline is still empty and this fails.
  EXPECT_EQ(headline, QStringLiteral("Updates come from the Microsoft Store"));
  QSettings().clear();
}

}  // namespace
}  // namespace kd
