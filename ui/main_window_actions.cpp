// The window's command catalogue: every action with its id, text, default key, status tip and
// handler, the stored user keys, and the enabled state that follows the document.

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

#include "app/core/log.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/action_keys.h"
#include "ui/kit/desktop_services.h"
#include "playback/playback_controller.h"
#include "publish/ui/chapters_dialog.h"
#include "publish/youtube_account.h"
#include "ui/kit/vector_icons.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"
#include "ui/report/problem_report.h"
#include "ui/timeline/timeline_view.h"
#include "ui/platform_features.h"

namespace kd {

using window::kCommandMessageMs;

namespace {

// Settings group that loadShortcuts reads and storeShortcuts writes. Under it, the command id is
// the entry name and the key in portable text is the value. Both methods must use the same group,
// or stored keys would not be found again.
const QString kShortcutsGroup = QStringLiteral("shortcuts");

}  // namespace

// Builds one command and registers it with the window. The handler may be left empty, as the
// checkable actions do, which connect to toggled themselves through the returned pointer. Each id
// must be used once: a second use would replace the first action in actions_ while actionIds_
// listed the id twice. The window is the action's parent and so deletes it.
QAction* MainWindow::addAction(const QString& id, const QString& text, const QKeySequence& key,
                               std::function<void()> handler, const QString& statusTip) {
  auto* created = new QAction(text, this);
  // The id travels with the action as its object name, so code that holds only the QAction can
  // tell which command it is.
  created->setObjectName(id);
  created->setShortcut(key);
  // The shipped key is kept apart from the current one, because shortcut() changes once user keys
  // are applied. storeShortcuts compares against this property to decide whether an entry is
  // needed at all.
  created->setProperty("defaultShortcut", QVariant::fromValue(key));
  created->setShortcutContext(Qt::WindowShortcut);
  if (!statusTip.isEmpty()) created->setStatusTip(statusTip);
  // Comes after the text, key and status tip are set. updateEditActions repeats the call whenever
  // it rewrites a text, so the tool tip does not keep an old one.
  updateActionToolTip(created);
  // triggered carries a checked flag that the handlers do not take, so the wrapping lambda drops
  // it. Passing this as context ends the connection when the window is destroyed.
  if (handler) connect(created, &QAction::triggered, this, [handler = std::move(handler)]() { handler(); });
  // The base class is named because this method hides QWidget::addAction. Attaching the action to
  // the window is what lets its key work even when no menu or toolbar shows the command.
  QWidget::addAction(created);
  // The map answers lookups by id, while the list keeps the order of creation, which the shortcut
  // methods follow when they walk the commands.
  actions_.insert(id, created);
  actionIds_.append(id);
  return created;
}

// Gives null for an unknown id. Some commands are created only under a condition, such as screen
// recording or the upload, so callers check the result before using it.
QAction* MainWindow::action(const QString& id) const {
  return actions_.value(id);
}

// Has to run before anything looks a command up by id: menus, stored keys, icons and enabled
// states all go through action(). playback_ must already exist, since createPlaybackActions passes
// settings to it straight away.
void MainWindow::createActions() {
  createFileActions();
  createEditActions();
  createTimelineActions();
  createPlaybackActions();
  createHelpActions();
  // Pairs command ids with icon numbers. The icons are set after all groups are created because
  // the list mixes commands from several of them.
  const std::pair<const char*, int> icons[] = {
      {"play.toggle", 0},       {"timeline.split", 9},   {"edit.undo", 10},         {"edit.redo", 11},
      {"file.save", 12},        {"file.open", 13},       {"file.new", 14},          {"file.import", 15},
      {"file.export", 16},      {"timeline.snap", 17},   {"timeline.zoomIn", 18},   {"timeline.zoomOut", 19},
      {"timeline.zoomFit", 20}, {"timeline.marker", 28}, {"timeline.closeGaps", 71}};
  // The ids here are plain ASCII literals, so fromLatin1 converts them exactly. An id without an
  // action is passed over.
  for (const auto& [id, iconId] : icons)
    if (QAction* found = action(QString::fromLatin1(id))) found->setIcon(icon(iconId));
}

void MainWindow::createFileActions() {
  // Standard keys such as New, Open, Save and Quit resolve to the platform's own binding. Keys
  // spelled out as text are the same everywhere, except that Qt maps Ctrl to the Command key on
  // macOS.
  addAction(QStringLiteral("file.new"), kd::tr("&New Project"), QKeySequence::New, [this]() { newProject(); });
  addAction(QStringLiteral("file.open"), kd::tr("&Open Project..."), QKeySequence::Open,
            [this]() { openProjectDialog(); });
  addAction(QStringLiteral("file.save"), kd::tr("&Save Project"), QKeySequence::Save, [this]() { saveProject(); });
  addAction(QStringLiteral("file.saveAs"), kd::tr("Save Project &As..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
            [this]() { saveProjectAs(); });
  addAction(QStringLiteral("file.import"), kd::tr("&Import Media..."), QKeySequence(QStringLiteral("Ctrl+I")),
            [this]() { importMediaDialog(); });
  addAction(QStringLiteral("file.importSequence"), kd::tr("Import Image Se&quence..."), {},
            [this]() { importImageSequence(); },
            kd::tr("Numbered pictures in a folder (shot_0001.png, shot_0002.png ...) come in as one video: "
                   "choose the first one"));
  addAction(QStringLiteral("file.export"), kd::tr("&Export..."), QKeySequence(QStringLiteral("Ctrl+E")),
            [this]() { queueExport(); });
  addAction(QStringLiteral("file.settings"), kd::tr("Se&ttings..."), QKeySequence(QStringLiteral("Ctrl+,")),
            [this]() { openSettings(); });
  addAction(QStringLiteral("file.relink"), kd::tr("&Relink Missing Media..."), {}, [this]() { (void)showMissingMedia(); });
  // Where the feature is unavailable the action is not created at all, rather than disabled. Menus
  // and shortcut handling then skip the id without a special case.
  if (screenCaptureAvailable())
    addAction(QStringLiteral("file.recordScreen"), kd::tr("Record &Screen..."),
              QKeySequence(QStringLiteral("Ctrl+Shift+R")), [this]() { showScreenRecorder(); },
              kd::tr("Record a screen, a region or a window, optionally with the microphone"));
  addAction(QStringLiteral("file.recordVoice"), kd::tr("Record &Voice-over..."),
            QKeySequence(QStringLiteral("Ctrl+Alt+R")), [this]() { showVoiceRecorder(); },
            kd::tr("Record narration from a microphone into the project"));
  if (voiceFromTextAvailable())
    addAction(QStringLiteral("file.voiceFromText"), kd::tr("Voice fro&m Text..."), {},
              [this]() { showVoiceFromText(); },
              kd::tr("A voice reads a text you type, onto the timeline at the playhead"));
  addAction(QStringLiteral("file.collect"), kd::tr("&Collect Project..."), {}, [this]() { collectProjectInteractive(); },
            kd::tr("Copy the project and all media it uses into one portable folder"));
  // Goes through close() instead of ending the application directly, so the window receives a
  // close event, which can still be refused.
  addAction(QStringLiteral("file.quit"), kd::tr("&Quit"), QKeySequence::Quit, [this]() { close(); });
}

void MainWindow::createEditActions() {
  // This text is only the starting one. updateEditActions replaces it with the name of the step
  // that would be undone, and does the same for redo.
  addAction(QStringLiteral("edit.undo"), kd::tr("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z")),
            [this]() { document_->undo(); });
  addAction(QStringLiteral("edit.redo"), kd::tr("&Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
            [this]() { document_->redo(); });
  addAction(QStringLiteral("edit.history"), kd::tr("&History..."), QKeySequence(QStringLiteral("Ctrl+Alt+Z")),
            [this]() { showHistoryDialog(); }, kd::tr("Every step you made, to go back or forward to any of them"));
  // Uses the same method as Ripple Delete. The argument is the whole difference between the two
  // handlers: false here, true there.
  addAction(QStringLiteral("edit.delete"), kd::tr("&Delete"), QKeySequence(QKeySequence::Delete),
            [this]() { deleteSelectedClips(false); },
            kd::tr("Remove selected clips. The gap closes while Close Gaps is on."));
  addAction(QStringLiteral("edit.rippleDelete"), kd::tr("Ripple De&lete"), QKeySequence(QStringLiteral("Shift+Del")),
            [this]() { deleteSelectedClips(true); }, kd::tr("Remove selected clips and close the gap"));
  addAction(QStringLiteral("edit.cut"), kd::tr("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")),
            [this]() { cutClips(); }, kd::tr("Copy the selected clips and remove them from the timeline"));
  addAction(QStringLiteral("edit.copy"), kd::tr("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")),
            [this]() { copyClips(); },
            kd::tr("Copy the selected clips with everything they carry: text, effects, animation"));
  addAction(QStringLiteral("edit.paste"), kd::tr("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")),
            [this]() { pasteClips(); }, kd::tr("Paste the copied clips at the playhead, on a free track"));
  addAction(QStringLiteral("edit.duplicate"), kd::tr("D&uplicate"), QKeySequence(QStringLiteral("Ctrl+D")),
            [this]() { duplicateClips(); }, kd::tr("Place a copy of the selected clips right after them"));
  addAction(QStringLiteral("edit.selectAll"), kd::tr("Select &All Clips"), QKeySequence(QStringLiteral("Ctrl+A")),
            [this]() { selectAllClips(); });
  // Deselecting hands the document an empty selection. updateEditActions reads that selection to
  // disable the commands that need clips.
  addAction(QStringLiteral("edit.deselect"), kd::tr("Deselect All"), QKeySequence(QStringLiteral("Esc")),
            [this]() { document_->setSelection({}); });
  addAction(QStringLiteral("edit.copyAttributes"), kd::tr("&Copy Attributes"),
            QKeySequence(QStringLiteral("Ctrl+Alt+C")), [this]() { copyAttributes(); },
            kd::tr("Copy transform and volume from the selected clip"));
  addAction(QStringLiteral("edit.pasteAttributes"), kd::tr("&Paste Attributes"),
            QKeySequence(QStringLiteral("Ctrl+Alt+V")), [this]() { pasteAttributes(); },
            kd::tr("Apply copied transform and volume to the selected clips"));
  addAction(QStringLiteral("edit.copyGrade"), kd::tr("Copy &Grade"), QKeySequence(QStringLiteral("Ctrl+Shift+C")),
            [this]() { copyGrade(); }, kd::tr("Copy the selected clip's color effects and their keyframes"));
  addAction(QStringLiteral("edit.pasteGrade"), kd::tr("Paste Gra&de"), QKeySequence(QStringLiteral("Ctrl+Shift+V")),
            [this]() { pasteGrade(); },
            kd::tr("Replace the selected clips' color effects with the copied grade"));
  addAction(QStringLiteral("edit.copyEffects"), kd::tr("Copy E&ffects"), {}, [this]() { copyEffects(); },
            kd::tr("Copy all effects of the selected clip, with their settings and keyframes"));
  addAction(QStringLiteral("edit.pasteEffects"), kd::tr("Paste Effec&ts"), {}, [this]() { pasteEffects(); },
            kd::tr("Add the copied effects to the selected video and title clips"));
  addAction(QStringLiteral("edit.saveGrade"), kd::tr("Save Grade as &Preset..."), {},
            [this]() { saveGradePreset(); }, kd::tr("Save the selected clip's color effects as a reusable preset"));
  addAction(QStringLiteral("edit.saveEffects"), kd::tr("Save &Effects as Preset..."), {},
            [this]() { saveEffectsPreset(); },
            kd::tr("Save all effects of the selected clip, with their settings, under My Presets in the Effects "
                   "library"));
  addAction(QStringLiteral("edit.toggleEnabled"), kd::tr("Enable / Disable Clip"),
            QKeySequence(QStringLiteral("Shift+E")), [this]() { toggleClipsEnabled(); });
  // Link and Unlink share one method, with the flag giving the state the selected clips should end
  // in. It is therefore not a toggle, unlike Enable / Disable Clip.
  addAction(QStringLiteral("edit.link"), kd::tr("&Link Clips"), QKeySequence(QStringLiteral("Ctrl+L")),
            [this]() { setClipsLinked(true); }, kd::tr("Group selected clips so they move, trim and split together"));
  addAction(QStringLiteral("edit.unlink"), kd::tr("&Unlink Clips"), QKeySequence(QStringLiteral("Ctrl+Shift+L")),
            [this]() { setClipsLinked(false); });
  addAction(QStringLiteral("edit.shortcuts"), kd::tr("&Keyboard Shortcuts..."), {},
            [this]() { editShortcuts(); });
}

