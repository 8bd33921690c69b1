// Remove Background and Cut Out an Object: the two commands, the pick of an object on one frame, the
// one job queue that fills the clips' matte files in the background (jobs are queued 400 ms after the
// last change of the sequence, and at once after a command), and the job's progress on the viewer.
// Nothing here computes a matte on the GUI thread.

#include <QSet>
#include <QStatusBar>
#include <QTimer>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "ml/cutout/cutout_jobs.h"
#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/object_model.h"
#include "ml/ui/cutout_model_offers.h"
#include "ml/ui/object_pick_dialog.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "ui/inspector/clip_inspector.h"  // the panel holds the page by a QPointer
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"
#include "ui/selection_order.h"

namespace kd {
namespace {

// Writes cutout settings onto clips through the document's edit and then has queuePendingCutouts
// hand the needed frame ranges to cutoutJobs_. The jobs' signals come back to showCutoutProgress,
// which updates the viewer, and to cutoutJobFinished, which reports the end. Media whose job
// failed goes into failedCutoutMedia_ and is passed over by the queue until a command is given for
// it again or the project is reset. registerCutoutActions creates the jobs object and the timer,
// so it has to run before the rest.
constexpr int kCutoutMessageMs = 8000;
constexpr int kCutoutDebounceMs = 400;
// The pick dialog's frame is read no larger than this.
const QSize kPickFrameBox(1280, 720);

}  // namespace

void MainWindow::registerCutoutActions() {
  // The jobs object may exist already; a second one would split the queue and lose the connections
  // of the first.
  if (!cutoutJobs_) cutoutJobs_ = new CutoutJobs(this);
  cutoutTimer_ = new QTimer(this);
  cutoutTimer_->setSingleShot(true);
  cutoutTimer_->setInterval(kCutoutDebounceMs);
  connect(cutoutTimer_, &QTimer::timeout, this, &MainWindow::queuePendingCutouts);
  // Starting a running timer begins its interval again, so a burst of edits gives one pass:
  // changes at 0, 100 and 300 ms lead to a single timeout at 700 ms. The qOverload picks the
  // start() that takes no interval.
  connect(document_, &ProjectDocument::sequenceChanged, cutoutTimer_, qOverload<>(&QTimer::start));
  // Jobs and remembered failures belong to the project that was replaced, so both go before the
  // timer starts a pass over the new one.
  connect(document_, &ProjectDocument::projectReset, this, [this] {
    cutoutJobs_->cancelAll();
    failedCutoutMedia_.clear();
    cutoutTimer_->start();
  });
  // Newly finished frames change what the viewer should show even while playback stands still,
  // hence the refresh.
  connect(cutoutJobs_, &CutoutJobs::progressChanged, playback_, &PlaybackController::refresh);
  connect(cutoutJobs_, &CutoutJobs::progressChanged, this, &MainWindow::showCutoutProgress);
  connect(cutoutJobs_, &CutoutJobs::finished, this, &MainWindow::showCutoutProgress);
  connect(cutoutJobs_, &CutoutJobs::finished, this, &MainWindow::cutoutJobFinished);
  // The progress text depends on the clip under the playhead, so moving the playhead updates it,
  // as does changing the sequence below.
  connect(playback_, &PlaybackController::positionChanged, this, &MainWindow::showCutoutProgress);
  connect(document_, &ProjectDocument::sequenceChanged, this, &MainWindow::showCutoutProgress);

  addAction(QStringLiteral("clip.removeBackground"), kd::tr("Remove &Background"), {}, [this] { removeBackgroundCommand(); },
            kd::tr("Keeps the people in the selected video clips and removes what is behind them (again: brings it "
                   "back)"));
  addAction(QStringLiteral("clip.cutOutObject"), kd::tr("Cut Out an &Object..."), {}, [this] { cutOutObjectCommand(); },
            kd::tr("Click an object in the selected clip: it is kept, followed through the clip, and what is around "
                   "it is removed"));
}

// Returns the selected clips that can be cut out, in orderedIds order. allEnabled may be null;
// with no candidates it is set to true, so callers check for an empty list first.
QStringList MainWindow::cutoutCandidates(bool* allEnabled) const {
  QStringList ids;
  bool all = true;
  const Project& project = document_->project();
  for (const QString& id : orderedIds(document_->selection())) {
    const Clip* clip = document_->sequence().findClip(id);
    if (!clip || !canCutOutClip(project, *clip)) continue;
    ids.append(id);
    all = all && clip->cutout.enabled;
  }
  if (allEnabled) *allEnabled = all;
  return ids;
}

// Works as a toggle for the whole selection. With one clip on and one off, allEnabled is false and
// both end up on; the next call finds both on and switches both off.
void MainWindow::removeBackgroundCommand() {
  bool allEnabled = true;
  const QStringList ids = cutoutCandidates(&allEnabled);
  if (ids.isEmpty()) {
    requireSelection(this, kd::tr("Select the video clips whose background should go."));
    return;
  }
  (void)setRemoveBackground(ids, !allEnabled);
}

void MainWindow::cutOutObjectCommand() {
  // Several clips may be selected, but only the first in order is cut out, because an object is
  // picked on one picture.
  const QStringList ids = cutoutCandidates(nullptr);
  if (ids.isEmpty()) {
    requireSelection(this, kd::tr("Select the video clip with the object to keep."));
    return;
  }
  (void)cutOutObject(ids.first());
}

bool MainWindow::setBackgroundRemoval(const QString& clipId, bool on) { return setRemoveBackground({clipId}, on); }

bool MainWindow::setRemoveBackground(const QStringList& clipIds, bool on) {
  // The checks apply to switching on. Switching off needs no model and works without them.
  if (on) {
    if (!cutoutSupported()) {
      informUser(this, MessageKind::Information, kd::tr("Background removal is not in this copy"),
                 kd::tr("This copy of Kadrelino was built without background removal."));
      return false;
    }
    if (!offerBackgroundModelDownload(this)) {
      // Rebuilds the inspector's page, so its switch shows the unchanged state again.
      inspector_->setCutoutJobs(cutoutJobs_);
      return false;
    }
  }
  for (const QString& id : clipIds) {
    const Clip* clip = document_->sequence().findClip(id);
    // Giving the command again is a request to retry. Failures are kept by media, so this also
    // frees other clips that use the same media.
    if (clip) failedCutoutMedia_.remove(clip->mediaId);
  }
  const bool changed = document_->edit(on ? kd::tr("Remove Background") : kd::tr("Keep Background"),
                                       [&clipIds, on](Sequence& sequence) {
                                         bool any = false;
                                         for (const QString& id : clipIds) {
                                           Clip* clip = sequence.findClip(id);
                                           // Clips already in the wanted state are skipped, and if
                                           // that leaves none the edit reports no change.
                                           if (!clip || clip->cutout.enabled == on) continue;
                                           // Only the switch is changed. The subject and the
                                           // picked points stay, so a clip set to an object comes
                                           // back as an object cutout.
                                           clip->cutout.enabled = on;
                                           any = true;
                                         }
                                         return any;
                                       });
  if (!changed) return false;
  // Switched off, the matte files stay: switching on again shows them at once.
  if (!on) return true;
  // Queued directly instead of waiting for the timer that the sequence change has started.
  queuePendingCutouts();
  statusBar()->showMessage(
      kd::tr("Working out the background. The preview fills in as it goes; you can go on editing."), kCutoutMessageMs);
  return true;
}

bool MainWindow::cutOutObject(const QString& clipId) {
  if (!cutoutSupported()) {
    informUser(this, MessageKind::Information, kd::tr("Cutting out objects is not in this copy"),
               kd::tr("This copy of Kadrelino was built without background removal."));
    return false;
  }
  const Clip* found = document_->sequence().findClip(clipId);
  if (!found || !canCutOutClip(document_->project(), *found)) return false;
  if (!offerObjectModelDownload(this)) return false;
  // The download's event loop may have changed the project: look again.
  found = document_->sequence().findClip(clipId);
  const MediaItem* foundMedia = found ? document_->project().findMedia(found->mediaId) : nullptr;
  if (!found || !foundMedia || !canCutOutClip(document_->project(), *found)) return false;
  // Copies, not pointers: the message boxes and the pick dialog below run event loops, during
  // which the project's clips and media could be moved or replaced.
  const Clip clip = *found;
  const MediaItem media = *foundMedia;

  QString error;
  const ObjectModel* model = ObjectModel::shared(&error);
  if (!model) {
    informUser(this, MessageKind::Warning, kd::tr("The object model could not be loaded"), error);
    return false;
  }
  const qint64 playhead = playheadFrame();
  // The playhead is used if it lies in the clip, with the end excluded. For a clip covering 100 to
  // 150, playhead 149 is kept, while 150 falls back to the first frame, 100.
  const qint64 frame = playhead >= clip.start && playhead < clip.end() ? playhead : clip.start;
  // Goes from timeline frame to source time to source frame. The pick is stored by source frame,
  // so it stays on the same picture if the clip is moved later.
  const int sourceFrame = media.sourceFrameAt(clip.sourceTimeAt(frame, document_->sequence().frameRate));
  std::vector<PromptPoint> earlier;
  // Earlier points are positions on one particular picture, so they are offered again only for
  // that same source frame.
  if (clip.cutout.subject == CutoutSubject::Object && clip.cutout.objectAt == sourceFrame) earlier = clip.cutout.points;

  // Through the decoder like every other read of a media file.
  VideoDecoder decoder;
  QString openError;
  QImage picture;
  // A failed open leaves the picture null, so one check covers opening and decoding. openError
  // tells them apart: if it is empty, the reason comes from the decoder.
  if (decoder.open(media.path, &openError)) picture = decoder.frameAtTime(media.sourceFrameTime(sourceFrame), kPickFrameBox);
  if (picture.isNull()) {
    informUser(this, MessageKind::Warning, kd::tr("The clip could not be read"),
               openError.isEmpty() ? decoder.errorText() : openError);
    return false;
  }

  playback_->pause();
  ObjectPickDialog dialog(picture, model, std::move(earlier), this);
  if (dialog.exec() != QDialog::Accepted) return false;
  const std::vector<PromptPoint> points = dialog.points();
  // Cleared after the dialog is accepted, so cancelling does not make a failed job run again.
  failedCutoutMedia_.remove(media.id);
  const bool changed = document_->edit(kd::tr("Cut Out an Object"), [&](Sequence& sequence) {
    Clip* target = sequence.findClip(clipId);
    if (!target) return false;
    // Compared with the result below: accepting the same points on the same frame of an enabled
    // clip returns false, and the method stops before queuing.
    const CutoutSettings before = target->cutout;
    target->cutout.enabled = true;
    target->cutout.subject = CutoutSubject::Object;
    target->cutout.points = points;
    target->cutout.objectAt = sourceFrame;
    return !(target->cutout == before);
  });
  if (!changed) return false;
  queuePendingCutouts();
  statusBar()->showMessage(
      kd::tr("Following the object through the clip. The preview fills in as it goes; you can go on editing."),
      kCutoutMessageMs);
  return true;
}

void MainWindow::queuePendingCutouts() {
  if (!cutoutJobs_->objectModelReady()) return;
  const Project& project = document_->project();
  for (const Track& track : project.sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      // A failed medium is left out because this runs after each change of the sequence and would
      // otherwise start the same failing job over and over.
      if (!clip.cutout.enabled || !canCutOutClip(project, clip) || failedCutoutMedia_.contains(clip.mediaId)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media) continue;
      // Asks for the source frames this clip uses, not the whole recording. Clips already queued
      // by an earlier pass are handed over again as well.
      const auto [first, last] = clipSourceFrameRange(project.sequence, clip, *media);
      cutoutJobs_->enqueue(*media, clip.cutout, first, last);
    }
  }
}

