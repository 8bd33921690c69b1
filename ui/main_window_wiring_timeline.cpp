// The timeline view's requests: drops from the desktop and the library, its context menus' commands
// and its messages, and the panel's way back out of a compound clip.

#include <QAction>
#include <QStatusBar>

#include "model/document/project_document.h"
#include "ui/inspector/effect_stack_editor.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_view.h"

namespace kd {
namespace {

// Turns the timeline view's signals into window commands and shows its messages in the status bar
// for this many milliseconds. Drops bring the frame, and mostly the track, under the pointer,
// where the library's add requests use the playhead and -1 for the track. At the end the panel
// gets its back action, and its breadcrumbs follow the document's compound level.
constexpr int kTimelineMessageMs = 4000;

}  // namespace

void MainWindow::wireTimelineView() {
  TimelineView* view = timelineView_;
  connect(view, &TimelineView::statusMessage, this, [this](const QString& text) {
    // An empty text takes the present message away at once instead of waiting for its time to run
    // out.
    if (text.isEmpty())
      statusBar()->clearMessage();
    else
      statusBar()->showMessage(text, kTimelineMessageMs);
  });
  // The drop's frame and track indices go along with the paths, whereas the media bin's import
  // passes the paths alone.
  connect(view, &TimelineView::filesDropped, this,
          [this](const QStringList& paths, qint64 frame, int videoTrack, int audioTrack) {
            importFiles(paths, true, frame, videoTrack, audioTrack);
          });
  connect(view, &TimelineView::fileDroppedOnSlot, this, &MainWindow::importIntoSlot);
  connect(view, &TimelineView::titleDropped, this,
          [this](const QString& styleId, qint64 frame, int track) { (void)addTitleAt(styleId, frame, track); });
  connect(view, &TimelineView::elementDropped, this,
          [this](const QString& id, qint64 frame, int track) { (void)addSticker(id, frame, track); });
  connect(view, &TimelineView::soundDropped, this,
          [this](const QString& id, qint64 frame, int track) { (void)addSound(id, frame, track); });
  connect(view, &TimelineView::templateDropped, this,
          [this](const QString& templateId, qint64 frame) { (void)addTemplate(templateId, frame); });
  connect(view, &TimelineView::presetDropped, this, &MainWindow::applyPresetById);
  connect(view, &TimelineView::analysisEffectDropped, this,
          [this](const QString& effectId, const QString& clipId) { (void)runEffectAnalysisOn(effectId, clipId); });
  connect(view, &TimelineView::pasteRequested, this, &MainWindow::pasteClipsAt);
  // The signal has no arguments: what is split is decided by the action, and a missing action
  // makes the request do nothing.
  connect(view, &TimelineView::splitRequested, this, [this]() {
    if (QAction* split = action(QStringLiteral("timeline.split"))) split->trigger();
  });
  // Through the command, so the outer playhead is kept for the way back.
  connect(view, &TimelineView::compoundOpenRequested, this, &MainWindow::openCompound);
  connect(view, &TimelineView::curveEditorRequested, this,
          [this](const QString& clipId, qint64 keyFrame) { openCurveEditor(clipId, keyFrame, true); });

  // The action is looked up once, here, so it must be registered before this runs.
  timelinePanel_->setBackAction(action(QStringLiteral("timeline.closeCompound")));
  // The path is read afresh from the document at each change of level, so the breadcrumbs need no
  // state of their own.
  connect(document_, &ProjectDocument::compoundLevelChanged, this,
          [this]() { timelinePanel_->setBreadcrumbs(document_->compoundPath()); });
}

}  // namespace kd
