#pragma once

// The editor window and the owner of almost everything the editor has while it runs: the project
// document, the import queue, the panels in their docks, the action table with its menus, keys and
// command search, the top bar, the status bar and the autosave timer. It runs the flows that open,
// save and recover projects, import media and close the program.
//
// The class is one; its members are spread over files of their own by topic:
//   main_window.cpp                 construction, top bar, status bar, show/resize/close, tear-down
//   main_window_actions.cpp         the action catalogue, the shortcut store, edit-action state
//   main_window_menus.cpp           the six menus, recent projects, autosave interval, language
//   main_window_docks.cpp           docks, default layout, dock sizes, focus mode
//   main_window_library.cpp         the library's lanes, their pages and the cards' requests
//   main_window_project.cpp         new, open, save, Save As, start-up recovery
//   main_window_import.cpp          the import dialog, import batches and their results, drops
//   main_window_timeline.cpp        the window's own timeline commands and the playhead
//   main_window_status.cpp          title, counts, preview line, autosave
//   main_window_ai.cpp              the AI connection server and its status
//   main_window_library_items.cpp   built-in sounds and stickers put on the timeline
//   main_window_wiring*.cpp         each panel's requests and where they go, one file per panel
//   main_window_curves.cpp          the Motion menu's Keyframe Curves window
//   main_window_motion.cpp          the Motion menu, Stabilize and Remove Stabilization
//   main_window_follow.cpp          Follow Object Under It and its background job
//   main_window_analysis.cpp        effects that measure their clip first; the track lock check
//   main_window_not_yet.cpp         the handlers of requests whose engines are not in this version
//   main_window_slots.cpp           files dropped on template placeholders
//   main_window_publish.cpp         the upload window on the one queue, the question before closing
//
// Thread: GUI thread. Made once by main, with no parent; never deleted on close.
//
// Note for QObject subclasses: inside their members a bare tr() is QObject::tr; use kd::tr.

#include <QByteArray>
#include <memory>
#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

#include "model/ops/clipboard.h"
#include "ui/pending_import.h"
#include "ui/beat_detection_result.h"
#include "ui/command_search.h"
#include "render/effects/presets/effect_stack.h"
#include "model/transform.h"
#include "record/ui/voice_recorder_dialog.h"
#include "ml/voice/ui/voice_from_text_dialog.h"
#include "record/ui/screen_record_dialog.h"
#include "smart/layouts/picture_in_picture.h"
#include "smart/layouts/split_screen.h"
#include "smart/sound_sync.h"
#include "smart/voice_analysis.h"
#include "smart/make_short.h"
#include <optional>
#include <utility>

class QAction;
class QDialog;
class QDockWidget;
class QFutureWatcherBase;
class QJsonObject;
class QLabel;
class QActionGroup;
class QMenu;
class QMenuBar;
class QMessageBox;
class QPushButton;

namespace kd {

namespace ai {
struct ToolResult;
}

enum class MessageKind : int;
struct FrameRate;
enum class AutoEditOutcome;
struct SlideshowSettings;
struct HighlightsOptions;
struct Sequence;
struct SettingsHost;
class AiBridge;
class AiChatPanel;
class VoiceFromTextDialog;
class ChosenModel;
class CachedMediaSource;
class CurveEditor;
class CutoutJobs;
struct FollowJob;
class ElementsBrowser;
class RenderPreview;
struct RenderedRange;
class ScopesPanel;
class MulticamPanel;
class SoundsBrowser;
class TemplatesBrowser;
class TitlesBrowser;
class TransitionsBrowser;
class ExportQueue;
class EffectsBrowser;
class EffectPreview;
struct ColorGradeStore;
struct EffectPresetStore;
class InspectorPanel;
class LibraryPanel;
class MediaBinPanel;
class MediaImportQueue;
class PlaybackController;
class PlaybackTransport;
class ProjectDocument;
class ProxyManager;
class ThumbnailCache;
class ReportDialog;
enum class ReportKind : int;
class TimelinePanel;
class TimelineView;
class Tutorial;
class ViewerPanel;
class WaveformCache;
class YouTubeAccount;
class YouTubeQueue;
struct ImportOutcome;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // --- The action table (main_window_actions.cpp) ---

  // Registers an action under its dotted id: object name id, translated text and status tip (the tip
  // only when not empty), the key as its shortcut and as property "defaultShortcut", window-wide
  // shortcut context, the tool tip with its key, triggered connected to the handler (may be empty).
  // The window owns it; a second registration of an id replaces the table entry.
  using QWidget::addAction;
  // text and statusTip come translated (kd::tr at the caller).
  QAction* addAction(const QString& id, const QString& text, const QKeySequence& key = {},
                     std::function<void()> handler = {}, const QString& statusTip = {});
  // The action registered under id; null when there is none.
  QAction* action(const QString& id) const;
  // Every registered id, in registration order.
  const QStringList& actionIds() const { return actionIds_; }
  // "-" adds a separator, a registered id its action; unknown ids are skipped.
  void addActionsToMenu(QWidget* menu, const QStringList& ids);
  // Applies the stored keys of the group "shortcuts" (a stored key takes the key from any other
  // action that had it by default).
  void loadShortcuts();
  // Stores the keys that differ from the actions' defaults (and removes the others) after the keys of
  // the actions were set to `keys` (id to key; ids not in it keep their key).
  void storeShortcuts(const QHash<QString, QKeySequence>& keys);
  // Undo/redo texts and the enabled state of the selection-dependent actions.
  void updateEditActions();