void MainWindow::showCutoutProgress() {
  QString text;
  double fraction = 0.0;
  // An object being followed goes before the clip under the playhead. The test for all > 0 also
  // guards the division: 30 of 120 frames gives 0.25.
  if (const auto [done, all] = followProgress(); all > 0) {
    text = kd::tr("Following the object: %1 of %2 frames.").arg(done).arg(all);
    fraction = double(done) / all;
  } else {
    const CutoutStatus status = cutoutStatusAt(document_->project(), playheadFrame(), [this](const MediaItem& media) {
      return cutoutJobs_->isBusyWith(media);
    });
    if (status.found) {
      text = (status.object ? kd::tr("Following the object: %1 of %2 frames.")
                            : kd::tr("Removing the background: %1 of %2 frames."))
                 .arg(status.done)
                 .arg(status.total);
      if (!status.frameReady) text += QLatin1Char(' ') + kd::tr("This frame is not worked out yet.");
      // The total may be zero, and the lower limit of 1 keeps the division defined.
      fraction = double(status.done) / std::max(1, status.total);
    }
  }
  // Called even when nothing was found: the empty text and zero fraction then replace whatever was
  // shown before.
  viewerPanel_->canvas()->setJobProgress(text, fraction);
}

void MainWindow::cutoutJobFinished(const QString& mediaId, bool ok, const QString& message) {
  if (ok) {
    statusBar()->showMessage(message, kCutoutMessageMs);
    return;
  }
  // Recorded at once, not in the delayed call below, so a queuing pass that runs in between
  // already skips this media.
  failedCutoutMedia_.insert(mediaId);
  // The ended job may be absent, in which case the background wording is used. The headline is
  // settled now and captured as text, since the jobs object may have moved on by the time the box
  // opens.
  const std::optional<CutoutJob>& job = cutoutJobs_->endedJob();
  const bool object = job && job->settings.subject == CutoutSubject::Object;
  const QString headline = object ? kd::tr("The object was not cut out") : kd::tr("The background was not removed");
  // After the queue has gone on to its next job: the box waits for the user, the queue does not.
  QTimer::singleShot(0, this, [this, headline, message] { informUser(this, MessageKind::Warning, headline, message); });
}

}  // namespace kd
