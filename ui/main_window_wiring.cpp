// Where the panels' requests meet the window: one file per panel (main_window_wiring_<panel>.cpp)
// lists every request of that panel and what it runs. Each connection is made once, after the docks
// and every action exist. The status sources that are no panel are here.

#include <QStatusBar>

#include "media/proxy_manager.h"
#include "model/document/project_document.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"

namespace kd {

using window::kResultMessageMs;

void MainWindow::connectPanels() {
  wireTimelineView();
  wireInspector();
  wireMediaBin();
  wireLibrary();
  wireViewer();

  connect(proxyManager_, &ProxyManager::proxyFinished, this,
          [this](const QString& mediaId, bool ok, const QString& path, int height, const QString& message) {
            if (ok) document_->setMediaProxy(mediaId, path, height);
            if (!message.isEmpty()) statusBar()->showMessage(message, kResultMessageMs);
            refreshPreviewStatus();
          });
}

}  // namespace kd