  // --- Project flows (main_window_project.cpp) ---

  // True when the caller may replace or close the project: unmodified, or the user saved or discarded
  // the changes in "Save the changes?".
  bool maybeSave();
  void newProject();
  void openProjectDialog();
  // Run once after the window is shown: offers back the untitled work an unclean end left behind,
  // then opens the project named on the command line (a folder or a project.json; empty when none was
  // given) or the most recent project when it has unsaved work, then takes the session lock.
  void openProjectAtStart(const QString& path);
  // Opens a project folder or project.json, first offering back unsaved work that an unclean end left
  // in its autosaves; on failure offers the newest autosave instead. True when a project (or its
  // automatic copy) was loaded. Failures are reported in message boxes.
  bool openProject(const QString& path);
  bool saveProject();
  bool saveProjectAs();
  // The end a session shutdown or kill asks for: no question, exports cancelled, unsaved work written
  // to an autosave at once (after one being written) and the session lock left unowned, so the next
  // start offers the work back; then the window closes. The caller quits the program.
  void closeOnTermination();
  // Saves into a folder (made absolute and canonical). A folder that is not empty and not the open
  // project's own is only used after the user agreed.
  bool saveProjectTo(const QString& path);
  // The path given to openProjectAtStart, as given.
  QString projectPathAtStart() const { return projectPathAtStart_; }
  // Puts the path first in "recentProjects" (at most 10) and rebuilds "Open Recent".
  void addRecentProject(const QString& path);
  void rebuildRecentMenu();

  // --- Import (main_window_import.cpp) ---

  void importMediaDialog();
  // Starts an import batch of the importable files among paths (folders expanded). With placement
  // the imported media goes on the timeline at frame on those tracks when the batch ends.
  void importFiles(const QStringList& paths, bool placement = false, qint64 frame = 0, int videoTrack = 0,
                   int audioTrack = 0);
  MediaImportQueue* importQueue() const { return importQueue_; }

  // The parts the window owns, for tests and the tutorial; never null after construction.
  PlaybackController* playback() const { return playback_; }
  ViewerPanel* viewerPanel() const { return viewerPanel_; }
  // The effect preview a card click starts on the viewer.
  EffectPreview* effectPreview() const { return effectPreview_; }
  MediaBinPanel* mediaBin() const { return mediaBin_; }
  TimelineView* timelineView() const { return timelineView_; }
  InspectorPanel* inspector() const { return inspector_; }
  ExportQueue* exportQueue() const { return exportQueue_; }

  // --- Publishing (main_window_publish.cpp) ---

  // The one channel connection, made with the actions; the upload queue, made on first use (null
  // before).
  YouTubeAccount* youTubeAccount() const { return youTubeAccount_; }
  YouTubeQueue* youTubeQueue() const { return youTubeQueue_; }
  // The upload window, made or reused, with the files added; shown, raised and activated.
  void showUploadDialog(const QStringList& files);

  // --- Timeline commands (main_window_timeline.cpp) ---

  // The playhead frame of the sequence being edited.
  qint64 playheadFrame() const;
  void seek(qint64 frame);
  void setInOutPoint(bool inPoint);
  void addMarkerAtPlayhead();
  void splitAtPlayhead();
  void deleteSelectedClips(bool ripple);
  // One undo step "Add Clip" that puts the media one after another at the playhead on V1/A1 (after the
  // last clip of those tracks when the playhead's span is taken).
  void addClipAtPlayhead(const QStringList& mediaIds);
  void selectAllClips();
  // The edit of "Add Subtitle Track": appends "Subtitles <n>" with the default caption look.
  static bool addSubtitleTrackEdit(Sequence& sequence);
  // Opens the export of the whole timeline.
  void queueExport();

  // --- Docks and layout (main_window_docks.cpp) ---

  // A dock of the window with only the closable feature and an empty title bar, added to area.
  QDockWidget* makeDock(const QString& objectName, const QString& title, QWidget* panel,
                        Qt::DockWidgetArea area);
  // Library and inspector raised, timeline 400 px high, inspector at least 380 px wide.
  void applyDefaultDockLayout();
  void recordDockSizes();
  // direction: 1 the width grew, 2 the height grew, 3 both.
  void reapplyDockSizes(int direction);
  void setFocusMode(bool on);
  void toggleFocusMode();
  bool focusMode() const { return focusMode_; }
  void resetPanelLayout();
  // Every dock in the order it was made (the View menu's order).
  const QList<QDockWidget*>& docks() const { return docks_; }
  // True when the dock of that object name is missing or would not show.
  bool isDockHidden(const QString& objectName) const;
  // Shows a lane of the library ("media", "titles", ...); libraryPage() names the lane shown.
  void showLibraryPage(const QString& lane);
  QString libraryPage() const;
  // Remembered width of the library, width of the inspector, height of the timeline (0 = none).
  std::array<int, 3> dockSizes() const { return dockSizes_; }

  // --- Status (main_window_status.cpp) ---

  void setAutosaveMinutes(int minutes);
  const QTimer& autosaveTimer() const { return autosaveTimer_; }
  // Writes an autosave of the document now when it has unsaved changes; the save label says so.
  void autosaveNow();
  void refreshTitle();
  void refreshPreviewStatus();

  // --- Other commands ---

