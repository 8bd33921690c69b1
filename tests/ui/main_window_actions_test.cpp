// The action catalogue, its keys and the user's shortcuts, the edit-action state and the menus.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "model/document/project_document.h"
#include "ui/action_keys.h"
#include "ui/main_window.h"
#include "ui/platform_features.h"
#include "window_test_support.h"

namespace kd {
namespace {

using MainWindowActions = test::WindowTest;

// One expected action. text keeps the & that marks the mnemonic, an empty key means no default
// shortcut, and hasTip says only whether a status tip exists, not what it reads.
struct CatalogueRow {
  const char* id;
  const char* text;
  QKeySequence key;
  bool hasTip;
  bool checkable;
};

// Reads the key in Qt's portable notation, so a string such as "Ctrl+Shift+S" means the same
// sequence whatever the language or native key names of the machine.
QKeySequence k(const char* portable) {
  return QKeySequence(QString::fromLatin1(portable), QKeySequence::PortableText);
}

// The main window's own catalogue, in registration order, for a run without screen capture, without
// a voice, without a YouTube client and without a support address.
const std::vector<CatalogueRow>& catalogue() {
  // Built once, on the first call, and shared by the tests. The order of the rows is part of the
  // expectation, so a new command needs its row at the place where it is registered, and the
  // literal 92 in the catalogue test has to grow with it. New, Open, Save and Quit take Qt's
  // standard keys, which can differ by platform, while the other keys are spelled out.
  static const std::vector<CatalogueRow> rows = {
      {"file.new", "&New Project", QKeySequence(QKeySequence::New), false, false},
      {"file.open", "&Open Project...", QKeySequence(QKeySequence::Open), false, false},
      {"file.save", "&Save Project", QKeySequence(QKeySequence::Save), false, false},
      {"file.saveAs", "Save Project &As...", k("Ctrl+Shift+S"), false, false},
      {"file.import", "&Import Media...", k("Ctrl+I"), false, false},
      {"file.importSequence", "Import Image Se&quence...", {}, true, false},
      {"file.export", "&Export...", k("Ctrl+E"), false, false},
      {"file.settings", "Se&ttings...", k("Ctrl+,"), false, false},
      {"file.relink", "&Relink Missing Media...", {}, false, false},
      {"file.recordVoice", "Record &Voice-over...", k("Ctrl+Alt+R"), true, false},
      {"file.collect", "&Collect Project...", {}, true, false},
      {"file.quit", "&Quit", QKeySequence(QKeySequence::Quit), false, false},
      {"edit.undo", "&Undo", k("Ctrl+Z"), false, false},
      {"edit.redo", "&Redo", k("Ctrl+Shift+Z"), false, false},
      {"edit.history", "&History...", k("Ctrl+Alt+Z"), true, false},
      {"edit.delete", "&Delete", k("Del"), true, false},
      {"edit.rippleDelete", "Ripple De&lete", k("Shift+Del"), true, false},
      {"edit.cut", "Cu&t", k("Ctrl+X"), true, false},
      {"edit.copy", "&Copy", k("Ctrl+C"), true, false},
      {"edit.paste", "&Paste", k("Ctrl+V"), true, false},
      {"edit.duplicate", "D&uplicate", k("Ctrl+D"), true, false},
      {"edit.selectAll", "Select &All Clips", k("Ctrl+A"), false, false},
      {"edit.deselect", "Deselect All", k("Esc"), false, false},
      {"edit.copyAttributes", "&Copy Attributes", k("Ctrl+Alt+C"), true, false},
      {"edit.pasteAttributes", "&Paste Attributes", k("Ctrl+Alt+V"), true, false},
      {"edit.copyGrade", "Copy &Grade", k("Ctrl+Shift+C"), true, false},
      {"edit.pasteGrade", "Paste Gra&de", k("Ctrl+Shift+V"), true, false},
      {"edit.copyEffects", "Copy E&ffects", {}, true, false},
      {"edit.pasteEffects", "Paste Effec&ts", {}, true, false},
      {"edit.saveGrade", "Save Grade as &Preset...", {}, true, false},
      {"edit.saveEffects", "Save &Effects as Preset...", {}, true, false},
      {"edit.toggleEnabled", "Enable / Disable Clip", k("Shift+E"), false, false},
      {"edit.link", "&Link Clips", k("Ctrl+L"), true, false},
      {"edit.unlink", "&Unlink Clips", k("Ctrl+Shift+L"), false, false},
      {"edit.shortcuts", "&Keyboard Shortcuts...", {}, false, false},
      {"timeline.split", "&Split at Playhead", k("Ctrl+K"), true, false},
      {"timeline.trimStart", "Trim Start to Playhead", k("Q"), true, false},
      {"timeline.trimEnd", "Trim End to Playhead", k("W"), true, false},
      {"timeline.nudgeLeft", "Nudge Left", k("Alt+Left"), true, false},
      {"timeline.nudgeRight", "Nudge Right", k("Alt+Right"), true, false},
      {"timeline.nudgeLeft10", "Nudge Left 10 Frames", k("Alt+Shift+Left"), false, false},
      {"timeline.nudgeRight10", "Nudge Right 10 Frames", k("Alt+Shift+Right"), false, false},
      {"timeline.slipEarlier", "Slip Earlier", k("Ctrl+Shift+Left"), true, false},
      {"timeline.slipLater", "Slip Later", k("Ctrl+Shift+Right"), true, false},
      {"timeline.slideLeft", "Slide Left", k("Ctrl+Left"), true, false},
      {"timeline.slideRight", "Slide Right", k("Ctrl+Right"), true, false},
      {"timeline.setIn", "Set &In Point", k("I"), false, false},
      {"timeline.setOut", "Set &Out Point", k("O"), false, false},
      {"timeline.clearInOut", "Clear In/Out", k("Alt+X"), false, false},
      {"timeline.marker", "Add &Marker", k("M"), false, false},
      {"file.chapters", "C&hapters for YouTube...", {}, true, false},
      {"timeline.snap", "S&napping", k("N"), false, true},
      {"timeline.closeGaps", "Close &Gaps", {}, true, true},
      {"timeline.zoomIn", "Zoom &In", k("+"), false, false},
      {"timeline.zoomOut", "Zoom &Out", k("-"), false, false},
      {"timeline.zoomFit", "Zoom to &Fit", k("Shift+Z"), false, false},
      {"timeline.addVideoTrack", "Add &Video Track", {}, false, false},
      {"timeline.addAudioTrack", "Add A&udio Track", {}, false, false},
      {"timeline.addSubtitleTrack", "Add Su&btitle Track", {}, false, false},
      {"timeline.addTitle", "Add &Title", k("T"), true, false},
      {"timeline.addTransition", "Add Cross &Dissolve", k("Ctrl+Shift+D"), true, false},
      {"timeline.addSubtitle", "Add S&ubtitle at Playhead", k("Shift+T"), false, false},
      {"file.importSubtitles", "Import Su&btitles (SRT/VTT)...", {}, false, false},
      {"file.exportSubtitles", "Export Subti&tles (SRT/VTT)...", {}, false, false},
      {"play.useProxies", "Use &Proxies for Preview", k("Ctrl+Shift+P"), true, true},
      {"play.hardwareDecoding", "&Hardware Decoding", {}, true, true},
      {"play.toggle", "&Play / Pause", k("Space"), false, false},
      {"play.stop", "&Stop", {}, false, false},
      {"play.reverse", "Play &Reverse (J)", k("J"), false, false},
      {"play.pause", "Pa&use (K)", k("K"), false, false},
      {"play.forward", "Play &Forward (L)", k("L"), false, false},
      {"play.prevFrame", "Previous Frame", k("Left"), false, false},
      {"play.nextFrame", "Next Frame", k("Right"), false, false},
      {"play.back10", "Back 10 Frames", k("Shift+Left"), false, false},
      {"play.fwd10", "Forward 10 Frames", k("Shift+Right"), false, false},
      {"play.start", "Jump to Start", k("Home"), false, false},
      {"play.end", "Jump to End", k("End"), false, false},
      {"play.prevCut", "Previous Cut", k("Up"), false, false},
      {"play.nextCut", "Next Cut", k("Down"), false, false},
      {"help.plugins", "&Plugins...", {}, false, false},
      {"help.diagnostics", "&Diagnostics...", {}, false, false},
      {"help.logs", "Open &Log Folder", {}, false, false},
      {"help.clearCache", "Clear &Thumbnail Cache", {}, false, false},
      {"help.tutorial", "Help for &Beginners", {}, true, false},
      {"help.report", "&Report a Problem...", {}, true, false},
      {"help.findCommand", "&Find a Command...", k("Ctrl+F"), true, false},
      {"help.manual", "&Manual", k("F1"), true, false},
      {"help.feedback", "Give &Feedback...", {}, false, false},
      {"help.checkUpdates", "Check for &Updates...", {}, true, false},
      {"help.whatsNew", "&What's New in Kadrelino", {}, true, false},
      {"help.about", "&About Kadrelino", {}, false, false},
      {"help.licenses", "&Licenses", {}, true, false},
  };
  return rows;
}

TEST_F(MainWindowActions, CatalogueHasEveryActionWithItsTextKeyTipAndCheckableState) {
  // Without the conditional commands, whatever the other window tests of this program set up at start.
  setScreenCaptureAvailable(false);
  setVoiceFromTextAvailable(false);
  MainWindow window;
  const auto& rows = catalogue();
  // Only as many ids as there are rows are compared, because the view commands follow them in the
  // same list. Comparing whole lists makes a missing, extra or swapped id show up before the loop
  // looks at single actions.
  const QStringList ids = window.actionIds().mid(0, qsizetype(rows.size()));
  QStringList expected;
  for (const CatalogueRow& row : rows) expected.append(QString::fromLatin1(row.id));
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(window.actionIds().value(qsizetype(rows.size())), QStringLiteral("view.media"));
  // The window's own catalogue without the four conditional commands: 92 ids before the view step's.
  EXPECT_EQ(window.actionIds().indexOf(QStringLiteral("view.media")), 92);
  for (const CatalogueRow& row : rows) {
    SCOPED_TRACE(row.id);
    QAction* found = window.action(QString::fromLatin1(row.id));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text(), QString::fromUtf8(row.text));
    // The default is kept as a property beside the key in force, which a stored shortcut can
    // replace; here both must match the row. shortcut() returns just the first key, so the second
    // key of timeline.zoomIn plays no part.
    EXPECT_EQ(found->property("defaultShortcut").value<QKeySequence>(), row.key);
    EXPECT_EQ(found->shortcut(), row.key);
    EXPECT_EQ(found->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(!found->statusTip().isEmpty(), row.hasTip);
    EXPECT_EQ(found->isCheckable(), row.checkable);
    // A shortcut with window context works through a widget that holds the action, so the action
    // has to be added to the window itself; one that sits in no menu would otherwise have a dead
    // key.
    EXPECT_TRUE(window.actions().contains(found));
  }
  EXPECT_TRUE(window.action(QStringLiteral("timeline.snap"))->isChecked());
  EXPECT_EQ(window.action(QStringLiteral("help.manual"))->statusTip(),
            QStringLiteral("Opens the Kadrelino manual on kadrelino.app"));
}

TEST_F(MainWindowActions, ConditionalActionsAppearWithTheirConditions) {
  setScreenCaptureAvailable(true);
  setVoiceFromTextAvailable(true);
  qputenv("KADRELINO_YOUTUBE_CLIENT_ID", "client");
  MainWindow window;
  // The window decided on its commands while it was built, so the conditions can be taken back at
  // once and the actions remain. They hold for the whole process, and leaving them set would
  // change the catalogue that later tests see.
  setScreenCaptureAvailable(false);
  setVoiceFromTextAvailable(false);
  qunsetenv("KADRELINO_YOUTUBE_CLIENT_ID");
  const QStringList ids = window.actionIds();
  // indexOf gives -1 for a missing id, which can't equal a found position plus one, so each of
  // these lines checks both that the command exists and that it follows its neighbour.
  EXPECT_EQ(ids.indexOf(QStringLiteral("file.recordScreen")), ids.indexOf(QStringLiteral("file.relink")) + 1);
  EXPECT_EQ(ids.indexOf(QStringLiteral("file.voiceFromText")), ids.indexOf(QStringLiteral("file.recordVoice")) + 1);
  EXPECT_EQ(ids.indexOf(QStringLiteral("file.upload")), ids.indexOf(QStringLiteral("file.chapters")) + 1);
  EXPECT_EQ(window.action(QStringLiteral("file.recordScreen"))->shortcut(), k("Ctrl+Shift+R"));
  // The built program has no support address, so help.support never exists.
  EXPECT_EQ(window.action(QStringLiteral("help.support")), nullptr);
  // Three added commands move the first view id from 92 to 95.
  EXPECT_EQ(ids.indexOf(QStringLiteral("view.media")), qsizetype(catalogue().size()) + 3);
}

TEST_F(MainWindowActions, SecondKeysAndTheirTooltips) {
  MainWindow window;
  QAction* zoomIn = window.action(QStringLiteral("timeline.zoomIn"));
  EXPECT_EQ(zoomIn->shortcuts(), (QList<QKeySequence>{k("+"), k("=")}));
  // The key is matched together with the angle brackets of the tags around it, so a + elsewhere in
  // the rich text does not count. Only the first key is shown: no = may stand before a tag.
  EXPECT_TRUE(zoomIn->toolTip().contains(QStringLiteral(">+<")));
  EXPECT_FALSE(zoomIn->toolTip().contains(QStringLiteral("=<")));
  // The name comes without its &. Rich text would fold the four spaces into one, hence the pre
  // style that keeps the gap after the name.
  EXPECT_TRUE(zoomIn->toolTip().startsWith(QStringLiteral("<span style=\"white-space:pre\">Zoom In    ")));
  // A key other than the default replaces the whole list, so = goes too; giving back the default +
  // brings = with it.
  applyShortcut(zoomIn, k("Ctrl+I"));
  EXPECT_EQ(zoomIn->shortcuts(), QList<QKeySequence>{k("Ctrl+I")});
  applyShortcut(zoomIn, k("+"));
  EXPECT_EQ(zoomIn->shortcuts(), (QList<QKeySequence>{k("+"), k("=")}));
  EXPECT_EQ(window.action(QStringLiteral("timeline.zoomFit"))->shortcuts().value(1), QKeySequence(Qt::Key_Backslash));
  // No key: the plain text.
  EXPECT_EQ(window.action(QStringLiteral("file.relink"))->toolTip(), QStringLiteral("Relink Missing Media..."));

  EXPECT_EQ(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Return)), QStringLiteral("Ctrl+Enter"));
  EXPECT_EQ(shortcutText({}), QString());
  // Read from left to right, && becomes one plain & and the third &, which marks the mnemonic R,
  // is dropped.
  EXPECT_EQ(plainActionText(QStringLiteral("Rock &&&Roll")), QStringLiteral("Rock &Roll"));
}