// Also creates some commands whose ids begin with file, because an id's prefix does not have to
// match the method that makes it. The view and track commands come last, which puts them after
// these in actionIds_.
void MainWindow::createTimelineActions() {
  addAction(QStringLiteral("timeline.split"), kd::tr("&Split at Playhead"), QKeySequence(QStringLiteral("Ctrl+K")),
            [this]() { splitAtPlayhead(); }, kd::tr("Split selected clips (or all unlocked tracks) at the playhead"));
  // The flag picks the side: true trims the start and false, in the next command, trims the end.
  addAction(QStringLiteral("timeline.trimStart"), kd::tr("Trim Start to Playhead"), QKeySequence(QStringLiteral("Q")),
            [this]() { trimToPlayhead(true); },
            kd::tr("Remove the part of the selected clips (or of all clips under the playhead) before the playhead"));
  addAction(QStringLiteral("timeline.trimEnd"), kd::tr("Trim End to Playhead"), QKeySequence(QStringLiteral("W")),
            [this]() { trimToPlayhead(false); },
            kd::tr("Remove the part of the selected clips (or of all clips under the playhead) after the playhead"));
  // Nudges are signed frame counts, negative for earlier. The four nudge commands differ only in
  // that number: -1, 1, -10 and 10.
  addAction(QStringLiteral("timeline.nudgeLeft"), kd::tr("Nudge Left"), QKeySequence(QStringLiteral("Alt+Left")),
            [this]() { nudgeClips(-1); }, kd::tr("Move the selected clips one frame earlier"));
  addAction(QStringLiteral("timeline.nudgeRight"), kd::tr("Nudge Right"), QKeySequence(QStringLiteral("Alt+Right")),
            [this]() { nudgeClips(1); }, kd::tr("Move the selected clips one frame later"));
  addAction(QStringLiteral("timeline.nudgeLeft10"), kd::tr("Nudge Left 10 Frames"),
            QKeySequence(QStringLiteral("Alt+Shift+Left")), [this]() { nudgeClips(-10); });
  addAction(QStringLiteral("timeline.nudgeRight10"), kd::tr("Nudge Right 10 Frames"),
            QKeySequence(QStringLiteral("Alt+Shift+Right")), [this]() { nudgeClips(10); });
  // Slip changes which part of the recording a clip shows and leaves its place alone, while slide
  // below moves the clip and leaves its recording part alone. Both take a signed number of frames.
  addAction(QStringLiteral("timeline.slipEarlier"), kd::tr("Slip Earlier"),
            QKeySequence(QStringLiteral("Ctrl+Shift+Left")), [this]() { slipClip(-1); },
            kd::tr("The selected clip stays where it is and shows a part of its recording one frame earlier"));
  addAction(QStringLiteral("timeline.slipLater"), kd::tr("Slip Later"), QKeySequence(QStringLiteral("Ctrl+Shift+Right")),
            [this]() { slipClip(1); },
            kd::tr("The selected clip stays where it is and shows a part of its recording one frame later"));
  // For example, take a clip covering frames 100 to 149 with neighbours touching it on both sides.
  // One slide to the left puts it on 99 to 148: the clip before ends one frame sooner and the clip
  // after starts one frame sooner, at 149.
  addAction(QStringLiteral("timeline.slideLeft"), kd::tr("Slide Left"), QKeySequence(QStringLiteral("Ctrl+Left")),
            [this]() { slideClip(-1); },
            kd::tr("Move the selected clip one frame earlier between its neighbours: the clip before gets shorter, "
                   "the clip after longer"));
  addAction(QStringLiteral("timeline.slideRight"), kd::tr("Slide Right"), QKeySequence(QStringLiteral("Ctrl+Right")),
            [this]() { slideClip(1); },
            kd::tr("Move the selected clip one frame later between its neighbours: the clip before gets longer, "
                   "the clip after shorter"));
  addAction(QStringLiteral("timeline.setIn"), kd::tr("Set &In Point"), QKeySequence(QStringLiteral("I")),
            [this]() { setInOutPoint(true); });
  addAction(QStringLiteral("timeline.setOut"), kd::tr("Set &Out Point"), QKeySequence(QStringLiteral("O")),
            [this]() { setInOutPoint(false); });
  addAction(QStringLiteral("timeline.clearInOut"), kd::tr("Clear In/Out"), QKeySequence(QStringLiteral("Alt+X")),
            [this]() {
              (void)document_->edit(kd::tr("Clear In/Out"), [](Sequence& sequence) {
                // Minus one stands for a point that is not set. Zero could not serve, since it is
                // the first frame of the timeline and a valid position.
                sequence.inPoint = -1;
                sequence.outPoint = -1;
                return true;
              });
            });
  addAction(QStringLiteral("timeline.marker"), kd::tr("Add &Marker"), QKeySequence(QStringLiteral("M")),
            [this]() { addMarkerAtPlayhead(); });
  // The dialog works on the document itself, passed by reference, so document_ is dereferenced
  // when the command runs and not when it is created.
  addAction(QStringLiteral("file.chapters"), kd::tr("C&hapters for YouTube..."), {},
            [this]() { showChaptersDialog(*document_, this); },
            kd::tr("The markers as a list of times and names for the video's description"));
  // Without the user's own OAuth client there is no way to publish, so no command either.
  youTubeAccount_ = new YouTubeAccount(this);
  // The account object has to be made first because it supplies the client id. The id is tested
  // only while the actions are being created, so one entered later does not bring the command up
  // by itself.
  if (!youTubeAccount_->clientId().isEmpty())
    addAction(QStringLiteral("file.upload"), kd::tr("&Upload to YouTube..."), {}, [this]() { showUploadDialog({}); },
              kd::tr("Send finished videos to your YouTube channel, at once or to be published at a planned time"));
  createTimelineViewActions();
  createTimelineTrackActions();
}

