// The window's mask commands: drawing a mask's outline on the viewer, tracking what the mask covers
// from the playhead through the clip, and letting another clip follow that tracked motion.

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <memory>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "smart/motion/mask_tracking.h"
#include "ui/kit/message_box.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"

namespace kd {
namespace {

// Edits masks in three steps that build on each other through the mask's offset keyframes: drawing
// sets the outline and clears them, tracking fills them from the picture, and following turns them
// into position keyframes on another clip. Drawing finishes in a callback, and tracking and the
// clip picker let events run, so the document can change in the middle of a command. For that
// reason the methods carry ids across such waits, look clips and masks up again afterwards, and
// give up when these are gone.
constexpr int kTrackRefusalMs = 5000;
constexpr int kMaskFollowMessageMs = 6000;
constexpr int kTrackResultMs = 8000;
constexpr int kProgressDelayMs = 200;

// Where a clip-local picture point lands on the sequence picture at that transform; the flips do
// not move a mask's outline.
QTransform clipPlacement(const Sequence& sequence, const Transform& transform) {
  QTransform matrix;
  matrix.translate(sequence.width / 2.0 + transform.positionX + transform.anchorX,
                   sequence.height / 2.0 + transform.positionY + transform.anchorY);
  matrix.rotate(transform.rotation);
  matrix.scale(transform.scaleX, transform.scaleY);
  matrix.translate(-transform.anchorX, -transform.anchorY);
  return matrix;
}

// The pointer leads into the clip's own list and holds only as long as no mask is added or
// removed; null means there is no mask with that id.
Mask* findMask(Clip& clip, const QString& maskId) {
  for (Mask& mask : clip.masks)
    if (mask.id == maskId) return &mask;
  return nullptr;
}

// A choice among texts: QInputDialog, or the prompt responder (tests), which answers with the text.
QString chooseItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items) {
  if (hasPromptResponder()) {
    Prompt prompt;
    prompt.type = PromptType::Message;
    prompt.headline = label;
    prompt.buttons = items;
    prompt.objectName = QStringLiteral("followTarget");
    const QString answer = answerPrompt(prompt).button;
    return items.contains(answer) ? answer : QString();
  }
  bool ok = false;
  const QString chosen = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
  return ok ? chosen : QString();
}

}  // namespace

void MainWindow::drawMaskOnViewer(const QString& clipId, const QString& maskId, bool freehand) {
  playback_->pause();
  const Clip* clip = document_->sequence().findClip(clipId);
  if (!clip) return;
  const qint64 playhead = playheadFrame();
  // Moves the playhead only when the clip is not on screen: for a clip at 100 with duration 50,
  // frame 149 stays and frame 150 goes back to 100.
  if (playhead < clip->start || playhead >= clip->start + clip->duration) seek(clip->start);
  // Shown without a time limit, so the hint stays during the drawing until the callback clears it.
  statusBar()->showMessage(freehand ? kd::tr("Draw the mask on the viewer. Release the mouse to finish; Esc cancels.")
                                    : kd::tr("Click points on the viewer. Double-click or Enter finishes; Esc cancels."));
  // The callback runs after this method has returned, so it holds copies of the ids and finds the
  // clip again instead of keeping the pointer from above.
  viewerPanel_->canvas()->startMaskDrawing(freehand, [this, clipId, maskId](const std::vector<QPointF>& points) {
    statusBar()->clearMessage();
    // Fewer than three points enclose no area, so the old outline is kept.
    if (points.size() < 3) return;
    const Clip* found = document_->sequence().findClip(clipId);
    if (!found) return;
    // The playhead is read again because the points belong to the picture shown when the drawing
    // ends, and an animated clip has a different placement at each frame.
    const qint64 frame = playheadFrame();
    const QRectF rect = clipPictureRect(document_->project(), *found, frame);
    // Written as a negation so that a NaN size is turned away along with zero and negative ones,
    // before the divisions below.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    bool invertible = false;
    const QTransform toClip =
        clipPlacement(document_->sequence(), found->transformAt(double(frame))).inverted(&invertible);
    // A clip scaled to zero in either direction has no inverse, and the points cannot be carried
    // back to it.
    if (!invertible) return;
    std::vector<QPointF> normalised;
    normalised.reserve(points.size());
    for (const QPointF& point : points) {
      const QPointF local = toClip.map(point);
      // Mask points are fractions of the picture's rectangle. With a rectangle from (-960, -540)
      // of size 1920x1080 and an unmoved clip, the viewer point (1440, 540) is (480, 0) in the
      // clip and is stored as (0.75, 0.5). Points drawn outside the picture fall below 0 or above
      // 1 and are kept so.
      normalised.emplace_back((local.x() - rect.left()) / rect.width(), (local.y() - rect.top()) / rect.height());
    }
    (void)document_->edit(kd::tr("Draw Mask"), [&](Sequence& sequence) {
      Clip* clip = sequence.findClip(clipId);
      Mask* mask = clip ? findMask(*clip, maskId) : nullptr;
      if (!mask) return false;
      mask->points = normalised;
      // The new points already stand where they were drawn; an offset left from the old outline
      // would shift them.
      mask->offsetX = 0;
      mask->offsetY = 0;
      // A new outline starts without the motion tracked for the old one.
      eraseKeyframesWithPrefix(clip->keyframes, maskParamId(maskId, QStringLiteral("offset")));
      return true;
    });
  });
}

