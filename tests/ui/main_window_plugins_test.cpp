// Help > Plugins... on the real window, with the test signing key linked in: the signed plugin loaded
// into this process shows its effect card; installing, switching off and removing in the Plugins window
// change what a fresh start (the loader in a child process) makes of the plugin folders; "Restart now"
// closes the window first.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "model/document/project_document.h"
#include "model/marker.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "plugins/plugin_test_support.h"
#include "plugins/ui/plugins_dialog.h"
#include "ui/library/effects_browser.h"
#include "ui/main_window.h"
#include "ui/program_restart.h"
#include "window_test_support.h"

namespace kd {
namespace {

class WindowPlugins : public test::WindowTest {};

// Opens the Plugins window from its command and runs `act` on it while it is shown; the window is
// closed afterwards unless `act` closed it.
void withPluginsDialog(MainWindow& window, const std::function<void(PluginsDialog&)>& act) {
  bool reached = false;
  QTimer::singleShot(0, &window, [&] {
    auto* dialog = window.findChild<PluginsDialog*>(QStringLiteral("pluginsDialog"));
    ASSERT_NE(dialog, nullptr);
    reached = true;
    EXPECT_TRUE(dialog->isModal());
    act(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  window.action(QStringLiteral("help.plugins"))->trigger();
  EXPECT_TRUE(reached);
}

TEST_F(WindowPlugins, InstallSwitchOffRemoveAndRestart) {
  // This process's start: the signed plugin in the user's folder is loaded.
  const QString user = userPluginFolder();
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v3"), user, QStringLiteral("test_fx.so")).isEmpty());
  PluginRegistry::instance().loadAll(pluginFolders(), {});
  ASSERT_NE(PluginRegistry::instance().findById(QStringLiteral("test.fx")), nullptr);

  MainWindow window;
  window.show();
  window.openProjectAtStart(QString());

  // The effect card names its plugin.
  auto* effects = window.findChild<EffectsBrowser*>(QStringLiteral("library.effectsPage"));
  ASSERT_NE(effects, nullptr);
  QString tooltip;
  for (const EffectCard& card : effects->buildCards())
    if (card.effectId == QLatin1String("plugin.test.fx.invert")) tooltip = card.tooltip;
  EXPECT_TRUE(tooltip.contains(QStringLiteral("From plugin: Test FX"))) << tooltip.toStdString();

  // Install a Plugin... answered with a download, which lands in the user's folder.
  const QString downloads = QDir(test::scratchDir()).filePath(QStringLiteral("Downloads"));
  const QString download = test::installSignedCopy(QStringLiteral("v3"), downloads, QStringLiteral("test_fx.so"));
  withPluginsDialog(window, [&](PluginsDialog& dialog) {
    EXPECT_EQ(dialog.rowIds(), QStringList{QStringLiteral("test.fx")});
    EXPECT_EQ(dialog.stateText(QStringLiteral("test.fx")), QStringLiteral("In use: 2 effects, 1 transitions, 1 titles"));
    test::FileAnswer answer({download});
    dialog.findChild<QPushButton*>(QStringLiteral("pluginsInstall"))->click();
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Test FX is installed."));
  });
  EXPECT_TRUE(QFile::exists(user + QStringLiteral("/test_fx.so.sig")));
  test::clearProbes();
  EXPECT_EQ(test::runLoader().log, QStringList{QStringLiteral("Plugin Test FX (loaded): 2 effects")});

  // Switched off: the next start does not open it.
  withPluginsDialog(window, [](PluginsDialog& dialog) {
    QAbstractButton* toggle = dialog.enableSwitch(QStringLiteral("test.fx"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    EXPECT_TRUE(dialog.isRestartBarShown());
  });
  test::clearProbes();
  EXPECT_EQ(test::runLoader().log, QStringList{QStringLiteral("Plugin Test FX (disabled): Disabled")});
  EXPECT_FALSE(test::probed(QStringLiteral("v3")));

  // Removed: the next start finds nothing.
  withPluginsDialog(window, [](PluginsDialog& dialog) {
    QPushButton* remove = dialog.removeButton(QStringLiteral("test.fx"));
    ASSERT_NE(remove, nullptr);
    remove->click();
  });
  const test::LoadRun afterRemove = test::runLoader();
  EXPECT_TRUE(afterRemove.ran);
  EXPECT_TRUE(afterRemove.entries.isEmpty()) << afterRemove.entries.join(QLatin1Char('\n')).toStdString();

  // Restart now, with an unsaved change: Cancel keeps the window and starts nothing; Discard closes it
  // and starts the program once.
  int restarts = 0;
  setProgramRestarter([&restarts] { return ++restarts > 0; });
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Add Marker"), [](Sequence& sequence) {
    sequence.markers.push_back(Marker{QStringLiteral("m"), 5, QStringLiteral("M"), {}, {}});
    return true;
  }));
  const auto restartNow = [](PluginsDialog& dialog) {
    dialog.showRestartBar();
    dialog.findChild<QPushButton*>(QStringLiteral("pluginsRestart"))->click();
  };
  {
    test::BoxAnswerer cancel(QStringLiteral("Cancel"));
    withPluginsDialog(window, restartNow);
    EXPECT_EQ(cancel.seen().count, 1);
  }
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(restarts, 0);
  {
    test::BoxAnswerer discard(QStringLiteral("Discard Changes"));
    withPluginsDialog(window, restartNow);
  }
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(restarts, 1);
  setProgramRestarter({});
}

}  // namespace
}  // namespace kd