void MainWindow::createTimelineViewActions() {
  // No handler is given, because a checkable action must react to its state and not just to a
  // click. It starts switched on, and this method neither reads nor stores that state in the
  // settings.
  QAction* snap = addAction(QStringLiteral("timeline.snap"), kd::tr("S&napping"), QKeySequence(QStringLiteral("N")));
  snap->setCheckable(true);
  snap->setChecked(true);
  // toggled also fires when code changes the check mark, whereas triggered answers only to
  // activation. Connecting after setChecked keeps the initial state from running the slot.
  connect(snap, &QAction::toggled, this, [this](bool on) {
    // The check allows for the action being toggled while there is no timeline view.
    if (timelineView_) timelineView_->setSnapping(on);
  });
  QAction* closeGaps = addAction(QStringLiteral("timeline.closeGaps"), kd::tr("Close &Gaps"), {}, {},
                                 kd::tr("The place a moved or deleted clip leaves closes: the clips after it move up"));
  closeGaps->setCheckable(true);
  // Starts from the stored setting. This happens before the connection below, so restoring it
  // neither writes the setting back nor shows the status message.
  closeGaps->setChecked(closeGapsSetting());
  connect(closeGaps, &QAction::toggled, this, [this](bool on) {
    // The setting is stored whether or not the view exists, so the choice is kept in either case.
    // The message then explains the new behaviour for five seconds, since the timeline itself may
    // look unchanged.
    setCloseGapsSetting(on);
    if (timelineView_) timelineView_->setCloseGaps(on);
    statusBar()->showMessage(on ? kd::tr("Close Gaps is on: the place a moved or deleted clip leaves closes.")
                                : kd::tr("Close Gaps is off: a moved or deleted clip leaves its place empty."),
                             5000);
  });
  QAction* zoomIn = addAction(QStringLiteral("timeline.zoomIn"), kd::tr("Zoom &In"), QKeySequence(QStringLiteral("+")),
                              [this]() { timelineView_->zoomIn(); });
  // On a US keyboard the plus sign is Shift with the equals key, so the second key lets the user
  // zoom in without holding Shift.
  setSecondShortcut(zoomIn, QKeySequence(QStringLiteral("=")));
  addAction(QStringLiteral("timeline.zoomOut"), kd::tr("Zoom &Out"), QKeySequence(QStringLiteral("-")),
            [this]() { timelineView_->zoomOut(); });
  QAction* zoomFit =
      addAction(QStringLiteral("timeline.zoomFit"), kd::tr("Zoom to &Fit"), QKeySequence(QStringLiteral("Shift+Z")),
                [this]() { timelineView_->zoomToFit(); });
  setSecondShortcut(zoomFit, QKeySequence(Qt::Key_Backslash));
}

