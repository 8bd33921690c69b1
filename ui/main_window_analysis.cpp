// What the commands that measure a clip (stabilising, following, automatic colour) share in the
// window: the refusal of a clip on a locked track.

#include <QStatusBar>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/main_window.h"

namespace kd {
namespace {

constexpr int kTrackLockedMessageMs = 4000;

}  // namespace

bool MainWindow::warnIfTrackLocked(const QString& clipId) {
  const Track* track = nullptr;
  if (!document_->sequence().findClipAndTrack(clipId, &track) || !track || !track->locked) return false;
  statusBar()->showMessage(kd::tr("Track %1 is locked.").arg(track->name), kTrackLockedMessageMs);
  return true;
}

}  // namespace kd
