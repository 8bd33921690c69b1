// Putting a new item where the user is looking: an effect (on the selected clips, or as an effect
// clip at the playhead), a transition on the cut nearest the playhead, a title of a title style and
// an empty subtitle cue. Each makes at most one undo step and selects what it made.

#include <QAction>
#include <QStatusBar>
#include <cmath>
#include <cstdlib>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/new_clips.h"
#include "model/ops/animation_preset_keys.h"
#include "model/ops/subtitle_ops.h"
#include "model/ops/transition_kinds.h"
#include "model/ops/transitions.h"
#include "playback/playback_controller.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/titles/title_catalogue.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"
#include "ui/timeline/timeline_drops.h"

namespace kd {
namespace {

// Each command finds its place by reading the live sequence, then changes a copy inside
// document_->edit, or hands the change to a helper such as addEffectClipAt. Ids rather than
// pointers carry the result out of the edit: an empty id means nothing was made, and otherwise the
// new item becomes the selection. Failure texts are collected during the edit and shown in the
// status bar after it. Lengths given in seconds become whole frames at the sequence's own rate
// first.
constexpr int kPlayheadMessageMs = 6000;

// The animation presets a title style asks for, in the order they are applied.
constexpr int kFadeInPreset = 0;
constexpr int kFadeOutPreset = 1;
constexpr int kSlideInPreset = 2;
constexpr int kTypeOnPreset = 6;
constexpr int kPopInPreset = 7;

// A denominator of zero or less counts as 1, so a broken rate can't divide by zero. 30000/1001
// gives about 29.97.
double framesPerSecond(const Sequence& sequence) {
  return double(sequence.frameRate.num) / double(std::max(1, sequence.frameRate.den));
}

// Rounds to the nearest frame, halves away from zero: 0.5 s at 25 fps is 12.5 and becomes 13. A
// very short time can round to 0, so callers that need a minimum length clamp the result.
qint64 secondsToFrames(const Sequence& sequence, double seconds) {
  return std::lround(seconds * framesPerSecond(sequence));
}

bool isAnalysisEffect(const QString& id) {
  return id == QLatin1String("stabilize") || id == QLatin1String("auto_color");
}

// Ranges are half-open: a clip covering frames 0 to 99 ends at 100 and doesn't overlap one that
// starts at 100.
bool overlaps(const Track& track, qint64 start, qint64 end) {
  for (const Clip& clip : track.clips)
    if (clip.start < end && start < clip.start + clip.duration) return true;
  return false;
}

}  // namespace

// Tries three ways in turn: an analysis effect runs on the selected media clips, another effect is
// added to each selected clip of the fitting kind, and with no such clip a non-audio effect
// becomes a clip of its own. An unknown id does nothing.
void MainWindow::addEffectClipAtPlayhead(const QString& effectId) {
  const EffectDefinition* definition = findEffect(effectCatalogue(), effectId);
  if (!definition) return;
  const bool audio = definition->kind == EffectDefinition::Audio;
  const QString name = kd::translate(definition->name);
  const Sequence& sequence = document_->sequence();
  QStringList matching;
  QStringList selection(document_->selection().begin(), document_->selection().end());
  selection.sort();
  for (const QString& id : selection) {
    const Track* track = nullptr;
    // Audio effects match clips on audio tracks, and all other effects match clips on the
    // remaining tracks. In a mixed selection the clips of the wrong kind are passed over.
    if (sequence.findClipAndTrack(id, &track) && track && (track->kind == TrackKind::Audio) == audio)
      matching.append(id);
  }

  if (isAnalysisEffect(effectId)) {
    if (matching.isEmpty()) {
      requireSelection(this, kd::tr("Select the video clip for %1.").arg(name));
      return;
    }
    // These measure each clip first; the command makes its own steps (main_window_analysis.cpp).
    QStringList media;
    // Ids are gathered before the first analysis starts, because each run may edit the document
    // and a Clip pointer might not outlive that.
    for (const QString& id : matching) {
      const Clip* clip = sequence.findClip(id);
      if (clip && clip->kind == ClipKind::Media) media.append(id);
    }
    for (const QString& id : media) (void)runEffectAnalysisOn(effectId, id);
    return;
  }

  if (!matching.isEmpty()) {
    const std::map<QString, double> values = defaultEffectValues(effectCatalogue(), effectId);
    (void)document_->edit(kd::tr("Add %1").arg(name), [&](Sequence& copy) {
      bool added = false;
      for (const QString& id : matching)
        if (Clip* clip = copy.findClip(id)) {
          clip->addEffect(effectId, values, audio);
          added = true;
        }
      return added;
    });
    return;
  }
  if (audio) {
    requireSelection(this, kd::tr("Select an audio clip to add %1.").arg(name));
    return;
  }
  const QString made = addEffectClipAt(document_, effectId, playheadFrame(), 1, false);
  if (made.isEmpty()) return;
  document_->setSelection({made});
  statusBar()->showMessage(
      kd::tr("Added a %1 effect clip at the playhead - drag its edges to set how long it runs.").arg(name),
      kPlayheadMessageMs);
}

// Picks a track first, from the selection or else the first video track, and only then searches
// that one track for the cut closest to the playhead. Returns the new transition's id, or an empty
// string if none was made.
QString MainWindow::addTransitionAtNearestCut(const QString& kind) {
  const Sequence& sequence = document_->sequence();
  QString trackId = sequence.videoTracks.empty() ? QString() : sequence.videoTracks.front().id;
  QStringList selection(document_->selection().begin(), document_->selection().end());
  selection.sort();
  // A clip placed from the bin is selected with its linked sound; the picture's track wins, so the
  // dissolve lands where the user sees the cut whatever order the ids sort in.
  QString audioTrackId;
  bool onVideo = false;
  for (const QString& id : selection) {
    const Track* track = nullptr;
    if (!sequence.findClipAndTrack(id, &track) || !track) continue;
    if (track->kind == TrackKind::Video) {
      trackId = track->id;
      onVideo = true;
      break;
    }
    if (audioTrackId.isEmpty()) audioTrackId = track->id;
  }
  if (!onVideo && !audioTrackId.isEmpty()) trackId = audioTrackId;
  const Track* track = sequence.findTrack(trackId);
  if (!track) return {};

  const qint64 playhead = playheadFrame();
  qint64 cut = -1;
  qint64 bestDistance = 0;
  for (size_t i = 1; i < track->clips.size(); ++i) {
    const Clip& before = track->clips[i - 1];
    const Clip& clip = track->clips[i];
    // Only clips that touch form a cut: 0 + 50 followed by a start of 50 counts, a start of 60
    // leaves a gap. Comparing neighbours relies on the track keeping its clips in time order.
    if (before.start + before.duration != clip.start) continue;
    const qint64 distance = std::llabs(playhead - clip.start);
    // The strict comparison lets the earlier cut win a tie: with cuts at 100 and 200 and the
    // playhead at 150, 100 stays chosen.
    if (cut < 0 || distance < bestDistance) {
      cut = clip.start;
      bestDistance = distance;
    }
  }
  if (track->clips.size() < 2 || cut < 0) {
    statusBar()->showMessage(
        kd::tr("No cut between touching clips on track %1. Place two clips next to each other first.").arg(track->name),
        kPlayheadMessageMs);
    return {};
  }

  const qint64 length =
      std::max<qint64>(2, secondsToFrames(sequence, editingDefaultSeconds(EditingDefault::Transition)));
  QString made;
  QString message;
  (void)document_->edit(kd::tr("Add %1").arg(transitionDisplayName(kind)), [&](Sequence& copy) {
    made = ops::addTransitionAtCut(copy, trackId, cut, kind, length, &message);
    return !made.isEmpty();
  });
  if (made.isEmpty()) {
    if (!message.isEmpty()) statusBar()->showMessage(message, kPlayheadMessageMs);
    return {};
  }
  document_->setSelection({made});
  return made;
}

// A negative trackIndex means no track was asked for. The title goes on the first unlocked track,
// from the starting index upwards, that is free for its whole length; if there is none, a new
// video track is added.
QString MainWindow::addTitleAt(const QString& styleId, qint64 frame, int trackIndex) {
  const TitleTemplate* style = findTitleStyle(styleId);
  if (!style) return {};
  const Sequence& sequence = document_->sequence();
  const qint64 length =
      std::max<qint64>(1, secondsToFrames(sequence, editingDefaultSeconds(EditingDefault::Title)));
  const qint64 half = secondsToFrames(sequence, 0.5);
  // Copied because a saved template's row may go when its store reloads, while the look is still
  // needed after the edit.
  const TitleTemplate look = *style;
  QString made;
  QString message;
  (void)document_->edit(kd::tr("Add Title"), [&](Sequence& copy) {
    const qint64 start = std::max<qint64>(frame, 0);
    const int count = int(copy.videoTracks.size());
    int chosen = -1;
    // Without a requested track the search starts at 1, which leaves the first video track to the
    // footage. A request past the end is pulled back: 5 with three tracks becomes 2.
    const int first = trackIndex < 0 ? 1 : std::min(trackIndex, count - 1);
    for (int index = std::max(first, 0); index < count; ++index) {
      const Track& track = copy.videoTracks[size_t(index)];
      if (!track.locked && !overlaps(track, start, start + length)) {
        chosen = index;
        break;
      }
    }
    if (chosen < 0) {
      copy.addTrack(TrackKind::Video);
      chosen = int(copy.videoTracks.size()) - 1;
    }
    made = ops::addTextClip(copy, chosen, start, length, look.style, &message);
    Clip* clip = made.isEmpty() ? nullptr : copy.findClip(made);
    if (!clip) return false;
    // The style stores its position as a fraction of the picture, so it fits any format: 0.25 on a
    // 1920 wide sequence gives 480.
    clip->transform.positionX = copy.width * look.positionX;
    clip->transform.positionY = copy.height * look.positionY;
    if (look.fadeIn) applyAnimationPreset(*clip, kFadeInPreset, half, copy.width);
    if (look.fadeOut) applyAnimationPreset(*clip, kFadeOutPreset, half, copy.width);
    if (look.typeOn) applyAnimationPreset(*clip, kTypeOnPreset, 3 * half, copy.width);
    if (look.popIn) applyAnimationPreset(*clip, kPopInPreset, half, copy.width);
    if (look.slideIn) applyAnimationPreset(*clip, kSlideInPreset, half, copy.width);
    return true;
  });
  // Looked up again in the document, since the pointer used inside the edit belonged to the copy.
  const Clip* clip = made.isEmpty() ? nullptr : document_->sequence().findClip(made);
  if (!clip) {
    if (!message.isEmpty()) statusBar()->showMessage(message, kPlayheadMessageMs);
    return {};
  }
  document_->setSelection({made});
  // Finds the frame where the entrance has finished, so the title is visible there. At 30 fps half
  // is 15, so a typed title at frame 100 gives 145; if it is only 20 frames long, the target is
  // its last frame, 119.
  const qint64 offset = look.typeOn ? 3 * half : (look.fadeIn || look.popIn || look.slideIn) ? half : 0;
  const qint64 target = std::min(clip->start + offset, clip->start + clip->duration - 1);
  const qint64 playhead = playheadFrame();
  // A playhead already between the target and the title's end stays where it is.
  if (playhead < target || playhead >= clip->start + clip->duration) seek(target);
  return made;
}

QString MainWindow::addSubtitleAtPlayhead() {
  const qint64 playhead = playheadFrame();
  const qint64 length = secondsToFrames(document_->sequence(), 2.0);
  const QString text = kd::tr("New subtitle");
  QString made;
  (void)document_->edit(kd::tr("Add Subtitle"), [&](Sequence& copy) {
    // Fetched inside the edit, so a subtitle track created here belongs to the same undo step as
    // its cue.
    SubtitleTrack& track = ensureSubtitleTrack(copy);
    if (track.locked) return false;
    made = ops::addSubtitleItem(track, playhead, playhead + length, text);
    return !made.isEmpty();
  });
  if (!made.isEmpty()) document_->setSelection({made});
  return made;
}

}  // namespace kd
