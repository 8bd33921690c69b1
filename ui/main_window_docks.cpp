// The docks around the viewer: which panel sits where, the view actions, the default layout, the
// remembered dock sizes and the viewer's focus mode.

#include <QAction>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QSettings>
#include <QTabWidget>
#include <QFrame>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "export/export_queue.h"
#include "ml/ui/transcript_panel.h"
#include "playback/viewer/scopes_panel.h"
#include "playback/viewer/viewer_panel.h"
#include "smart/ui/assist_panel.h"
#include "smart/ui/multicam_panel.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/startup_phases.h"
#include "ui/kit/vector_icons.h"
#include "ui/library/dock_tab_marks.h"
#include "ui/library/library_panel.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_view.h"
#include "ui/timeline/timeline_adapters.h"

namespace kd {

using window::kLayoutVersion;

namespace {

// Ceiling for the default timeline height, in pixels. Windows at least 960 px high reach it; lower
// ones get less.
constexpr int kDefaultTimelineHeight = 400;
// A floor for the default layout only: applyDefaultDockLayout uses the inspector's own minimum
// size hint instead when that is larger.
constexpr int kMinimumInspectorWidth = 380;
constexpr int kMinimumLibraryWidth = 300;

// A short window (a laptop's 800 lines) keeps room above the timeline for the library's lanes and a
// whole row of cards; the timeline never gets less than 3/10 of the window.
int defaultTimelineHeight(int windowHeight) {
  constexpr int kRoomAbove = 560;
  // The two inner terms meet at a window height of 800, where both give 240. Above that the room
  // kept free decides: 900 gives max(270, 340) = 340. Below it the share decides: 700 gives
  // max(210, 140) = 210.
  return std::min(kDefaultTimelineHeight, std::max(windowHeight * 3 / 10, windowHeight - kRoomAbove));
}

// Null is accepted, so a findChild result can be passed in unchecked. isVisibleTo asks whether the
// dock would show along with its parent, so the answer does not depend on the window being on
// screen yet. A floating dock takes no space from the dock areas, so its size says nothing about
// the layout.
bool isPlaced(const QDockWidget* dock) {
  return dock && dock->isVisibleTo(dock->parentWidget()) && !dock->isFloating();
}

}  // namespace

// The object name is the dock's identity: saveState and restoreState match docks by it, and the
// layout methods below find them by the same string. Renaming one detaches it from saved layouts
// and from those lookups.
QDockWidget* MainWindow::makeDock(const QString& objectName, const QString& title, QWidget* panel,
                                  Qt::DockWidgetArea area) {
  auto* dock = new QDockWidget(title, this);
  dock->setObjectName(objectName);
  // Closable only: without the movable and floatable flags the user can't drag a dock to another
  // area or tear it off.
  dock->setFeatures(QDockWidget::DockWidgetClosable);
  // An empty widget replaces the native title bar. The title is still needed, because it labels
  // the dock's tab and is measured in createDocks.
  dock->setTitleBarWidget(new QWidget(dock));
  panel->setAutoFillBackground(true);
  dock->setWidget(panel);
  addDockWidget(area, dock);
  docks_.append(dock);
  return dock;
}

// Order matters here. The timeline view takes the transport and the media source, the view actions
// read the timeline view, the Export Queue panel takes exportQueue_, and the timeline dock wraps
// the finished view. The title measurement has to come after the last right-hand dock is tabbed.
void MainWindow::createDocks() {
  // Both lower corners go to the bottom area, so the timeline runs the full width of the window
  // and the side docks end above it.
  setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
  setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
  setTabPosition(Qt::RightDockWidgetArea, QTabWidget::North);
  markStartupPhase(QStringLiteral("timeline"));

  exportQueue_ = new ExportQueue(this);
  transport_ = new PlaybackTransport(playback_, this);
  mediaSource_ = new CachedMediaSource(thumbnailCache_, waveformCache_, this);
  timelineView_ = new TimelineView(document_, transport_, mediaSource_, this);
  timelineView_->setCloseGaps(closeGapsSetting());

  mediaBin_ = new MediaBinPanel(document_, thumbnailCache_, this);
  mediaBin_->setProxyManager(proxyManager_);
  createLibraryPanel();

  createViewActions();

  QDockWidget* libraryDock =
      makeDock(QStringLiteral("dock.library"), kd::tr("Library"), libraryPanel_, Qt::LeftDockWidgetArea);
  QDockWidget* transcriptDock =
      makeDock(QStringLiteral("dock.transcript"), kd::tr("Transcript"), new TranscriptPanel(document_, playback_, this),
               Qt::LeftDockWidgetArea);
  tabifyDockWidget(libraryDock, transcriptDock);
  // Brings the library to the front of its tab group, so the transcript starts behind it.
  libraryDock->raise();
  markStartupPhase(QStringLiteral("library"));

  inspector_ = new InspectorPanel(document_, playback_, this);
  QDockWidget* inspectorDock = makeDock(QStringLiteral("dock.inspector"), kd::tr("Inspector"), inspector_,
                                        Qt::RightDockWidgetArea);
  exportsDock_ = makeDock(QStringLiteral("dock.exports"), kd::tr("Export Queue"), makeExportQueueList(),
                          Qt::RightDockWidgetArea);
  // Each further right-hand dock is tabbed onto the one before it, which builds a single group
  // with the inspector first.
  tabifyDockWidget(inspectorDock, exportsDock_);
  QDockWidget* assistDock =
      makeDock(QStringLiteral("dock.assist"), kd::tr("Assistant"), new AssistPanel(document_, playback_, this),
               Qt::RightDockWidgetArea);
  tabifyDockWidget(exportsDock_, assistDock);
  QDockWidget* lastRight = assistDock;
  // The AI dock is optional. lastRight holds the end of the chain, so the scopes dock attaches to
  // the right neighbour with or without it.
  if (aiEnvSet()) {
    QDockWidget* aiDock = makeDock(QStringLiteral("dock.ai"), kd::tr("AI"), createAiChat(), Qt::RightDockWidgetArea);
    tabifyDockWidget(lastRight, aiDock);
    lastRight = aiDock;
  }
  scopesPanel_ = new ScopesPanel(playback_, this);
  QDockWidget* scopesDock = makeDock(QStringLiteral("dock.scopes"), kd::tr("Scopes"), scopesPanel_, Qt::RightDockWidgetArea);
  tabifyDockWidget(lastRight, scopesDock);
  QDockWidget* multicamDock =
      makeDock(QStringLiteral("dock.multicam"), kd::tr("Multicam"), createMulticamPanel(), Qt::RightDockWidgetArea);
  tabifyDockWidget(scopesDock, multicamDock);
  inspectorDock->raise();
  // Wide enough that the tab titles of the right area are never cut short.
  int titlesWidth = 0;
  const QFontMetrics metrics(font());
  // Each title counts as its text width plus 32 px for the tab around it; five tabs add 160 px to
  // the text. tabifiedDockWidgets leaves out the dock it is asked about, so the inspector's own
  // title is added separately afterwards.
  for (const QDockWidget* dock : tabifiedDockWidgets(inspectorDock)) titlesWidth += metrics.horizontalAdvance(dock->windowTitle()) + 32;
  titlesWidth += metrics.horizontalAdvance(inspectorDock->windowTitle()) + 32;
  inspector_->setMinimumPanelWidth(titlesWidth);
  markStartupPhase(QStringLiteral("inspector and panels"));

  createTimelineDock();
  // The library's playhead triangle under the current tab of every tabbed dock area.
  new DockTabMarker(this);
}

// Sets timelinePanel_, which createTimelineToolRow uses without a check, so this has to run first.
void MainWindow::createTimelineDock() {
  timelinePanel_ = new TimelinePanel(timelineView_, this);
  makeDock(QStringLiteral("dock.timeline"), kd::tr("Timeline"), timelinePanel_, Qt::BottomDockWidgetArea);
}

// Fills the tool row and the clip context menu with actions looked up by id. Ids that yield no
// action are skipped silently, so the actions must be registered before this runs or their buttons
// and entries will be missing.
void MainWindow::createTimelineToolRow() {
  if (QAction* remove = action(QStringLiteral("edit.delete"))) remove->setIcon(icon(32));
  auto addTools = [this](std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      // A bar in the id list is not an action but marks where a separator goes.
      if (QLatin1String(id) == QLatin1String("|"))
        timelinePanel_->addToolSeparator();
      else if (QAction* found = action(QString::fromLatin1(id)))
        timelinePanel_->addToolButton(found);
    }
  };
  addTools({"edit.undo", "edit.redo", "|", "timeline.split", "edit.delete", "|", "timeline.snap", "timeline.closeGaps",
            "timeline.marker", "|", "timeline.renderPreview", "|"});
  auto* addTrack = new QMenu(kd::tr("Add Track"), this);
  addActionsToMenu(addTrack, {"timeline.addVideoTrack", "timeline.addAudioTrack", "timeline.addSubtitleTrack"});
  addTrack->menuAction()->setIcon(icon(48));
  addTrack->menuAction()->setToolTip(kd::tr("Add a video, audio or subtitle track"));
  if (QToolButton* button = timelinePanel_->addToolButton(addTrack->menuAction())) {
    button->setObjectName(QStringLiteral("addTrackButton"));
    // InstantPopup opens the menu on a plain click; the menu's own action has nothing to trigger.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  timelinePanel_->addToolSeparator();
  if (QAction* voice = action(QStringLiteral("file.recordVoice"))) {
    voice->setIcon(icon(39));
    timelinePanel_->addToolButton(voice);
  }
  addTools({"timeline.autoCaptions"});
  // The beat menu may be null; the row then simply has no Beat Sync button.
  if (beatMenu_) {
    beatMenu_->menuAction()->setToolTip(
        kd::tr("Beat Sync: detect the beats of the music, cut clips to the beat, zoom pulses"));
    if (QToolButton* button = timelinePanel_->addToolButton(beatMenu_->menuAction())) {
      button->setObjectName(QStringLiteral("beatSyncButton"));
      button->setPopupMode(QToolButton::InstantPopup);
    }
  }
  timelinePanel_->addZoomControls(action(QStringLiteral("timeline.zoomOut")), action(QStringLiteral("timeline.zoomIn")),
                                  action(QStringLiteral("timeline.zoomFit")));
  timelineView_->setPasteAction(action(QStringLiteral("edit.paste")));

  // Menus of features this version does not have yet (split screen, colour) are left out.
  QList<QAction*> clipMenu;
  // Appends in the order listed, which becomes the menu order. The entries are the same QAction
  // objects as elsewhere in the window, so enabled state, text and icon stay in step without extra
  // code.
  auto addClipEntries = [this, &clipMenu](std::initializer_list<const char*> ids) {
    for (const char* id : ids)
      if (QAction* found = action(QString::fromLatin1(id))) clipMenu.append(found);
  };
  addClipEntries({"edit.duplicate", "edit.copy", "edit.cut", "edit.paste", "edit.delete", "edit.rippleDelete",
                  "timeline.split", "edit.toggleEnabled"});
  // Each menu is added through its menuAction, which makes it a submenu at this position.
  for (QMenu* menu : {speedMenu_, beatMenu_, motionMenu_, colorMenu_})
    if (menu) clipMenu.append(menu->menuAction());
  addClipEntries({"view.effects", "clip.removeBackground", "clip.cutOutObject", "clip.isolateVoice", "edit.copyAttributes",
                  "edit.pasteAttributes", "edit.copyEffects", "edit.pasteEffects", "edit.saveEffects", "edit.link",
                  "edit.unlink", "timeline.makeCompound", "timeline.openCompound", "timeline.breakCompound",
                  "timeline.makeMulticam"});
  timelineView_->setClipMenuActions(clipMenu);
}

void MainWindow::createViewActions() {
  struct Lane {
    const char* id;
    const char* lane;
    QString text;
  };
  const Lane lanes[] = {{"view.media", "media", kd::tr("&Media Library")},
                        {"view.titles", "titles", kd::tr("&Titles")},
                        {"view.transitions", "transitions", kd::tr("T&ransitions")},
                        {"view.effects", "effects", kd::tr("&Effects")},
                        {"view.elements", "elements", kd::tr("E&lements")},
                        {"view.sounds", "sounds", kd::tr("&Sounds")},
                        {"view.templates", "templates", kd::tr("Tem&plates")},
                        {"view.music", "music", kd::tr("M&usic")}};
  // The shortcut follows the position in the array: Ctrl+1 for media up to Ctrl+8 for music.
  // Inserting a lane in the middle shifts the shortcuts of those after it.
  int digit = 1;
  for (const Lane& lane : lanes) {
    const QString name = QString::fromLatin1(lane.lane);
    // The name is captured by value because the array is gone once this method returns.
    addAction(QString::fromLatin1(lane.id), lane.text, QKeySequence(QStringLiteral("Ctrl+%1").arg(digit++)),
              [this, name]() { showLibraryPage(name); });
  }
  QAction* preview = addAction(QStringLiteral("view.effectPreview"), kd::tr("&Preview Effects on Click"));
  preview->setCheckable(true);
  // The stored choice, on by default, is set before the signal is connected, so loading it doesn't
  // write it back.
  preview->setChecked(QSettings().value(QStringLiteral("effects/clickPreview"), true).toBool());
  connect(preview, &QAction::toggled, this,
          [](bool on) { QSettings().setValue(QStringLiteral("effects/clickPreview"), on); });
  QAction* taller = addAction(QStringLiteral("view.tallerTracks"), kd::tr("&Taller Tracks"),
                              QKeySequence(QStringLiteral("Ctrl+Shift+Up")));
  QAction* shorter = addAction(QStringLiteral("view.shorterTracks"), kd::tr("&Shorter Tracks"),
                               QKeySequence(QStringLiteral("Ctrl+Shift+Down")));
  // Track sizes run from 0 to 3 here, and each action is disabled at its end of the range. From
  // size 2, Taller sets 3 and then switches itself off while Shorter stays on. A disabled action
  // ignores its shortcut too, so the plus or minus one needs no clamp.
  auto updateTrackSizeActions = [this, taller, shorter]() {
    taller->setEnabled(timelineView_->currentTrackSize() < 3);
    shorter->setEnabled(timelineView_->currentTrackSize() > 0);
  };
  connect(taller, &QAction::triggered, this, [this, updateTrackSizeActions]() {
    timelineView_->setTrackSize(timelineView_->currentTrackSize() + 1);
    updateTrackSizeActions();
  });
  connect(shorter, &QAction::triggered, this, [this, updateTrackSizeActions]() {
    timelineView_->setTrackSize(timelineView_->currentTrackSize() - 1);
    updateTrackSizeActions();
  });
  updateTrackSizeActions();
  QAction* focus = addAction(QStringLiteral("view.focusViewer"), kd::tr("&Focus Viewer"), QKeySequence(Qt::Key_F11),
                             [this]() { toggleFocusMode(); });
  focus->setCheckable(true);
}

// A dock that was never created counts as hidden, as the AI dock does when aiEnvSet() is false.
bool MainWindow::isDockHidden(const QString& objectName) const {
  const auto* dock = findChild<QDockWidget*>(objectName);
  return !dock || !dock->isVisibleTo(this);
}

// Works in three passes of the event loop: first the timeline height and inspector width, then the
// library width from the sizes that resulted, and last the recording of the final sizes.
void MainWindow::applyDefaultDockLayout() {
  auto* library = findChild<QDockWidget*>(QStringLiteral("dock.library"));
  auto* inspector = findChild<QDockWidget*>(QStringLiteral("dock.inspector"));
  auto* timeline = findChild<QDockWidget*>(QStringLiteral("dock.timeline"));
  if (!library || !inspector || !timeline) return;
  library->raise();
  inspector->raise();
  resizeDocks({timeline}, {defaultTimelineHeight(height())}, Qt::Vertical);
  resizeDocks({inspector}, {std::max(kMinimumInspectorWidth, inspector->minimumSizeHint().width())}, Qt::Horizontal);
  // The viewer's height is only meaningful after the resizes above have been laid out, hence the
  // delay. Passing the window as context drops the call if the window is destroyed first.
  QTimer::singleShot(0, this, [this, library, inspector]() {
    // The viewer as wide as the picture needs at its height, 8 px to spare each side; the rest to the
    // library, which never gets less than 300 px.
    const Sequence& sequence = document_->sequence();
    const int viewerHeight = viewerPanel_->height();
    // A viewer 556 px high with a 1920 x 1080 sequence needs 540 * 1920 / 1080 = 960 px. If the
    // viewer is 1200 px wide and the library 300, the library becomes 300 + 1200 - 960 - 16 = 524.
    // A sequence without height counts as width 0, which avoids dividing by zero.
    const int pictureWidth =
        sequence.height > 0 ? qRound((viewerHeight - 16) * double(sequence.width) / sequence.height) : 0;
    const int libraryWidth =
        std::max(kMinimumLibraryWidth, library->width() + viewerPanel_->width() - pictureWidth - 16);
    // The inspector is passed with its present width so that the viewer, not the inspector, gives
    // up the space.
    resizeDocks({library, inspector}, {libraryWidth, inspector->width()}, Qt::Horizontal);
    QTimer::singleShot(0, this, &MainWindow::recordDockSizes);
  });
}

// In focus mode the docks are hidden and would all be recorded as 0, losing the sizes to return
// to, so nothing is recorded then.
void MainWindow::recordDockSizes() {
  if (focusMode_) return;
  const char* const names[] = {"dock.library", "dock.inspector", "dock.timeline"};
  for (int i = 0; i < 3; ++i) {
    const auto* dock = findChild<QDockWidget*>(QString::fromLatin1(names[i]));
    // Slots 0 and 1 hold widths, slot 2 the timeline's height. Zero means there is no size to
    // reapply.
    dockSizes_[size_t(i)] = isPlaced(dock) ? (i < 2 ? dock->width() : dock->height()) : 0;
  }
}

// direction is a bit mask: 1 reapplies the widths, 2 the height, 3 both. Docks that are not placed
// now, or had no size when recorded, are left alone.
void MainWindow::reapplyDockSizes(int direction) {
  if (focusMode_) return;
  QList<QDockWidget*> wide;
  QList<int> widths;
  QList<QDockWidget*> tall;
  QList<int> heights;
  const char* const names[] = {"dock.library", "dock.inspector", "dock.timeline"};
  for (int i = 0; i < 3; ++i) {
    auto* dock = findChild<QDockWidget*>(QString::fromLatin1(names[i]));
    const int size = dockSizes_[size_t(i)];
    if (!isPlaced(dock) || size <= 0) continue;
    if (i < 2) {
      wide.append(dock);
      widths.append(size);
    } else {
      tall.append(dock);
      heights.append(size);
    }
  }
  // Both widths go into one call so that Qt fits them together instead of letting the second
  // resize disturb the first.
  if ((direction & 1) && !wide.isEmpty()) resizeDocks(wide, widths, Qt::Horizontal);
  if ((direction & 2) && !tall.isEmpty()) resizeDocks(tall, heights, Qt::Vertical);
}

void MainWindow::setFocusMode(bool on) {
  // Besides saving work, this protects stateBeforeFocus_: entering twice would overwrite it with a
  // layout in which every dock is hidden.
  if (on == focusMode_) return;
  if (on) {
    stateBeforeFocus_ = saveState(kLayoutVersion);
    // The flag is raised before the docks are hidden and lowered only after they are restored, so
    // recordDockSizes and reapplyDockSizes do nothing if called in between.
    focusMode_ = true;
    for (QDockWidget* dock : findChildren<QDockWidget*>()) dock->hide();
  } else {
    restoreState(stateBeforeFocus_, kLayoutVersion);
    focusMode_ = false;
  }
  if (QAction* focus = action(QStringLiteral("view.focusViewer"))) {
    // Focus mode can also change without the action, as in resetPanelLayout, so its check mark is
    // set here, with signals blocked to keep this from being announced as a toggle.
    const QSignalBlocker blocker(focus);
    focus->setChecked(on);
  }
  viewerPanel_->setFocusChecked(on);
}

void MainWindow::toggleFocusMode() {
  setFocusMode(!focusMode_);
}

void MainWindow::resetPanelLayout() {
  // Focus mode ends first; otherwise the docks would come back with focusMode_ still set, and the
  // new sizes would not be recorded.
  setFocusMode(false);
  restoreState(defaultDockState_, kLayoutVersion);
  QTimer::singleShot(0, this, &MainWindow::applyDefaultDockLayout);
}

}  // namespace kd