  // The command search over the menu bar's actions (command_search.h).
  void openCommandSearch();
  // Raises the History window when it is open, otherwise opens it ("edit.history").
  void showHistoryDialog();
  // Stores the language and offers a restart.
  void switchLanguage(const QString& code);
  // After an unclean end: asks "crashQuestion" whether to report it; "Report the Problem..." opens the
  // report dialog with that log (main_window_report.cpp). Waits while another modal window is open.
  void offerProblemReport(const QString& logPath);
  // The first-video tour's offer at a start without a project (main_window_tutorial.cpp): 1500 ms
  // later, once, when no modal dialog is open and the library is empty; only then "tutorial/offered"
  // is written, so a start that could not offer it offers it next time.
  void offerFirstVideoTour();
  // The tour, offered from Help > Help for Beginners at any time.
  Tutorial* tutorial() const { return tutorial_; }

  // The open project; the window owns it for its whole life.
  ProjectDocument* document() const { return document_; }

  // --- Export and collection (main_window_export.cpp) ---
  // The Export window with a target applied first (empty: none); queueExport passes none.
  void exportForTarget(const QString& targetId);
  // "Collect Project...": the dialog, the copy behind its progress dialog, and the result.
  void collectProjectInteractive();

 Q_SIGNALS:
  // The user asked for an update check.
  void checkForUpdatesRequested();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void createActions();
  void createFileActions();
  void createEditActions();
  void createTimelineActions();
  // Snapping, Close Gaps and the zoom commands.
  void createTimelineViewActions();
  // Adding tracks, titles, transitions and subtitles, and subtitle files in and out.
  void createTimelineTrackActions();
  void createPlaybackActions();
  void createHelpActions();
  void createTopBar();
  void createDocks();
  void createViewActions();
  void createMenus();
  void createStatusBar();
  void createTimelineDock();
  // The library's lanes and pages and the browsers' requests (main_window_library.cpp).
  void createLibraryPanel();
  void createTutorial();
  void offerTutorial();
  // The Export Queue dock's list of jobs with their states.
  QWidget* makeExportQueueList();
  // Each panel's requests and where they go, one file each (main_window_wiring_<panel>.cpp); made
  // once, after the docks and every action exist.
  void connectPanels();
  void wireTimelineView();
  void wireInspector();
  void wireMediaBin();
  void wireLibrary();
  void wireViewer();
  // The AI connection server (main_window_ai.cpp), switched by KADRELINO_AI and "ai/connection".
  void createAiConnection();
  void applyAiConnection();
  // The AI chat dock's panel and the chosen model it talks to (main_window_ai.cpp); only with
  // KADRELINO_AI. Refreshed after the settings dialog applied its settings.
  QWidget* createAiChat();
  void refreshAiChat();
  // Moves the playhead to a place the chat names, clamped into the sequence.
  void goToAiPlace(double seconds);
  void restoreLayout();
  // Shrinks the built-in size to the screen's free area when the screen is smaller.
  void fitDefaultSizeToScreen();
  QMenu* makeTimelineMenu();
  // The timeline's tool row and its clip menu; after the feature modules' menus and actions exist.
  void createTimelineToolRow();
  QMenu* makeViewMenu();
  void addAutosaveMenu(QMenu* menu);
  void addLanguageMenu(QMenu* menu);
  void addLanguageEntry(QMenu* menu, QActionGroup* group, const QString& code, const QString& text);

  void offerUntitledRecovery();
  // Moves the session lock to the document's folder (the untitled session when it has none).
  void takeSessionLock();
  // Saves into folder as it is (no questions); reports a failure in a box.
  bool writeProjectTo(const QString& folder);
  // The one save of every save command: writes the project, then moves the session lock to its
  // folder, adds it to the recent projects and removes its autosaves (older than the file now).
  bool saveDocumentTo(const QString& folder, QString* error);
  // The window's size and dock layout, for the next start.
  void saveWindowLayout();
  // A message box that does not block the caller.
  void showProblem(MessageKind kind, const QString& headline, const QString& detail, const QString& name);

  void onFileImported(int batch, const ImportOutcome& outcome);
  void onImportBatchFinished(int batch, int imported, int failed);
  bool placeImportedClips(Sequence& sequence, const PendingImport& pending, QStringList* clipIds,
                          QString* message) const;
  void seekToCut(bool forward);
  void stepFrames(int frames);

