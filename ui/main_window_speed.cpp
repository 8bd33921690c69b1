// The "Speed" menu and its commands on the selected clips: speed presets, playing backwards, keeping
// the pitch, and freezing the picture under the playhead. One undo step each.

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/clip_speed.h"
#include "model/ops/freeze_frame.h"
#include "model/ops/linked_clips.h"
#include "ui/kit/vector_icons.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"
#include "ui/require_selection.h"

namespace kd {

using window::kCommandMessageMs;

namespace {

// Each speed command resolves the selection to targets through speedTargets, then changes them all
// inside one document edit, whose function returns whether anything changed. Freeze Frame goes its
// own way and picks one clip under the playhead. The Keep Pitch check mark mirrors the first
// target and is refreshed both when the menu opens and when the command runs.
constexpr int kPlayIcon = 0;

// The 'g' format drops trailing zeros, so 0.25 gives "Slow Motion 0.25x" and 2.0 gives "Fast
// Forward 2x". Comparing with 1.0 exactly works because the presets are literals.
QString presetText(double speed) {
  const QString number = QString::number(speed, 'g');
  if (speed == 1.0) return kd::tr("&Normal Speed (1x)");
  return speed < 1.0 ? kd::tr("Slow Motion %1x").arg(number) : kd::tr("Fast Forward %1x").arg(number);
}

}  // namespace

// Reduces the selection to one id per group of clips that clipsWithIds returns together. Without
// this, a toggle such as Reverse could reach the same group twice and undo itself.
QStringList MainWindow::speedTargets() const {
  const Sequence& sequence = document_->sequence();
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  QStringList ids(document_->selection().begin(), document_->selection().end());
  // A QSet has no fixed order; sorting makes the choice within a group, and the first target that
  // Keep Pitch reads, the same on every call.
  ids.sort();
  QStringList targets;
  QSet<QString> covered;
  for (const QString& id : ids) {
    if (covered.contains(id)) continue;
    const Clip* clip = sequence.findClip(id);
    // Written as !(speed > 0) so that zero, negative and NaN speeds all drop out. A clip rejected
    // here doesn't mark its group as covered, so another selected member can still become the
    // target.
    if (!clip || !(clip->speed > 0) || !canChangeSpeed(*clip, lookup)) continue;
    targets.append(id);
    covered.unite(ops::clipsWithIds(sequence, {id}));
  }
  return targets;
}

void MainWindow::changeSpeed(double speed) {
  const QStringList targets = speedTargets();
  if (targets.isEmpty()) {
    requireSelection(this, kd::tr("Select a video or audio clip to change its speed."));
    return;
  }
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  QString message;
  const bool changed = document_->edit(kd::tr("Change Speed"), [&](Sequence& sequence) {
    bool any = false;
    // Clips are found again in the sequence handed to the edit, as that is the one to change. The
    // current reverse flag is passed back in, so a new speed leaves the direction alone.
    for (const QString& id : targets) {
      const Clip* clip = sequence.findClip(id);
      if (clip && ops::setClipSpeed(sequence, id, speed, clip->reverse, lookup, &message)) any = true;
    }
    return any;
  });
  // The reason for a refusal is shown only when no clip changed; if one of three targets succeeds,
  // the messages of the others are dropped.
  if (!changed && !message.isEmpty()) statusBar()->showMessage(message, kCommandMessageMs);
}

void MainWindow::reverseClips() {
  const QStringList targets = speedTargets();
  if (targets.isEmpty()) {
    requireSelection(this, kd::tr("Select a video or audio clip to reverse it."));
    return;
  }
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  QString message;
  const bool changed = document_->edit(kd::tr("Reverse Clip"), [&](Sequence& sequence) {
    bool any = false;
    for (const QString& id : targets) {
      const Clip* clip = sequence.findClip(id);
      if (!clip) continue;
      // A speed curve keeps its shape and runs the other way; a plain speed stays as it is.
      const bool flipped = clip->speedRamp.empty()
                               ? ops::setClipSpeed(sequence, id, clip->speed, !clip->reverse, lookup, &message)
                               : ops::setReverse(sequence, id, !clip->reverse, &message);
      // The operation has already run by this point, so the short-circuit can't skip a clip once
      // any is true.
      any = any || flipped;
    }
    return any;
  });
  if (!changed && !message.isEmpty()) statusBar()->showMessage(message, kCommandMessageMs);
}

void MainWindow::setKeepPitch(bool keep) {
  const QStringList targets = speedTargets();
  if (targets.isEmpty()) {
    requireSelection(this, kd::tr("Select a video or audio clip to keep its pitch."));
    return;
  }
  (void)document_->edit(keep ? kd::tr("Keep Pitch") : kd::tr("Pitch Follows Speed"),
                        [&](Sequence& sequence) { return ops::setKeepPitch(sequence, targets, keep); });
}

// Returns the id of the new freeze clip, or an empty string after telling the user why there is
// none.
QString MainWindow::addFreezeFrame() {
  const qint64 playhead = playheadFrame();
  const Sequence& sequence = document_->sequence();
  const QSet<QString>& selection = document_->selection();
  QString chosen;
  // Video tracks are searched from last to first. A selected clip under the playhead wins even
  // over an unselected one on a later track, and its kind and speed aren't tested here, so a
  // refusal comes from makeFreezeFrame with its message.
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend() && chosen.isEmpty(); ++track) {
    const Clip* clip = track->clipAt(playhead);
    if (clip && selection.contains(clip->id)) chosen = clip->id;
  }
  // Runs only if no selected clip was found, as the loop condition tests chosen. Here the clip
  // must be media with a positive speed, and others are passed over in favour of earlier tracks.
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend() && chosen.isEmpty(); ++track) {
    const Clip* clip = track->clipAt(playhead);
    if (clip && clip->kind == ClipKind::Media && clip->speed > 0) chosen = clip->id;
  }
  if (chosen.isEmpty()) {
    statusBar()->showMessage(kd::tr("Move the playhead over a video clip to freeze its picture."), kCommandMessageMs);
    return {};
  }
  const double seconds = editingDefaultSeconds(EditingDefault::Freeze);
  const double fps = double(sequence.frameRate.num) / double(std::max(1, sequence.frameRate.den));
  // Converts seconds to whole frames: at 30000/1001 fps, 3 s is 89.91 and rounds to 90. The lower
  // bound of 1 keeps a very short setting from giving an empty clip.
  const qint64 length = std::max<qint64>(1, std::lround(fps * seconds));
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  QString made;
  QString message;
  (void)document_->edit(kd::tr("Freeze Frame"), [&](Sequence& copy) {
    made = ops::makeFreezeFrame(copy, chosen, playhead, length, lookup, &message);
    return !made.isEmpty();
  });
  if (made.isEmpty()) {
    statusBar()->showMessage(message, kCommandMessageMs);
    return {};
  }
  document_->setSelection({made});
  statusBar()->showMessage(
      kd::tr("Freeze frame added: the picture holds for %1 s.").arg(QString::number(seconds, 'g')), kCommandMessageMs);
  return made;
}

