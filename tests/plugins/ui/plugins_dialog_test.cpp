// The Plugins window offscreen: installing, switching, removing, the state lines and item lists, and
// its picture under Xvfb.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>

#include "plugins/plugin_test_support.h"
#include "plugins/plugin_files.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "plugins/ui/plugins_dialog.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/prompt_seam.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Gives an empty folder below the scratch directory, deleting whatever an earlier test or run left
// under the same name. A second call with the same name returns the same path and wipes what the
// first caller put there, so folders a test needs side by side must have different names.
QString freshFolder(const QString& name) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("dialog/") + name);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// The folder carries the variant's name, so "v3" and "v3_newer" can both be called fx.so without
// overwriting each other. That lets a test install one over the other under a single file name.
QString downloadedPlugin(const QString& variant, const QString& name = QStringLiteral("fx.so")) {
  return test::installSignedCopy(variant, freshFolder(QStringLiteral("downloads-") + variant), name);
}

// The switches write to QSettings, which outlives a dialog. Clearing it before each test lets the
// tests check that the plugins/disabled key is absent until a switch is clicked.
class PluginsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    QSettings().sync();
  }
};

// Builds an entry by hand, with no file behind it. The name is the id in capitals ("test.fx"
// becomes "TEST.FX"), so a test can tell which of the two a label shows. The path lies outside any
// window's folder, so such a row gets no Remove button unless the test changes filePath.
PluginEntry entryOf(const QString& id, int status) {
  PluginEntry entry;
  entry.id = id;
  entry.name = id.toUpper();
  entry.status = status;
  entry.filePath = QStringLiteral("/elsewhere/") + id + QStringLiteral(".so");
  return entry;
}

TEST_F(PluginsDialogTest, InstallingShowsTheRowAndTheRestartBar) {
  // The registry is one instance for the whole process. If another test had loaded plugins into
  // it, the window would not start empty and the checks for pluginsNone would mean nothing.
  ASSERT_TRUE(PluginRegistry::instance().entries().isEmpty());
  const QString folder = freshFolder(QStringLiteral("install"));
  PluginsDialog dialog(nullptr, folder);
  EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("pluginsNone")), nullptr);
  // Opening the window must not write the setting; only a click on a switch does.
  EXPECT_FALSE(QSettings().contains(QStringLiteral("plugins/disabled")));

  // A refused file: the error in the error colour, nothing else changes.
  QFile::copy(test::testPlugin(QStringLiteral("v3")), folder + QStringLiteral("/../unsigned.so"));
  // Only the library itself was copied here, with no ".sig" made for it. It lies one level above
  // the window's folder, so the attempt leaves that folder untouched and the empty-list widget
  // must still be there afterwards.
  EXPECT_FALSE(dialog.installFile(folder + QStringLiteral("/../unsigned.so")));
  EXPECT_TRUE(dialog.statusText().startsWith(QStringLiteral("unsigned.so cannot be used: ")));
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("pluginsStatus"));
  EXPECT_TRUE(status->styleSheet().contains(theme()[ThemeRole::error].name()));
  EXPECT_FALSE(dialog.isRestartBarShown());
  EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("pluginsNone")), nullptr);

  ASSERT_TRUE(dialog.installFile(downloadedPlugin(QStringLiteral("v3"))));
  // The signature has to travel with the library, under the library's full file name plus ".sig".
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/fx.so.sig")));
  EXPECT_EQ(dialog.rowIds(), QStringList{QStringLiteral("test.fx")});
  EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("pluginsNone")), nullptr);
  EXPECT_EQ(dialog.stateText(QStringLiteral("test.fx")),
            QStringLiteral("Installed. Its effects are there the next time Kadrelino starts."));
  EXPECT_EQ(dialog.statusText(), QStringLiteral("Test FX is installed."));
  EXPECT_TRUE(status->styleSheet().contains(theme()[ThemeRole::success].name()));
  EXPECT_TRUE(dialog.isRestartBarShown());
  // The installed file now lies in the window's own folder, which is what makes its row offer
  // Remove.
  EXPECT_NE(dialog.removeButton(QStringLiteral("test.fx")), nullptr);

  // A newer build over the installed one at the same path: the row shows the new build, taken from the
  // checked copy, not from a second look at the installed path.
  ASSERT_TRUE(dialog.installFile(downloadedPlugin(QStringLiteral("v3_newer"))));
  // The newer build has the same id, so it takes over the existing row instead of adding a second
  // one.
  EXPECT_EQ(dialog.rowIds(), QStringList{QStringLiteral("test.fx")});
  auto* version = dialog.rowWidget(QStringLiteral("test.fx"))->findChild<QLabel*>(QStringLiteral("pluginVersion"));
  EXPECT_EQ(version->text(), QStringLiteral("Version 2.0"));
  // value(0) yields an empty string when there are no lines, so a missing list fails the
  // comparison instead of reading out of range.
  EXPECT_EQ(dialog.itemLines(QStringLiteral("test.fx")).value(0), QStringLiteral("Colour: Invert \u00B7 Negative"));
}