TEST_F(MainWindowActions, StoredShortcutsWinAndOnlyChangedKeysAreStored) {
  {
    // The block ends the life of this QSettings object, which writes its values out before the
    // window is built.
    QSettings settings;
    // Each entry is a different case: Ctrl+D is the default of edit.duplicate, an empty string
    // means the user wants no key, and Ctrl+1 is the default of view.media but stored for a
    // command that this run lacks.
    settings.setValue(QStringLiteral("shortcuts/timeline.split"), QStringLiteral("Ctrl+D"));
    settings.setValue(QStringLiteral("shortcuts/file.save"), QString());
    settings.setValue(QStringLiteral("shortcuts/file.recordScreen"), QStringLiteral("Ctrl+1"));
  }
  MainWindow window;
  // The stored key wins over the default of another action: timeline.split gets Ctrl+D, and
  // edit.duplicate, which would clash, ends with no key at all.
  EXPECT_EQ(window.action(QStringLiteral("timeline.split"))->shortcut(), k("Ctrl+D"));
  EXPECT_TRUE(window.action(QStringLiteral("edit.duplicate"))->shortcut().isEmpty());
  EXPECT_TRUE(window.action(QStringLiteral("file.save"))->shortcut().isEmpty());
  // A default key nobody took stays.
  EXPECT_EQ(window.action(QStringLiteral("view.media"))->shortcut(), k("Ctrl+1"));

  // Ctrl+K is the default of timeline.split, so its entry is removed rather than written.
  // play.stop has no default, so Ctrl+. is stored. file.save isn't in the argument and keeps its
  // empty entry.
  window.storeShortcuts({{QStringLiteral("timeline.split"), k("Ctrl+K")}, {QStringLiteral("play.stop"), k("Ctrl+.")}});
  QSettings settings;
  EXPECT_FALSE(settings.contains(QStringLiteral("shortcuts/timeline.split")));
  EXPECT_EQ(settings.value(QStringLiteral("shortcuts/play.stop")).toString(), QStringLiteral("Ctrl+."));
  EXPECT_EQ(settings.value(QStringLiteral("shortcuts/file.save")).toString(), QString());
  // toString() is empty for a missing entry too, so only contains() proves that the choice of no
  // key was kept. Without the entry the default save key would come back at the next start.
  EXPECT_TRUE(settings.contains(QStringLiteral("shortcuts/file.save")));
  // An entry of an action that does not exist in this run is left alone.
  EXPECT_EQ(settings.value(QStringLiteral("shortcuts/file.recordScreen")).toString(), QStringLiteral("Ctrl+1"));
}