void MainWindow::createTimelineTrackActions() {
  // Track changes go through document_->edit, with the command's name as its label and the change
  // as a callback on the sequence, instead of altering the sequence directly. The result is
  // dropped on purpose, hence the cast to void.
  addAction(QStringLiteral("timeline.addVideoTrack"), kd::tr("Add &Video Track"), {}, [this]() {
    (void)document_->edit(kd::tr("Add Video Track"), [](Sequence& sequence) {
      sequence.addTrack(TrackKind::Video);
      return true;
    });
  });
  addAction(QStringLiteral("timeline.addAudioTrack"), kd::tr("Add A&udio Track"), {}, [this]() {
    (void)document_->edit(kd::tr("Add Audio Track"), [](Sequence& sequence) {
      sequence.addTrack(TrackKind::Audio);
      return true;
    });
  });
  // Follows the same pattern, but the change is an existing function passed by name instead of a
  // lambda.
  addAction(QStringLiteral("timeline.addSubtitleTrack"), kd::tr("Add Su&btitle Track"), {},
            [this]() { (void)document_->edit(kd::tr("Add Subtitle Track"), addSubtitleTrackEdit); });
  // playheadFrame() is evaluated when the command runs, so the title lands at the playhead's
  // position at that moment.
  addAction(QStringLiteral("timeline.addTitle"), kd::tr("Add &Title"), QKeySequence(QStringLiteral("T")),
            [this]() { (void)addTitleAt(QStringLiteral("title"), playheadFrame(), -1); }, kd::tr("Add a text title at the playhead on a free track above V1"));
  addAction(QStringLiteral("timeline.addTransition"), kd::tr("Add Cross &Dissolve"),
            QKeySequence(QStringLiteral("Ctrl+Shift+D")), [this]() { (void)addTransitionAtNearestCut(QStringLiteral("crossfade")); },
            kd::tr("Add a crossfade at the cut nearest the playhead"));
  addAction(QStringLiteral("timeline.addSubtitle"), kd::tr("Add S&ubtitle at Playhead"),
            QKeySequence(QStringLiteral("Shift+T")), [this]() { (void)addSubtitleAtPlayhead(); });
  addAction(QStringLiteral("file.importSubtitles"), kd::tr("Import Su&btitles (SRT/VTT)..."), {},
            [this]() { (void)importSubtitles({}, true); });
  addAction(QStringLiteral("file.exportSubtitles"), kd::tr("Export Subti&tles (SRT/VTT)..."), {},
            [this]() { (void)exportSubtitles({}, true); });
}

