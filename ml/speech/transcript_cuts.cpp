/*
 * Turns chosen words or long pauses into frame ranges on clips and removes those ranges from the
 * sequence. wordCutRanges and pauseCuts compute all ranges on the unchanged sequence; cutWords and
 * shortenPauses then apply them from the latest to the earliest, because closing a gap moves what
 * lies behind it. The two clipsCutBy functions build the same ranges but only collect clip ids, so
 * they have to be asked before the edit, while the frames still match.
 */
#include "ml/speech/transcript_cuts.h"

#include <QHash>
#include <algorithm>
#include <utility>

#include "ml/speech/transcript_placement.h"
#include "model/ops/cut_range.h"

namespace kd {

namespace {

struct CutRange {
  QString clipId;
  qint64 from = 0;
  qint64 to = 0;
};

// The stretches the chosen words take on the track, sorted by start and merged per clip.
std::vector<CutRange> wordCutRanges(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                                    const std::vector<TranscriptWord>& words, QList<int> indices) {
  // Ascending order without repeats lets the loop below look at the words between one chosen word
  // and the next.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

  const std::vector<WordPlacement> placements = wordRangesToTimeline(sequence, trackId, mediaId, words);
  const auto placementAt = [&](int i) -> const WordPlacement& { return placements[static_cast<std::size_t>(i)]; };
  const int count = static_cast<int>(words.size());
  const auto usable = [&](int i) { return i >= 0 && i < count && placementAt(i).placed(); };

  QHash<QString, std::pair<qint64, qint64>> spans;
  for (const Clip* clip : clipsOfMediaOnTrack(sequence, trackId, mediaId)) spans.insert(clip->id, {clip->start, clip->end()});

  std::vector<CutRange> ranges;
  int last = -1;
  for (const int w : std::as_const(indices)) {
    if (!usable(w)) continue;
    const WordPlacement& p = placementAt(w);
    // A word joins the range before it only when it starts at or after that range's end and no
    // word between them is still on the track. Words at [10, 20) and [25, 30) with nothing placed
    // between them become [10, 30), so the pause goes too.
    bool joins = last >= 0 && !ranges.empty() && ranges.back().to <= p.startFrame;
    for (int between = last + 1; joins && between < w; ++between) {
      if (placementAt(between).placed()) joins = false;
    }
    if (!joins) {
      ranges.push_back({p.clipId, p.startFrame, p.endFrame});
    } else if (ranges.back().clipId == p.clipId) {
      ranges.back().to = p.endFrame;
    } else if (spans.value(ranges.back().clipId).second == spans.value(p.clipId).first) {
      ranges.back().to = spans.value(ranges.back().clipId).second;
      ranges.push_back({p.clipId, spans.value(p.clipId).first, p.endFrame});
    } else {
      ranges.push_back({p.clipId, p.startFrame, p.endFrame});
    }
    last = w;
  }

  // A stretch of media that plays twice on the track loses the word in both places.
  const std::vector<ClipFrameTimes> tables = clipFrameTimes(sequence, trackId, mediaId);
  // placements holds just the earliest clip for each word, so every clip is tried again and the
  // other places are added. These extra ranges cover the word alone, without the pauses beside it.
  for (const int w : std::as_const(indices)) {
    if (!usable(w)) continue;
    for (const ClipFrameTimes& table : tables) {
      const WordPlacement other = placeWordOnClip(table, words[static_cast<std::size_t>(w)]);
      if (other.placed() && other.clipId != placementAt(w).clipId) ranges.push_back({other.clipId, other.startFrame, other.endFrame});
    }
  }

  std::stable_sort(ranges.begin(), ranges.end(), [](const CutRange& a, const CutRange& b) { return a.from < b.from; });
  std::vector<CutRange> merged;
  for (CutRange& range : ranges) {
    // Overlapping ranges must become one before cutting. With [10, 20) and [15, 25) cut one after
    // the other from the back, the second cut would also take five frames that had moved up from
    // behind 25.
    if (!merged.empty() && merged.back().clipId == range.clipId && merged.back().to >= range.from) {
      merged.back().to = std::max(merged.back().to, range.to);
    } else {
      merged.push_back(std::move(range));
    }
  }
  return merged;
}

// Gives the cuts with the latest first, unlike wordCutRanges, so a caller can apply them in the
// order they come.
std::vector<CutRange> pauseCuts(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                                const std::vector<TranscriptWord>& words, qint64 shortest, qint64 kept) {
  std::vector<TranscriptPause> pauses = findPauses(sequence, trackId, mediaId, words, shortest);
  std::stable_sort(pauses.begin(), pauses.end(),
                   [](const TranscriptPause& a, const TranscriptPause& b) { return a.startFrame > b.startFrame; });
  const qint64 k = std::max<qint64>(kept, 0);
  std::vector<CutRange> cuts;
  for (const TranscriptPause& pause : pauses) {
    // A pause no longer than the kept length has nothing to lose, and cutting it would give an
    // empty or inverted range.
    if (pause.endFrame - pause.startFrame <= k) continue;
    // An odd kept length leaves its extra frame after the earlier word: with k = 5, pause [100,
    // 130) is cut at [103, 128), leaving 3 frames before and 2 behind.
    cuts.push_back({pause.clipId, pause.startFrame + (k - k / 2), pause.endFrame - k / 2});
  }
  return cuts;
}

}  // namespace

int cutWords(Sequence& sequence, const QString& trackId, const QString& mediaId,
             const std::vector<TranscriptWord>& words, QList<int> wordIndices) {
  const std::vector<CutRange> ranges = wordCutRanges(sequence, trackId, mediaId, words, std::move(wordIndices));
  int cuts = 0;
  // The ranges are in ascending order, so walking them backwards keeps the frames of those still
  // to be cut valid. A cut that cutRange does not make is left out of the count.
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    if (ops::cutRange(sequence, it->clipId, it->from, it->to)) ++cuts;
  }
  return cuts;
}

int shortenPauses(Sequence& sequence, const QString& trackId, const QString& mediaId,
                  const std::vector<TranscriptWord>& words, qint64 shortestFrames, qint64 keptFrames) {
  int shortened = 0;
  // pauseCuts runs once, before the first cut, so all positions refer to the sequence as it was
  // handed in.
  for (const CutRange& cut : pauseCuts(sequence, trackId, mediaId, words, shortestFrames, keptFrames)) {
    if (ops::cutRange(sequence, cut.clipId, cut.from, cut.to)) ++shortened;
  }
  return shortened;
}

QSet<QString> clipsCutByWords(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                              const std::vector<TranscriptWord>& words, QList<int> wordIndices) {
  QSet<QString> ids;
  for (const CutRange& range : wordCutRanges(sequence, trackId, mediaId, words, std::move(wordIndices))) {
    ids.insert(range.clipId);
  }
  return ids;
}

QSet<QString> clipsCutByPauses(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                               const std::vector<TranscriptWord>& words, qint64 shortestFrames, qint64 keptFrames) {
  QSet<QString> ids;
  for (const CutRange& cut : pauseCuts(sequence, trackId, mediaId, words, shortestFrames, keptFrames)) {
    ids.insert(cut.clipId);
  }
  return ids;
}

}  // namespace kd
