#include "model/ops/shift_clips.h"

#include <QHash>
#include <algorithm>
#include <utility>

#include "model/int_math.h"
#include "model/ops/linked_clips.h"

namespace kd::ops {

QSet<QString> clipsFromFrame(const Sequence& sequence, std::vector<TrackRef>& tracks, qint64 frame,
                             const QSet<QString>& except) {
  struct Member {
    TrackRef track;
    QString id;
  };
  QHash<QString, std::vector<Member>> groups;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& list = tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (const Clip& clip : list[i].clips) {
        if (clip.linkId.isEmpty() || except.contains(clip.id)) continue;
        groups[clip.linkId].push_back({TrackRef{kind, static_cast<int>(i)}, clip.id});
      }
    }
  }

  QSet<QString> result;
  // The list grows while it is walked: a partner's track is scanned like the given ones.
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const Track* track = trackAt(sequence, tracks[t]);
    if (!track) continue;
    for (const Clip& clip : track->clips) {
      if (clip.start < frame || except.contains(clip.id) || result.contains(clip.id)) continue;
      result.insert(clip.id);
      if (clip.linkId.isEmpty()) continue;
      for (const Member& member : groups.value(clip.linkId)) {
        result.insert(member.id);
        if (std::find(tracks.begin(), tracks.end(), member.track) == tracks.end())
          tracks.push_back(member.track);
      }
    }
  }
  return result;
}

bool canShiftClips(const Sequence& sequence, const QSet<QString>& ids, qint64 delta) {
  if (ids.isEmpty()) return true;
  std::vector<std::pair<qint64, qint64>> spans;
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      bool holds = false;
      spans.clear();
      for (const Clip& clip : track.clips) {
        const bool moves = ids.contains(clip.id);
        holds = holds || moves;
        const qint64 start = moves ? detail::addSat(clip.start, delta) : clip.start;
        spans.emplace_back(start, detail::addSat(start, clip.duration));
      }
      if (!holds) continue;
      if (track.locked) return false;
      std::sort(spans.begin(), spans.end());
      for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].first < 0) return false;
        if (i > 0 && spans[i].first < spans[i - 1].second) return false;
      }
    }
  }
  return true;
}

void shiftClips(Sequence& sequence, const QSet<QString>& ids, qint64 delta) {
  if (ids.isEmpty()) return;
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *list) {
      bool holds = false;
      for (Clip& clip : track.clips) {
        if (!ids.contains(clip.id)) continue;
        clip.start = detail::addSat(clip.start, delta);
        holds = true;
      }
      // One shift for all keeps the order unless moved clips pass ones that stay; sorting a long
      // track that is already in order would cost more than the shift.
      const ClipList& clips = std::as_const(track.clips);
      const auto byStart = [](const Clip& a, const Clip& b) { return a.start < b.start; };
      if (holds && !std::is_sorted(clips.begin(), clips.end(), byStart)) track.sortClips();
    }
  }
}

bool shiftClipsAfter(Sequence& sequence, const std::vector<TrackRef>& tracks, qint64 frame, qint64 delta,
                     const QSet<QString>& except) {
  if (delta == 0) return true;
  std::vector<TrackRef> scanned = tracks;
  const QSet<QString> withPartners = clipsFromFrame(sequence, scanned, frame, except);
  if (canShiftClips(sequence, withPartners, delta)) {
    shiftClips(sequence, withPartners, delta);
    return true;
  }
  // The partners cannot come along: shift the given tracks alone. That narrower shift is tested as
  // well, so a locked track or a clip in the way never ends up overlapped.
  QSet<QString> ownTracks;
  for (const TrackRef& ref : tracks) {
    const Track* track = trackAt(sequence, ref);
    if (!track || track->locked) continue;
    for (const Clip& clip : track->clips) {
      if (clip.start >= frame && !except.contains(clip.id)) ownTracks.insert(clip.id);
    }
  }
  if (!canShiftClips(sequence, ownTracks, delta)) return false;
  shiftClips(sequence, ownTracks, delta);
  return true;
}

}  // namespace kd::ops
