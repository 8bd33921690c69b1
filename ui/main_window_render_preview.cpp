// Render previews in the window: the preview object with its three Timeline commands, its messages in
// the status bar and its ranges above the timeline's ruler.

#include <QStatusBar>

#include "playback/viewer/render_preview.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

void MainWindow::createRenderPreview() {
  RenderPreviewWindow lent;
  lent.addAction = [this](const QString& id, const QString& text, const QKeySequence& key,
                          std::function<void()> handler,
                          const QString& tip) { return addAction(id, text, key, std::move(handler), tip); };
  lent.showStatus = [this](const QString& text, int milliseconds) {
    if (text.isEmpty())
      statusBar()->clearMessage();
    else
      statusBar()->showMessage(text, milliseconds);
  };
  lent.setRenderedRanges = [this](const std::vector<RenderedRange>& ranges) { showRenderedRanges(ranges); };
  renderPreview_ = setupRenderPreviewActions(document_, playback_, this, lent);
  showRenderedRanges(renderPreview_->renderedRanges());
}

void MainWindow::showRenderedRanges(const std::vector<RenderedRange>& ranges) {
  // The view keeps its own range type, so it needs no playback header.
  std::vector<TimelineView::RenderedRange> shown;
  shown.reserve(ranges.size());
  for (const RenderedRange& range : ranges) shown.push_back({range.start, range.end, range.ready});
  timelineView_->setRenderedRanges(shown);
}

}  // namespace kd