  // Members in the order the constructor fills them.
  ProjectDocument* document_ = nullptr;
  ThumbnailCache* thumbnailCache_ = nullptr;
  WaveformCache* waveformCache_ = nullptr;
  ProxyManager* proxyManager_ = nullptr;
  PlaybackController* playback_ = nullptr;
  MediaImportQueue* importQueue_ = nullptr;
  MediaBinPanel* mediaBin_ = nullptr;
  ViewerPanel* viewerPanel_ = nullptr;
  TimelineView* timelineView_ = nullptr;
  InspectorPanel* inspector_ = nullptr;
  ExportQueue* exportQueue_ = nullptr;
  PlaybackTransport* transport_ = nullptr;
  CachedMediaSource* mediaSource_ = nullptr;
  LibraryPanel* libraryPanel_ = nullptr;
  Tutorial* tutorial_ = nullptr;
  EffectsBrowser* effectsBrowser_ = nullptr;
  EffectPreview* effectPreview_ = nullptr;
  std::shared_ptr<ColorGradeStore> gradePresets_;
  std::shared_ptr<EffectPresetStore> effectPresets_;
  TimelinePanel* timelinePanel_ = nullptr;
  QDockWidget* exportsDock_ = nullptr;
  QList<QDockWidget*> docks_;
  QPointer<QDialog> historyDialog_;
  bool defaultLayoutPending_ = true;
  std::array<int, 3> dockSizes_{0, 0, 0};
  QHash<QString, QAction*> actions_;
  QStringList actionIds_;
  QMenuBar* menuBar_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QLabel* projectTitleLabel_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  bool focusMode_ = false;
  QByteArray stateBeforeFocus_;
  QLabel* countsLabel_ = nullptr;
  QLabel* saveStatusLabel_ = nullptr;
  QLabel* previewLabel_ = nullptr;
  QLabel* aiStatusLabel_ = nullptr;
  AiBridge* aiBridge_ = nullptr;
  ChosenModel* chosenModel_ = nullptr;
  AiChatPanel* aiChat_ = nullptr;
  QTimer autosaveTimer_;
  QString lockedProjectPath_;  // the folder whose session lock this window holds ("" = untitled)
  bool holdsSessionLock_ = false;
  bool terminating_ = false;  // closeOnTermination runs: closing asks nothing
  QHash<int, PendingImport> pendingImports_;
  QByteArray defaultDockState_;
  QString projectPathAtStart_;
  YouTubeAccount* youTubeAccount_ = nullptr;
  YouTubeQueue* youTubeQueue_ = nullptr;
  // Closing while a video uploads: true when the user chose to stop it (main_window_publish.cpp).
  bool mayStopUploads();

  // --- Timeline commands on the selection and the playhead (main_window_clipboard.cpp,
  //     main_window_add_at_playhead.cpp, main_window_speed.cpp, main_window_subtitle_commands.cpp,
  //     main_window_masks.cpp, main_window_format.cpp, main_window_compound.cpp) ---
 public:
  // Clip clipboard and keyboard edits: one undo step each; refusals say why in the status bar.
  void cutClips();
  void copyClips();
  void pasteClips();
  void pasteClipsAt(qint64 frame);
  void duplicateClips();
  void trimToPlayhead(bool start);
  void nudgeClips(qint64 frames);
  void slipClip(qint64 frames);
  void slideClip(qint64 frames);
  // The clips cut or copied last; empty until then. Outlives the open project.
  const ClipboardClips& clipboard() const { return clipboard_; }

  // Adding at the playhead. The three with a result return the new item's id, empty when none.
  void addEffectClipAtPlayhead(const QString& effectId);
  QString addTransitionAtNearestCut(const QString& kind);
  // trackIndex: video track index, -1 lets the command choose (never V1 then).
  QString addTitleAt(const QString& styleId, qint64 frame, int trackIndex);
  QString addSubtitleAtPlayhead();

  // Speed: the selected clips that may change speed, one per link group, in selection order.
  QStringList speedTargets() const;
  void changeSpeed(double speed);
  void reverseClips();
  void setKeepPitch(bool keep);
  // The new freeze clip's id, or empty.
  QString addFreezeFrame();
  QMenu* speedMenu() const { return speedMenu_; }

  // Subtitle files (SubRip or WebVTT). An empty path asks; interactive shows the outcome in boxes.
  bool exportSubtitles(const QString& path, bool interactive);
  bool importSubtitles(const QString& path, bool interactive);

  // Masks: drawing on the viewer, tracking from the playhead, another clip following the motion.
  void drawMaskOnViewer(const QString& clipId, const QString& maskId, bool freehand);
  void trackMaskFromPlayhead(const QString& clipId, const QString& maskId);
  // An empty target asks the user; returns the position keyframes written.
  int followTrackedMotion(const QString& clipId, const QString& maskId, const QString& targetClipId = {});

  // Project format chip and dialog, caption checks, frame snapshot.
  QPushButton* createFormatChip(QWidget* parent);
  void updateFormatChip();
  QPushButton* formatChip() const { return formatChip_; }
  void showProjectSettings();
  void checkCaptions();
  void runAutoCaptions();
  // An empty path asks; returns the path written, or empty when nothing was saved.
  QString saveFrameAsImage(const QString& path);

  // Compound clips.
  QString selectedCompoundClip() const;
  void openCompound(const QString& clipId);
  void closeCompound();
  void createCompoundFromSelection();
  void breakApartSelectedCompound();
  // The outer playheads saved on the way into each open compound level, outermost first.
  const std::vector<qint64>& compoundPlayheads() const { return compoundPlayheads_; }

 private:
  // The feature modules' menus and actions (speed, beat sync, project format, compound clips); runs
  // once after the docks exist, before the menus and the stored keys.
  void createTimelineCommands();
  void buildSpeedMenu();
  void addProjectActions();
  void registerCompoundActions();
  // The enabled state of the paste and compound actions (part of updateEditActions).
  void updateTimelineCommandActions();

  ClipboardClips clipboard_;
  std::vector<qint64> compoundPlayheads_;
  QMenu* speedMenu_ = nullptr;
  QPushButton* formatChip_ = nullptr;
  // --- Keyframe curves and the Motion menu (main_window_curves.cpp) ---
 public:
  // The "Keyframe Curves" window, made on first use and kept: shows the clip (with selectKey also the
  // key at keyFrame, counted from the clip's start), raised and active.
  void openCurveEditor(const QString& clipId, qint64 keyFrame = 0, bool selectKey = false);
  // The clip "clip.curveEditor" opens: the first selected clip in timeline order; empty when none.
  QString curveEditorClip() const;
  CurveEditor* curveEditor() const { return curveEditor_; }
  QMenu* motionMenu() const { return motionMenu_; }