TEST_F(MainWindowActions, UndoAndRedoNameTheirStepAndSelectionActionsFollowTheSelection) {
  MainWindow window;
  QAction* undo = window.action(QStringLiteral("edit.undo"));
  QAction* redo = window.action(QStringLiteral("edit.redo"));
  EXPECT_EQ(undo->text(), QStringLiteral("&Undo"));
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());
  EXPECT_FALSE(window.action(QStringLiteral("edit.delete"))->isEnabled());

  // The name of a step is free text: the edit adds a track, yet the menu has to read "Move Clip".
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Move Clip"), [](Sequence& sequence) {
    sequence.addTrack(TrackKind::Video);
    return true;
  }));
  EXPECT_EQ(undo->text(), QStringLiteral("&Undo Move Clip"));
  EXPECT_TRUE(undo->isEnabled());
  // The only step moves from the undo to the redo side, so Undo falls back to its bare text and
  // Redo takes the name.
  undo->trigger();
  EXPECT_EQ(undo->text(), QStringLiteral("&Undo"));
  EXPECT_EQ(redo->text(), QStringLiteral("&Redo Move Clip"));
  EXPECT_TRUE(redo->isEnabled());

  // The id belongs to nothing that this test put in the document, so the actions below are enabled
  // by the selection not being empty.
  window.document()->setSelection({QStringLiteral("subtitle-item")});
  for (const char* id : {"edit.cut", "edit.copy", "edit.delete", "edit.rippleDelete", "timeline.nudgeLeft",
                         "edit.link", "edit.copyGrade", "edit.saveEffects"})
    EXPECT_TRUE(window.action(QString::fromLatin1(id))->isEnabled()) << id;
  // Pasting depends on something having been copied, which this test never does, so a selection
  // alone doesn't enable it.
  EXPECT_FALSE(window.action(QStringLiteral("edit.paste"))->isEnabled());
  EXPECT_FALSE(window.action(QStringLiteral("edit.pasteGrade"))->isEnabled());
}