// Sets up the two stored preview options first and then the transport commands. Each option is
// read from the settings, shown as a check mark, passed to playback_ and only then connected for
// later changes.
void MainWindow::createPlaybackActions() {
  QSettings settings;
  QAction* proxies = addAction(QStringLiteral("play.useProxies"), kd::tr("Use &Proxies for Preview"),
                               QKeySequence(QStringLiteral("Ctrl+Shift+P")), {},
                               kd::tr("Preview decodes proxies where they exist; export always uses originals"));
  proxies->setCheckable(true);
  // Proxies count as on when nothing has been stored yet, while hardware decoding below counts as
  // off.
  proxies->setChecked(settings.value(QStringLiteral("preview/useProxies"), true).toBool());
  // The state is passed on explicitly because toggled is not connected yet. Even if it were, an
  // action that stays unchecked emits nothing, so a value of false would never reach the
  // controller.
  playback_->setUseProxies(proxies->isChecked());
  connect(proxies, &QAction::toggled, this, [this](bool on) {
    // A fresh QSettings is made here because the local settings object is gone by the time the
    // slot runs. Capturing that one by reference would leave a dangling reference.
    QSettings().setValue(QStringLiteral("preview/useProxies"), on);
    playback_->setUseProxies(on);
    refreshPreviewStatus();
  });
  QAction* hardware = addAction(
      QStringLiteral("play.hardwareDecoding"), kd::tr("&Hardware Decoding"), {}, {},
      kd::tr("Decode preview video on the graphics card. Off by default: on most PCs the processor is faster, "
             "because copying pictures back from the GPU costs more than it saves. Can help weak laptops with 4K "
             "HEVC."));
  hardware->setCheckable(true);
  // Only this exact key is read, and the slot below writes the same one. The two names must stay
  // equal or the choice would be lost at the next start.
  hardware->setChecked(settings.value(QStringLiteral("preview/hardwareDecodingV2"), false).toBool());
  playback_->setHardwareDecoding(hardware->isChecked());
  connect(hardware, &QAction::toggled, this, [this](bool on) {
    QSettings().setValue(QStringLiteral("preview/hardwareDecodingV2"), on);
    playback_->setHardwareDecoding(on);
    refreshPreviewStatus();
  });

  // Space, the arrows and the letter keys work across the whole window. A focused text field can
  // still claim such a key for typing, because Qt first offers it to the focused widget as a
  // shortcut override.
  addAction(QStringLiteral("play.toggle"), kd::tr("&Play / Pause"), QKeySequence(Qt::Key_Space),
            [this]() { playback_->togglePlay(); });
  addAction(QStringLiteral("play.stop"), kd::tr("&Stop"), QKeySequence(), [this]() { playback_->stop(); });
  // J, K and L are the customary shuttle keys of editing programs: reverse, pause and forward. The
  // letters are also written into the texts, so a user who assigns other keys will still see them
  // there.
  addAction(QStringLiteral("play.reverse"), kd::tr("Play &Reverse (J)"), QKeySequence(QStringLiteral("J")),
            [this]() { playback_->shuttleReverse(); });
  addAction(QStringLiteral("play.pause"), kd::tr("Pa&use (K)"), QKeySequence(QStringLiteral("K")),
            [this]() { playback_->pause(); });
  addAction(QStringLiteral("play.forward"), kd::tr("Play &Forward (L)"), QKeySequence(QStringLiteral("L")),
            [this]() { playback_->shuttleForward(); });
  // The four step commands share stepFrames with a signed count, negative for backwards.
  addAction(QStringLiteral("play.prevFrame"), kd::tr("Previous Frame"), QKeySequence(Qt::Key_Left),
            [this]() { stepFrames(-1); });
  addAction(QStringLiteral("play.nextFrame"), kd::tr("Next Frame"), QKeySequence(Qt::Key_Right),
            [this]() { stepFrames(1); });
  addAction(QStringLiteral("play.back10"), kd::tr("Back 10 Frames"), QKeySequence(QStringLiteral("Shift+Left")),
            [this]() { stepFrames(-10); });
  addAction(QStringLiteral("play.fwd10"), kd::tr("Forward 10 Frames"), QKeySequence(QStringLiteral("Shift+Right")),
            [this]() { stepFrames(10); });
  addAction(QStringLiteral("play.start"), kd::tr("Jump to Start"), QKeySequence(Qt::Key_Home), [this]() { seek(0); });
  // The last frame is one less than the duration, because frames count from zero: a duration of
  // 250 jumps to 249. An empty timeline gives 0 - 1 = -1, which the maximum raises to 0. The type
  // is spelled out so both arguments of std::max agree.
  addAction(QStringLiteral("play.end"), kd::tr("Jump to End"), QKeySequence(Qt::Key_End),
            [this]() { seek(std::max<qint64>(0, document_->sequence().duration() - 1)); });
  addAction(QStringLiteral("play.prevCut"), kd::tr("Previous Cut"), QKeySequence(Qt::Key_Up),
            [this]() { seekToCut(false); });
  addAction(QStringLiteral("play.nextCut"), kd::tr("Next Cut"), QKeySequence(Qt::Key_Down),
            [this]() { seekToCut(true); });
}