  // --- The Motion menu's shake commands (main_window_motion.cpp) ---
  // clip.stabilize: each selected video clip in track order (a prompt when there is none).
  void stabilizeSelected();
  // Measures the clip's shake under a progress dialog and keeps it in one "stabilize" effect, first
  // on the clip, as the step "Stabilize"; true when the step was made.
  bool stabilizeClips(const QString& clipId);
  // Drops every "stabilize" effect of the selected clips (off locked tracks) in one step, if any.
  void removeStabilization();
  // Pin to a Moving Surface: the corners picked on the frame under the playhead, the surface followed
  // through the video under the clip and a corner pin keyed on the clip, as one step; an empty id
  // takes the selected picture or video.
  bool pinToSurface(const QString& clipId);

  // --- Effects that measure their clip first (main_window_analysis.cpp) ---
  // "stabilize" and "auto_color" run their command on the clip in place of a plain add.
  bool runEffectAnalysisOn(const QString& effectId, const QString& clipId);
  // When the clip's track is locked: "Track %1 is locked." for 4 s and true; false otherwise.
  bool warnIfTrackLocked(const QString& clipId);

  // --- Follow Object Under It (main_window_follow.cpp) ---
  // Checks the clip (an empty id takes the selection), offers the object model and puts the viewer
  // into box drawing; true when drawing started.
  bool startFollowObject(const QString& clipId);
  // Builds the request from the box (canvas coordinates) and starts the background job; true when
  // it started (one job at a time).
  bool startFollowJob(const QString& clipId, const QRectF& box);
  // Stops a running job and waits for it; nothing is applied.
  void cancelFollowJob();

  // --- Requests of the inspector and the library pages (cutout, library files) ---
  bool setBackgroundRemoval(const QString& clipId, bool on);
  bool cutOutObject(const QString& clipId);
  // Adds the template at the frame with the media bin's selected pictures in its placeholders; the
  // new clips' ids, empty when nothing was added.
  QStringList addTemplate(const QString& templateId, qint64 frame);
  // An effect id or a grade id; saved effect stacks ("stack:...") are not previewed.
  bool previewEffectOnViewer(const QString& effectOrPresetId);

  // A file dropped on a template placeholder: a batch of that one file through the import queue whose
  // end fills the placeholder in one step "Replace Placeholder" (main_window_slots.cpp).
  void importIntoSlot(const QString& path, const QString& slotId);

  RenderPreview* renderPreview() const { return renderPreview_; }
  ScopesPanel* scopesPanel() const { return scopesPanel_; }

 private:
  void addMotionActions();
  void addCurveEditorAction();
  // The process-wide effect-analysis handler, answered by this window while it lives.
  void installEffectAnalysis();
  // Render previews and their Timeline commands (main_window_render_preview.cpp).
  void createRenderPreview();
  void showRenderedRanges(const std::vector<RenderedRange>& ranges);
  // The batch-end step of a placeholder import.
  void fillPlaceholderFromImport(const PendingImport& pending);

  CurveEditor* curveEditor_ = nullptr;
  QMenu* motionMenu_ = nullptr;
  RenderPreview* renderPreview_ = nullptr;
  ScopesPanel* scopesPanel_ = nullptr;
  CutoutJobs* cutoutJobs_ = nullptr;
  // The running follow-object job (main_window_follow.cpp); none while idle.
  void finishFollowJob();
  std::shared_ptr<FollowJob> followJob_;
  TransitionsBrowser* transitionsBrowser_ = nullptr;
  TitlesBrowser* titlesBrowser_ = nullptr;
  ElementsBrowser* elementsBrowser_ = nullptr;
  SoundsBrowser* soundsBrowser_ = nullptr;
  SoundsBrowser* musicBrowser_ = nullptr;
  TemplatesBrowser* templatesBrowser_ = nullptr;
  // The hardware decoders playback reported last ("" = the processor decodes).
  QString decodeBackends_;

  // --- Cut-outs: Remove Background and Cut Out an Object (main_window_cutout.cpp) ---
 public:
  // Switches the cut-out of those clips on or off as one step ("Remove Background", "Keep
  // Background"); switching on first needs the model (offered for download) and queues the jobs.
  bool setRemoveBackground(const QStringList& clipIds, bool on);
  // Queues a cut-out job for every enabled cut-out clip whose media's last job did not fail.
  void queuePendingCutouts();
  // The running follow-object or cut-out job's progress on the viewer; empty without one.
  void showCutoutProgress();
  // (done, all) frames of the running follow-object job; (0, 0) while none runs.
  std::pair<int, int> followProgress() const;
  CutoutJobs* cutoutJobs() const { return cutoutJobs_; }
  // The media whose last cut-out job failed: the timer queues nothing for them until asked again.
  const QSet<QString>& failedCutoutMedia() const { return failedCutoutMedia_; }

 private:
  void registerCutoutActions();
  void removeBackgroundCommand();
  void cutOutObjectCommand();
  // The selected clips that can have a cut-out, in selection order; *allEnabled when all have one on.
  QStringList cutoutCandidates(bool* allEnabled) const;
  void cutoutJobFinished(const QString& mediaId, bool ok, const QString& message);
  QTimer* cutoutTimer_ = nullptr;
  QSet<QString> failedCutoutMedia_;

