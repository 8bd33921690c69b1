// The media bin's requests: importing, putting media on the timeline, parts, relinking and proxies.

#include <QAction>

#include "media/proxy_manager.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"

namespace kd {

// Routes the media bin's signals to the window: directly to its methods, through a registered
// action, or to the proxy manager for cancelling. It runs once from connectPanels, when mediaBin_
// and proxyManager_ must already be set.
void MainWindow::wireMediaBin() {
  MediaBinPanel* bin = mediaBin_;
  connect(bin, &MediaBinPanel::importRequested, this, [this](const QStringList& paths) { importFiles(paths); });
  connect(bin, &MediaBinPanel::importDialogRequested, this, &MainWindow::importMediaDialog);
  // Triggers the registered action, so the request runs what that action runs; when no action has
  // this id, nothing happens.
  connect(bin, &MediaBinPanel::newProjectRequested, this, [this]() {
    if (QAction* create = action(QStringLiteral("file.new"))) create->trigger();
  });
  connect(bin, &MediaBinPanel::addToTimelineRequested, this, &MainWindow::addClipAtPlayhead);
  connect(bin, &MediaBinPanel::partRequested, this, &MainWindow::choosePart);
  connect(bin, &MediaBinPanel::relinkRequested, this, [this]() {
    if (QAction* relink = action(QStringLiteral("file.relink"))) relink->trigger();
  });
  connect(bin, &MediaBinPanel::proxyRequested, this, &MainWindow::createProxies);
  // The signal carries a list, while the proxy manager cancels one medium per call.
  connect(bin, &MediaBinPanel::proxyCancelRequested, this, [this](const QStringList& mediaIds) {
    for (const QString& id : mediaIds) proxyManager_->cancel(id);
  });
  connect(bin, &MediaBinPanel::proxyDeleteRequested, this, &MainWindow::deleteProxies);
}

}  // namespace kd
