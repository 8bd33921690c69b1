/*
 * Clears space for clips about to be inserted by shifting them to a nearby cut and pushing
 * existing clips to the right. The incoming clips are snapped first, then the first collision and
 * the needed push are measured, and only then are clips split and moved. Splits and shifts run on
 * a copy of the sequence and the snap on a copy of the incoming clips; both are handed back
 * together on success.
 */
#include "model/ops/make_room.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "model/ops/linked_clips.h"
#include "model/ops/shift_clips.h"
#include "model/ops/split.h"

namespace kd::ops {

namespace {

// Ends are exclusive, so clips that merely touch, such as 0..100 and 100..200, do not overlap.
bool overlaps(const Clip& a, const Clip& b) {
  return a.start < b.end() && a.end() > b.start;
}

// Snap to the nearest cut of the first incoming clip (primary kind first, each kind by start) whose
// start falls strictly inside an existing clip.
qint64 snapToCut(const Sequence& sequence, const std::vector<PlacedClip>& incoming, int primaryKind) {
  std::vector<std::size_t> order(incoming.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int ka = incoming[a].track.kind == primaryKind ? 0 : 1;
    const int kb = incoming[b].track.kind == primaryKind ? 0 : 1;
    if (ka != kb) return ka < kb;
    return incoming[a].clip.start < incoming[b].clip.start;
  });
  // The snap moves all incoming clips alike, so the earliest one decides whether a move to the
  // left would pass frame 0.
  qint64 earliest = std::numeric_limits<qint64>::max();
  for (const PlacedClip& p : incoming) earliest = std::min(earliest, p.clip.start);

  for (std::size_t index : order) {
    const PlacedClip& p = incoming[index];
    const Track* track = trackAt(sequence, p.track);
    if (!track) continue;
    const qint64 h = p.clip.start;
    const Clip* r = track->clipAt(h);
    if (!r || r->start >= h) continue;
    // For a clip at 100..200, a start of 170 snaps by +30 to its end and 130 by -30 to its start;
    // the exact middle, 150, goes to the start. If another incoming clip starts at 10, -30 would
    // put it at -20, so 130 goes to the end instead, by +70.
    if (2 * (h - r->start) > r->duration) return r->end() - h;
    const qint64 snap = r->start - h;
    return earliest + snap < 0 ? r->end() - h : snap;
  }
  return 0;
}

void splitStraddler(Sequence& sequence, const TrackRef& ref, qint64 frame) {
  const Track* track = trackAt(sequence, ref);
  if (!track) return;
  const Clip* clip = track->clipAt(frame);
  // A clip that starts exactly at the frame needs no split, since it moves as a whole.
  if (clip && clip->start < frame) splitClipsAt(sequence, frame, {clip->id});
}

}  // namespace

RoomResult makeRoomForClips(Sequence& sequence, std::vector<PlacedClip>& incoming, int primaryKind) {
  if (incoming.empty()) return {0, true};

  std::vector<PlacedClip> placed = incoming;
  const qint64 snap = snapToCut(sequence, placed, primaryKind);
  for (PlacedClip& p : placed) p.clip.start += snap;

  // l: the first frame where an incoming clip lands on an existing one; m: how far the clips from l
  // on must at least move.
  qint64 first = std::numeric_limits<qint64>::max();
  qint64 push = 0;
  for (const PlacedClip& p : placed) {
    const Track* track = trackAt(sequence, p.track);
    if (!track) continue;
    for (const Clip& r : track->clips) {
      if (!overlaps(r, p.clip)) continue;
      first = std::min(first, p.clip.start);
      push = std::max(push, p.clip.end() - std::max(r.start, p.clip.start));
    }
  }
  if (push == 0) {
    incoming = std::move(placed);
    return {snap, true};
  }
  // Measures again now that first is known, because clips move from that frame on and not just
  // from each overlap. With first at 100, an incoming clip at 120..180 and an existing one at
  // 110..130, the overlap alone asks for 60, but clearing 180 from 110 takes 70.
  for (const PlacedClip& p : placed) {
    const Track* track = trackAt(sequence, p.track);
    if (!track) continue;
    for (const Clip& r : track->clips) {
      if (r.end() > first && r.start < p.clip.end())
        push = std::max(push, p.clip.end() - std::max(r.start, first));
    }
  }

  // Splits and shifts happen on a copy so that a refusal leaves the caller's sequence as it was.
  Sequence work = sequence;
  std::vector<TrackRef> tracks;
  for (const PlacedClip& p : placed) {
    if (std::find(tracks.begin(), tracks.end(), p.track) == tracks.end()) tracks.push_back(p.track);
  }
  QSet<QString> pushed;
  std::size_t splitDone = 0;
  // Collecting the clips can add tracks to the list, and those may have a straddling clip too. The
  // loop splits on the new tracks and collects again until the list stops growing.
  while (true) {
    for (std::size_t i = splitDone; i < tracks.size(); ++i) splitStraddler(work, tracks[i], first);
    splitDone = tracks.size();
    pushed = clipsFromFrame(work, tracks, first, {});
    if (tracks.size() == splitDone) break;
  }

  // Raises the push until no pushed clip lands on an incoming one: 80..95 moved by 30 would hit
  // 100..130, so the push becomes 130 - 80 = 50. Each raise makes the push larger and clears that
  // clip past that incoming one for good, so the loop ends.
  bool changed = true;
  while (changed) {
    changed = false;
    for (const PlacedClip& p : placed) {
      const Track* track = trackAt(work, p.track);
      if (!track) continue;
      for (const Clip& c : track->clips) {
        if (!pushed.contains(c.id)) continue;
        if (c.start + push < p.clip.end() && c.end() + push > p.clip.start) {
          push = p.clip.end() - c.start;
          changed = true;
        }
      }
    }
  }
  if (!canShiftClips(work, pushed, push)) return {snap, false};
  shiftClips(work, pushed, push);
  sequence = std::move(work);
  incoming = std::move(placed);
  return {snap, true};
}

}  // namespace kd::ops
