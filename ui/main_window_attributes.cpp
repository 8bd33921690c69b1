// The Edit-menu commands on the selected clips as a whole: copying and pasting a clip's placement and
// volume, switching clips on and off, linking and unlinking. Each change is one undo step. Clips on
// locked tracks stay as they are, as with every other clip command, and the status bar names the
// locked track.

#include <QAction>
#include <QStatusBar>
#include <functional>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "ui/main_window.h"
#include "ui/selection_order.h"

namespace kd {
namespace {

constexpr int kAttributesMessageMs = 3000;
constexpr int kLockedMessageMs = 6000;

QString lockedMessage(const QString& trackName, const QString& commandName) {
  return kd::tr("Track %1 is locked. Unlock it to use %2.").arg(trackName, commandName);
}

// One edit with the label over the selected clips on unlocked tracks (change gets them with their
// tracks); the name of the first locked track a selected clip lay on goes to lockedTrack.
void editSelectedClips(ProjectDocument* document, const QString& label, QString* lockedTrack,
                       const std::function<void(const std::vector<std::pair<Clip*, Track*>>&)>& change) {
  const QStringList ids = orderedIds(document->selection());
  (void)document->edit(label, [&](Sequence& sequence) {
    std::vector<std::pair<Clip*, Track*>> clips;
    for (const QString& id : ids) {
      Track* track = nullptr;
      Clip* clip = sequence.findClipAndTrack(id, &track);
      if (!clip || !track) continue;
      if (track->locked) {
        if (lockedTrack->isEmpty()) *lockedTrack = track->name;
        continue;
      }
      clips.emplace_back(clip, track);
    }
    change(clips);
    // The document compares the result: a change that changed nothing makes no step.
    return !clips.empty();
  });
}

}  // namespace

bool MainWindow::warnIfLockedTracksInUse(const QString& commandName) {
  const Sequence& sequence = document_->sequence();
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (const Track& track : *tracks)
      if (track.locked && !track.clips.empty()) {
        statusBar()->showMessage(lockedMessage(track.name, commandName), kLockedMessageMs);
        return true;
      }
  return false;
}

void MainWindow::copyAttributes() {
  hasHeldTransform_ = false;
  hasHeldVolume_ = false;
  for (const QString& id : orderedIds(document_->selection())) {
    const Track* track = nullptr;
    const Clip* clip = document_->sequence().findClipAndTrack(id, &track);
    if (!clip || !track) continue;
    if (track->kind == TrackKind::Video) {
      heldTransform_ = clip->transform;
      hasHeldTransform_ = true;
    } else {
      heldVolume_ = clip->volume;
      hasHeldVolume_ = true;
    }
  }
  updateEditActions();
  statusBar()->showMessage((hasHeldTransform_ || hasHeldVolume_) ? kd::tr("Clip attributes copied.")
                                                                 : kd::tr("Select a clip to copy its attributes."),
                           kAttributesMessageMs);
}

void MainWindow::pasteAttributes() {
  QString locked;
  editSelectedClips(document_, kd::tr("Paste Attributes"), &locked,
                    [this](const std::vector<std::pair<Clip*, Track*>>& clips) {
                      for (const auto& [clip, track] : clips) {
                        if (track->kind == TrackKind::Video && hasHeldTransform_) clip->transform = heldTransform_;
                        if (track->kind == TrackKind::Audio && hasHeldVolume_) clip->volume = heldVolume_;
                      }
                    });
  if (!locked.isEmpty())
    statusBar()->showMessage(lockedMessage(locked, kd::tr("Paste Attributes")), kLockedMessageMs);
}

void MainWindow::toggleClipsEnabled() {
  QString locked;
  editSelectedClips(document_, kd::tr("Enable/Disable Clips"), &locked,
                    [](const std::vector<std::pair<Clip*, Track*>>& clips) {
                      bool anyEnabled = false;
                      for (const auto& entry : clips) anyEnabled = anyEnabled || entry.first->enabled;
                      for (const auto& entry : clips) entry.first->enabled = !anyEnabled;
                    });
  if (!locked.isEmpty())
    statusBar()->showMessage(lockedMessage(locked, kd::tr("Enable/Disable Clips")), kLockedMessageMs);
}

void MainWindow::setClipsLinked(bool linked) {
  const QString linkId = linked ? newId() : QString();
  QString locked;
  editSelectedClips(document_, linked ? kd::tr("Link Clips") : kd::tr("Unlink Clips"), &locked,
                    [&linkId](const std::vector<std::pair<Clip*, Track*>>& clips) {
                      for (const auto& entry : clips) entry.first->linkId = linkId;
                    });
  if (!locked.isEmpty())
    statusBar()->showMessage(lockedMessage(locked, linked ? kd::tr("Link Clips") : kd::tr("Unlink Clips")),
                             kLockedMessageMs);
}

}  // namespace kd
