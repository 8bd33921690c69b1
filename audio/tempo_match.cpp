#include "audio/tempo_match.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QLocale>

#include "app/core/translation.h"
#include "audio/chroma_alignment.h"
#include "audio/same_recording.h"
#include "audio/tempo_match_features.h"
#include "audio/time_map_fine_timing.h"
#include "audio/time_map_jumps.h"
#include "audio/time_map_measures.h"

namespace kd {

namespace {

QString steadyBeatMessage() {
  return tr("No steady beat found in one of the recordings. Matching the tempo works on music with a beat.");
}
QString chordMessage() {
  return tr("The two recordings do not seem to play the same music: their chords do not match.");
}
QString cancelledMessage() { return tr("Matching the tempo was cancelled."); }

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

double meanSimilarity(const BeatPairs& pairs, const std::vector<ChromaRow>& a, const std::vector<ChromaRow>& b,
                      int shift) {
  if (pairs.empty()) return 0.0;
  double sum = 0.0;
  for (const auto& [i, j] : pairs) sum += shiftedDot(a[size_t(i)], b[size_t(j)], shift);
  return sum / double(pairs.size());
}

ChromaRow profile(const std::vector<ChromaRow>& raw) {
  ChromaRow sum{};
  for (const ChromaRow& row : raw) {
    for (int c = 0; c < 12; ++c) sum[size_t(c)] += row[size_t(c)];
  }
  return sum;
}

double length(const ChromaRow& row) {
  double sum = 0.0;
  for (double v : row) sum += v * v;
  return std::sqrt(sum);
}

// The alignment the analysis goes on with: its candidate's beat lists and chroma, shift and piece.
struct BestAlignment {
  std::vector<double> firstBeats;
  std::vector<double> secondBeats;
  std::vector<ChromaRow> firstChroma;
  std::vector<ChromaRow> secondChroma;
  int shift = 0;
  BeatAlignment alignment;
};

// Runs of consecutive pairs from all pieces, weak runs removed.
std::vector<BeatPairs> strongRuns(const std::vector<BeatAlignment>& pieces, const BestAlignment& best) {
  BeatPairs all;
  for (const BeatAlignment& piece : pieces) all.insert(all.end(), piece.pairs.begin(), piece.pairs.end());
  std::sort(all.begin(), all.end());
  std::vector<BeatPairs> runs;
  for (size_t p = 0; p < all.size(); ++p) {
    if (p == 0 || (all[p].first - all[p - 1].first) + (all[p].second - all[p - 1].second) > 3) runs.emplace_back();
    runs.back().push_back(all[p]);
  }
  std::erase_if(runs, [&](const BeatPairs& run) {
    return isWeakPiece(run, best.firstChroma, best.secondChroma, best.shift);
  });
  return runs;
}

}  // namespace

bool alignmentFits(qint64 n, qint64 m, QString* error) {
  if (n * m <= kMaxAlignedBeatPairs) return true;
  if (error) {
    *error = tr("The clips are too long to match: %1 by %2 beats is more than the %3 beat pairs that can be "
                "compared. Use shorter clips.")
                 .arg(n)
                 .arg(m)
                 .arg(QLocale().toString(kMaxAlignedBeatPairs));
  }
  return false;
}

int semitonesOfShift(int shift) { return shift <= 6 ? shift : shift - 12; }

std::vector<std::pair<std::vector<double>, std::vector<double>>> tempoCandidates(const std::vector<double>& firstBeats,
                                                                                 const std::vector<double>& secondBeats,
                                                                                 double firstBpm, double secondBpm) {
  const double ratio = firstBpm > 0 ? secondBpm / firstBpm : 1.0;
  if (ratio > 1.45) {
    return {{firstBeats, alternateBeats(secondBeats, 0)}, {firstBeats, alternateBeats(secondBeats, 1)}};
  }
  if (ratio < 1.0 / 1.45) {
    return {{alternateBeats(firstBeats, 0), secondBeats}, {alternateBeats(firstBeats, 1), secondBeats}};
  }
  return {{firstBeats, secondBeats}};
}

TempoMatchResult analyseTempoMatch(const std::vector<float>& first, const std::vector<float>& second, int rate,
                                   const std::atomic<bool>* cancel) {
  TempoMatchResult result;
  if (rate <= 0) {
    result.error = chordMessage();
    return result;
  }
  if (std::optional<TempoMatchResult> same = detectSameRecording(first, second, rate)) return *same;
  const auto stop = [&] {
    if (!cancelled(cancel)) return false;
    result.error = cancelledMessage();
    result.pairs.clear();
    return true;
  };
  if (stop()) return result;

  const BeatAnalysis beatsA = analyseBeats(first, rate);
  if (stop()) return result;
  const BeatAnalysis beatsB = analyseBeats(second, rate);
  result.firstBpm = beatsA.bpm;
  result.secondBpm = beatsB.bpm;
  if (beatsA.beats.size() <= 11 || beatsB.beats.size() <= 11) {
    result.error = steadyBeatMessage();
    return result;
  }
  if (stop()) return result;
  const std::vector<ChromaRow> chromaA = chromagram(first, rate);
  const std::vector<ChromaRow> chromaB = chromagram(second, rate);

  // Key and best alignment over the tempo candidates and the two likeliest key shifts of each.
  BestAlignment best;
  float bestScore = 0.0f;
  for (const auto& [listA, listB] : tempoCandidates(beatSeconds(beatsA), beatSeconds(beatsB), beatsA.bpm, beatsB.bpm)) {
    if (stop()) return result;
    if (!alignmentFits(qint64(listA.size()), qint64(listB.size()), &result.error)) return result;
    std::vector<ChromaRow> rawA;
    std::vector<ChromaRow> rawB;
    const std::vector<ChromaRow> normA = beatChroma(chromaA, listA, rate, rawA);
    const std::vector<ChromaRow> normB = beatChroma(chromaB, listB, rate, rawB);
    const ChromaRow p1 = profile(rawA);
    const ChromaRow p2 = profile(rawB);
    std::vector<std::pair<double, int>> shifts;
    for (int s = 0; s < 12; ++s) shifts.emplace_back(shiftedDot(p1, p2, s) / (length(p1) * length(p2) + 1e-12), s);
    std::sort(shifts.begin(), shifts.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    for (int k = 0; k < 2; ++k) {
      if (stop()) return result;
      const int shift = shifts[size_t(k)].second;
      BeatAlignment alignment = alignBeatChroma(normA, normB, shift, {}, {});
      if (alignment.score > bestScore) {
        bestScore = alignment.score;
        best = {listA, listB, normA, normB, shift, std::move(alignment)};
      }
    }
  }
  result.semitones = semitonesOfShift(best.shift);

  // Further pieces, each wholly before or after every piece already found, in both recordings.
  std::vector<BeatAlignment> pieces;
  if (!best.alignment.pairs.empty()) pieces.push_back(best.alignment);
  std::vector<char> usedA(best.firstChroma.size(), 0);
  std::vector<char> usedB(best.secondChroma.size(), 0);
  while (!pieces.empty() && pieces.size() <= 7) {
    if (stop()) return result;
    const BeatPairs& latest = pieces.back().pairs;
    for (int i = latest.front().first; i <= latest.back().first; ++i) usedA[size_t(i)] = 1;
    for (int j = latest.front().second; j <= latest.back().second; ++j) usedB[size_t(j)] = 1;
    BeatAlignment next = alignBeatChroma(best.firstChroma, best.secondChroma, best.shift, usedA, usedB);
    const bool inOrder = std::all_of(pieces.begin(), pieces.end(),
                                     [&](const BeatAlignment& piece) { return piecesInOrder(piece.pairs, next.pairs); });
    if (next.pairs.size() <= 15 || next.score < 3.0f ||
        meanSimilarity(next.pairs, best.firstChroma, best.secondChroma, best.shift) < 0.45 || !inOrder) {
      break;
    }
    pieces.push_back(std::move(next));
  }

  const std::vector<BeatPairs> runs = strongRuns(pieces, best);
  BeatPairs kept;
  for (const BeatPairs& run : runs) kept.insert(kept.end(), run.begin(), run.end());
  result.alike = meanSimilarity(kept, best.firstChroma, best.secondChroma, best.shift);
  const double shorter = double(std::min(best.firstBeats.size(), best.secondBeats.size()));
  if (kept.size() < 12 || double(kept.size()) < 0.6 * shorter || result.alike < 0.45) {
    result.error = chordMessage();
    return result;
  }

  // Fine timing of each run on the onsets, then cut at jumps into pieces of pairs.
  const double onsetRate = double(rate) / 256.0;
  const double chromaRate = double(rate) / 1024.0;
  const std::vector<OnsetRow> onsetsA = pitchClassOnsets(first, rate);
  const std::vector<OnsetRow> onsetsB = pitchClassOnsets(second, rate);
  const std::vector<ChromaRow> framesA = normaliseChroma(chromaA);
  const std::vector<ChromaRow> framesB = normaliseChroma(chromaB);
  qint64 points = 0;
  for (const BeatPairs& run : runs) {
    if (stop()) return result;
    TimeMap coarse;
    for (const auto& [i, j] : run) coarse.emplace_back(best.firstBeats[size_t(i)], best.secondBeats[size_t(j)]);
    keepIncreasing(coarse);
    const TimeMap dense = warpChroma(framesA, framesB, best.shift, best.firstBeats,
                                     best.firstBeats[size_t(run.front().first)], best.firstBeats[size_t(run.back().first)],
                                     best.secondBeats[size_t(run.front().second)],
                                     best.secondBeats[size_t(run.back().second)], chromaRate);
    TimeMap timed = fineTuneTimeMap(coarse, onsetsA, onsetsB, onsetRate, best.shift, framesA, framesB, rate);
    if (dense.size() >= run.size() / 2) {
      TimeMap timedDense = fineTuneTimeMap(dense, onsetsA, onsetsB, onsetRate, best.shift, framesA, framesB, rate);
      if (timedDense.size() > 7 && timeMapSimilarity(timedDense, onsetsA, onsetsB, best.shift, onsetRate) >
                                       timeMapSimilarity(timed, onsetsA, onsetsB, best.shift, onsetRate)) {
        timed = std::move(timedDense);
      }
    }
    if (timed.size() <= 7) continue;
    for (const TimeMap& segment : splitTimeMapAtJumps(timed, onsetsA, onsetsB, best.shift, onsetRate)) {
      points += qint64(segment.size());
      if (segment.size() <= 2) continue;
      const bool after = !result.pairs.empty();
      for (size_t p = 1; p + 1 < segment.size(); ++p) {
        result.pairs.push_back({std::llround(1e6 * segment[p].first), std::llround(1e6 * segment[p].second),
                                p == 1 && after});
      }
    }
  }
  if (result.pairs.size() <= 11 || double(points) < 0.6 * shorter) {
    result.pairs.clear();
    result.error = chordMessage();
    return result;
  }
  result.sameRecording = false;
  return result;
}

TempoMatchResult analyseTempoMatchOfRanges(const TempoMatchSource& first, const TempoMatchSource& second,
                                           const AnalysisProgress& progress, const std::atomic<bool>* cancel) {
  TempoMatchResult result;
  const qint64 total = first.lengthUs + second.lengthUs;
  const std::vector<float> a =
      decodeMonoAudio(first.path, first.startUs, first.lengthUs, scaledProgress(progress, 0, first.lengthUs, total),
                      &result.error);
  if (a.empty()) return result;
  const std::vector<float> b =
      decodeMonoAudio(second.path, second.startUs, second.lengthUs,
                      scaledProgress(progress, first.lengthUs, second.lengthUs, total), &result.error);
  if (b.empty()) return result;
  result = analyseTempoMatch(a, b, kAnalysisSampleRate, cancel);
  for (TempoMatchPair& pair : result.pairs) {
    pair.firstUs += first.startUs;
    pair.secondUs += second.startUs;
  }
  return result;
}

}  // namespace kd