TEST_F(MainWindowActions, TheUpdateCheckIsAsked) {
  MainWindow window;
  int requests = 0;
  // The lambda runs inside trigger(), in the same thread, so the count can be read right after it
  // without an event loop.
  QObject::connect(&window, &MainWindow::checkForUpdatesRequested, [&requests]() { ++requests; });
  window.action(QStringLiteral("help.checkUpdates"))->trigger();
  EXPECT_EQ(requests, 1);
}

// Finds the bar by its object name and returns null if there is none. index must lie within the
// bar, because value() yields a null action beyond the end and menu() is called on it.
QMenu* topMenu(const MainWindow& window, int index) {
  auto* bar = window.findChild<QMenuBar*>(QStringLiteral("menuBar"));
  return bar ? bar->actions().value(index)->menu() : nullptr;
}

TEST_F(MainWindowActions, SixMenusFromTheirIdLists) {
  MainWindow window;
  auto* bar = window.findChild<QMenuBar*>(QStringLiteral("menuBar"));
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (QAction* entry : bar->actions()) titles.append(entry->text());
  // The order matters beyond the titles: topMenu is called below with 0 for File, 4 for View and 5
  // for Help.
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Timeline", "&Playback", "&View", "&Help"}));

  QMenu* help = topMenu(window, 5);
  EXPECT_EQ(help->actions().first()->objectName(), QStringLiteral("help.findCommand"));
  EXPECT_EQ(help->actions().last()->objectName(), QStringLiteral("help.about"));
  // File: voice-over right after the picture sequence when there is no screen capture.
  const QList<QAction*> file = topMenu(window, 0)->actions();
  for (qsizetype i = 0; i + 1 < file.size(); ++i)
    if (file[i]->objectName() == QLatin1String("file.importSequence")) {
      EXPECT_EQ(file[i + 1]->objectName(), QStringLiteral("file.recordVoice"));
    }
  // No menu starts or ends with a separator, and none has two in a row.
  for (QAction* top : bar->actions()) {
    const QList<QAction*> entries = top->menu()->actions();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_FALSE(entries.first()->isSeparator()) << top->text().toStdString();
    EXPECT_FALSE(entries.last()->isSeparator()) << top->text().toStdString();
    for (qsizetype i = 1; i < entries.size(); ++i)
      EXPECT_FALSE(entries[i]->isSeparator() && entries[i - 1]->isSeparator()) << top->text().toStdString();
  }
  // View lists the dock toggles in child order.
  QStringList toggles;
  // Commands of the catalogue carry their id as object name, so a checkable entry with no name is
  // taken as a dock toggle.
  for (QAction* entry : topMenu(window, 4)->actions())
    if (entry->isCheckable() && entry->objectName().isEmpty()) toggles.append(entry->text());
  EXPECT_EQ(toggles, (QStringList{"Library", "Transcript", "Inspector", "Export Queue", "Assistant", "Scopes",
                                  "Multicam", "Timeline"}));
  auto* language = window.findChild<QMenu*>(QStringLiteral("languageMenu"));
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->actions().first()->text(), QStringLiteral("Same as system"));
}