TEST_F(PluginsDialogTest, SwitchRestartFolderAndPage) {
  // The last part of this path does not exist yet. The open-folder button has to create it, which
  // the isDir check further down relies on.
  const QString folder = freshFolder(QStringLiteral("switch")) + QStringLiteral("/not-yet");
  PluginsDialog dialog(nullptr, folder);
  PluginEntry loaded = entryOf(QStringLiteral("test.fx"), PluginEntry::Loaded);
  // Each row is an entry followed by two flags. The last flag marks a plugin as removed, as the
  // state line test shows with its first row.
  dialog.setRows({{loaded, false, false}});
  EXPECT_FALSE(QSettings().contains(QStringLiteral("plugins/disabled")));
  QAbstractButton* toggle = dialog.enableSwitch(QStringLiteral("test.fx"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Use TEST.FX"));
  toggle->click();
  // The setting lists the ids that are switched off, so a plugin that is in use does not appear in
  // it.
  EXPECT_EQ(QSettings().value(QStringLiteral("plugins/disabled")).toStringList(), QStringList{QStringLiteral("test.fx")});
  bool saysOff = false;
  // Every label of the row is searched, so the check does not depend on which of them carries the
  // word.
  for (QLabel* label : dialog.rowWidget(QStringLiteral("test.fx"))->findChildren<QLabel*>())
    saysOff |= label->text() == QStringLiteral("Off");
  EXPECT_TRUE(saysOff);
  EXPECT_TRUE(dialog.isRestartBarShown());
  toggle->click();
  EXPECT_TRUE(QSettings().value(QStringLiteral("plugins/disabled")).toStringList().isEmpty());
  // Switching back empties the list again, yet the restart bar stays once it has been shown. The
  // state line below returns to that of a loaded entry, because the entry's status never changed.
  EXPECT_TRUE(dialog.isRestartBarShown());
  EXPECT_EQ(dialog.stateText(QStringLiteral("test.fx")), QStringLiteral("In use, 0 effects"));

  // The window must be on screen for the isVisible check after the restart click to prove
  // anything: the dialog only emits the signal and neither closes nor restarts by itself.
  dialog.show();
  QSignalSpy restart(&dialog, &PluginsDialog::restartRequested);
  dialog.findChild<QPushButton*>(QStringLiteral("pluginsRestart"))->click();
  EXPECT_EQ(restart.count(), 1);
  EXPECT_TRUE(dialog.isVisible());

  // The recorder receives the addresses instead of the desktop, so no file manager or browser
  // opens during the test.
  QList<QUrl> opened;
  setDesktopRecorder([&opened](const QUrl& url) { opened << url; });
  dialog.findChild<QPushButton*>(QStringLiteral("pluginsOpenFolder"))->click();
  dialog.findChild<QPushButton*>(QStringLiteral("pluginsGet"))->click();
  // The recorder holds a reference to the local list, so it has to be taken out before the list
  // goes out of scope.
  setDesktopRecorder({});
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl(QStringLiteral("https://kadrelino.app/plugins/"))}));
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("pluginsGet"))->toolTip().contains(QStringLiteral("kadrelino.app")));
}

// "Install a Plugin..." asks for ".so" files in the downloads folder; cancelling changes nothing.
TEST_F(PluginsDialogTest, InstallAsksForPluginFilesInTheDownloadsFolder) {
  const QString folder = freshFolder(QStringLiteral("ask"));
  PluginsDialog dialog(nullptr, folder);
  // The scripted answer must be in place before the click; otherwise the button would ask with a
  // real file window and the test would hang waiting for a person.
  ScriptedPrompts prompts;
  prompts.answerDismiss();
  dialog.findChild<QPushButton*>(QStringLiteral("pluginsInstall"))->click();
  // The lines below read the first prompt by index, so the test stops here if there is none.
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].type, PromptType::OpenFile);
  EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("Install a Plugin"));
  EXPECT_EQ(prompts.prompts()[0].detail, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  // For a file prompt the recorded buttons hold the file name filter.
  EXPECT_EQ(prompts.prompts()[0].buttons, QStringList{QStringLiteral("Kadrelino plugins (*.so)")});
  EXPECT_EQ(dialog.statusText(), QString());
  EXPECT_FALSE(dialog.isRestartBarShown());
  EXPECT_TRUE(QDir(folder).isEmpty());
}

