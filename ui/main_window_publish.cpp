// Publishing from the window: the upload window on the one queue, and the question before closing
// while a video is on its way.

#include "app/core/translation.h"
#include "publish/ui/upload_dialog.h"
#include "publish/youtube_queue.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"

namespace kd {

void MainWindow::showUploadDialog(const QStringList& files) {
  // The queue outlives every upload window, so uploads go on when the window closes.
  if (!youTubeQueue_) youTubeQueue_ = new YouTubeQueue(youTubeAccount_, this);
  // A closed window waits for its deletion hidden; only a shown one is reused.
  UploadDialog* dialog = nullptr;
  for (UploadDialog* open : findChildren<UploadDialog*>(QString(), Qt::FindDirectChildrenOnly))
    if (open->isVisible()) dialog = open;
  if (!dialog) {
    dialog = new UploadDialog(youTubeAccount_, youTubeQueue_, document_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  dialog->addVideos(files);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

bool MainWindow::mayStopUploads() {
  if (!youTubeQueue_ || youTubeQueue_->currentIndex() == -1) return true;
  if (!askUser(this, MessageKind::Warning, kd::tr("Videos are still uploading"),
               kd::tr("A video is on its way to YouTube. Quit and stop the upload? What is not up yet has to be "
                      "uploaded again."),
               kd::tr("Quit and Stop"), kd::tr("Keep Uploading")))
    return false;
  youTubeQueue_->cancel();
  return true;
}

}  // namespace kd