void MainWindow::createHelpActions() {
  addAction(QStringLiteral("help.plugins"), kd::tr("&Plugins..."), {}, [this] { showPluginsDialog(); });
  addAction(QStringLiteral("help.diagnostics"), kd::tr("&Diagnostics..."), {}, [this]() { showDiagnosticsDialog(); });
  // The log path is asked for at the click. absolutePath() then drops the file name, leaving the
  // folder that holds the log.
  addAction(QStringLiteral("help.logs"), kd::tr("Open &Log Folder"), {},
            []() { revealInFileManager(QFileInfo(Log::filePath()).absolutePath()); });
  addAction(QStringLiteral("help.clearCache"), kd::tr("Clear &Thumbnail Cache"), {},
            [this]() { clearThumbnailCache(); });
  addAction(QStringLiteral("help.tutorial"), kd::tr("Help for &Beginners"), {}, [this]() { offerTutorial(); },
            kd::tr("A short tour: bring in a video, cut it, add a title and an effect, export"));
  // Problem reports and feedback open the same dialog with the same log path. They differ in the
  // report kind and in the last flag, true here and false for feedback.
  addAction(QStringLiteral("help.report"), kd::tr("&Report a Problem..."), {},
            [this]() { showReportDialog(ReportKind::Problem, Log::filePath(), true); },
            kd::tr("Tell Kadrelino's developer about something that does not work"));
  addAction(QStringLiteral("help.findCommand"), kd::tr("&Find a Command..."), QKeySequence(QStringLiteral("Ctrl+F")),
            [this]() { openCommandSearch(); },
            kd::tr("Type what you want to do and press Enter, instead of looking through the menus"));
  // The address is built when the command runs, so it follows the language in use at that moment.
  // The status tip is fixed when the action is created.
  addAction(QStringLiteral("help.manual"), kd::tr("&Manual"), QKeySequence(Qt::Key_F1),
            []() { openWebAddress(manualAddress(currentLanguage())); },
            kd::tr("Opens the Kadrelino manual on %1").arg(productDomain()));
  addAction(QStringLiteral("help.feedback"), kd::tr("Give &Feedback..."), {},
            [this]() { showReportDialog(ReportKind::Feedback, Log::filePath(), false); });
  // Only emits a signal. The check itself is up to whatever is connected to it, which keeps this
  // class free of that work.
  addAction(QStringLiteral("help.checkUpdates"), kd::tr("Check for &Updates..."), {},
            [this]() { Q_EMIT checkForUpdatesRequested(); },
            kd::tr("Ask %1 whether there is a newer Kadrelino").arg(productDomain()));
  addAction(QStringLiteral("help.whatsNew"), kd::tr("&What's New in Kadrelino"), {},
            [this]() { showWhatsNew(); }, kd::tr("What this version of Kadrelino brought"));
  addAction(QStringLiteral("help.about"), kd::tr("&About Kadrelino"), {}, [this]() { showAboutDialog(0); });
  // With no support address there is nothing to open, so the command is left out and menus that
  // list its id skip it.
  if (!supportAddress().isEmpty())
    addAction(QStringLiteral("help.support"), kd::tr("&Support Kadrelino..."), {},
              [this]() { showSupportDialog(); },
              kd::tr("Pay an amount you choose towards Kadrelino's development"));
  // Opens the same dialog as About, passing 1 where that command passes 0.
  addAction(QStringLiteral("help.licenses"), kd::tr("&Licenses"), {}, [this]() { showAboutDialog(1); },
            kd::tr("The open source software Kadrelino uses, with its licenses and source code"));
}

