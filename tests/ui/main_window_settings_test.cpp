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
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "ai/pipe_name.h"
#include "app/core/shared_settings.h"
#include "playback/playback_controller.h"
#include "playback/render_cache.h"
#include "tests/ui/window_test_support.h"
#include "ui/main_window.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/shortcuts_dialog.h"

namespace kd {
namespace {

using namespace kd::test;

// A suite name of its own: the window tests share one program, and WindowTest is the commands' suite.
using WindowSettings = WindowTest;

// Runs `act` on the next settings or shortcuts dialog once it is open.
template <typename Dialog>
void onDialog(MainWindow* window, std::function<void(Dialog*)> act) {
  // The window's open calls return only after the dialog has closed, so this has to be called
  // before them: the zero timer is queued first and fires inside the dialog's own event loop. With
  // the window as its context object, the call is dropped if the window is gone by then.
  QTimer::singleShot(0, window, [window, act]() {
    auto* dialog = window->findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    // `act` has to close the dialog itself, by accepting, rejecting or pressing a button.
    // Otherwise the call that opened it does not come back to the test.
    act(dialog);
  });
}

// Walks the two levels of the list, groups and then their commands, and compares the name in
// column 0; the key editor is the widget set on column 1. The match is exact, so callers pass the
// name as the list shows it. No match gives null.
QKeySequenceEdit* editorFor(ShortcutsDialog* dialog, const QString& name) {
  auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("shortcutList"));
  for (int group = 0; group < list->topLevelItemCount(); ++group)
    for (int row = 0; row < list->topLevelItem(group)->childCount(); ++row) {
      QTreeWidgetItem* item = list->topLevelItem(group)->child(row);
      if (item->text(0) == name) return qobject_cast<QKeySequenceEdit*>(list->itemWidget(item, 1));
    }
  return nullptr;
}

TEST_F(WindowSettings, ShortcutsThroughTheWindowAreAppliedAndStored) {
  MainWindow window;
  QAction* split = window.action(QStringLiteral("timeline.split"));
  ASSERT_NE(split, nullptr);
  // The rows are found by their plain text, so the action's own text goes through plainCommandText
  // before it is compared.
  const QString splitName = plainCommandText(split->text());
  // Capturing locals by reference works here because the lambda runs during trigger() below, while
  // they are still alive.
  onDialog<ShortcutsDialog>(&window, [&](ShortcutsDialog* dialog) {
    editorFor(dialog, splitName)->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+F9")));
    dialog->accept();
  });
  window.action(QStringLiteral("edit.shortcuts"))->trigger();
  // The stored key is "shortcuts/" plus the command's id. Both ends are checked: the setting, and
  // the live action, which has to change without a restart.
  EXPECT_EQ(QSettings().value(QStringLiteral("shortcuts/timeline.split")).toString(), QStringLiteral("Ctrl+Alt+F9"));
  EXPECT_EQ(split->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+F9")));

  onDialog<ShortcutsDialog>(&window, [](ShortcutsDialog* dialog) {
    dialog->restoreDefaults();
    dialog->accept();
  });
  window.action(QStringLiteral("edit.shortcuts"))->trigger();
  // A command back at its default has no entry at all, rather than a stored copy of the default
  // key.
  EXPECT_FALSE(QSettings().contains(QStringLiteral("shortcuts/timeline.split")));

  // "=" is zoom-in's second key: giving it to another command is a clash, until zoom-in gets a key
  // other than its default (and with it loses the second key).
  const QString zoomName = plainCommandText(window.action(QStringLiteral("timeline.zoomIn"))->text());
  onDialog<ShortcutsDialog>(&window, [&](ShortcutsDialog* dialog) {
    editorFor(dialog, splitName)->setKeySequence(QKeySequence(QStringLiteral("=")));
    EXPECT_TRUE(dialog->clashText().startsWith(QStringLiteral("= is given to both"))) << dialog->clashText().toStdString();
    // The clash is worked out again after each edit. Moving zoom-in to Ctrl+Alt+F10 frees "=", so
    // the text goes empty although the split command still holds "=".
    editorFor(dialog, zoomName)->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+F10")));
    EXPECT_EQ(dialog->clashText(), QString());
    dialog->reject();
  });
  window.action(QStringLiteral("edit.shortcuts"))->trigger();
  EXPECT_FALSE(QSettings().contains(QStringLiteral("shortcuts/timeline.zoomIn"))) << "Cancel stores nothing";
}

// The key a command was given is the one it answers.
TEST_F(WindowSettings, AGivenKeyTriggersItsCommand) {
  MainWindow window;
  // Qt delivers shortcuts to the active window only, so unlike in the test above the window has to
  // be shown, and is activated again once the dialog has closed.
  window.show();
  QAction* snap = window.action(QStringLiteral("timeline.snap"));
  ASSERT_TRUE(snap->isEnabled());
  onDialog<ShortcutsDialog>(&window, [&](ShortcutsDialog* dialog) {
    editorFor(dialog, plainCommandText(snap->text()))->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+F9")));
    dialog->accept();
  });
  window.action(QStringLiteral("edit.shortcuts"))->trigger();
  EXPECT_EQ(snap->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+F9")));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The spy is made after the dialog has done its work, so the count covers the key press alone.
  QSignalSpy triggered(snap, &QAction::triggered);
  QTest::keyClick(&window, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(triggered.count(), 1);
}

// The Storage page over the window's own caches: "Empty" acts at once and Cancel does not bring
// the files back; the thumbnails are left alone.
TEST_F(WindowSettings, EmptyingTheRenderFilesIsNotUndoneByCancel) {
  // The expected sizes are written with a decimal point, so the locale is pinned for the test and
  // put back to C at its end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  MainWindow window;
  const QString thumbnails = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                 .filePath(QStringLiteral("thumbnails"));
  const QString render = RenderCache::instance()->folder();
  // With an empty folder the render file would be written relative to the working directory.
  ASSERT_FALSE(render.isEmpty());
  const auto write = [](const QString& folder, const QString& name, int bytes) {
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
  };
  // The byte counts give round sizes: 1536 / 1024 is 1.50 KiB, and the 2048 of the render file is
  // 2.00 KiB.
  write(thumbnails, QStringLiteral("a.jpg"), 1536);
  write(render, QStringLiteral("0123abcd.mp4"), 2048);
  const QString renderFile = QDir(render).filePath(QStringLiteral("0123abcd.mp4"));

  QStringList sizesBefore, sizesAfter;
  onDialog<SettingsDialog>(&window, [&](SettingsDialog* dialog) {
    dialog->showPage(3);
    const auto sizes = [dialog] {
      QStringList texts;
      // The size labels are told apart by their alignment, right and vertically centred. They come
      // in child order, so index 0 is the thumbnails row and index 3 the render files row, the
      // same order as the "Empty" buttons below.
      for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->alignment() == (Qt::AlignRight | Qt::AlignVCenter)) texts << label->text();
      return texts;
    };
    sizesBefore = sizes();
    QList<QPushButton*> empties;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == QLatin1String("Empty")) empties << button;
    ASSERT_EQ(empties.size(), 4);
    EXPECT_TRUE(empties[3]->isEnabled());
    QTest::mouseClick(empties[3], Qt::LeftButton);
    // Read again while the dialog is still open, to show that the label changes with the click and
    // does not wait for OK.
    sizesAfter = sizes();
    EXPECT_FALSE(empties[3]->isEnabled());
    dialog->reject();
  });
  window.openSettingsPage(3);
  ASSERT_EQ(sizesBefore.size(), 4);
  // value() gives an empty string for a missing index, so a short list fails the comparison
  // instead of reading past the end.
  EXPECT_EQ(sizesBefore.value(0), QStringLiteral("1.50 KiB"));
  EXPECT_EQ(sizesBefore.value(3), QStringLiteral("2.00 KiB"));
  EXPECT_EQ(sizesAfter.value(3), QStringLiteral("empty"));
  EXPECT_EQ(sizesAfter.value(0), QStringLiteral("1.50 KiB"));
  EXPECT_FALSE(QFile::exists(renderFile)) << "deleted, and Cancel does not bring it back";
  EXPECT_TRUE(QFile::exists(QDir(thumbnails).filePath(QStringLiteral("a.jpg"))));
  QLocale::setDefault(QLocale::c());
}

// A switch of the Performance page changes its command through the command's own handler.
TEST_F(WindowSettings, TheProxySwitchGoesThroughItsCommand) {
  MainWindow window;
  QAction* proxies = window.action(QStringLiteral("play.useProxies"));
  // The test needs the command on at the start, or unticking the box would change nothing and the
  // spy would stay at 0.
  ASSERT_TRUE(proxies->isChecked());
  QSignalSpy toPlayback(window.playback(), &PlaybackController::useProxiesChanged);
  onDialog<SettingsDialog>(&window, [](SettingsDialog* dialog) {
    QCheckBox* box = nullptr;
    for (QCheckBox* candidate : dialog->findChildren<QCheckBox*>())
      if (candidate->text() == QLatin1String("Use proxies for the preview")) box = candidate;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  window.openSettingsPage(4);
  EXPECT_FALSE(proxies->isChecked());
  // The fallback passed here is true, so a false can come only from a stored value, not from a
  // missing key.
  EXPECT_FALSE(QSettings().value(QStringLiteral("preview/useProxies"), true).toBool());
  // Exactly one change: two would mean that the dialog and the command's handler had both set it.
  ASSERT_EQ(toPlayback.count(), 1);
  EXPECT_FALSE(toPlayback.first().at(0).toBool());
}

TEST_F(WindowSettings, TheAiConnectionSwitchLetsAProgramIn) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Both variables are set before the window is built. The socket lies in a fresh temporary
  // folder, so it cannot meet one that another running program listens on.
  qputenv("KADRELINO_AI", "1");
  qputenv("KADRELINO_AI_PIPE", QFile::encodeName(folder.path() + QStringLiteral("/socket")));
  {
    // The window lives in a block of its own, so it is destroyed before the second one is built
    // without KADRELINO_AI.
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
    // A request is one line of JSON; the newline ends it, and the answer is read as one line too,
    // matched by its id.
    client.write("{\"id\":1,\"tool\":\"get_project\"}\n");
    ASSERT_TRUE(waitFor([&] { return client.canReadLine(); }, 3000));
    EXPECT_TRUE(client.readLine().contains("\"id\":1"));
    EXPECT_EQ(window.makeSettingsHost().aiStatus, QStringLiteral("An AI program is connected right now."));
    client.disconnectFromServer();
    // The window learns of the disconnect a little later, so the status is polled, with a new
    // settings host made each time to get the current text.
    ASSERT_TRUE(waitFor([&] { return window.makeSettingsHost().aiStatus.startsWith(QLatin1String("No AI")); }, 3000));

    onDialog<SettingsDialog>(&window, [](SettingsDialog* dialog) {
      dialog->findChild<QCheckBox*>(QStringLiteral("settingsAi"))->setChecked(false);
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Page 5 is the AI page, the sixth counting from 0. It exists only while KADRELINO_AI is set,
    // which is why the last dialog below has five pages.
    window.openSettingsPage(5);
    // A new socket is used, since the switch is judged by whether a new connection is still
    // accepted.
    QLocalSocket refused;
    refused.connectToServer(ai::pipeName());
    EXPECT_FALSE(refused.waitForConnected(500));
  }
  // Without KADRELINO_AI a stored true listens on nothing and there is no AI page.
  qunsetenv("KADRELINO_AI");
  // Stored before the window is built, so the window starts with the setting on and the variable
  // missing.
  setAiConnectionSetting(true);
  MainWindow window;
  EXPECT_TRUE(window.makeSettingsHost().aiStatus.isEmpty());
  SettingsDialog dialog(window.makeSettingsHost());
  EXPECT_EQ(dialog.pageCount(), 5);
  // The environment belongs to the whole process, and the window tests share one program.
  qunsetenv("KADRELINO_AI_PIPE");
}

}  // namespace
}  // namespace kd