void MainWindow::buildSpeedMenu() {
  speedMenu_ = new QMenu(kd::tr("S&peed"), this);
  speedMenu_->setObjectName(QStringLiteral("speedMenu"));
  speedMenu_->setIcon(icon(kPlayIcon));
  for (double speed : {0.25, 0.5, 1.0, 2.0, 4.0}) {
    // The percentage makes ids without a decimal point: 0.25 becomes clip.speed25 and 4.0 becomes
    // clip.speed400.
    const QString id = QStringLiteral("clip.speed%1").arg(std::lround(speed * 100));
    speedMenu_->addAction(addAction(id, presetText(speed), {}, [this, speed]() { changeSpeed(speed); }));
  }
  speedMenu_->addSeparator();
  speedMenu_->addAction(addAction(QStringLiteral("clip.reverse"), kd::tr("&Reverse"),
                                  QKeySequence(QStringLiteral("Ctrl+R")), [this]() { reverseClips(); },
                                  kd::tr("Play the selected clips backwards")));
  // Registered without a handler, because the handler needs the QAction itself to correct its
  // check mark; it is connected below.
  QAction* keepPitch = addAction(QStringLiteral("clip.keepPitch"), kd::tr("&Keep Pitch"), {}, {},
                                 kd::tr("Faster or slower, the sound keeps its pitch"));
  keepPitch->setCheckable(true);
  // The check state the click left behind may be stale (set when the menu last opened, or the
  // command came from the search): the command always turns the first target's own state over.
  connect(keepPitch, &QAction::triggered, this, [this, keepPitch]() {
    const QStringList targets = speedTargets();
    const Clip* first = targets.isEmpty() ? nullptr : document_->sequence().findClip(targets.first());
    // With a mixed selection the first target decides for all: if it keeps its pitch, every target
    // is switched off. With no target, keep is false and setKeepPitch asks for a selection.
    const bool keep = first ? !first->keepPitch : false;
    // setChecked doesn't emit triggered, so this can't call the handler again.
    keepPitch->setChecked(keep);
    setKeepPitch(keep);
  });
  speedMenu_->addAction(keepPitch);
  speedMenu_->addAction(addAction(QStringLiteral("clip.freeze"), kd::tr("&Freeze Frame"),
                                  QKeySequence(QStringLiteral("Ctrl+Alt+F")), [this]() { (void)addFreezeFrame(); },
                                  kd::tr("Hold the picture under the playhead for 3 seconds")));
  // The selection may have changed since the last opening, so the mark is read afresh each time;
  // with no target it is cleared.
  connect(speedMenu_, &QMenu::aboutToShow, this, [this, keepPitch]() {
    const QStringList targets = speedTargets();
    const Clip* first = targets.isEmpty() ? nullptr : document_->sequence().findClip(targets.first());
    keepPitch->setChecked(first && first->keepPitch);
  });
}

}  // namespace kd