TEST_F(MainWindowActions, AutosaveIntervalMenuChecksTheStoredValueOnly) {
  struct Case {
    int stored;
    const char* checked;
  };
  // 3 and 0 are offered by the menu and check their own entry. 7 has no entry, so nothing is
  // checked rather than the nearest value.
  for (const Case& c : {Case{3, "autosave.3"}, Case{0, "autosave.0"}, Case{7, nullptr}}) {
    QSettings().setValue(QStringLiteral("autosave/minutes"), c.stored);
    MainWindow window;
    auto* menu = window.findChild<QMenu*>(QStringLiteral("autosaveMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList checked;
    for (QAction* entry : menu->actions())
      if (entry->isChecked()) checked.append(entry->objectName());
    EXPECT_EQ(checked, c.checked ? QStringList{QString::fromLatin1(c.checked)} : QStringList()) << c.stored;
  }
  MainWindow window;
  window.findChild<QAction*>(QStringLiteral("autosave.10"))->trigger();
  EXPECT_EQ(QSettings().value(QStringLiteral("autosave/minutes")).toInt(), 10);
  // The timer counts in milliseconds: 10 minutes * 60 * 1000 = 600000.
  EXPECT_EQ(window.autosaveTimer().interval(), 600000);
}

TEST_F(MainWindowActions, RecentProjectsKeepTenNewestFirstAndShowAmpersands) {
  MainWindow window;
  // Twelve paths leave p11 to p2. Adding p5 again moves it to the front without a second entry,
  // and Rock & Roll then pushes out p2, the oldest: Rock & Roll, p5, p11, p10, p9, p8, p7, p6, p4,
  // p3.
  for (int i = 0; i < 12; ++i) window.addRecentProject(QStringLiteral("/projects/p%1").arg(i));
  window.addRecentProject(QStringLiteral("/projects/p5"));
  window.addRecentProject(QStringLiteral("/projects/Rock & Roll"));
  const QStringList stored = QSettings().value(QStringLiteral("recentProjects")).toStringList();
  ASSERT_EQ(stored.size(), 10);
  EXPECT_EQ(stored.value(0), QStringLiteral("/projects/Rock & Roll"));
  EXPECT_EQ(stored.value(1), QStringLiteral("/projects/p5"));
  EXPECT_EQ(stored.value(2), QStringLiteral("/projects/p11"));
  EXPECT_EQ(stored.count(QStringLiteral("/projects/p5")), 1);

  auto* recent = window.findChild<QMenu*>(QStringLiteral("recentMenu"));
  ASSERT_NE(recent, nullptr);
  const QList<QAction*> entries = recent->actions();
  // A single & in an action's text marks a mnemonic, so the path needs && in the menu to be shown
  // with its ampersand; plainActionText turns it back into the path.
  EXPECT_EQ(plainActionText(entries.first()->text()), QStringLiteral("/projects/Rock & Roll"));
  EXPECT_FALSE(entries.first()->isEnabled());  // no project.json there
  // Clearing refills the menu, so its actions are asked for again below; entries still holds the
  // earlier ones.
  window.findChild<QAction*>(QStringLiteral("recent.clear"))->trigger();
  ASSERT_EQ(recent->actions().size(), 1);
  EXPECT_EQ(recent->actions().first()->text(), QStringLiteral("No recent projects"));
  EXPECT_FALSE(recent->actions().first()->isEnabled());
}

TEST_F(MainWindowActions, LanesAndTheirKeys) {
  MainWindow window;
  // Pairs of action id and library page; their order is also that of the keys, from Ctrl+1 for
  // media to Ctrl+8 for music.
  const char* const lanes[][2] = {{"view.media", "media"},         {"view.titles", "titles"},
                                  {"view.transitions", "transitions"}, {"view.effects", "effects"},
                                  {"view.elements", "elements"},   {"view.sounds", "sounds"},
                                  {"view.templates", "templates"}, {"view.music", "music"}};
  int digit = 1;
  for (const auto& lane : lanes) {
    QAction* found = window.action(QString::fromLatin1(lane[0]));
    ASSERT_NE(found, nullptr) << lane[0];
    EXPECT_EQ(found->shortcut(), k(QStringLiteral("Ctrl+%1").arg(digit++).toLatin1().constData()));
    found->trigger();
    EXPECT_EQ(window.libraryPage(), QString::fromLatin1(lane[1]));
  }
}

}  // namespace
}  // namespace kd