// One row for each kind of state, checked against a table. The plain "In use, N effects" form is
// for plugins with effects alone or with nothing; as soon as one holds transitions or letter
// animations, the longer form with three counts appears.
TEST_F(PluginsDialogTest, StateLinesAndButtons) {
  PluginsDialog dialog(nullptr, freshFolder(QStringLiteral("states")));
  PluginEntry removed = entryOf(QStringLiteral("removed"), PluginEntry::Loaded);
  PluginEntry failed = entryOf(QStringLiteral("failed"), PluginEntry::Failed);
  failed.statusText = QStringLiteral("X");
  PluginEntry off = entryOf(QStringLiteral("off"), PluginEntry::Disabled);
  PluginEntry transitions = entryOf(QStringLiteral("transitions"), PluginEntry::Loaded);
  transitions.transitionNames = {QStringLiteral("T1"), QStringLiteral("T2")};
  PluginEntry letters = entryOf(QStringLiteral("letters"), PluginEntry::Loaded);
  // Letter animations are in none of the three counts, so the line reads all zeros. They still
  // count as something to show, so this row gets the show button while "bare" does not.
  letters.letterAnimationNames = {QStringLiteral("L")};
  PluginEntry one = entryOf(QStringLiteral("one"), PluginEntry::Loaded);
  // An effect is a pair: its name first, then the category it is listed under.
  one.effects = {{QStringLiteral("E"), QStringLiteral("Plugins")}};
  PluginEntry bare = entryOf(QStringLiteral("bare"), PluginEntry::Loaded);
  dialog.setRows({{removed, false, true}, {failed, false, false}, {off, false, false}, {transitions, false, false},
                  {letters, false, false}, {one, false, false}, {bare, false, false}});

  const struct {
    const char* id;
    const char* state;
    bool hasSwitch;
    const char* button;  // the show/hide button; empty for none
  } cases[] = {
      {"removed", "Removed. It is gone the next time Kadrelino starts.", false, ""},
      {"failed", "Not loaded: X", false, ""},
      {"off", "Switched off", true, ""},
      {"transitions", "In use: 0 effects, 2 transitions, 0 titles", true, "Show what it holds"},
      {"letters", "In use: 0 effects, 0 transitions, 0 titles", true, "Show what it holds"},
      {"one", "In use, 1 effect", true, "Show its effect"},
      {"bare", "In use, 0 effects", true, ""},
  };
  for (const auto& c : cases) {
    const QString id = QString::fromLatin1(c.id);
    EXPECT_EQ(dialog.stateText(id), QString::fromUtf8(c.state)) << c.id;
    EXPECT_EQ(dialog.enableSwitch(id) != nullptr, c.hasSwitch) << c.id;
    auto* show = dialog.rowWidget(id)->findChild<QPushButton*>(QStringLiteral("pluginShowEffects"));
    // A row without the button gives a null string, which QString treats as equal to the empty
    // string in the table.
    EXPECT_EQ(show ? show->text() : QString(), QString::fromLatin1(c.button)) << c.id;
    EXPECT_EQ(dialog.removeButton(id), nullptr) << c.id;  // none lies in the window's folder
  }
  // With nothing to list there is no separator either.
  EXPECT_EQ(dialog.rowWidget(QStringLiteral("bare"))->findChild<QFrame*>(QStringLiteral("pluginSeparator")), nullptr);
  EXPECT_EQ(dialog.itemLines(QStringLiteral("transitions")), QStringList{QStringLiteral("Transitions: T1 \u00B7 T2")});
  // Turning a switched-off plugin on keeps its state line until the next start.
  dialog.enableSwitch(QStringLiteral("off"))->click();
  dialog.enableSwitch(QStringLiteral("off"))->click();
  EXPECT_EQ(dialog.stateText(QStringLiteral("off")), QStringLiteral("Switched off"));
}