void MainWindow::trackMaskFromPlayhead(const QString& clipId, const QString& maskId) {
  playback_->pause();
  const Clip* clip = document_->sequence().findClip(clipId);
  if (!clip || clip->kind != ClipKind::Media) {
    statusBar()->showMessage(kd::tr("Tracking needs a video clip."), kTrackRefusalMs);
    return;
  }
  if (std::none_of(clip->masks.begin(), clip->masks.end(), [&](const Mask& mask) { return mask.id == maskId; }))
    return;
  // The last frame of a clip is start + duration - 1: for a clip at 100 with duration 50, a
  // playhead at 200 starts the tracking at 149.
  const qint64 from = std::clamp(playheadFrame(), clip->start, clip->start + clip->duration - 1);
  // Plain numbers are taken now because the clip pointer may no longer hold once the message box
  // has let events run.
  const qint64 clipStart = clip->start;
  const qint64 clipLast = clip->start + clip->duration - 1;

  // The box is a child of the window and could be destroyed while it is open. The QPointer then
  // turns null, both answers below come out false, and deleting null does nothing.
  QPointer<QMessageBox> box = new QMessageBox(this);
  styleMessageBox(*box, MessageKind::Information, kd::tr("Track the mask from the playhead"),
                  kd::tr("The person or thing under the mask is followed, also when it turns or is hidden for a "
                         "moment. The mask moves with it as keyframes you can correct."));
  QPushButton* forward = box->addButton(kd::tr("Track Forward"), QMessageBox::AcceptRole);
  QPushButton* backward = box->addButton(kd::tr("Track Backward"), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  QAbstractButton* clicked = execMessageBox(*box);
  const bool goForward = box && clicked == forward;
  const bool goBackward = box && clicked == backward;
  delete box.data();
  if (!goForward && !goBackward) return;

  const qint64 to = goForward ? clipLast : clipStart;
  // From frame 110 to 149 there are 39 steps. The minimum of 1 is for a playhead already on the
  // last frame, since a range of 0 to 0 would make the dialog a busy indicator without progress.
  const qint64 total = std::max<qint64>(1, std::abs(from - to));
  QProgressDialog progress(kd::tr("Tracking..."), kd::tr("Stop"), 0, int(std::min<qint64>(total, INT_MAX)), this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(kProgressDelayMs);
  // The tracker lets events run between frames, and an AI call or a job may edit or replace the
  // project meanwhile: it reads a snapshot of its own, and the result is kept only for the same
  // project, on the clip found again by id.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  // The ids alone do not show that the project was replaced, because a project opened again can
  // contain the same ones.
  bool replaced = false;
  const QMetaObject::Connection resetWatch =
      connect(document_, &ProjectDocument::projectReset, this, [&replaced]() { replaced = true; });
  // Events are handled after every report so that a click on Stop is noticed; returning false asks
  // the tracker to end. Samples that come back after a stop are treated like those of a full run.
  const ObjectTrack result = trackMask(*snapshot, clipId, maskId, from, to, [&progress](int done, int) {
    progress.setValue(done);
    QApplication::processEvents();
    return !progress.wasCanceled();
  });
  // The handler writes to a local variable by reference, so it must be gone before this method
  // returns.
  disconnect(resetWatch);
  progress.reset();

  // A single sample describes one position and therefore no motion.
  if (result.samples.size() <= 1) {
    informUser(this, MessageKind::Warning, kd::tr("The mask could not be tracked"),
               result.message.isEmpty() ? kd::tr("No frames left to follow in this direction. Move the playhead "
                                                 "further into the clip and try again.")
                                        : result.message);
    return;
  }
  // Stays false both when the project was replaced and when the clip or mask is gone, so one
  // message covers the two cases.
  bool stillThere = false;
  if (!replaced)
    (void)document_->edit(kd::tr("Track Mask"), [&](Sequence& sequence) {
      Clip* target = sequence.findClip(clipId);
      stillThere = target && findMask(*target, maskId);
      return stillThere && applyMaskTrack(*target, maskId, result.samples);
    });
  if (!stillThere) {
    statusBar()->showMessage(kd::tr("The clip or its mask changed while it was tracked, so the tracked motion was not "
                                    "kept."),
                             kTrackResultMs);
    return;
  }
  const qint64 count = qint64(result.samples.size());
  statusBar()->showMessage(kd::trN("Tracked %1 frame. %2", "Tracked %1 frames. %2", count).arg(count).arg(result.message),
                           kTrackResultMs);
}

int MainWindow::followTrackedMotion(const QString& clipId, const QString& maskId, const QString& targetClipId) {
  // The clip picker lets events run, and an AI call or an opened file may edit or replace the project
  // meanwhile: the choice is offered from a snapshot, and both clips are found again afterwards.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  // The shared pointer keeps the snapshot alive to the end of the method, so these references
  // remain valid whatever happens to the document.
  const Sequence& sequence = snapshot->sequence;
  const Clip* source = sequence.findClip(clipId);
  if (!source) return 0;
  // Keyframes on one axis are enough, as for a motion that is purely sideways.
  if (!hasKeyframes(source->keyframes, maskParamId(maskId, QStringLiteral("offsetX"))) &&
      !hasKeyframes(source->keyframes, maskParamId(maskId, QStringLiteral("offsetY")))) {
    statusBar()->showMessage(kd::tr("This mask has no motion yet. Use Track first, then Follow."), kMaskFollowMessageMs);
    return 0;
  }
  QString targetId = targetClipId;
  // Only an empty target id opens the picker; a given one goes straight to the edit, where a
  // missing clip or one without overlap gives 0.
  if (targetId.isEmpty()) {
    QStringList labels;
    QStringList ids;
    for (const Track& track : sequence.videoTracks)
      for (const Clip& clip : track.clips) {
        if (clip.id == source->id) continue;
        // Touching ends do not overlap: with the source over 100 to 199, a clip starting at 200 is
        // not offered, as it shares no frame with the motion.
        if (!(clip.start < source->start + source->duration && source->start < clip.start + clip.duration)) continue;
        // The picker returns only the text, and indexOf takes the first equal one, so track and
        // start time are included to tell clips of the same name apart.
        labels.append(kd::tr("%1  (%2, %3)")
                          .arg(clip.name, track.name, formatTimecode(clip.start, sequence.frameRate)));
        ids.append(clip.id);
      }
    if (ids.isEmpty()) {
      statusBar()->showMessage(kd::tr("No other video or title clip overlaps this clip in time."), kMaskFollowMessageMs);
      return 0;
    }
    bool replaced = false;
    const QMetaObject::Connection resetWatch =
        connect(document_, &ProjectDocument::projectReset, this, [&replaced]() { replaced = true; });
    const QString chosen =
        chooseItem(this, kd::tr("Follow Tracked Motion"), kd::tr("Clip that should follow the motion:"), labels);
    disconnect(resetWatch);
    if (chosen.isEmpty()) return 0;
    targetId = ids.value(labels.indexOf(chosen));
    if (replaced || !document_->sequence().findClip(clipId) || !document_->sequence().findClip(targetId)) {
      statusBar()->showMessage(kd::tr("The clips changed while you chose one, so the motion was not applied."),
                               kMaskFollowMessageMs);
      return 0;
    }
  }
  // The source as it is now, which the picker may have seen changed.
  const Clip sourceCopy = *document_->sequence().findClip(clipId);
  const qint64 frame = std::clamp(playheadFrame(), sourceCopy.start, sourceCopy.start + sourceCopy.duration - 1);
  const QRectF rect = clipPictureRect(document_->project(), sourceCopy, frame);
  const Transform placement = sourceCopy.transformAt(double(frame));
  // The picture's size as it appears on the sequence: 1920 wide at scale 0.5 gives 960. It is
  // measured at this one frame, so with an animated scale the playhead's position affects the
  // result.
  const double width = rect.width() * placement.scaleX;
  const double height = rect.height() * placement.scaleY;
  int written = 0;
  (void)document_->edit(kd::tr("Follow Tracked Motion"), [&](Sequence& copy) {
    Clip* target = copy.findClip(targetId);
    written = target ? followMaskWithClip(sourceCopy, maskId, *target, width, height) : 0;
    return written > 0;
  });
  if (written <= 0) {
    statusBar()->showMessage(kd::tr("The chosen clip does not overlap the tracked frames."), kMaskFollowMessageMs);
    return 0;
  }
  statusBar()->showMessage(kd::trN("Added %1 position keyframe; adjust it in the inspector if needed.",
                                   "Added %1 position keyframes; adjust them in the inspector if needed.", written)
                               .arg(written),
                           kMaskFollowMessageMs);
  // The selection moves to the following clip, whose new keyframes the message invites the user to
  // adjust in the inspector.
  document_->setSelection({targetId});
  return written;
}

}  // namespace kd