  // The AI's host tools (main_window_ai_tools.cpp).
 public:
  // import_file, save_project, export_video, export_status, add_sound and the title requests, as the
  // AI tool hosts hand them over; never opens a modal box.
  ai::ToolResult runAiTool(const QString& name, const QJsonObject& arguments);
  // add_title with a style, list_title_styles and follow_format.
  ai::ToolResult runAiTitleTool(const QString& name, const QJsonObject& arguments);

 private:
  ai::ToolResult aiImportFile(const QJsonObject& arguments);
  ai::ToolResult aiSaveProject();
  ai::ToolResult aiExportVideo(const QJsonObject& arguments);
  ai::ToolResult aiExportStatus(const QJsonObject& arguments);
  ai::ToolResult aiAddSound(const QJsonObject& arguments);

  // --- Library items on the timeline (main_window_library_items.cpp) ---
 public:
  // A built-in sound on audioTrack when it is free at frame, else on the first free unlocked audio
  // track (a new one when none is); one undo step "Add Sound". The new clip's id, empty on failure
  // (the reason in the status bar).
  QString addSound(const QString& soundId, qint64 frame, int audioTrack);
  // A sticker for 4 s (6 s full-frame) on the first free unlocked video track from videoTrack (-1:
  // from V2) on; one undo step "Add Sticker". The new clip's id, empty on failure.
  QString addSticker(const QString& elementId, qint64 frame, int videoTrack);

 private:
  QString placeSound(const QString& soundId, qint64 frame, int audioTrack, const QString& undoLabel);

  // --- Settings and keyboard shortcuts (main_window_settings.cpp) ---
 public:
  // The record the settings dialog gets: hooks into this window, its caches, folders and states.
  SettingsHost makeSettingsHost();
  // The settings dialog, modal, on page 0 or on page (5 is AI).
  void openSettings();
  void openSettingsPage(int page);
  // The keyboard shortcuts dialog; after OK the keys are applied and stored ("shortcuts").
  void editShortcuts();

 private:

  // Match Tempo and the Beat Sync menu (main_window_match_tempo.cpp).
 public:
  // True when the retiming step was pushed.
  bool matchTempo();
  QMenu* beatMenu() const { return beatMenu_; }
  // Which of count beat pairs the log lists: all up to 23, else every (count / 12)-th.
  static std::vector<int> matchTempoPairLogIndices(int count);

  // The Beat Sync commands (main_window_beat_sync.cpp).
  // The media ids of the selected clips with sound, else of the sound under the playhead.
  QStringList selectedMusicMedia() const;
  void detectBeats();
  void removeDetectedBeats();
  void fitMusicToVideo();
  void cutToTheBeat(int n, bool bars);
  void zoomPulseOnBeats(bool bars);
  void setBeatEffectsToMusic();
  void addBeatMarkers();
  int beatJobsRunning() const { return beatJobsRunning_; }
  // Test seam: replaces the beat detection the Detect Beats jobs run (path, duration, error out).
  using BeatDetector = std::function<BeatAnalysis(const QString&, qint64, QString*)>;
  static void setBeatDetectorForTesting(BeatDetector detector);

 private:
  void addBeatActions();
  void beatDetectionFinished(const BeatDetectionResult& result);
  void updateBeatEffectsAction();
  QMenu* beatMenu_ = nullptr;
  int beatJobsRunning_ = 0;
  // --- Looks, effects and attributes of clips (main_window_looks.cpp, main_window_attributes.cpp) ---
 public:
  // Copy, paste and save a clip's grade (its colour effects) and its effect stack; applying a saved
  // grade or stack by id ("stack:<id>" names a stack). The counts are the clips changed.
  void copyGrade();
  void pasteGrade();
  void saveGradePreset();
  void copyEffects();
  void pasteEffects();
  void saveEffectsPreset();
  // Saves without asking for a name; the id written, empty when nothing was saved.
  QString storeGradePreset(const QString& name);
  QString storeEffectsPreset(const QString& name);
  void applyPresetById(const QString& id);
  int applyGradePreset(const QString& gradeId);
  int applyEffectPresetToSelection(const QString& presetId);
  // Transform and volume of the selected clips; on, off, linking; clips on locked tracks are left
  // as they are and the status bar says so.
  void copyAttributes();
  void pasteAttributes();
  void toggleClipsEnabled();
  void setClipsLinked(bool linked);
  // At the first locked track that holds clips: "Track %1 is locked. Unlock it to use %2." for
  // 6000 ms and true; false when there is none.
  bool warnIfLockedTracksInUse(const QString& commandName);

