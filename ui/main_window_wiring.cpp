// The panels' requests reaching the window's commands, and the signals the panels and the status bar
// follow. Each connection is made once, when the docks exist.

#include <QAction>
#include <QStatusBar>

#include "app/core/translation.h"
#include "media/proxy_manager.h"
#include "model/document/project_document.h"
#include "playback/viewer/viewer_panel.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_view.h"

namespace kd {
namespace {

constexpr int kTimelineMessageMs = 4000;
constexpr int kResultMessageMs = 6000;

}  // namespace

void MainWindow::connectPanels() {
  connect(timelineView_, &TimelineView::statusMessage, this, [this](const QString& text) {
    if (text.isEmpty())
      statusBar()->clearMessage();
    else
      statusBar()->showMessage(text, kTimelineMessageMs);
  });
  connect(timelineView_, &TimelineView::filesDropped, this,
          [this](const QStringList& paths, qint64 frame, int videoTrack, int audioTrack) {
            importFiles(paths, true, frame, videoTrack, audioTrack);
          });
  connect(timelineView_, &TimelineView::soundDropped, this,
          [this](const QString& id, qint64 frame, int track) { (void)addSound(id, frame, track); });
  connect(timelineView_, &TimelineView::elementDropped, this,
          [this](const QString& id, qint64 frame, int track) { (void)addSticker(id, frame, track); });
  connect(timelineView_, &TimelineView::splitRequested, this, [this]() {
    if (QAction* split = action(QStringLiteral("timeline.split"))) split->trigger();
  });
  connect(timelineView_, &TimelineView::compoundOpenRequested, this,
          [this](const QString& clipId) { document_->enterCompound(clipId); });
  connect(document_, &ProjectDocument::compoundLevelChanged, this,
          [this]() { timelinePanel_->setBreadcrumbs(document_->compoundPath()); });

  connect(viewerPanel_, &ViewerPanel::focusRequested, this, &MainWindow::setFocusMode);

  connect(mediaBin_, &MediaBinPanel::importRequested, this, [this](const QStringList& paths) { importFiles(paths); });
  connect(mediaBin_, &MediaBinPanel::importDialogRequested, this, &MainWindow::importMediaDialog);
  connect(mediaBin_, &MediaBinPanel::newProjectRequested, this, [this]() {
    if (QAction* create = action(QStringLiteral("file.new"))) create->trigger();
  });
  connect(mediaBin_, &MediaBinPanel::addToTimelineRequested, this, &MainWindow::addClipAtPlayhead);
  connect(mediaBin_, &MediaBinPanel::relinkRequested, this, [this]() {
    if (QAction* relink = action(QStringLiteral("file.relink"))) relink->trigger();
  });
  connect(mediaBin_, &MediaBinPanel::proxyRequested, this, &MainWindow::createProxies);
  connect(mediaBin_, &MediaBinPanel::proxyCancelRequested, this, [this](const QStringList& mediaIds) {
    for (const QString& id : mediaIds) proxyManager_->cancel(id);
  });
  connect(proxyManager_, &ProxyManager::proxyFinished, this,
          [this](const QString& mediaId, bool ok, const QString& path, int height, const QString& message) {
            if (ok) document_->setMediaProxy(mediaId, path, height);
            if (!message.isEmpty()) statusBar()->showMessage(message, kResultMessageMs);
            refreshPreviewStatus();
          });
}

}  // namespace kd