// Fills a menu from a list of ids, in which a single dash stands for a separator. The actions are
// shared and not copied: one command can sit in several menus and shows the same text, key, check
// mark and enabled state in each.
void MainWindow::addActionsToMenu(QWidget* menu, const QStringList& ids) {
  for (const QString& id : ids) {
    if (id == QLatin1String("-")) {
      // The separator belongs to the menu and is deleted with it, while the commands belong to the
      // window and outlive any menu that shows them.
      auto* separator = new QAction(menu);
      separator->setSeparator(true);
      menu->addAction(separator);
    } else if (QAction* found = action(id)) {
      // Ids without an action add nothing. If that leaves two separators side by side, a QMenu by
      // default shows them as one.
      menu->addAction(found);
    }
  }
}

// Applies the user's keys in two passes, so that a stored key wins over another command's default.
// If the user gave Ctrl+K to Add Marker, the first pass sets and records it, and the second finds
// Split at Playhead with the default Ctrl+K and clears it. One pass could not do this, since the
// command losing its key may come earlier in the list. The actions must exist before the call.
void MainWindow::loadShortcuts() {
  QSettings settings;
  settings.beginGroup(kShortcutsGroup);
  // Keys are compared as portable text, the same form in which they are stored.
  QSet<QString> taken;
  for (const QString& id : actionIds_) {
    QAction* found = action(id);
    // A missing entry means the user kept the default. An entry with empty text is different: it
    // passes this test, turns into an empty sequence and takes the key away from the command.
    if (!found || !settings.contains(id)) continue;
    applyShortcut(found, QKeySequence(settings.value(id).toString(), QKeySequence::PortableText));
    // Commands left without a key claim nothing, so the empty text does not enter the set.
    if (!found->shortcut().isEmpty()) taken.insert(found->shortcut().toString(QKeySequence::PortableText));
  }
  for (const QString& id : actionIds_) {
    QAction* found = action(id);
    // Commands with a stored entry are skipped, so the second pass does not clear a key the user
    // chose. Those without a key have nothing to give up.
    if (!found || settings.contains(id) || found->shortcut().isEmpty()) continue;
    // Clears the key on the action only. Nothing is written to the settings here.
    if (taken.contains(found->shortcut().toString(QKeySequence::PortableText))) applyShortcut(found, {});
  }
}

