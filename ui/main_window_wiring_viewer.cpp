// The viewer's requests: focus mode and saving the shown frame.

#include "playback/viewer/viewer_panel.h"
#include "ui/main_window.h"

namespace kd {

void MainWindow::wireViewer() {
  connect(viewerPanel_, &ViewerPanel::focusRequested, this, &MainWindow::setFocusMode);
  connect(viewerPanel_, &ViewerPanel::snapshotRequested, this, [this]() { (void)saveFrameAsImage({}); });
}

}  // namespace kd
