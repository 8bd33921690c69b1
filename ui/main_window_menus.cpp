// The menu bar: six menus filled from action ids, "Open Recent", "Autosave Interval" and "Language".

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "app/core/translation.h"
#include "model/io/media_paths.h"
#include "model/io/project_file.h"
#include "ui/action_keys.h"
#include "ui/main_window.h"
#include "ui/kit/message_box.h"
#include "ui/program_restart.h"

namespace kd {
namespace {

// Builds the menu bar from lists of action ids and keeps the menus that depend on stored settings.
// createMenus() fills each top-level menu and tidies the separators last, once everything is in
// place. The Speed, Beat Sync, Motion, Layout and Color menus and the docks are taken from
// members, so they must be set up beforehand to appear. Recent projects, the autosave interval and
// the language are marked or listed from their stored values, and choosing an entry passes its own
// value on to the matching method.
const QString kRecentProjectsKey = QStringLiteral("recentProjects");
// Applied when a path is added; rebuildRecentMenu() lists whatever is stored.
constexpr int kRecentProjectsLimit = 10;

// Separators left first, doubled or last by ids missing in this run would show as stray lines.
void tidySeparators(QMenu* menu) {
  // The last entry that was kept. A separator survives only when this is a real entry, so "-, A,
  // -, -, B, -" becomes "A, -, B", with the final one removed after the loop.
  QAction* previous = nullptr;
  // actions() returns a list of its own, so taking entries out of the menu does not disturb the
  // loop.
  for (QAction* entry : menu->actions()) {
    if (entry->isSeparator() && (!previous || previous->isSeparator())) {
      menu->removeAction(entry);
      continue;
    }
    previous = entry;
  }
  if (previous && previous->isSeparator()) menu->removeAction(previous);
}

}  // namespace

void MainWindow::createMenus() {
  QMenu* file = menuBar_->addMenu(kd::tr("&File"));
  addActionsToMenu(file, {QStringLiteral("file.new"), QStringLiteral("file.open")});
  // Created between the two lists, because a menu shows its entries in the order they were added:
  // this one lands right after Open.
  recentMenu_ = file->addMenu(kd::tr("Open &Recent"));
  recentMenu_->setObjectName(QStringLiteral("recentMenu"));
  addActionsToMenu(file, {"-", "file.save", "file.saveAs", "-", "file.projectSettings", "file.settings", "-",
                          "file.import", "file.importSequence", "file.recordScreen", "file.recordVoice",
                          "file.voiceFromText", "file.relink", "file.collect", "-", "file.importSubtitles",
                          "file.exportSubtitles", "-", "view.snapshot", "file.export", "file.chapters",
                          "file.upload", "-", "file.quit"});
  rebuildRecentMenu();

  QMenu* edit = menuBar_->addMenu(kd::tr("&Edit"));
  addActionsToMenu(edit, {"edit.undo",        "edit.redo",         "edit.history",     "-",
                          "edit.cut",         "edit.copy",         "edit.paste",       "edit.duplicate",
                          "-",                "edit.delete",       "edit.rippleDelete", "-",
                          "edit.selectAll",   "edit.deselect",     "-",                "edit.copyAttributes",
                          "edit.pasteAttributes", "-",             "edit.copyEffects", "edit.pasteEffects",
                          "edit.copyGrade",   "edit.pasteGrade",   "edit.saveGrade",   "edit.saveEffects",
                          "-",                "edit.toggleEnabled", "-",               "edit.link",
                          "edit.unlink",      "-"});
  // The id list above ends with a separator so that the interval menu and the shortcuts entry form
  // the last group.
  addAutosaveMenu(edit);
  addActionsToMenu(edit, {QStringLiteral("edit.shortcuts")});

  menuBar_->addMenu(makeTimelineMenu());

  QMenu* playback = menuBar_->addMenu(kd::tr("&Playback"));
  addActionsToMenu(playback, {"play.toggle", "play.stop", "-", "play.reverse", "play.pause", "play.forward", "-",
                              "play.prevFrame", "play.nextFrame", "play.back10", "play.fwd10", "-", "play.start",
                              "play.end", "play.prevCut", "play.nextCut", "-", "play.useProxies",
                              "play.hardwareDecoding"});

  menuBar_->addMenu(makeViewMenu());

  QMenu* help = menuBar_->addMenu(kd::tr("&Help"));
  addActionsToMenu(help, {"help.findCommand", "help.manual", "help.tutorial", "-", "edit.shortcuts",
                          "help.plugins", "help.diagnostics", "help.logs", "help.clearCache", "-", "help.report",
                          "help.feedback", "help.whatsNew", "help.checkUpdates", "help.licenses", "help.about",
                          "help.support"});
  // Goes through the top-level menus only, and has to stay after the last entry is added: a
  // separator that ends a menu for the moment may still get entries behind it.
  for (QAction* entry : menuBar_->actions())
    if (entry->menu()) tidySeparators(entry->menu());
}

QMenu* MainWindow::makeTimelineMenu() {
  auto* menu = new QMenu(kd::tr("&Timeline"), menuBar_);
  // Adds the submenu at the present end of the Timeline menu, so the calls below must stay in the
  // order the user sees.
  auto submenu = [this, menu](const QString& title, const QStringList& ids) {
    QMenu* sub = menu->addMenu(title);
    addActionsToMenu(sub, ids);
    // A submenu whose actions are all missing in this run is left out.
    if (sub->actions().isEmpty()) menu->removeAction(sub->menuAction());
  };
  addActionsToMenu(menu, {"timeline.split", "timeline.trimStart", "timeline.trimEnd"});
  submenu(kd::tr("Move Clips"), {"timeline.nudgeLeft", "timeline.nudgeRight", "timeline.nudgeLeft10",
                                 "timeline.nudgeRight10", "-", "timeline.slipEarlier", "timeline.slipLater",
                                 "timeline.slideLeft", "timeline.slideRight"});
  addActionsToMenu(menu, {"-", "timeline.setIn", "timeline.setOut", "timeline.clearInOut", "timeline.marker", "-",
                          "timeline.snap", "timeline.closeGaps"});
  submenu(kd::tr("Zoom"), {"timeline.zoomIn", "timeline.zoomOut", "timeline.zoomFit"});
  addActionsToMenu(menu, {"-"});
  submenu(kd::tr("Compound Clip"), {"timeline.makeCompound", "timeline.openCompound", "timeline.breakCompound",
                                    "timeline.closeCompound"});
  submenu(kd::tr("Multicam"), {"timeline.makeMulticam", "timeline.cutBySpeaker", "timeline.syncSound"});
  addActionsToMenu(menu, {"-", "timeline.renderPreview", "timeline.autoRender", "timeline.deleteRenderFiles", "-",
                          "timeline.slideshow", "timeline.makeShort", "timeline.autoReframe",
                          "timeline.autoHighlights", "clip.removeBackground", "clip.cutOutObject",
                          "clip.isolateVoice", "-", "timeline.addTitle", "timeline.addTransition",
                          "timeline.addSubtitle", "timeline.autoCaptions", "timeline.checkCaptions",
                          "timeline.colourKeyWords", "timeline.translateCaptions"});
  submenu(kd::tr("Add Track"), {"timeline.addVideoTrack", "timeline.addAudioTrack", "timeline.addSubtitleTrack"});
  // These five menus go in behind the first entry. With Split, Trim Start and Trim End at 0, 1 and
  // 2, Speed is put before index 1 and Beat Sync before index 2, giving Split, Speed, Beat Sync,
  // Trim Start. Each index counts on the menus before it being there. Past the end, value() gives
  // null and Qt appends the menu.
  if (speedMenu_) menu->insertMenu(menu->actions().value(1), speedMenu_);
  if (beatMenu_) menu->insertMenu(menu->actions().value(2), beatMenu_);
  if (motionMenu_) menu->insertMenu(menu->actions().value(3), motionMenu_);
  if (layoutMenu_) menu->insertMenu(menu->actions().value(4), layoutMenu_);
  if (colorMenu_) menu->insertMenu(menu->actions().value(5), colorMenu_);
  return menu;
}

QMenu* MainWindow::makeViewMenu() {
  viewMenu_ = new QMenu(kd::tr("&View"), menuBar_);
  viewMenu_->setObjectName(QStringLiteral("viewMenu"));
  addActionsToMenu(viewMenu_, {"view.media", "view.titles", "view.transitions", "view.effects", "-",
                               "view.focusViewer", "view.effectPreview", "-", "view.tallerTracks",
                               "view.shorterTracks", "-"});
  // Reads docks_ as it is now, so a dock created after this gets no entry here.
  for (QDockWidget* dock : docks_) {
    // Qt's own action for the dock: its check mark follows the panel however it is shown or
    // closed.
    QAction* toggle = dock->toggleViewAction();
    toggle->setText(dock->windowTitle());
    viewMenu_->addAction(toggle);
  }
  viewMenu_->addSeparator();
  QAction* reset = viewMenu_->addAction(kd::tr("Reset Panel Layout"));
  reset->setObjectName(QStringLiteral("view.resetLayout"));
  connect(reset, &QAction::triggered, this, &MainWindow::resetPanelLayout);
  viewMenu_->addSeparator();
  addLanguageMenu(viewMenu_);
  return viewMenu_;
}

void MainWindow::addAutosaveMenu(QMenu* menu) {
  QMenu* interval = menu->addMenu(kd::tr("Autosave &Interval"));
  interval->setObjectName(QStringLiteral("autosaveMenu"));
  auto* group = new QActionGroup(interval);
  group->setExclusive(true);
  // Three minutes when nothing is stored. A value that is not a number reads as 0 and therefore
  // marks Off.
  const int stored = QSettings().value(QStringLiteral("autosave/minutes"), 3).toInt();
  for (int minutes : {1, 3, 5, 10, 0}) {
    const QString text = minutes == 1   ? kd::tr("Every minute")
                         : minutes == 0 ? kd::tr("Off")
                                        : kd::tr("Every %1 minutes").arg(minutes);
    QAction* entry = interval->addAction(text);
    entry->setObjectName(QStringLiteral("autosave.%1").arg(minutes));
    entry->setCheckable(true);
    // Needs an exact match: a stored value outside this list, such as 7, leaves no entry checked.
    entry->setChecked(minutes == stored);
    group->addAction(entry);
    // Listens to triggered, which setChecked() does not emit, so building the menu stores nothing.
    // The minutes are captured by value because the loop variable is gone when the user clicks.
    connect(entry, &QAction::triggered, this, [this, minutes]() { setAutosaveMinutes(minutes); });
  }
}

void MainWindow::addLanguageMenu(QMenu* menu) {
  QMenu* languageMenu = menu->addMenu(kd::tr("&Language"));
  languageMenu->setObjectName(QStringLiteral("languageMenu"));
  auto* group = new QActionGroup(languageMenu);
  group->setExclusive(true);
  addLanguageEntry(languageMenu, group, QStringLiteral("system"), kd::tr("Same as system"));
  for (const Language& language : languages()) addLanguageEntry(languageMenu, group, language.code, language.name);
}

void MainWindow::addLanguageEntry(QMenu* menu, QActionGroup* group, const QString& code, const QString& text) {
  // Qt menus read an ampersand in the text as the mark of a shortcut letter.
  QAction* entry = menu->addAction(escapeMnemonic(text));
  // The code, not the translated name, goes into the object name, so it stays the same in every
  // interface language.
  entry->setObjectName(QStringLiteral("language.") + code);
  entry->setCheckable(true);
  entry->setChecked(languageSetting() == code);
  group->addAction(entry);
  connect(entry, &QAction::triggered, this, [this, code]() { switchLanguage(code); });
}

void MainWindow::switchLanguage(const QString& code) {
  // A click on the entry already checked also emits triggered; it must not ask for a restart.
  if (languageSetting() == code) return;
  // Stored before the question, so the choice holds even when the user picks Later or the window
  // refuses to close.
  setLanguageSetting(code);
  QMessageBox* box = createMessageBox(this, MessageKind::Information,
                                      kd::tr("Kadrelino shows the new language after a restart."),
                                      kd::tr("Restart now to see it, or later: Kadrelino then starts in it next time."));
  box->setObjectName(QStringLiteral("languageRestart"));
  QPushButton* now = box->addButton(kd::tr("Restart now"), QMessageBox::AcceptRole);
  QPushButton* later = box->addButton(kd::tr("Later"), QMessageBox::RejectRole);
  box->setDefaultButton(now);
  // Makes the Escape key count as Later.
  box->setEscapeButton(later);
  // Reduced to a bool before the box is deleted, as its buttons go with it.
  const bool restart = execMessageBox(*box) == now;
  delete box;
  // Started only once the window agreed to close, so a refused close starts no second program.
  if (restart && close()) restartProgram();
}

void MainWindow::rebuildRecentMenu() {
  // addRecentProject() may call this before createMenus() has made the menu.
  if (!recentMenu_) return;
  recentMenu_->clear();
  const QStringList paths = QSettings().value(kRecentProjectsKey).toStringList();
  for (const QString& path : paths) {
    QAction* entry = recentMenu_->addAction(escapeMnemonic(QDir::toNativeSeparators(path)));
    // A project whose file is gone stays listed but greyed out. This is checked only when the menu
    // is rebuilt.
    entry->setEnabled(QFileInfo::exists(projectFilePath(projectFolderOf(path))));
    // The path is captured by value, as the list ends with this method. Unsaved changes are dealt
    // with first, and a refusal there keeps the present project open.
    connect(entry, &QAction::triggered, this, [this, path]() {
      if (maybeSave()) openProject(path);
    });
  }
  if (paths.isEmpty()) {
    // A disabled line stands in for the list, and the clear command is left out.
    recentMenu_->addAction(kd::tr("No recent projects"))->setEnabled(false);
    return;
  }
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction(kd::tr("Clear Recent Projects"));
  clear->setObjectName(QStringLiteral("recent.clear"));
  connect(clear, &QAction::triggered, this, [this]() {
    // Removed before the rebuild, which reads the list from the settings again.
    QSettings().remove(kRecentProjectsKey);
    rebuildRecentMenu();
  });
}

void MainWindow::addRecentProject(const QString& path) {
  QSettings settings;
  QStringList paths = settings.value(kRecentProjectsKey).toStringList();
  // An older entry for the same path is dropped before the path goes to the front: opening C from
  // A, B, C gives C, A, B. The comparison is by exact text, so another spelling of the path is a
  // separate entry.
  paths.removeAll(path);
  paths.prepend(path);
  while (paths.size() > kRecentProjectsLimit) paths.removeLast();
  // Written before the rebuild, which reads the list through a QSettings object of its own;
  // objects in one program see each other's changes at once.
  settings.setValue(kRecentProjectsKey, paths);
  rebuildRecentMenu();
}

}  // namespace kd
