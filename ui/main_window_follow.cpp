// Follow Object Under It: a box drawn round something in the video under a title, sticker or
// picture-in-picture clip, followed forward and back through that video as a background job while
// the user goes on editing, and written as the clip's position keys in one step "Follow Object".
//
// One job at a time. It works on a snapshot of the project and shares only three counters with the
// GUI thread; closing the window stops it and waits, applying nothing.

#include <QFutureWatcher>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <memory>

#include "app/core/translation.h"
#include "ml/ui/cutout_model_offers.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "smart/motion/object_tracker.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"

namespace kd {

// The running job: the request, the counters the worker writes and the GUI thread reads, and the
// stop flag set only when the window closes.
struct FollowJob {
  FollowRequest request;
  std::atomic<int> done{0};
  std::atomic<int> total{1};
  std::atomic<bool> cancel{false};
  QFutureWatcher<ObjectTrack> watcher;
  QTimer timer;
};

namespace {

constexpr int kFollowMessageMs = 8000;
constexpr int kFollowRefreshMs = 250;
// The path is smoothed over this many frames on each side.
constexpr int kFollowSmoothing = 2;

}  // namespace

bool MainWindow::startFollowObject(const QString& clipId) {
  playback_->pause();
  const Sequence& sequence = document_->sequence();
  QString followerId = clipId;
  if (followerId.isEmpty())
    for (const Track& track : sequence.videoTracks)
      for (const Clip& clip : track.clips)
        if (document_->selection().contains(clip.id) && clip.kind != ClipKind::Adjustment) followerId = clip.id;
  const Track* track = nullptr;
  const Clip* follower = sequence.findClipAndTrack(followerId, &track);
  // A sound clip has no picture to place on anything.
  if (!follower || follower->kind == ClipKind::Adjustment || !track || track->kind != TrackKind::Video) {
    requireSelection(this, kd::tr("Select the title or sticker that should follow something."));
    return false;
  }
  // The lock rule holds here as everywhere: a clip on a locked track gets no keys.
  if (warnIfTrackLocked(followerId)) return false;
  const QString name = follower->name;
  if (playheadFrame() < follower->start || playheadFrame() >= follower->start + follower->duration)
    playback_->seek(follower->start + follower->duration / 2);
  if (videoClipBelow(*this, followerId).isEmpty()) {
    statusBar()->showMessage(kd::tr("There is no video under \"%1\" at the playhead to follow.").arg(name),
                             kFollowMessageMs);
    return false;
  }
  if (!offerObjectModelDownload(this)) return false;
  document_->setSelection({followerId});
  statusBar()->showMessage(kd::tr("Draw a box round the person or thing \"%1\" should follow. Esc cancels.").arg(name));
  viewerPanel_->canvas()->startBoxPick(
      kd::tr("Drag a box round what \"%1\" should follow  ·  Esc cancels").arg(name),
      [this, followerId](const QRectF& box) {
        statusBar()->clearMessage();
        if (box.width() <= 0 || box.height() <= 0) return;
        (void)startFollowJob(followerId, box);
      });
  return true;
}

bool MainWindow::startFollowJob(const QString& clipId, const QRectF& box) {
  if (followJob_) {
    statusBar()->showMessage(kd::tr("An object is still being followed. Wait until it is done."), kFollowMessageMs);
    return false;
  }
  if (warnIfTrackLocked(clipId)) return false;
  QString error;
  const FollowRequest request = prepareFollowRequest(document_->project(), clipId, playheadFrame(), &error, box);
  if (!request.valid) {
    statusBar()->showMessage(error, kFollowMessageMs);
    return false;
  }
  auto job = std::make_shared<FollowJob>();
  job->request = request;
  job->total = int(std::clamp<qint64>(request.lastFrame - request.firstFrame, 1, INT32_MAX));
  followJob_ = job;
  connect(&job->watcher, &QFutureWatcher<ObjectTrack>::finished, this, &MainWindow::finishFollowJob);
  job->timer.setInterval(kFollowRefreshMs);
  connect(&job->timer, &QTimer::timeout, this, &MainWindow::showCutoutProgress);
  job->timer.start();
  // The job reads its own copy; the live project is touched only by the finishing edit.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  FollowJob* state = job.get();
  job->watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [snapshot, state]() {
    return trackObject(*snapshot, state->request, [state](int done, int total) {
      state->done = done;
      state->total = std::max(1, total);
      return !state->cancel.load();
    });
  }));
  statusBar()->showMessage(kd::tr("Following the object in the background; you can go on editing."), kFollowMessageMs);
  showCutoutProgress();
  return true;
}

void MainWindow::finishFollowJob() {
  std::shared_ptr<FollowJob> job = std::move(followJob_);
  if (!job) return;
  job->timer.stop();
  showCutoutProgress();
  // The watcher is still delivering this signal: the job goes once it has returned.
  QTimer::singleShot(0, this, [job]() {});
  if (job->cancel) return;
  const ObjectTrack track = job->watcher.result();
  if (track.samples.size() < 2) {
    informUser(this, MessageKind::Warning, kd::tr("The object could not be followed."),
               track.message.isEmpty() ? kd::tr("Try again from a frame where the object is clearly in the picture.")
                                       : track.message);
    return;
  }
  const FollowRequest& request = job->request;
  // The track may have been locked while the job ran.
  if (warnIfTrackLocked(request.followingClipId)) return;
  int keyed = 0;
  (void)document_->edit(kd::tr("Follow Object"), [&](Sequence& copy) {
    Clip* clip = copy.findClip(request.followingClipId);
    keyed = clip ? applyObjectTrack(*clip, track.samples, request.startFrame, kFollowSmoothing, request.videoWidth,
                                    request.videoHeight)
                 : 0;
    return keyed > 0;
  });
  if (keyed < 1) {
    statusBar()->showMessage(kd::tr("The clip that should follow the object was deleted meanwhile."), kFollowMessageMs);
    return;
  }
  statusBar()->showMessage(kd::tr("%1 Drag it in the viewer to change its distance to the object.").arg(track.message),
                           kFollowMessageMs);
}

std::pair<int, int> MainWindow::followProgress() const {
  if (!followJob_) return {0, 0};
  return {followJob_->done.load(), followJob_->total.load()};
}

void MainWindow::cancelFollowJob() {
  if (!followJob_) return;
  followJob_->cancel = true;
  followJob_->watcher.waitForFinished();
}

}  // namespace kd