  // --- Media dialogs and help (main_window_media.cpp, main_window_help.cpp) ---
  // "Choose a Part" for a media item; the chosen part goes on the timeline at the playhead.
  void choosePart(const QString& mediaId);
  // Rechecks the media files; runs "Missing Media" when some are missing. False when none is.
  bool showMissingMedia();
  // The numbered pictures from firstPicturePath as one media item at rate; false with a box when
  // they are not a usable sequence.
  bool finishImageSequenceImport(const QString& firstPicturePath, const FrameRate& rate);
  // Like addClipAtPlayhead with one item, only its part beginUs..endUs (source microseconds).
  void addPartAtPlayhead(const QString& mediaId, qint64 beginUs, qint64 endUs);
  // Proxies of the media bin's picks: requests with the outcome in the status bar; deleting stops a
  // job, clears the items' proxy fields and removes the files that lie in the proxy folder.
  void createProxies(const QStringList& mediaIds, int height);
  void deleteProxies(const QStringList& mediaIds);
  // Marks a 10-bit PQ or HLG item as HDR after it was opened or imported; the ids flagged.
  QStringList checkHdrMedia();
  // The release What's New shows: the first of versions (release history order) that is not newer
  // than running; empty when there is none.
  static QString whatsNewVersion(const QStringList& versions, const QString& running);
  // Help > What's New: that release of the built-in history in a dialog that deletes itself on close.
  void showWhatsNew();
  // Help > Plugins...: the Plugins window; "Restart now" closes this window, then starts the program.
  void showPluginsDialog();
  // Help's dialogs about the program (main_window_report.cpp), each modal over the window: a problem
  // report or feedback with that log (prepare fills it in before it runs), Diagnostics, About on page 0
  // or Licenses on page 1, Support.
  void showReportDialog(ReportKind mode, const QString& logPath, bool withWindowPicture,
                        const std::function<void(ReportDialog&)>& prepare = {});
  void showDiagnosticsDialog();
  void showAboutDialog(int page);
  void showSupportDialog();

 private:
  // "file.importSequence": the first picture and rate asked for, then imported.
  void importImageSequence();
  void clearThumbnailCache();
  // The Storage page's "Empty" for proxies: every proxy file of all projects.
  void deleteAllProxyFiles();
  void placeAtPlayhead(const QStringList& mediaIds, std::optional<std::pair<qint64, qint64>> part);
  // The command-search entries besides the menus (main_window_search.cpp).
  std::vector<CommandSearch::Extra> commandSearchExtras();

  // --- Automatic colour (main_window_color.cpp) ---
 public:
  QMenu* colorMenu() const { return colorMenu_; }
  // Measures the clip, solves Auto Enhance and writes its auto colour as the step "Auto Enhance";
  // false when the track is locked, the picture cannot be measured or the clip is gone.
  bool autoEnhance(const QString& clipId);
  // The same with the look of the reference clip, as the step "Match Color".
  bool matchColor(const QString& clipId, const QString& referenceClipId);

 private:
  void addColorActions();
  void autoEnhanceSelection();
  void matchColorSelection();
  void removeAutoColorFromSelection();

  QMenu* colorMenu_ = nullptr;

  // --- Split Screen & PiP (main_window_layouts.cpp) ---
 public:
  QMenu* layoutMenu() const { return layoutMenu_; }
  // Media clips of the selection on video tracks, V1 first, each track in time order.
  QStringList selectedVideoClips() const;
  void splitScreenCommand(SplitLayout layout);
  void pictureInPictureCommand(PipCorner corner);

 private:
  // Builds the submenu and registers its actions, once, while the window is made.
  void addLayoutActions();

  QMenu* layoutMenu_ = nullptr;

  // --- Recording (main_window_record.cpp) ---
 public:
  // File > Record Voice-over: the recorder, made once and kept, shown and raised.
  void showVoiceRecorder();
  VoiceRecorderDialog* voiceRecorder() const { return voiceRecorder_; }
  // File > Record Screen: the Record Screen window, made once and kept, shown and raised.
  void showScreenRecorder();
  ScreenRecordDialog* screenRecorder() const { return screenRecorder_; }

 private:
  // A kept take: imported, and with addToTimeline placed at its frame on the first free audio track
  // in one "Add Clip" step with the take's in-point, length, noise removal and gain.
  void onTakeRecorded(const QString& path, const TakePlacement& placement);
  // Ends running recordings before the window closes, so their files are complete.
  void closeRecorders();

  // A finished screen recording: imported (with its camera recording in the same batch) and, with
  // addToTimeline, placed at its frame on free tracks, the camera laid over it, in one step.
  void onScreenRecordingFinished(const QString& path, const QString& cameraPath, qint64 cameraSkipUs, qint64 frame,
                                 bool addToTimeline);

  QPointer<VoiceRecorderDialog> voiceRecorder_;
  QPointer<ScreenRecordDialog> screenRecorder_;

  // --- Voice from text (main_window_voice.cpp) ---
 public:
  // File > Voice from Text: the window, made once and kept, shown and raised.
  void showVoiceFromText();
  VoiceFromTextDialog* voiceFromTextDialog() const { return voiceFromText_; }
  // Clip > Isolate Voice: the selected clips with sound (and the clips linked to them) get files with
  // only the voice of their media, made once per media item, in one "Isolate Voice" step.
  void isolateVoice();
  // Timeline > Translate Captions: a translated copy of one subtitle track right after it, the track
  // hidden, in one "Translate Captions" step; the models are downloaded once when missing.
  void translateCaptions();
  // Timeline > Colour Key Words: at most one key word per caption on every unlocked subtitle track,
  // in one "Colour Key Words" step.
  void colourKeyWords();

 private:
  // A spoken voice file: imported and placed at the playhead frame of this moment on the first audio
  // track free over its length, its media marked as made by voice from text.
  void onVoiceMade(const QString& path, bool fromClip);

  QPointer<VoiceFromTextDialog> voiceFromText_;

  EffectStack gradeClipboard_;
  bool gradeClipboardFilled_ = false;
  EffectStack effectsClipboard_;
  bool effectsClipboardFilled_ = false;
  Transform heldTransform_;
  bool hasHeldTransform_ = false;
  double heldVolume_ = 1.0;
  bool hasHeldVolume_ = false;

