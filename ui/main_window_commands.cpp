// Where the timeline commands meet the window: their actions (new ones, and the catalogue's entries
// they take over), the panels' requests that reach them, and the enabled state they add.

#include <QAction>

#include "model/document/project_document.h"
#include "playback/viewer/viewer_panel.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

void MainWindow::bindAction(const QString& id, std::function<void()> handler) {
  QAction* found = action(id);
  if (!found) return;
  // The catalogue registered a stand-in that only says the command is not there yet.
  disconnect(found, &QAction::triggered, this, nullptr);
  connect(found, &QAction::triggered, this, [handler = std::move(handler)]() { handler(); });
}

void MainWindow::createTimelineCommands() {
  bindClipboardActions();
  bindAddAtPlayheadActions();
  buildSpeedMenu();
  addBeatActions();
  addProjectActions();
  registerCompoundActions();
  bindSettingsActions();
  bindLookActions();
  bindAttributeActions();
  bindMediaActions();
  bindHelpActions();

  connect(timelineView_, &TimelineView::pasteRequested, this, &MainWindow::pasteClipsAt);
  connect(timelineView_, &TimelineView::titleDropped, this,
          [this](const QString& styleId, qint64 frame, int trackIndex) { (void)addTitleAt(styleId, frame, trackIndex); });
  // A double click opens through the command, so the outer playhead is kept for the way back.
  disconnect(timelineView_, &TimelineView::compoundOpenRequested, this, nullptr);
  connect(timelineView_, &TimelineView::compoundOpenRequested, this, &MainWindow::openCompound);
  timelinePanel_->setBackAction(action(QStringLiteral("timeline.closeCompound")));

  connect(inspector_, &InspectorPanel::maskDrawRequested, this, &MainWindow::drawMaskOnViewer);
  connect(inspector_, &InspectorPanel::trackMaskRequested, this, &MainWindow::trackMaskFromPlayhead);
  connect(inspector_, &InspectorPanel::applyMotionRequested, this,
          [this](const QString& clipId, const QString& maskId) { (void)followTrackedMotion(clipId, maskId, {}); });
  connect(viewerPanel_, &ViewerPanel::snapshotRequested, this, [this]() { (void)saveFrameAsImage({}); });
}

void MainWindow::updateTimelineCommandActions() {
  if (QAction* paste = action(QStringLiteral("edit.paste"))) paste->setEnabled(!clipboard_.clips.empty());
  const bool compoundSelected = !selectedCompoundClip().isEmpty();
  for (const char* id : {"timeline.openCompound", "timeline.breakCompound"})
    if (QAction* found = action(QString::fromLatin1(id))) found->setEnabled(compoundSelected);
  if (QAction* make = action(QStringLiteral("timeline.makeCompound")))
    make->setEnabled(!document_->selection().isEmpty());
  if (QAction* close = action(QStringLiteral("timeline.closeCompound")))
    close->setEnabled(!document_->compoundLevels().empty());
}

}  // namespace kd