// Applies new keys at once and stores only those that differ from the shipped ones. The map may
// hold just some of the commands, and the rest keep their current key.
void MainWindow::storeShortcuts(const QHash<QString, QKeySequence>& keys) {
  QSettings settings;
  settings.beginGroup(kShortcutsGroup);
  for (const QString& id : actionIds_) {
    QAction* found = action(id);
    if (!found) continue;
    // contains() is asked first because an empty key in the map means the command should have
    // none, while an absent id means no change. value() alone would give an empty key for both. A
    // default that loadShortcuts cleared counts as the current key here, so it gets stored as
    // empty.
    const QKeySequence key = keys.contains(id) ? keys.value(id) : found->shortcut();
    applyShortcut(found, key);
    // Going back to the default deletes the entry. For example, moving Split at Playhead from
    // Ctrl+K to Ctrl+B stores Ctrl+B, and moving it back to Ctrl+K removes the entry, so the
    // command follows its built-in default again.
    if (key == found->property("defaultShortcut").value<QKeySequence>())
      settings.remove(id);
    else
      settings.setValue(id, key.toString(QKeySequence::PortableText));
  }
}

// Brings texts and enabled states in line with the undo history, the selection and what has been
// copied. It reads everything anew and keeps no state of its own, so it can be repeated freely,
// and it has to run after any of those change.
void MainWindow::updateEditActions() {
  const UndoHistory& history = document_->history();
  if (QAction* undo = action(QStringLiteral("edit.undo"))) {
    // The index counts the steps in effect, out of count() recorded ones. With three steps and one
    // undone it is 2 of 3, so both undo and redo are possible. At 0 there is nothing to undo, and
    // at 3 nothing to redo.
    const bool can = history.index() > 0;
    undo->setEnabled(can);
    // Step names can contain an ampersand, which Qt would take as the mark of a menu access key.
    // escapeMnemonic guards the inserted name, while the ampersand before Undo stays active.
    undo->setText(can ? kd::tr("&Undo %1").arg(escapeMnemonic(history.undoText())) : kd::tr("&Undo"));
    updateActionToolTip(undo);
  }
  if (QAction* redo = action(QStringLiteral("edit.redo"))) {
    const bool can = history.index() < history.count();
    redo->setEnabled(can);
    redo->setText(can ? kd::tr("&Redo %1").arg(escapeMnemonic(history.redoText())) : kd::tr("&Redo"));
    updateActionToolTip(redo);
  }
  const bool selected = !document_->selection().isEmpty();
  // These commands need at least one selected clip. A new command that acts on the selection has
  // to be listed here, or it stays enabled with nothing selected.
  static const char* const kSelectionActions[] = {
      "edit.cut",           "edit.copy",           "edit.duplicate",      "timeline.nudgeLeft",
      "timeline.nudgeRight", "timeline.nudgeLeft10", "timeline.nudgeRight10", "timeline.slipEarlier",
      "timeline.slipLater", "timeline.slideLeft",  "timeline.slideRight", "edit.delete",
      "edit.rippleDelete",  "edit.toggleEnabled",  "edit.copyAttributes", "edit.link",
      "edit.unlink",        "edit.copyGrade",      "edit.copyEffects",    "edit.saveGrade",
      "edit.saveEffects",   "timeline.makeCompound"};
  // Disabling an action also silences its key, so the handler cannot be reached through the
  // shortcut either. Ids with no action are passed over.
  for (const char* id : kSelectionActions)
    if (QAction* found = action(QString::fromLatin1(id))) found->setEnabled(selected);
  // Pasting needs a target as well as something copied. For attributes either part is enough: a
  // held volume without a held transform enables the command once a clip is selected.
  const std::pair<const char*, bool> pastes[] = {{"edit.pasteAttributes", hasHeldTransform_ || hasHeldVolume_},
                                                 {"edit.pasteGrade", gradeClipboardFilled_},
                                                 {"edit.pasteEffects", effectsClipboardFilled_}};
  for (const auto& [id, filled] : pastes)
    if (QAction* found = action(QString::fromLatin1(id))) found->setEnabled(selected && filled);
  // Runs last, so for any action set both above and in that method, its result is the one that
  // stays.
  updateTimelineCommandActions();
}

}  // namespace kd
