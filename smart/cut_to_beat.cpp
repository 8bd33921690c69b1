// Laying clips out so that their cuts fall on beats.

#include "smart/cut_to_beat.h"

#include <QSet>
#include <algorithm>

#include "app/core/translation.h"
#include "model/ops/linked_clips.h"
#include "model/ops/shift_clips.h"

namespace kd::ops {

namespace {

struct CutEntry {
  QString id;
  qint64 start = 0;
  int track = 0;
};

struct Placement {
  qint64 start = 0;
  qint64 duration = 1;
};

qint64 sourceLimit(const Clip& clip, const MediaLengthLookup& mediaLength, const FrameRate& rate) {
  const qint64 length = mediaLength ? mediaLength(sourceKey(clip)) : 0;
  return clip.maxDurationForSource(length, rate);
}

// Where each chosen clip goes: one after another from the first one's start, each ending on the next
// beat (half a beat or less from its start waits for the beat after), never longer than its source.
std::vector<Placement> beatPlacements(const Sequence& sequence, const std::vector<CutEntry>& entries,
                                      const std::vector<qint64>& beatFrames, const MediaLengthLookup& mediaLength,
                                      qint64* end, qint64* oldEnd) {
  const FrameRate& rate = sequence.frameRate;
  std::vector<Placement> placements;
  qint64 cursor = entries.front().start;
  *oldEnd = 0;
  for (const CutEntry& entry : entries) {
    const Clip& clip = *sequence.findClip(entry.id);
    *oldEnd = std::max(*oldEnd, clip.end());
    const qint64 maxDuration = sourceLimit(clip, mediaLength, rate);
    const auto next = std::upper_bound(beatFrames.begin(), beatFrames.end(), cursor);
    qint64 d = 0;
    if (next == beatFrames.end()) {
      d = std::min(clip.duration, maxDuration);
    } else {
      d = *next - cursor;
      if (next + 1 != beatFrames.end() && 2 * d < *(next + 1) - *next) d = *(next + 1) - cursor;
      if (maxDuration < d) d = std::min(clip.duration, maxDuration);
    }
    d = std::max<qint64>(d, 1);
    placements.push_back({cursor, d});
    cursor += d;
  }
  *end = cursor;
  return placements;
}

// Moves each chosen clip with its linked partners to its placement in `copy`; the ids changed go to
// `moved`. An empty string, or the reason (a locked track) when nothing may change.
QString moveToPlacements(const Sequence& sequence, Sequence& copy, const std::vector<CutEntry>& entries,
                         const std::vector<Placement>& placements, const MediaLengthLookup& mediaLength,
                         QSet<QString>& moved) {
  QSet<QString> entryIds;
  for (const CutEntry& entry : entries) entryIds.insert(entry.id);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const Clip& c = *sequence.findClip(entries[k].id);
    const QSet<QString> group = clipsWithIds(sequence, {c.id});
    const qint64 delta = placements[k].start - c.start;
    for (auto* list : {&copy.videoTracks, &copy.audioTracks}) {
      for (Track& track : *list) {
        for (Clip& g : track.clips) {
          if (!group.contains(g.id)) continue;
          if (track.locked) return tr("Track %1 is locked.").arg(track.name);
          // Each clip changes once: a chosen clip by its own entry, a partner by the first group
          // holding it, so two linked chosen clips do not move each other twice.
          if (moved.contains(g.id) || (g.id != c.id && entryIds.contains(g.id))) continue;
          g.start += delta;
          if (g.id == c.id) {
            g.duration = placements[k].duration;
          } else {
            const qint64 limit = sourceLimit(g, mediaLength, sequence.frameRate);
            const qint64 followed = std::max(std::min(placements[k].duration, g.duration),
                                             g.duration + placements[k].duration - c.duration);
            g.duration = std::max<qint64>(1, std::min(limit, followed));
          }
          g.audio.fadeIn = std::min(g.audio.fadeIn, g.duration);
          g.audio.fadeOut = std::min(g.audio.fadeOut, g.duration);
          g.shiftSpeedRamp(0.0);
          moved.insert(g.id);
        }
      }
    }
  }
  return QString();
}

// After the moves: the clips after the old end follow the new end, the touched tracks are sorted and
// lose transitions whose clips no longer meet. The reason when a track's clips now overlap.
QString closeUpTracks(Sequence& copy, const QSet<QString>& moved, qint64 oldEnd, qint64 newEnd) {
  std::vector<TrackRef> touched;
  const auto holdsMoved = [&](const Track& track) {
    return std::any_of(track.clips.begin(), track.clips.end(), [&](const Clip& g) { return moved.contains(g.id); });
  };
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& list = tracksOfKind(copy, kind);
    for (std::size_t i = 0; i < list.size(); ++i)
      if (holdsMoved(list[i])) touched.push_back({kind, int(i)});
  }
  (void)shiftClipsAfter(copy, touched, oldEnd, newEnd - oldEnd, moved);
  for (const TrackRef& ref : touched) {
    Track& track = *trackAt(copy, ref);
    track.sortClips();
    std::erase_if(track.transitions, [&](const Transition& t) {
      const Clip* from = nullptr;
      const Clip* to = nullptr;
      for (const Clip& clip : track.clips) {
        if (clip.id == t.from) from = &clip;
        if (clip.id == t.to) to = &clip;
      }
      return !from || !to || from->end() != to->start;
    });
    if (!track.clipsAreValid()) return tr("Other clips on track %1 are in the way. Move them first.").arg(track.name);
  }
  return QString();
}

}  // namespace

bool cutToTheBeat(Sequence& sequence, const QStringList& clipIds, const std::vector<qint64>& beatFrames,
                  const MediaLengthLookup& mediaLength, QString* error) {
  const auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (beatFrames.size() < 2) return fail(tr("Detect the beats of a music clip first (Beat Sync > Detect Beats)."));
  const QSet<QString> chosen(clipIds.begin(), clipIds.end());
  std::vector<CutEntry> entries;
  for (std::size_t i = 0; i < sequence.videoTracks.size(); ++i) {
    const Track& track = sequence.videoTracks[i];
    for (const Clip& clip : track.clips) {
      if (!chosen.contains(clip.id)) continue;
      if (track.locked) return fail(tr("Track %1 is locked.").arg(track.name));
      entries.push_back({clip.id, clip.start, int(i)});
    }
  }
  if (entries.empty()) return fail(tr("Select the video clips to cut to the beat."));
  std::stable_sort(entries.begin(), entries.end(), [](const CutEntry& a, const CutEntry& b) {
    return a.start != b.start ? a.start < b.start : a.track < b.track;
  });

  qint64 newEnd = 0;
  qint64 oldEnd = 0;
  const std::vector<Placement> placements = beatPlacements(sequence, entries, beatFrames, mediaLength, &newEnd, &oldEnd);
  Sequence copy = sequence;
  QSet<QString> moved;
  if (const QString why = moveToPlacements(sequence, copy, entries, placements, mediaLength, moved); !why.isEmpty())
    return fail(why);
  if (const QString why = closeUpTracks(copy, moved, oldEnd, newEnd); !why.isEmpty()) return fail(why);
  if (copy == sequence) return fail(tr("The clips already sit on the beat."));
  sequence = std::move(copy);
  return true;
}

}  // namespace kd::ops
