/*
 * Builds the clipboard record in two passes: the first walks the video and then the audio tracks,
 * collecting clips and transitions and measuring the span, and the second makes starts relative
 * and gathers media.
 */
#include "model/ops/clipboard.h"

#include <algorithm>
#include <limits>

#include "model/ops/linked_clips.h"

namespace kd {

ClipboardClips copyClipsToClipboard(const Sequence& sequence, const Project& project,
                                    const QSet<QString>& selectedIds) {
  ClipboardClips record;
  const QSet<QString> chosen = ops::clipsWithIds(sequence, selectedIds);
  if (chosen.isEmpty()) return record;

  // Starting at the largest value lets the first clip found set the minimum.
  qint64 earliest = std::numeric_limits<qint64>::max();
  qint64 latest = 0;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& tracks = ops::tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const Track& track = tracks[i];
      for (const Clip& clip : track.clips) {
        if (!chosen.contains(clip.id)) continue;
        record.clips.push_back({clip, TrackRef{kind, static_cast<int>(i)}});
        earliest = std::min(earliest, clip.start);
        latest = std::max(latest, clip.end());
      }
      for (const Transition& t : track.transitions) {
        if (chosen.contains(t.from) && chosen.contains(t.to)) record.transitions.push_back(t);
      }
    }
  }
  // Without a clip, `earliest` would still hold its starting value and the length below would be
  // meaningless.
  if (record.clips.empty()) return ClipboardClips{};

  for (ClipboardClip& entry : record.clips) {
    // Has to wait for the full scan, since a later track may hold the earliest clip: starts 100
    // and 40 become 60 and 0.
    entry.clip.start -= earliest;
    if (entry.clip.kind != ClipKind::Media) continue;
    const MediaItem* item = project.findMedia(entry.clip.mediaId);
    // A clip whose media item isn't found stays in the record, just without an item.
    if (!item) continue;
    const bool known = std::any_of(record.media.begin(), record.media.end(),
                                   [&](const MediaItem& m) { return m.id == item->id; });
    if (!known) record.media.push_back(*item);
  }
  record.length = latest - earliest;
  return record;
}

}  // namespace kd
