#include "model/ops/move_clips.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <vector>

#include "app/core/translation.h"
#include "model/ops/delete_clips.h"
#include "model/ops/linked_clips.h"
#include "model/ops/make_room.h"

namespace kd::ops {

namespace {

// Moves the drop point back by the closed gaps that lay before the leading clip on its track, so the
// clips land where the user saw the drop on the closed-up timeline, never before frame 0.
qint64 gapCorrection(const std::vector<PlacedClip>& moved, const std::vector<ClosedGap>& gaps, int kind) {
  const PlacedClip* leading = nullptr;
  qint64 earliest = std::numeric_limits<qint64>::max();
  for (const PlacedClip& p : moved) {
    earliest = std::min(earliest, p.clip.start);
    if (p.track.kind == kind && (!leading || p.clip.start < leading->clip.start)) leading = &p;
  }
  if (!leading) {
    for (const PlacedClip& p : moved) {
      if (!leading || p.clip.start < leading->clip.start) leading = &p;
    }
  }
  qint64 closed = 0;
  for (const ClosedGap& gap : gaps) {
    if (gap.end > leading->clip.start) continue;
    const bool onTrack = std::any_of(gap.tracks.begin(), gap.tracks.end(),
                                     [&](const TrackRef& ref) { return ref == leading->track; });
    if (onTrack) closed += gap.length;
  }
  return std::min(closed, earliest);
}

// A title, effect clip, element or compound clip does not cover media: it goes up to a free track.
void liftNonMediaClips(Sequence& work, std::vector<PlacedClip>& moved) {
  for (PlacedClip& p : moved) {
    if (p.clip.kind == ClipKind::Media || p.track.kind != 0) continue;
    const Track& target = work.videoTracks[static_cast<std::size_t>(p.track.index)];
    const bool coversMedia = std::any_of(target.clips.begin(), target.clips.end(), [&](const Clip& c) {
      return c.kind == ClipKind::Media && c.start < p.clip.end() && c.end() > p.clip.start;
    });
    if (!coversMedia) continue;
    int free = -1;
    for (int i = p.track.index + 1; i < static_cast<int>(work.videoTracks.size()); ++i) {
      if (isTrackFree(work.videoTracks, i, p.clip.start, p.clip.duration)) {
        free = i;
        break;
      }
    }
    if (free < 0) {
      work.addTrack(0);
      free = static_cast<int>(work.videoTracks.size()) - 1;
    }
    p.track.index = free;
  }
}

void overwriteUnder(Sequence& work, const std::vector<PlacedClip>& moved) {
  // Every clip a link group cuts through is split under one key, the group's end, so the remnants
  // after the group stay linked to each other.
  QHash<QString, qint64> groupEnd;
  for (const PlacedClip& p : moved) {
    if (p.clip.linkId.isEmpty()) continue;
    groupEnd[p.clip.linkId] = std::max(groupEnd.value(p.clip.linkId, p.clip.end()), p.clip.end());
  }
  auto keyOf = [&groupEnd](const PlacedClip& p) {
    return p.clip.linkId.isEmpty() ? p.clip.end() : groupEnd.value(p.clip.linkId);
  };
  SplitLinkIds linkMap;
  for (const PlacedClip& p : moved) {
    trackAt(work, p.track)
        ->clearRange(p.clip.start, p.clip.end(), work.frameRate, {}, &linkMap, keyOf(p), true);
  }
  if (linkMap.empty()) return;

  // Partners that were not cut follow the pieces after the group; on a track that receives moved
  // clips of that key, "after" means after the latest of them, where the remnants start.
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<Track>& list = tracksOfKind(work, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
      Track& track = list[i];
      if (track.locked) continue;
      const TrackRef ref{kind, static_cast<int>(i)};
      for (Clip& clip : track.clips) {
        for (auto entry = linkMap.rbegin(); entry != linkMap.rend(); ++entry) {
          if (entry->first.first != clip.linkId) continue;
          qint64 threshold = entry->first.second;
          qint64 latestEnd = std::numeric_limits<qint64>::min();
          for (const PlacedClip& p : moved) {
            if (p.track == ref && keyOf(p) == entry->first.second)
              latestEnd = std::max(latestEnd, p.clip.end());
          }
          if (latestEnd != std::numeric_limits<qint64>::min()) threshold = latestEnd;
          if (clip.start >= threshold) {
            clip.linkId = entry->second;
            break;
          }
        }
      }
    }
  }
}

}  // namespace

QString noRoomMessage() {
  return tr(
      "No room there: a clip that would have to make room cannot take its linked picture or sound along. "
      "Make room first or unlock the track.");
}

MoveResult moveClips(Sequence& sequence, const QSet<QString>& ids, qint64 frameDelta, int trackDelta,
                     int kind, bool overwrite, bool closeGaps) {
  MoveResult result = checkMove(sequence, ids, frameDelta, trackDelta, kind);
  if (!result.ok) return result;
  auto refuse = [&result]() {
    result.ok = false;
    result.error = noRoomMessage();
    return result;
  };

  Sequence work = sequence;
  std::vector<PlacedClip> moved = placedClipsWithIds(work, ids);
  for (auto* list : {&work.videoTracks, &work.audioTracks}) {
    for (Track& track : *list) {
      erase_if(track.clips, [&ids](const Clip& clip) { return ids.contains(clip.id); });
    }
  }

  std::vector<ClosedGap> gaps;
  if (closeGaps && !overwrite) {
    std::vector<PlacedClip> removed = moved;
    gaps = ops::closeGaps(work, removed);
  }

  for (PlacedClip& p : moved) {
    p.clip.start += result.frameDelta;
    if (p.track.kind == kind) p.track.index += result.trackDelta;
  }
  if (!gaps.empty()) {
    const qint64 correction = gapCorrection(moved, gaps, kind);
    for (PlacedClip& p : moved) p.clip.start -= correction;
    result.frameDelta -= correction;
  }

  liftNonMediaClips(work, moved);

  if (overwrite) {
    overwriteUnder(work, moved);
  } else {
    const RoomResult room = makeRoomForClips(work, moved, kind);
    if (!room.ok) return refuse();
    result.frameDelta += room.snap;
  }

  std::vector<TrackRef> targets;
  for (const PlacedClip& p : moved) {
    trackAt(work, p.track)->clips.push_back(p.clip);
    if (std::find(targets.begin(), targets.end(), p.track) == targets.end()) targets.push_back(p.track);
  }
  for (const TrackRef& ref : targets) {
    Track* track = trackAt(work, ref);
    track->sortClips();
    if (!track->clipsAreValid()) return refuse();
  }

  sequence = std::move(work);
  return result;
}

}  // namespace kd::ops