TEST_F(PluginsDialogTest, ItemLinesAuthorAndFileName) {
  PluginsDialog dialog(nullptr, freshFolder(QStringLiteral("items")));
  PluginEntry entry = entryOf(QStringLiteral("items"), PluginEntry::Loaded);
  entry.author = QStringLiteral("<b>Me</b>");
  // Effects are grouped by category in the order the categories first appear: e1 and e3 share the
  // line "A: e1 · e3" although e2 stands between them. The last category contains a colon itself,
  // so its line reads "X: z: y" while its heading is only "X".
  entry.effects = {{QStringLiteral("e1"), QStringLiteral("A")},
                   {QStringLiteral("e2"), QStringLiteral("B")},
                   {QStringLiteral("e3"), QStringLiteral("A")},
                   {QStringLiteral("y"), QStringLiteral("X: z")}};
  // Without a name the file name takes its place, both in the row and in the switch's accessible
  // name.
  PluginEntry nameless = entryOf(QStringLiteral("nameless"), PluginEntry::Loaded);
  nameless.name.clear();
  nameless.filePath = QStringLiteral("/somewhere/fx.so");
  dialog.setRows({{entry, false, false}, {nameless, false, false}});
  EXPECT_EQ(dialog.itemLines(QStringLiteral("items")),
            (QStringList{QStringLiteral("A: e1 \u00B7 e3"), QStringLiteral("B: e2"), QStringLiteral("X: z: y")}));
  QWidget* row = dialog.rowWidget(QStringLiteral("items"));
  QStringList heads;
  // Labels that carry the effectLine property are the items; those left over are the headings.
  for (QLabel* label : row->findChild<QWidget*>(QStringLiteral("pluginEffects"))->findChildren<QLabel*>())
    if (!label->property("effectLine").isValid()) heads << label->text();
  EXPECT_EQ(heads, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X")}));
  auto* author = row->findChild<QLabel*>(QStringLiteral("pluginAuthor"));
  author->adjustSize();
  // The author comes from the plugin, so markup in it must be escaped and appear as typed, not be
  // rendered as bold text.
  EXPECT_EQ(author->text(), QStringLiteral("by &lt;b&gt;Me&lt;/b&gt;"));
  EXPECT_EQ(dialog.enableSwitch(QStringLiteral("nameless"))->accessibleName(), QStringLiteral("Use fx.so"));
  EXPECT_EQ(dialog.rowWidget(QStringLiteral("nameless"))->findChild<QLabel*>(QStringLiteral("pluginName"))->text(),
            QStringLiteral("fx.so"));
}

TEST_F(PluginsDialogTest, RemovingKeepsOpenListsAndOnlyTheClickedFile) {
  const QString folder = freshFolder(QStringLiteral("remove"));
  const QString program = freshFolder(QStringLiteral("program"));
  PluginsDialog dialog(nullptr, folder);
  dialog.show();
  // A loaded plugin from the program's folder, and a refused duplicate of it in the window's folder.
  PluginEntry loaded = inspectPluginFile(test::installSignedCopy(QStringLiteral("v3"), program, QStringLiteral("fx.so")));
  loaded.status = PluginEntry::Loaded;
  // Copying the entry gives both rows the id test.fx. Only the path, status and status text
  // differ, so an id alone no longer tells the rows apart.
  PluginEntry duplicate = loaded;
  duplicate.filePath = test::installSignedCopy(QStringLiteral("copy"), folder, QStringLiteral("fx.so"));
  duplicate.status = PluginEntry::Failed;
  duplicate.statusText = QStringLiteral("Another plugin with the id test.fx is already loaded.");
  PluginEntry other = entryOf(QStringLiteral("other"), PluginEntry::Loaded);
  other.effects = {{QStringLiteral("E"), QStringLiteral("Plugins")}, {QStringLiteral("F"), QStringLiteral("Plugins")}};
  dialog.setRows({{loaded, false, false}, {duplicate, false, false}, {other, false, false}});

  auto* show = dialog.rowWidget(QStringLiteral("other"))->findChild<QPushButton*>(QStringLiteral("pluginShowEffects"));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->text(), QStringLiteral("Show its 2 effects"));
  show->click();
  EXPECT_EQ(show->text(), QStringLiteral("Hide the effects"));

  // Only the duplicate's row offers Remove; it removes that file alone.
  QList<QPushButton*> removes = dialog.rowWidget(QStringLiteral("test.fx"))->findChildren<QPushButton*>(QStringLiteral("pluginRemove"));
  EXPECT_TRUE(removes.isEmpty());
  QPushButton* remove = nullptr;
  // The duplicate can't be reached by its id, so all rows are searched for the one that has the
  // button.
  for (QWidget* row : dialog.findChildren<QWidget*>(QStringLiteral("pluginRow")))
    if (auto* button = row->findChild<QPushButton*>(QStringLiteral("pluginRemove"))) remove = button;
  ASSERT_NE(remove, nullptr);
  remove->click();
  // Lets work that the click has queued run before the rows are looked at again.
  QApplication::processEvents();
  EXPECT_FALSE(QFile::exists(duplicate.filePath));
  EXPECT_FALSE(QFile::exists(duplicate.filePath + QStringLiteral(".sig")));
  // The loaded plugin has the same id and the same file name, so a removal that went by either
  // would have hit this file too.
  EXPECT_TRUE(QFile::exists(loaded.filePath));
  EXPECT_TRUE(dialog.isRestartBarShown());
  // The row is looked up afresh instead of through the earlier button, so the check also holds if
  // the rows were built anew. The opened list must still be open.
  QWidget* panel = dialog.rowWidget(QStringLiteral("other"))->findChild<QWidget*>(QStringLiteral("pluginEffects"));
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isHidden());
  // States are gathered from all rows, because stateText goes by id and two rows share test.fx.
  QStringList states;
  for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("pluginState"))) states << label->text();
  EXPECT_TRUE(states.contains(QStringLiteral("Removed. It is gone the next time Kadrelino starts.")));

  // A Remove that fails shows why and keeps the row.
  const QString stuck = folder + QStringLiteral("/stuck.so");
  // A non-empty directory stands where the plugin file should be, and another under the same name
  // plus ".replaced". The first can't be deleted as a file, and a rename can't put it in place of
  // the second, so the removal fails whatever rights the test runs with.
  QDir().mkpath(stuck + QStringLiteral("/inside"));
  QDir().mkpath(stuck + QStringLiteral(".replaced/inside"));
  PluginEntry blocked = entryOf(QStringLiteral("stuck"), PluginEntry::Loaded);
  blocked.filePath = stuck;
  dialog.setRows({{blocked, false, false}});
  dialog.removeButton(QStringLiteral("stuck"))->click();
  QApplication::processEvents();
  EXPECT_EQ(dialog.statusText(), QStringLiteral("The plugin could not be removed. Close Kadrelino and delete %1.").arg(stuck));
  EXPECT_EQ(dialog.stateText(QStringLiteral("stuck")), QStringLiteral("In use, 0 effects"));
  EXPECT_NE(dialog.removeButton(QStringLiteral("stuck")), nullptr);
}

