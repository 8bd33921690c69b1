// The Motion menu and its shake commands: Stabilize (measure a clip's camera shake under a progress
// dialog and keep it in one "stabilize" effect, first on the clip) and Remove Stabilization; and the
// video under a clip, which Follow Object and Pin to a Moving Surface start from.

#include <QAction>
#include <QMenu>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>

#include "app/core/translation.h"
#include "export/ui/film_progress.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "media/video_decoder.h"
#include "playback/playback_controller.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "smart/motion/shake_measure.h"
#include "smart/motion/stabilize_effect.h"
#include "smart/motion/surface_pick_dialog.h"
#include "smart/motion/surface_run.h"
#include "ui/kit/message_box.h"
#include "ui/kit/vector_icons.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"

namespace kd {
namespace {

// Carries out the shake and surface commands of the Motion menu. Both follow one pattern: find the
// clips, run a long measurement behind a window-modal progress dialog, then write the result as an
// effect in one document edit. The measurement lets events run, so the document may change
// meanwhile; ids and copied values are carried across it, and the clip is looked up again inside
// the edit. Pinning also needs a second clip, which videoClipBelow() finds under the playhead, and
// a frame from it on which the user marks the surface.
constexpr int kMotionMessageMs = 8000;
// The bar runs over a fixed scale, so its range need not be known before the measurement reports a
// total.
constexpr int kShakeProgressSteps = 1000;
constexpr int kShakeProgressDelayMs = 200;
// The picker shows the frame at most this large.
constexpr int kPickWidth = 1280;
constexpr int kPickHeight = 720;
constexpr int kHighQualityScaling = 1;

// Accepts null, so the result of findMedia() can be passed straight in.
bool isOnlineVideo(const MediaItem* media) {
  return media && !media->missing && media->info.type == MediaType::Video;
}

// The last selected media clip that shows a picture (a still or a video, not sound).
QString lastSelectedPictureClip(const ProjectDocument& document) {
  // Overwritten by each match, so the last one in track and clip order remains; it stays empty
  // when nothing fits.
  QString topId;
  for (const Track& track : document.sequence().videoTracks)
    for (const Clip& clip : track.clips) {
      if (!document.selection().contains(clip.id) || clip.kind != ClipKind::Media) continue;
      const MediaItem* media = document.project().findMedia(clip.mediaId);
      if (media && media->info.type != MediaType::Audio) topId = clip.id;
    }
  return topId;
}

// The frame of the video under the top clip at the playhead, at most the picker's size; null when it
// cannot be read, the reason shown.
QImage surfacePickFrame(QWidget* parent, const ProjectDocument& document, const QString& underId, qint64 playhead) {
  // The clip and its media must both exist, as neither lookup is checked here; pinToSurface()
  // passes an id from videoClipBelow(), which has found both.
  const Sequence& sequence = document.sequence();
  const Clip under = *sequence.findClip(underId);
  const MediaItem underMedia = *document.project().findMedia(under.mediaId);
  VideoDecoder decoder;
  QString openError;
  QImage picture;
  // The decoder wants a time in the file, so the playhead is mapped through the clip first.
  if (decoder.open(underMedia.path, &openError))
    picture = decoder.frameAtTime(under.sourceTimeAt(playhead, sequence.frameRate), QSize(kPickWidth, kPickHeight),
                                  kHighQualityScaling);
  // An empty openError means the file opened and the frame itself failed, so the decoder's own
  // error is shown instead.
  if (picture.isNull())
    informUser(parent, MessageKind::Warning, kd::tr("The clip could not be read"),
               openError.isEmpty() ? decoder.errorText() : openError);
  return picture;
}

// The surface followed from the playhead over the frames the two clips share, behind a window-modal
// progress dialog. False when it was stopped, the project was replaced meanwhile or the surface was
// lost at once (the last two say so).
bool followSurface(MainWindow& window, const QString& topId, const QString& underId, const Quad& corners,
                   SurfaceTrack* track) {
  ProjectDocument* document = window.document();
  const Clip* topNow = document->sequence().findClip(topId);
  const Clip* underNow = document->sequence().findClip(underId);
  if (!topNow || !underNow) return false;
  const qint64 first = std::max(topNow->start, underNow->start);
  // The last shared frame, itself included, hence the minus one. A top clip at 100 lasting 50
  // frames over one at 120 lasting 100 gives 120 to 149.
  const qint64 last = std::min(topNow->start + topNow->duration, underNow->start + underNow->duration) - 1;
  // The maximum is kept at 1 or more, because a QProgressDialog running from 0 to 0 shows a busy
  // bar instead of progress.
  QProgressDialog progress(kd::tr("Following the surface..."), kd::tr("Stop"), 0, int(std::max<qint64>(last - first, 1)),
                           &window);
  useFilmProgressBar(&progress);
  progress.setWindowTitle(kd::tr("Pin to a Moving Surface"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(kShakeProgressDelayMs);
  // The run lets events flow, and an AI call or a finishing job may replace the project meanwhile: it
  // reads a snapshot, and nothing is written when the project was replaced.
  const std::shared_ptr<const Project> snapshot = document->snapshot();
  bool replaced = false;
  const QMetaObject::Connection resetWatch =
      QObject::connect(document, &ProjectDocument::projectReset, &window, [&replaced]() { replaced = true; });
  *track = trackSurface(*snapshot, underId, corners, window.playheadFrame(), first, last,
                        [&progress](int done, int) {
                          progress.setValue(done);
                          // Lets the Stop button react and a project reset reach the watch above
                          // while the run is going on.
                          QCoreApplication::processEvents();
                          return !progress.wasCanceled();
                        });
  // The connection writes to a local variable, so it must end before this function returns; the
  // window outlives it and would keep it alive.
  QObject::disconnect(resetWatch);
  // Read before close(), since closing a QProgressDialog counts as cancelling it.
  const bool stopped = progress.wasCanceled();
  progress.close();
  // A stop by the user is tested first and stays silent, even when the project was replaced as
  // well.
  if (stopped) return false;
  if (replaced) {
    window.statusBar()->showMessage(
        kd::tr("The project changed while the surface was followed, so nothing was pinned."), kMotionMessageMs);
    return false;
  }
  // Two frames are the least that count as following. A surface lost later still gets this far,
  // and pinnedMessage() then reports the loss.
  if (track->frames.size() < 2) {
    informUser(&window, MessageKind::Warning, kd::tr("The surface could not be followed"),
               track->error.isEmpty() ? kd::tr("Try again from a frame where the surface is clearly in the picture.")
                                      : track->error);
    return false;
  }
  return true;
}

// The status message once the clip is pinned: how long it sits on the surface, or where it was lost.
QString pinnedMessage(const SurfaceTrack& track, const QString& topName) {
  const auto frames = qint64(track.frames.size());
  // A lost surface does not mean a failed pin: the clip is pinned over the frames that were
  // followed, and the track's error takes the place of the usual message.
  return track.lost ? track.error
                    : kd::trN("\"%1\" sits on the surface for %2 frame. Its corners are on the "
                              "Effects page (Corner Pin).",
                              "\"%1\" sits on the surface for %2 frames. Its corners are on the "
                              "Effects page (Corner Pin).",
                              frames)
                          .arg(topName)
                          .arg(frames);
}

}  // namespace

// Walks the video tracks from the first up to the clip's own and keeps the last hit, which is the
// nearest video below. A title or an empty stretch in between is passed over: with a video on the
// first track, a title on the second and the clip on the third, the video is returned. The result
// is empty when nothing fits at the playhead or the clip is not found.
QString videoClipBelow(const MainWindow& window, const QString& clipId) {
  const Sequence& sequence = window.document()->sequence();
  const Track* own = nullptr;
  if (!sequence.findClipAndTrack(clipId, &own)) return {};
  const qint64 frame = window.playheadFrame();
  QString below;
  for (const Track& track : sequence.videoTracks) {
    // Compares addresses, which works only because sequence is a reference to the same object the
    // lookup searched.
    if (&track == own) break;
    const Clip* clip = track.clipAt(frame);
    // Clips with a speed of zero or less are not taken, as in stabilizeSelected().
    if (!clip || clip->kind != ClipKind::Media || clip->speed <= 0) continue;
    if (isOnlineVideo(window.document()->project().findMedia(clip->mediaId))) below = clip->id;
  }
  return below;
}

// Has to run before makeTimelineMenu(), which inserts motionMenu_ only when it already exists.
void MainWindow::addMotionActions() {
  motionMenu_ = new QMenu(kd::tr("&Motion"), this);
  motionMenu_->setObjectName(QStringLiteral("motionMenu"));
  motionMenu_->setIcon(icon(70));
  motionMenu_->addAction(addAction(QStringLiteral("clip.stabilize"), kd::tr("&Stabilize Video"), QKeySequence(),
                                   [this]() { stabilizeSelected(); },
                                   kd::tr("Takes the shake out of the selected hand-held video clips")));
  motionMenu_->addAction(addAction(QStringLiteral("clip.followObject"), kd::tr("&Follow Object Under It"),
                                   QKeySequence(QStringLiteral("Ctrl+Alt+O")), [this]() { (void)startFollowObject({}); },
                                   kd::tr("The selected title or sticker sticks to the object it is placed on")));
  // The empty id makes pinToSurface() take the clip from the selection.
  motionMenu_->addAction(addAction(
      QStringLiteral("clip.pinToSurface"), kd::tr("&Pin to a Moving Surface..."), QKeySequence(),
      [this]() { (void)pinToSurface({}); },
      kd::tr("Puts the selected picture or video onto a flat surface in the video under it, such as a screen or a "
             "sign, and keeps it there in perspective as it moves")));
  motionMenu_->addAction(addAction(QStringLiteral("clip.unstabilize"), kd::tr("Remove Stabilization"), QKeySequence(),
                                   [this]() { removeStabilization(); },
                                   kd::tr("Removes the stabilization from the selected clips")));
  motionMenu_->addSeparator();
  addCurveEditorAction();
}

void MainWindow::stabilizeSelected() {
  const Sequence& sequence = document_->sequence();
  // Ids are collected before any work starts, because each stabilizeClips() call edits the
  // document and the clips of this loop may not stay where they are.
  QStringList clips;
  for (const Track& track : sequence.videoTracks)
    for (const Clip& clip : track.clips) {
      if (!document_->selection().contains(clip.id) || clip.kind != ClipKind::Media || clip.speed <= 0) continue;
      const MediaItem* media = document_->project().findMedia(clip.mediaId);
      // A missing video is still collected, so that stabilizeClips() can say why it cannot be
      // measured.
      if (media && media->info.type == MediaType::Video) clips.append(clip.id);
    }
  if (clips.isEmpty()) {
    requireSelection(this, kd::tr("Select one or more shaky video clips to stabilize."));
    return;
  }
  // Every clip gets a measurement and an edit of its own, so one that fails or is cancelled does
  // not hold back the rest.
  for (const QString& id : clips) (void)stabilizeClips(id);
}

bool MainWindow::stabilizeClips(const QString& clipId) {
  // Checked before the measurement, so the user does not wait for a result that could not be
  // written.
  if (warnIfTrackLocked(clipId)) return false;
  playback_->pause();
  const Sequence& sequence = document_->sequence();
  const Clip* clip = sequence.findClip(clipId);
  const MediaItem* media = clip ? document_->project().findMedia(clip->mediaId) : nullptr;
  if (!clip || !isOnlineVideo(media)) {
    statusBar()->showMessage(kd::tr("Stabilizing needs an online video clip."), kMotionMessageMs);
    return false;
  }
  // Name, path and range are copied here, because the events handled during the measurement may
  // change the document behind clip and media.
  const QString name = clip->name;
  const QString path = media->path;
  const SourceSpan range = clip->sourceRange(sequence.frameRate);
  // The file's own frame rate is preferred; the sequence's rate steps in when the file gives none
  // that can be used as a fraction.
  const FrameRate rate = media->info.frameRate.num > 0 && media->info.frameRate.den > 0 ? media->info.frameRate
                                                                                          : sequence.frameRate;

  QProgressDialog dialog(kd::tr("Measuring the camera shake of %1...").arg(name), kd::tr("Cancel"), 0, kShakeProgressSteps,
                         this);
  useFilmProgressBar(&dialog);
  dialog.setWindowTitle(kd::tr("Stabilize"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(kShakeProgressDelayMs);
  QString error;
  const std::vector<ShakeSample> samples = measureShake(
      path, range.start, range.start + range.length, rate,
      [&dialog](qint64 done, qint64 total) {
        // Scales to the bar's steps: 3 of 12 gives 250. The product is formed in 64 bits before
        // the cast, and a total of 0 is replaced by 1 to avoid dividing by zero.
        dialog.setValue(int(done * kShakeProgressSteps / (total > 0 ? total : 1)));
        QCoreApplication::processEvents();
        return !dialog.wasCanceled();
      },
      &error);
  // Must be read before close(), which itself counts as cancelling.
  const bool cancelled = dialog.wasCanceled();
  dialog.close();
  // Shake is movement between frames, so one sample says nothing. A cancelled run ends here
  // without a message.
  if (samples.size() < 2) {
    if (cancelled) return false;
    informUser(this, MessageKind::Warning, kd::tr("The clip was not stabilized"),
               error.isEmpty() ? kd::tr("The clip is too short to measure shake: it needs at least two frames.") : error);
    return false;
  }

  const QString text = shakePathText(samples);
  const QString effectId = QLatin1String(kStabilizeEffectId);
  const std::map<QString, double> defaults = defaultEffectValues(effectCatalogue(), effectId);
  const bool changed = document_->edit(kd::tr("Stabilize"), [&](Sequence& copy) {
    Clip* target = copy.findClip(clipId);
    if (!target) return false;
    // Stabilizing again keeps the user's settings: the parameters of an existing stabilize effect
    // replace the defaults, and only the measured path is new. With several such effects the last
    // one's settings win, and all are removed.
    std::map<QString, double> settings = defaults;
    // A copy to loop over, as removeEffect() changes the clip's own list.
    const std::vector<EffectInstance> effects = target->effects;
    for (const EffectInstance& effect : effects) {
      if (effect.type != effectId) continue;
      settings = effect.params;
      (void)target->removeEffect(effect.id);
    }
    const QString added = target->addEffect(effectId, settings, false);
    auto made = std::find_if(target->effects.begin(), target->effects.end(),
                             [&added](const EffectInstance& e) { return e.id == added; });
    if (made == target->effects.end()) return false;
    // Brings the new effect to the front and shifts the ones before it back by one, keeping their
    // order: A, B, S becomes S, A, B. Afterwards made no longer points at it, so the path is
    // written through front().
    std::rotate(target->effects.begin(), made, made + 1);
    target->effects.front().strings[QStringLiteral("path")] = text;
    return true;
  });
  if (changed) {
    statusBar()->showMessage(kd::tr("%1 is stabilized. Adjust Smoothness in its Effects page.").arg(name),
                             kMotionMessageMs);
    // A measurement cut short by an unreadable picture says so once the step is made.
    if (!error.isEmpty())
      QTimer::singleShot(0, this, [this, error]() { statusBar()->showMessage(error, kMotionMessageMs); });
  }
  return changed;
}

void MainWindow::removeStabilization() {
  const QSet<QString> selection = document_->selection();
  const QString effectId = QLatin1String(kStabilizeEffectId);
  // Filled inside the edit and used after it, so the warning appears once the change is complete.
  // With several locked clips only one is named.
  QString lockedClip;
  (void)document_->edit(kd::tr("Remove Stabilization"), [&](Sequence& copy) {
    bool removed = false;
    for (const QString& id : selection) {
      Track* track = nullptr;
      Clip* clip = copy.findClipAndTrack(id, &track);
      if (!clip) continue;
      const std::vector<EffectInstance> effects = clip->effects;
      const bool stabilized = std::any_of(effects.begin(), effects.end(),
                                          [&](const EffectInstance& e) { return e.type == effectId; });
      // The lock rule holds here as everywhere: a locked track keeps its clips as they are.
      if (stabilized && track && track->locked) {
        // Only this clip is skipped; the others in the selection still lose their stabilization.
        lockedClip = id;
        continue;
      }
      // removeEffect() stands before the "or", so it runs for each matching effect even when one
      // was already removed.
      for (const EffectInstance& effect : effects)
        if (effect.type == effectId) removed = clip->removeEffect(effect.id) || removed;
    }
    return removed;
  });
  if (!lockedClip.isEmpty()) (void)warnIfTrackLocked(lockedClip);
}

bool MainWindow::pinToSurface(const QString& clipId) {
  playback_->pause();
  // An id from the caller wins over the selection. When nothing suitable is selected the id stays
  // empty, the lookup finds no clip and the user is asked to select one.
  const QString topId = clipId.isEmpty() ? lastSelectedPictureClip(*document_) : clipId;
  const Track* topTrack = nullptr;
  const Clip* top = document_->sequence().findClipAndTrack(topId, &topTrack);
  if (!top) {
    requireSelection(this, kd::tr("Select the picture or video that should sit on a surface in the video under it."));
    return false;
  }
  // The lock rule holds here as everywhere: a clip on a locked track is not written to.
  if (warnIfTrackLocked(topId)) return false;
  // Copied, because top may no longer be valid after the dialogs and the tracking below have let
  // events run.
  const QString topName = top->name;
  // The search below and the picked frame both use the playhead, so it has to lie within the clip.
  // A clip at 100 lasting 50 frames covers 100 to 149; from anywhere else the playhead moves to
  // its middle, 125.
  if (playheadFrame() < top->start || playheadFrame() >= top->start + top->duration)
    playback_->seek(top->start + top->duration / 2);
  const QString underId = videoClipBelow(*this, topId);
  if (underId.isEmpty()) {
    statusBar()->showMessage(kd::tr("There is no video under \"%1\" at the playhead. Put it on a track above the video "
                                    "with the surface.")
                                 .arg(topName),
                             kMotionMessageMs);
    return false;
  }
  const QImage picture = surfacePickFrame(this, *document_, underId, playheadFrame());
  if (picture.isNull()) return false;
  // The picker opens with corners at 0.3 and 0.7 on both axes, listed in order around the outline;
  // the ones the user leaves there are what is followed.
  Quad start{{QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.7, 0.7), QPointF(0.3, 0.7)}};
  SurfacePickDialog picker(picture, start, topName, this);
  if (picker.exec() != QDialog::Accepted) return false;

  SurfaceTrack track;
  if (!followSurface(*this, topId, underId, picker.corners(), &track)) return false;
  // Asked a second time, since the track may have been locked while the surface was being
  // followed.
  if (warnIfTrackLocked(topId)) return false;
  QString pinError;
  // addCornerPin() reads the project as it was before the edit, while the edit changes its own
  // copy of the sequence.
  const Project before = document_->project();
  const bool pinned = document_->edit(kd::tr("Pin to a Moving Surface"), [&](Sequence& copy) {
    // Looked up again in the copy, so a clip deleted during the tracking makes the edit return
    // false.
    Clip* target = copy.findClip(topId);
    return target && addCornerPin(before, track, underId, *target, &pinError);
  });
  if (!pinned) {
    informUser(this, MessageKind::Warning, kd::tr("The picture was not pinned"), pinError);
    return false;
  }
  statusBar()->showMessage(pinnedMessage(track, topName), kMotionMessageMs);
  return true;
}

}  // namespace kd