  // --- Automatic edits (main_window_reframe.cpp) ---
 public:
  // Auto Reframe's dialog; on "Reframe" runs autoReframe with the choices.
  void showAutoReframeDialog();
  // The whole run: the clips measured behind a window-modal progress dialog, then one undo step
  // "Auto Reframe W:H" that sets the size, applies the paths and lets the export size follow.
  AutoEditOutcome autoReframe(int aspectWidth, int aspectHeight, int followSpeed, bool selectedOnly);
  // Create Slideshow's dialog; on "Create Slideshow" runs createSlideshow with the choices.
  void showSlideshowDialog();
  // The photos a slideshow uses: the media bin's selected photos, else every photo it shows, in its
  // order (missing ones never). *fromSelection tells which.
  QStringList slideshowPhotoIds(bool* fromSelection = nullptr) const;
  // One undo step "Create Slideshow"; empty on success (the new clips selected, the playhead on the
  // first photo), else the reason.
  QString createSlideshow(const QStringList& photoIds, const QString& musicId, const SlideshowSettings& settings);
  // Auto Highlights' dialog; on "Make Highlights" runs autoHighlights with the choices.
  void showAutoHighlightsDialog();
  // The whole run: the clips (and the music's beats) measured behind a window-modal progress dialog,
  // the moments chosen, then one undo step "Auto Highlights". The compound's id (or the first placed
  // clip's with placedClipIds); empty when nothing was made, with the reason in the status bar.
  QString autoHighlights(const HighlightsOptions& options);
  // True while an automatic edit's analysis runs; a close waits for it (cancelled) to return.
  bool autoEditRunning() const { return autoEditRunning_; }

 private:
  void addReframeAction();
  void addSlideshowAction();
  void addHighlightsAction();
  // The run guard: false, with "Wait until the running analysis has finished.", while one runs.
  bool beginAutoEdit();
  void endAutoEdit();
  // The window-modal progress dialog over a running job until it has finished; false when it was
  // cancelled (by the user, a close or a new project).
  bool waitForAutoEditJob(QFutureWatcherBase& watcher, const QString& label, const QString& objectName,
                          const QString& title, const std::atomic<qint64>& progress, qint64 maximum);
  bool autoEditRunning_ = false;
  bool closeAfterAutoEdit_ = false;
  std::shared_ptr<std::atomic_bool> autoEditCancel_;

  // --- Multicam (main_window_multicam.cpp) ---
 public:
  // Create Multicam Clip: the selected cameras synced by their sound behind the progress dialog, then
  // one undo step; the new picture piece's id, empty when nothing was made.
  QString makeMulticamClip();
  // Sync Sound to Picture: true when at least one selected sound was moved to its synced place.
  bool syncSoundToPicture();
  // Cut by Who Speaks: the dialog, the voices measured behind the progress dialog, one undo step.
  void cutByWhoSpeaks();
  MulticamPanel* multicamPanel() const { return multicamPanel_; }
  // Test seams: replace the sound sync and the voice analysis the runs call (empty: the real ones).
  using SoundSyncRunner =
      std::function<SoundSyncResult(const std::vector<SoundSyncInput>&, const std::function<bool(int, int)>&)>;
  static void setSoundSyncForTesting(SoundSyncRunner runner);
  using SpeakerAnalysisRunner = std::function<SpeakerAnalysis(const Project&, const std::vector<Sequence>&, qint64,
                                                              qint64, const std::function<bool(double)>&)>;
  static void setSpeakerAnalysisForTesting(SpeakerAnalysisRunner runner);

 private:
  void addMulticamActions();
  MulticamPanel* createMulticamPanel();
  MulticamPanel* multicamPanel_ = nullptr;
  // While a chaining run (Make a Short) holds the guard, the runs it calls share it and its cancel flag.
  bool autoEditChainOpen_ = false;
  int autoEditNesting_ = 0;

  // --- Make a Short (main_window_short.cpp) ---
 public:
  // Timeline > Make a Short: the dialog (and the facecam question), the run, then the caption check and
  // the review list of several shorts or the export dialog of one.
  void makeShort();
  // Rebuilds the timeline as one short or several in one undo step "Make a Short"; false when nothing
  // was made (the reason in the status bar, the timeline as it was).
  bool runMakeShort(const MakeShortOptions& options);
  // "Your Shorts": the shorts of the last run, ticked ones queued on "Add to Queue".
  void reviewShorts(const QString& targetId);
  // Each listed short of madeShorts() as an export job of its span, into the exports folder.
  void queueShortExports(const QList<int>& rows, const QString& targetId);
  // The shorts of the last run that made several, in timeline order.
  const std::vector<MadeShort>& madeShorts() const { return madeShorts_; }

 private:
  void addMakeShortAction();
  // The facecam box from its dialog over the clip's first frame; empty when cancelled or unreadable.
  QRectF askFacecamRegion(const QString& mediaId, qint64 sourceInUs);
  // Transcribes the items without a transcript, one "Transcribe" step each; false on a cancel.
  // *firstError gets the first failure's text.
  bool transcribeForShort(const QStringList& mediaIds, QString* firstError);
  std::vector<MadeShort> madeShorts_;
  bool shortCaptionsMissing_ = false;
};

// The video clip nearest below the clip at the window's playhead (a playing, online video on a lower
// video track); empty when there is none (main_window_motion.cpp).
QString videoClipBelow(const MainWindow& window, const QString& clipId);

}  // namespace kd
