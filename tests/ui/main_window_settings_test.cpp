// The window's settings commands end to end: the shortcuts dialog through "edit.shortcuts" (keys
// applied and stored), and the AI connection switched on and off from the settings dialog.

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "ai/pipe_name.h"
#include "app/core/shared_settings.h"
#include "tests/ui/window_test_support.h"
#include "ui/main_window.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/shortcuts_dialog.h"

namespace kd {
namespace {

using namespace kd::test;

// Runs `act` on the next settings or shortcuts dialog once it is open.
template <typename Dialog>
void onDialog(MainWindow* window, std::function<void(Dialog*)> act) {
  QTimer::singleShot(0, window, [window, act]() {
    auto* dialog = window->findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    act(dialog);
  });
}

QKeySequenceEdit* editorFor(ShortcutsDialog* dialog, const QString& name) {
  auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("shortcutList"));
  for (int group = 0; group < list->topLevelItemCount(); ++group)
    for (int row = 0; row < list->topLevelItem(group)->childCount(); ++row) {
      QTreeWidgetItem* item = list->topLevelItem(group)->child(row);
      if (item->text(0) == name) return qobject_cast<QKeySequenceEdit*>(list->itemWidget(item, 1));
    }
  return nullptr;
}

TEST_F(WindowTest, ShortcutsThroughTheWindowAreAppliedAndStored) {
  MainWindow window;
  QAction* split = window.action(QStringLiteral("timeline.split"));
  ASSERT_NE(split, nullptr);
  const QString splitName = plainCommandText(split->text());
  onDialog<ShortcutsDialog>(&window, [&](ShortcutsDialog* dialog) {
    editorFor(dialog, splitName)->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+F9")));
    dialog->accept();
  });
  window.action(QStringLiteral("edit.shortcuts"))->trigger();
  EXPECT_EQ(QSettings().value(QStringLiteral("shortcuts/timeline.split")).toString(), QStringLiteral("Ctrl+Alt+F9"));
  EXPECT_EQ(split->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+F9")));

  onDialog<ShortcutsDialog>(&window, [](ShortcutsDialog* dialog) {
    dialog->restoreDefaults();
    dialog->accept();
  });
  window.action(QStringLiteral("edit.shortcuts"))->trigger();
  EXPECT_FALSE(QSettings().contains(QStringLiteral("shortcuts/timeline.split")));

  // "=" is zoom-in's second key: giving it to another command is a clash.
  onDialog<ShortcutsDialog>(&window, [&](ShortcutsDialog* dialog) {
    editorFor(dialog, splitName)->setKeySequence(QKeySequence(QStringLiteral("=")));
    EXPECT_FALSE(dialog->clashText().isEmpty());
    dialog->reject();
  });
  window.action(QStringLiteral("edit.shortcuts"))->trigger();
}

TEST_F(WindowTest, TheAiConnectionSwitchLetsAProgramIn) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("KADRELINO_AI", "1");
  qputenv("KADRELINO_AI_PIPE", QFile::encodeName(folder.path() + QStringLiteral("/socket")));
  {
    MainWindow window;
    onDialog<SettingsDialog>(&window, [](SettingsDialog* dialog) {
      dialog->findChild<QCheckBox*>(QStringLiteral("settingsAi"))->setChecked(true);
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    window.openSettings();
    EXPECT_TRUE(QSettings().value(QStringLiteral("ai/connection")).toBool());
    QLocalSocket client;
    client.connectToServer(ai::pipeName());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write("{\"id\":1,\"tool\":\"get_project\"}\n");
    ASSERT_TRUE(waitFor([&] { return client.canReadLine(); }, 3000));
    EXPECT_TRUE(client.readLine().contains("\"id\":1"));
    EXPECT_EQ(window.settingsHost().aiStatus, QStringLiteral("An AI program is connected right now."));
    client.disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return window.settingsHost().aiStatus.startsWith(QLatin1String("No AI")); }, 3000));

    onDialog<SettingsDialog>(&window, [](SettingsDialog* dialog) {
      dialog->findChild<QCheckBox*>(QStringLiteral("settingsAi"))->setChecked(false);
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    window.openSettingsPage(5);
    QLocalSocket refused;
    refused.connectToServer(ai::pipeName());
    EXPECT_FALSE(refused.waitForConnected(500));
  }
  // Without KADRELINO_AI a stored true listens on nothing and there is no AI page.
  qunsetenv("KADRELINO_AI");
  setAiConnectionSetting(true);
  MainWindow window;
  EXPECT_TRUE(window.settingsHost().aiStatus.isEmpty());
  SettingsDialog dialog(window.settingsHost());
  EXPECT_EQ(dialog.pageCount(), 5);
  qunsetenv("KADRELINO_AI_PIPE");
}

}  // namespace
}  // namespace kd
