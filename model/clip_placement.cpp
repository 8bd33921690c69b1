/*
 * Collects chosen clips with their tracks, limits a requested move to what the sequence allows,
 * and builds clips from a media item. checkMove() works on the copies from placedClipsWithIds()
 * and changes nothing in the sequence; the permitted deltas or an error come back in its result.
 */
#include "model/clip_placement.h"

#include <algorithm>
#include <limits>

#include "app/core/translation.h"
#include "model/new_id.h"

namespace kd::ops {

namespace {

const std::vector<Track>& tracksOfKind(const Sequence& sequence, int kind) {
  return kind == 0 ? sequence.videoTracks : sequence.audioTracks;
}

QString lockedMessage(const Track& track) {
  return tr("Track %1 is locked.").arg(track.name);
}

}  // namespace

// The order is video tracks first, then audio, each by index and clip order, whatever the order of
// the set. Unknown ids are skipped silently.
std::vector<PlacedClip> placedClipsWithIds(const Sequence& sequence, const QSet<QString>& ids) {
  std::vector<PlacedClip> placed;
  if (ids.isEmpty()) return placed;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& tracks = tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      for (const Clip& clip : tracks[i].clips) {
        if (ids.contains(clip.id)) placed.push_back({TrackRef{kind, static_cast<int>(i)}, clip});
      }
    }
  }
  return placed;
}

MoveResult checkMove(const Sequence& sequence, const QSet<QString>& ids, qint64 frameDelta, int trackDelta,
                     int trackKind) {
  MoveResult result;
  const std::vector<PlacedClip> placed = placedClipsWithIds(sequence, ids);
  if (placed.empty()) {
    result.error = tr("No clips selected.");
    return result;
  }

  qint64 minStart = std::numeric_limits<qint64>::max();
  int minIndex = std::numeric_limits<int>::max();
  int maxIndex = -1;
  for (const PlacedClip& p : placed) {
    const Track& track = tracksOfKind(sequence, p.track.kind)[static_cast<std::size_t>(p.track.index)];
    if (track.locked) {
      result.error = lockedMessage(track);
      return result;
    }
    minStart = std::min(minStart, p.clip.start);
    if (p.track.kind == trackKind) {
      minIndex = std::min(minIndex, p.track.index);
      maxIndex = std::max(maxIndex, p.track.index);
    }
  }

  // The earliest clip stops at frame 0 and the group keeps its spacing: starts 40 and 100 with a
  // delta of -60 move by -40, to 0 and 60.
  result.frameDelta = std::max(frameDelta, -minStart);
  // maxIndex is still -1 when no chosen clip is on a track of trackKind; the track delta then
  // keeps its default.
  if (maxIndex >= 0) {
    const int count = static_cast<int>(tracksOfKind(sequence, trackKind).size());
    // For clips on tracks 1 and 2 of 4, a request of +3 becomes 1 and -5 becomes -1.
    result.trackDelta = trackDelta < -minIndex ? -minIndex : std::min(trackDelta, count - 1 - maxIndex);
  }

  // Target tracks are known only after limiting, so their locks need this second pass. Clips of
  // the other kind stay on their track.
  for (const PlacedClip& p : placed) {
    const int target = p.track.kind == trackKind ? p.track.index + result.trackDelta : p.track.index;
    const Track& track = tracksOfKind(sequence, p.track.kind)[static_cast<std::size_t>(target)];
    if (track.locked) {
      result.error = lockedMessage(track);
      return result;
    }
  }
  result.ok = true;
  return result;
}

// The returned function appends to out by reference, so out must outlive it. Each call makes a
// clip with a new id but the same linkId, which links the clips when that id is not empty.
std::function<void(int kind, int index)> makeMediaClip(const MediaItem& media, const QString& linkId,
                                                       qint64 start, qint64 duration,
                                                       std::optional<qint64> sourceInUs,
                                                       std::vector<PlacedClip>& out) {
  // Only what the clips need is copied, so the function does not keep the media item alive.
  return [mediaId = media.id, name = media.name, spherical = media.info.spherical, linkId, start, duration,
          sourceInUs, &out](int kind, int index) {
    Clip clip;
    clip.id = newId();
    clip.mediaId = mediaId;
    clip.linkId = linkId;
    clip.name = name;
    clip.start = start;
    clip.duration = duration;
    if (sourceInUs) clip.sourceInUs = *sourceInUs;
    if (kind == 0 && spherical) {
      EffectInstance view;
      view.id = newId();
      view.type = QStringLiteral("view360");
      clip.effects.push_back(view);
    }
    out.push_back({TrackRef{kind, index}, std::move(clip)});
  };
}

}  // namespace kd::ops
