#include "model/ops/roll_slide.h"

#include "model/int_math.h"
#include "model/ops/linked_clips.h"
#include "model/ops/trim.h"

namespace kd::ops {

namespace {

// The clip of the track that starts exactly at `frame` (after) or ends exactly there (before).
const Clip* touching(const Track& track, qint64 frame, bool startsThere) {
  for (const Clip& clip : track.clips) {
    if (startsThere ? clip.start == frame : clip.end() == frame) return &clip;
  }
  return nullptr;
}

void moveClips(Sequence& seq, const QSet<QString>& ids, qint64 delta) {
  for (auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (Track& track : *list) {
      for (Clip& clip : track.clips) {
        if (ids.contains(clip.id)) clip.start = detail::addSat(clip.start, delta);
      }
    }
  }
}

// Every track holding a moved clip is unlocked and still in order without overlap.
bool movedTracksAreSound(const Sequence& seq, const QSet<QString>& ids) {
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (const Track& track : *list) {
      bool holds = false;
      for (const Clip& clip : track.clips) holds = holds || ids.contains(clip.id);
      if (!holds) continue;
      if (track.locked) return false;
      for (std::size_t i = 0; i < track.clips.size(); ++i) {
        const Clip& clip = track.clips[i];
        if (clip.duration <= 0 || clip.start < 0) return false;
        if (i > 0 && clip.start < track.clips[i - 1].end()) return false;
      }
    }
  }
  return true;
}

}  // namespace

qint64 rollCut(Sequence& seq, const QString& clipId, bool atEnd, qint64 delta,
               const MediaLengthLookup& lookup) {
  const Track* track = nullptr;
  const Clip* clip = seq.findClipAndTrack(clipId, &track);
  if (!clip || !track || track->clips.empty()) return 0;
  const Clip* neighbour = atEnd ? touching(*track, clip->end(), true) : touching(*track, clip->start, false);
  if (!neighbour || delta == 0) return 0;

  // The trim that shortens its clip goes first, so the other one has the room it needs.
  const bool clipFirst = (delta > 0 && !atEnd) || (delta <= 0 && atEnd);
  const QString firstId = clipFirst ? clipId : neighbour->id;
  const QString secondId = clipFirst ? neighbour->id : clipId;
  const bool firstAtEnd = clipFirst ? atEnd : !atEnd;
  const bool secondAtEnd = !firstAtEnd;

  Sequence copy;
  qint64 applied = 0;
  for (;;) {
    copy = seq;
    const qint64 f = trimClips(copy, firstId, firstAtEnd, delta, lookup, true);
    applied = trimClips(copy, secondId, secondAtEnd, f, lookup, true);
    if (f == applied) break;
    // Each pass only brings the amount nearer to 0, so this ends.
    delta = applied;
  }
  if (applied != 0) seq = std::move(copy);
  return applied;
}

qint64 slideClips(Sequence& seq, const QString& clipId, qint64 delta, const MediaLengthLookup& lookup) {
  const Track* track = nullptr;
  const Clip* clip = seq.findClipAndTrack(clipId, &track);
  if (!clip || !track || delta == 0) return 0;
  const Clip* previous = touching(*track, clip->start, false);
  const Clip* next = touching(*track, clip->end(), true);
  if (!previous || !next) return 0;
  const QString previousId = previous->id;
  const QString nextId = next->id;
  const QSet<QString> moving = clipsWithIds(seq, {clipId});

  Sequence copy = seq;
  // The neighbour the clip moves toward gives up room first; the other then fills what it left.
  const QString shrinkId = delta > 0 ? nextId : previousId;
  const bool shrinkAtEnd = delta < 0;
  const QString growId = delta > 0 ? previousId : nextId;
  const bool growAtEnd = delta > 0;

  const qint64 q = trimClips(copy, shrinkId, shrinkAtEnd, delta, lookup, true);
  moveClips(copy, moving, q);
  const qint64 v = trimClips(copy, growId, growAtEnd, q, lookup, true);
  if (v != q) {
    // The growing neighbour was limited: move back by the difference and give it back to the other.
    moveClips(copy, moving, v - q);
    if (trimClips(copy, shrinkId, shrinkAtEnd, v - q, lookup, true) != v - q) return 0;
  }
  if (!movedTracksAreSound(copy, moving)) return 0;
  if (v != 0) seq = std::move(copy);
  return v;
}

}  // namespace kd::ops
