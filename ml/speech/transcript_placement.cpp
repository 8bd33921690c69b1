/*
 * Maps transcript words to frames by comparing their times with the source time at the middle of
 * each clip frame. clipFrameTimes builds one ascending table per clip, placeWordOnClip searches a
 * table for one word, and wordRangesToTimeline goes through the tables in start order, so the
 * first clip that plays a word keeps it. findPauses then reads the gaps between neighbouring
 * placements.
 */
#include "ml/speech/transcript_placement.h"

#include <algorithm>

namespace kd {

namespace {

// first and last are frames counted from the clip's start, both included; the + 1 makes the end
// exclusive.
WordPlacement placementOf(const Clip& clip, qint64 first, qint64 last) {
  return {clip.id, clip.start + first, clip.start + last + 1};
}

}  // namespace

std::vector<const Clip*> clipsOfMediaOnTrack(const Sequence& sequence, const QString& trackId,
                                             const QString& mediaId) {
  std::vector<const Clip*> clips;
  const Track* track = sequence.findTrackConst(trackId);
  if (!track || mediaId.isEmpty()) return clips;
  for (const Clip& clip : track->clips) {
    if (clip.mediaId == mediaId) clips.push_back(&clip);
  }
  std::stable_sort(clips.begin(), clips.end(), [](const Clip* a, const Clip* b) { return a->start < b->start; });
  return clips;
}

std::vector<ClipFrameTimes> clipFrameTimes(const Sequence& sequence, const QString& trackId,
                                           const QString& mediaId) {
  std::vector<ClipFrameTimes> tables;
  const FrameRate& rate = sequence.frameRate;
  for (const Clip* clip : clipsOfMediaOnTrack(sequence, trackId, mediaId)) {
    // The binary searches in placeWordOnClip need times that rise from frame to frame, which a
    // reversed clip does not give, and they read the first and last entry, so a table must not be
    // empty.
    if (clip->reverse || clip->duration <= 0) continue;
    ClipFrameTimes table;
    table.clip = clip;
    table.frameTimes.resize(static_cast<std::size_t>(clip->duration));
    const double start = static_cast<double>(clip->start);
    for (qint64 i = 0; i < clip->duration; ++i) {
      table.frameTimes[static_cast<std::size_t>(i)] = clip->sourceTimeAtExact(rate, start + static_cast<double>(i) + 0.5);
    }
    // These are the outer edges of the stretch, half a frame beyond the first and last middle, so
    // a short word near either end can still be placed.
    table.sourceStartUs = clip->sourceTimeAtExact(rate, start);
    table.sourceEndUs = clip->sourceTimeAtExact(rate, static_cast<double>(clip->end()));
    tables.push_back(std::move(table));
  }
  return tables;
}

WordPlacement placeWordOnClip(const ClipFrameTimes& table, const TranscriptWord& word) {
  if (!table.clip || table.frameTimes.empty()) return {};
  const std::vector<double>& times = table.frameTimes;
  const double s = static_cast<double>(word.startUs);
  const double e = static_cast<double>(word.endUs);
  const double m = (s + e) * 0.5;
  // Cheap refusal of a clip that plays another stretch: no middle can lie in the word, and its
  // midpoint lies outside the clip's stretch (the same answer the searches below would give).
  const bool midpointInside = m >= table.sourceStartUs && m < table.sourceEndUs;
  if (!midpointInside && !(times.back() >= s - 0.5 && times.front() < e - 0.5)) return {};
  // Both bounds are moved by the same half microsecond, so when one word ends where the next
  // starts, a frame middle at that point goes to the later word and not to both. At 30 fps from
  // source 0 the middles are about 16,667, 50,000 and 83,333 us, and word [0, 100000] takes all
  // three frames.
  const auto firstIt = std::lower_bound(times.begin(), times.end(), s - 0.5);
  const auto endIt = std::lower_bound(firstIt, times.end(), e - 0.5);
  const qint64 first = firstIt - times.begin();
  const qint64 end = endIt - times.begin();
  if (first < end) return placementOf(*table.clip, first, end - 1);

  if (!midpointInside) return {};
  const qint64 last = static_cast<qint64>(times.size()) - 1;
  // The midpoint may lie behind the last middle but still before the clip's end; the search then
  // runs off the table, and the limit brings it back to the last frame.
  qint64 k = std::min<qint64>(std::lower_bound(times.begin(), times.end(), m) - times.begin(), last);
  const auto at = [&](qint64 i) { return times[static_cast<std::size_t>(i)]; };
  // Steps back when the earlier middle is strictly nearer; a tie keeps the later frame. For word
  // [40000, 45000] the midpoint 42,500 is 7,500 from 50,000 and about 25,833 from 16,667, so frame
  // 1 stays.
  if (k >= 1 && at(k) - m > m - at(k - 1)) --k;
  return placementOf(*table.clip, k, k);
}

std::vector<WordPlacement> wordRangesToTimeline(const Sequence& sequence, const QString& trackId,
                                                const QString& mediaId, const std::vector<TranscriptWord>& words) {
  std::vector<WordPlacement> placements(words.size());
  const std::vector<ClipFrameTimes> tables = clipFrameTimes(sequence, trackId, mediaId);
  // Words in order of their start, none ending before it starts (as transcripts are stored): each clip
  // looks only at the words that can reach its stretch, the same placements as trying every word.
  bool ordered = true;
  // The shortcut below searches by start time, so a single word out of order, or one ending before
  // it starts, sends the whole list to the plain loop.
  for (std::size_t i = 0; ordered && i < words.size(); ++i) {
    ordered = words[i].startUs <= words[i].endUs && (i == 0 || words[i - 1].startUs <= words[i].startUs);
  }
  if (!ordered) {
    for (const ClipFrameTimes& table : tables) {
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (!placements[i].placed()) placements[i] = placeWordOnClip(table, words[i]);
      }
    }
    return placements;
  }
  // Ends need not rise even when starts do, since a long word can outlast the next one. The
  // running maximum does rise, so it can be searched: ends 500, 300, 700 become 500, 500, 700, and
  // a low of 600 starts at the third word.
  std::vector<qint64> latestEnd(words.size());  // the latest end among the words up to i
  for (std::size_t i = 0; i < words.size(); ++i) latestEnd[i] = std::max(words[i].endUs, i ? latestEnd[i - 1] : words[i].endUs);
  for (const ClipFrameTimes& table : tables) {
    if (!table.clip || table.frameTimes.empty()) continue;
    // placeWordOnClip refuses a word unless its middle lies in [sourceStartUs, sourceEndUs) or it
    // reaches from at most back + 0.5 to beyond front + 0.5: whole microseconds at or inside these.
    const double low = std::min(table.sourceStartUs, table.frameTimes.front() + 0.5);
    const double high = std::max(table.sourceEndUs, table.frameTimes.back() + 0.5);
    // The extra microsecond here and in the search below only widens the selection;
    // placeWordOnClip still decides on each word, so a word too many costs time but changes no
    // placement.
    const auto from = std::lower_bound(latestEnd.begin(), latestEnd.end(), low,
                                       [](qint64 end, double value) { return static_cast<double>(end) < value - 1; });
    const auto to = std::upper_bound(words.begin(), words.end(), high, [](double value, const TranscriptWord& word) {
      return value + 1 < static_cast<double>(word.startUs);
    });
    for (std::size_t i = static_cast<std::size_t>(from - latestEnd.begin()); i < static_cast<std::size_t>(to - words.begin()); ++i) {
      if (!placements[i].placed()) placements[i] = placeWordOnClip(table, words[i]);
    }
  }
  return placements;
}