// A picture of the window with a loaded, a refused and a switched-off plugin, kept beside the test
// binary for a person to look at. Only under a real X server.
TEST(PluginsDialogLook, LoadedFailedAndSwitchedOff) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  applyTheme(qApp);
  const QString user = userPluginFolder();
  test::installSignedCopy(QStringLiteral("v3"), user, QStringLiteral("test_fx.so"));
  test::installSignedCopy(QStringLiteral("v2"), user, QStringLiteral("v2.so"));
  const QString tampered = test::installSignedCopy(QStringLiteral("copy"), user, QStringLiteral("tampered.so"));
  // The byte is changed after signing, so the signature no longer fits the file. This gives the
  // picture its refused plugin.
  test::flipOneByte(tampered);
  QSettings().setValue(QStringLiteral("plugins/disabled"), QStringList{QStringLiteral("test.v2")});
  // The loader gets the switched-off ids as an argument, so they are passed here as well as
  // written to the setting above.
  PluginRegistry::instance().loadAll({user}, {QStringLiteral("test.v2")});
  PluginsDialog dialog(nullptr);
  dialog.show();
  dialog.rowWidget(QStringLiteral("test.fx"))->findChild<QPushButton*>(QStringLiteral("pluginShowEffects"))->click();
  test::waitFor([&] { return dialog.isVisible(); }, 2000);
  // Pending paint and layout events are handled first, so the picture shows the list that was just
  // opened.
  QApplication::processEvents();
  const QImage picture = dialog.grab().toImage();
  const QString out = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/plugins_dialog.png");
  ASSERT_TRUE(picture.save(out));
  // Refused and switched-off plugins keep their rows: test_fx, v2 and the tampered copy make
  // three.
  EXPECT_EQ(dialog.rowIds().size(), 3);
}

}  // namespace
}  // namespace kd
