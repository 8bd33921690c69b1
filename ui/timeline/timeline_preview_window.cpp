/*
 * Cuts a sequence down to the clips a drag preview needs. clipPositions() first finds the dragged
 * clips by id and records their track indices; sequenceWindow() then takes those positions
 * together with a frame range and fills a stripped copy track by track through windowTrack(). The
 * indices refer to the clip lists they were read from, so both calls need the same unchanged
 * sequence.
 */
#include "ui/timeline/timeline_preview_window.h"

#include <algorithm>
#include <limits>

#include "model/document/sequence_edit_command.h"

namespace kd {

namespace {

void windowTrack(const Track& source, Track& out, qint64 from, qint64 to, const std::vector<int>* keep) {
  const ClipList& clips = source.clips;
  const int n = int(clips.size());
  // Clips are in order and do not overlap, so their ends are in order too.
  const int a = int(std::lower_bound(clips.begin(), clips.end(), from, [](const Clip& c, qint64 f) { return c.end() <= f; }) -
                    clips.begin());
  // Starts at a, so b is not below a even for an empty range. With from 100 and to 200, a clip
  // ending at 100 and one starting at 200 both stay out.
  const int b = int(std::lower_bound(clips.begin() + a, clips.end(), to, [](const Clip& c, qint64 f) { return c.start < f; }) -
                    clips.begin());
  std::vector<int> picked;
  if (keep) {
    picked.reserve(keep->size() * 3);
    // Indices inside [a, b) are skipped here because the loop below adds that whole stretch.
    for (int i : *keep)
      for (int j = std::max(0, i - 1); j <= std::min(n - 1, i + 1); ++j)
        if (j < a || j >= b) picked.push_back(j);
  }
  for (int i = a; i < b; ++i) picked.push_back(i);
  // Kept clips that sit side by side share neighbours: 4 and 5 pick 3, 4, 5, 4, 5, 6. Sorting and
  // removing repeats restores track order with each clip once.
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  std::vector<Clip> kept;
  kept.reserve(picked.size());
  QSet<QString> ids;
  ids.reserve(qsizetype(picked.size()));
  for (int i : picked) {
    kept.push_back(clips[size_t(i)]);
    ids.insert(kept.back().id);
  }
  out.clips = std::move(kept);
  out.transitions.clear();
  for (const Transition& t : source.transitions)
    if (ids.contains(t.from)) out.transitions.push_back(t);
}

}  // namespace

ClipPositions clipPositions(const Sequence& sequence, const QSet<QString>& ids) {
  ClipPositions out;
  out.video.resize(sequence.videoTracks.size());
  out.audio.resize(sequence.audioTracks.size());
  // The limits start crossed over, so first <= last below holds only after a clip was found.
  qint64 first = std::numeric_limits<qint64>::max();
  qint64 last = std::numeric_limits<qint64>::min();
  // Returns after the resize, so the lists match the tracks even without ids.
  if (ids.isEmpty()) return out;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& tracks = kind == 0 ? sequence.videoTracks : sequence.audioTracks;
    std::vector<std::vector<int>>& lists = kind == 0 ? out.video : out.audio;
    for (size_t t = 0; t < tracks.size(); ++t) {
      const ClipList& clips = tracks[t].clips;
      for (size_t i = 0; i < clips.size(); ++i) {
        const Clip& c = clips[i];
        if (!ids.contains(c.id)) continue;
        lists[t].push_back(int(i));
        ++out.count;
        first = std::min(first, c.start);
        last = std::max(last, c.end());
        out.length += c.duration;
      }
    }
  }
  if (first <= last) {
    out.first = first;
    out.last = last;
  }
  return out;
}

Sequence sequenceWindow(const Sequence& sequence, qint64 from, qint64 to, const ClipPositions& keep) {
  // Everything but the clips, field by field (kept in step with the sequence by its own tests).
  Sequence out = strippedSequence(sequence);
  // Tracks are paired by index, which relies on the stripped copy having as many tracks as the
  // source.
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& tracks = kind == 0 ? sequence.videoTracks : sequence.audioTracks;
    std::vector<Track>& outTracks = kind == 0 ? out.videoTracks : out.audioTracks;
    const std::vector<std::vector<int>>& lists = kind == 0 ? keep.video : keep.audio;
    for (size_t t = 0; t < tracks.size(); ++t)
      windowTrack(tracks[t], outTracks[t], from, to, t < lists.size() && !lists[t].empty() ? &lists[t] : nullptr);
  }
  for (size_t s = 0; s < sequence.subtitleTracks.size(); ++s) {
    const std::vector<SubtitleItem>& items = sequence.subtitleTracks[s].items;
    // Items are in order and cut at the next start, so their ends are in order too.
    const auto a = std::lower_bound(items.begin(), items.end(), from, [](const SubtitleItem& i, qint64 f) { return i.end <= f; });
    const auto b = std::lower_bound(a, items.end(), to, [](const SubtitleItem& i, qint64 f) { return i.start < f; });
    out.subtitleTracks[s].items.assign(a, b);
  }
  return out;
}

}  // namespace kd