std::vector<TranscriptPause> findPauses(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                                        const std::vector<TranscriptWord>& words, qint64 shortestFrames) {
  return findPauses(wordRangesToTimeline(sequence, trackId, mediaId, words), shortestFrames);
}

std::vector<TranscriptPause> findPauses(const std::vector<WordPlacement>& placements, qint64 shortestFrames) {
  // With a threshold of at least 1, words that touch or overlap, whose gap is 0 or negative, give
  // no pause.
  const qint64 threshold = shortestFrames > 0 ? shortestFrames : 1;
  std::vector<TranscriptPause> pauses;
  int previous = -1;
  for (int w = 0; w < static_cast<int>(placements.size()); ++w) {
    const WordPlacement& p = placements[static_cast<std::size_t>(w)];
    // Unplaced words are passed over without moving previous, so a pause spans the place of a word
    // already cut. Placements [100, 110), none, [130, 140) give one pause [110, 130) with word
    // index 0 when the threshold is 20 or less.
    if (!p.placed()) continue;
    if (previous >= 0) {
      const WordPlacement& v = placements[static_cast<std::size_t>(previous)];
      if (v.clipId == p.clipId && p.startFrame - v.endFrame >= threshold) {
        pauses.push_back({previous, p.clipId, v.endFrame, p.startFrame});
      }
    }
    // Moves on even when the clip changed, so the first word in a new clip becomes the start for
    // the next gap.
    previous = w;
  }
  return pauses;
}

}  // namespace kd
