/*
 * Inserts a still picture of one source moment into a video clip and pushes what follows back by
 * its length. The request is checked first; the split, the shift and the insertion then happen on
 * a copy that replaces the sequence only at the end, so a failure leaves the caller's sequence as
 * it was.
 */
#include "model/ops/freeze_frame.h"

#include <algorithm>
#include <vector>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/ops/clip_speed.h"
#include "model/ops/follow_retimed_clip.h"
#include "model/int_math.h"
#include "model/ops/linked_clips.h"
#include "model/ops/shift_clips.h"
#include "model/ops/split.h"

namespace kd {

// A transition counts as broken when either clip is gone or the two no longer touch: holding for
// 30 frames at the start of a clip at 50 moves it to 80, while its predecessor still ends at 50.
bool transitionIsBroken(const Sequence& seq, const Transition& t) {
  const Clip* from = seq.findClip(t.from);
  const Clip* to = seq.findClip(t.to);
  if (!from || !to) return true;
  return from->start + from->duration != to->start;
}

}  // namespace kd

namespace kd::ops {

namespace {

QString fail(QString* error, const QString& message) {
  if (error) *error = message;
  return QString();
}

Clip freezeClipOf(const Clip& clip, qint64 frame, qint64 length, const FrameRate& rate) {
  Clip freeze = clip;
  freeze.id = newId();
  freeze.linkId.clear();
  freeze.name = clip.name + QStringLiteral(" (Freeze)");
  freeze.start = frame;
  freeze.duration = length;
  freeze.sourceInUs = clip.sourceTimeAt(frame, rate);
  freeze.speed = 0.0;
  freeze.reverse = false;
  freeze.speedRamp.clear();
  freeze.audio = ClipAudio{};
  freeze.audioEffects.clear();
  // The hold begins partway into the clip, so its animation is shifted by that distance; at frame
  // 130 of a clip starting at 100 this is 30.
  freeze.shiftAnimation(frame - clip.start);
  return freeze;
}

// The latest end of any clip; the shift by the hold must stay far from overflowing.
qint64 lastEnd(const Sequence& seq) {
  qint64 end = 0;
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (const Track& track : *list) {
      for (const Clip& clip : track.clips) end = std::max(end, clip.end());
    }
  }
  return end;
}

}  // namespace

QString makeFreezeFrame(Sequence& seq, const QString& clipId, qint64 frame, qint64 length,
                        const MediaLengthLookup& lookup, QString* error) {
  const Track* track = nullptr;
  const Clip* clip = seq.findClipAndTrack(clipId, &track);
  if (!clip || !track) return fail(error, tr("The clip no longer exists."));
  if (track->kind != TrackKind::Video || !canChangeSpeed(*clip, lookup)) {
    return fail(error, tr("Freeze frames need a video clip."));
  }
  if (clip->speed <= 0) return fail(error, tr("This clip already is a freeze frame."));
  if (frame < clip->start || frame >= clip->end())
    return fail(error, tr("Move the playhead over the clip first."));
  // Holds so long that the clips after them would pass the timeline's frame range are refused too.
  if (length <= 0 || length > detail::kInt64Max / 4 - lastEnd(seq)) {
    return fail(error, tr("Invalid freeze length."));
  }
  const QSet<QString> group = clipsWithIds(seq, {clipId});
  if (anyClipOnLockedTrack(seq, group, error)) return QString();

  Sequence w = seq;
  // The track found above belongs to seq; the id finds its counterpart in the copy.
  const QString trackId = track->id;
  const Clip freeze = freezeClipOf(*clip, frame, length, w.frameRate);
  // At the clip's first frame there is nothing to split off: the whole clip moves behind the hold.
  if (clip->start < frame) splitClipsAt(w, frame, group);

  std::vector<TrackRef> open;
  const QSet<QString> afterSplit = clipsWithIds(w, {clipId});
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& list = tracksOfKind(w, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Partner tracks make room too, so the sound stays in step with the picture.
      const bool holds =
          list[i].id == trackId || std::any_of(list[i].clips.begin(), list[i].clips.end(),
                                               [&](const Clip& c) { return afterSplit.contains(c.id); });
      if (holds) open.push_back(TrackRef{kind, static_cast<int>(i)});
    }
  }
  // The room is made before the hold is inserted, so the hold is not moved itself and lands in the
  // span that was opened.
  if (!shiftClipsAfter(w, open, frame, length, {})) {
    return fail(error,
                tr("No room there: a clip that would have to make room cannot take its linked picture or "
                   "sound along. Make room first or unlock the track."));
  }

  Track* target = w.findTrack(trackId);
  target->clips.push_back(freeze);
  target->sortClips();
  std::erase_if(target->transitions, [&](const Transition& t) { return transitionIsBroken(w, t); });
  if (!target->clipsAreValid()) {
    return fail(error,
                tr("No room there: a clip that would have to make room cannot take its linked picture or "
                   "sound along. Make room first or unlock the track."));
  }
  seq = std::move(w);
  return freeze.id;
}

}  // namespace kd::ops
