/*
 * Works out which moments of two recordings of the same music belong together, as pairs of times
 * in microseconds. analyseTempoMatch first looks for one and the same recording; failing that, it
 * tracks beats, aligns beat-wise chroma over several tempo readings and key shifts, gathers
 * further aligned pieces, drops weak runs and refines the rest on note onsets. BestAlignment
 * carries the chosen beat lists through the later steps, and every pair index refers to those
 * lists. Failure and cancellation are reported in the result's error, with the pairs left empty.
 */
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

// A null flag means the work cannot be cancelled. Relaxed order is enough, as no other data is
// read on the strength of the flag.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

double meanSimilarity(const BeatPairs& pairs, const std::vector<ChromaRow>& a, const std::vector<ChromaRow>& b,
                      int shift) {
  // Without pairs the mean is 0, which fails the 0.45 limits applied to it.
  if (pairs.empty()) return 0.0;
  double sum = 0.0;
  for (const auto& [i, j] : pairs) sum += shiftedDot(a[size_t(i)], b[size_t(j)], shift);
  return sum / double(pairs.size());
}

ChromaRow profile(const std::vector<ChromaRow>& raw) {
  // Adds the rows up per pitch class, giving one row for the whole recording; no rows give all
  // zeros.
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
  // The lists as the winning tempo candidate had them, possibly thinned by alternateBeats, so
  // indices from the alignment must not be used on the original beats.
  std::vector<double> firstBeats;
  std::vector<double> secondBeats;
  std::vector<ChromaRow> firstChroma;
  std::vector<ChromaRow> secondChroma;
  // Key shift from 0 to 11; semitonesOfShift makes it signed.
  int shift = 0;
  // Stays without pairs when no candidate scores above 0; the later steps then find nothing and
  // the chord message results.
  BeatAlignment alignment;
};

// Runs of consecutive pairs from all pieces, weak runs removed.
std::vector<BeatPairs> strongRuns(const std::vector<BeatAlignment>& pieces, const BestAlignment& best) {
  BeatPairs all;
  for (const BeatAlignment& piece : pieces) all.insert(all.end(), piece.pairs.begin(), piece.pairs.end());
  // Pieces are found in order of merit, not of time, so they are sorted before neighbours are
  // compared.
  std::sort(all.begin(), all.end());
  std::vector<BeatPairs> runs;
  for (size_t p = 0; p < all.size(); ++p) {
    // A new run starts when the steps in both recordings add up to more than 3: from (10, 20) to
    // (11, 22) is 3 and goes on, to (12, 22) is 4 and splits. Two pieces that nearly touch become
    // one run.
    if (p == 0 || (all[p].first - all[p - 1].first) + (all[p].second - all[p - 1].second) > 3) runs.emplace_back();
    runs.back().push_back(all[p]);
  }
  // Judged after regrouping, so a short piece can survive as part of a longer run.
  std::erase_if(runs, [&](const BeatPairs& run) {
    return isWeakPiece(run, best.firstChroma, best.secondChroma, best.shift);
  });
  return runs;
}

// A cancel check that leaves the cancelled message in the result, its pairs cleared.
struct Stopper {
  // Both pointers are borrowed; the result must outlive the stopper.
  const std::atomic<bool>* cancel;
  TempoMatchResult* result;
  bool operator()() const {
    if (!cancelled(cancel)) return false;
    result->error = cancelledMessage();
    // Cancelling during the fine timing would otherwise leave the pairs of the runs already done.
    result->pairs.clear();
    return true;
  }
};

// One recording's samples and chromagram.
struct Recording {
  // Only a reference: the caller's samples must outlive this object.
  const std::vector<float>& samples;
  std::vector<ChromaRow> chroma;
};

// Key and best alignment over the tempo candidates and the two likeliest key shifts of each. False
// when cancelled or when the beat lists are too long to align, with the reason in the result.
bool findBestAlignment(const BeatAnalysis& beatsA, const BeatAnalysis& beatsB, const Recording& a,
                       const Recording& b, int rate, const Stopper& stop, BestAlignment* best) {
  // A score must be strictly above this, so at equal scores the earlier candidate stays.
  float bestScore = 0.0f;
  for (const auto& [listA, listB] : tempoCandidates(beatSeconds(beatsA), beatSeconds(beatsB), beatsA.bpm, beatsB.bpm)) {
    if (stop()) return false;
    // Checked for each candidate, since thinning one list halves the product, and before any
    // chroma is computed for it.
    if (!alignmentFits(qint64(listA.size()), qint64(listB.size()), &stop.result->error)) return false;
    std::vector<ChromaRow> rawA;
    std::vector<ChromaRow> rawB;
    const std::vector<ChromaRow> normA = beatChroma(a.chroma, listA, rate, rawA);
    const std::vector<ChromaRow> normB = beatChroma(b.chroma, listB, rate, rawB);
    const ChromaRow p1 = profile(rawA);
    const ChromaRow p2 = profile(rawB);
    std::vector<std::pair<double, int>> shifts;
    // Cosine similarity of the two overall profiles at each shift. The small addend keeps a silent
    // recording from dividing 0 by 0.
    for (int s = 0; s < 12; ++s) shifts.emplace_back(shiftedDot(p1, p2, s) / (length(p1) * length(p2) + 1e-12), s);
    // Best first; equal values put the larger shift first, which makes the choice repeatable. With
    // a silent recording all are 0, and shifts 11 and 10 are tried.
    std::sort(shifts.begin(), shifts.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : x.second > y.second;
    });
    for (int k = 0; k < 2; ++k) {
      if (stop()) return false;
      const int shift = shifts[size_t(k)].second;
      BeatAlignment alignment = alignBeatChroma(normA, normB, shift, {}, {});
      // The winner's lists and chroma are copied, not moved, because the second shift still needs
      // them.
      if (alignment.score > bestScore) {
        bestScore = alignment.score;
        *best = {listA, listB, normA, normB, shift, std::move(alignment)};
      }
    }
  }
  return true;
}

// The best alignment and further pieces, each wholly before or after every piece already found, in
// both recordings. False when cancelled.
bool collectPieces(const BestAlignment& best, const Stopper& stop, std::vector<BeatAlignment>* pieces) {
  if (!best.alignment.pairs.empty()) pieces->push_back(best.alignment);
  std::vector<char> usedA(best.firstChroma.size(), 0);
  std::vector<char> usedB(best.secondChroma.size(), 0);
  // At most eight pieces: a seventh still lets the search run once more. Without a first piece
  // there is no range to mark, and the loop is skipped.
  while (!pieces->empty() && pieces->size() <= 7) {
    if (stop()) return false;
    // Fetched anew each round, as push_back may move the pieces and leave an older reference
    // dangling. The pairs are not empty: the first piece was tested, and later ones have at least
    // 16.
    const BeatPairs& latest = pieces->back().pairs;
    // The whole span is marked, including beats inside it that have no pair, so that no later
    // piece can settle in a gap.
    for (int i = latest.front().first; i <= latest.back().first; ++i) usedA[size_t(i)] = 1;
    for (int j = latest.front().second; j <= latest.back().second; ++j) usedB[size_t(j)] = 1;
    BeatAlignment next = alignBeatChroma(best.firstChroma, best.secondChroma, best.shift, usedA, usedB);
    const bool inOrder = std::all_of(pieces->begin(), pieces->end(),
                                     [&](const BeatAlignment& piece) { return piecesInOrder(piece.pairs, next.pairs); });
    // The first piece refused ends the search: the used marks would not change, so another round
    // would find the same piece.
    if (next.pairs.size() <= 15 || next.score < 3.0f ||
        meanSimilarity(next.pairs, best.firstChroma, best.secondChroma, best.shift) < 0.45 || !inOrder) {
      break;
    }
    pieces->push_back(std::move(next));
  }
  return true;
}

// What the fine timing works on: onsets and normalised chroma frames of both recordings.
struct TimingFeatures {
  // Filled by position in appendTimedPairs, so the order of the fields matters.
  std::vector<OnsetRow> onsetsA, onsetsB;
  std::vector<ChromaRow> framesA, framesB;
  // Onset rows per second, about 86 at 22050 Hz.
  double onsetRate = 0.0;
  // Chroma rows per second, a quarter of the onset rate: about 21.5 at 22050 Hz.
  double chromaRate = 0.0;
};

// One run fine-timed on the onsets: from its beat pairs, or from the chroma warp between its ends when
// that matches the onsets better.
TimeMap timedRun(const BeatPairs& run, const BestAlignment& best, const TimingFeatures& t, int rate) {
  TimeMap coarse;
  for (const auto& [i, j] : run) coarse.emplace_back(best.firstBeats[size_t(i)], best.secondBeats[size_t(j)]);
  // The rule for runs lets one beat be paired twice, as (5, 8) and (5, 9), which gives the same
  // first time twice; the map is put in order before the fine timing uses it.
  keepIncreasing(coarse);
  const TimeMap dense = warpChroma(t.framesA, t.framesB, best.shift, best.firstBeats,
                                   best.firstBeats[size_t(run.front().first)], best.firstBeats[size_t(run.back().first)],
                                   best.secondBeats[size_t(run.front().second)],
                                   best.secondBeats[size_t(run.back().second)], t.chromaRate);
  TimeMap timed = fineTuneTimeMap(coarse, t.onsetsA, t.onsetsB, t.onsetRate, best.shift, t.framesA, t.framesB, rate);
  // The warp must offer at least half as many points as the run has pairs, rounded down: 7 for a
  // run of 15.
  if (dense.size() >= run.size() / 2) {
    TimeMap timedDense = fineTuneTimeMap(dense, t.onsetsA, t.onsetsB, t.onsetRate, best.shift, t.framesA, t.framesB, rate);
    // The warp replaces the beat-based map only with at least 8 points and a strictly better
    // match; a tie keeps the beats.
    if (timedDense.size() > 7 && timeMapSimilarity(timedDense, t.onsetsA, t.onsetsB, best.shift, t.onsetRate) >
                                     timeMapSimilarity(timed, t.onsetsA, t.onsetsB, best.shift, t.onsetRate)) {
      timed = std::move(timedDense);
    }
  }
  return timed;
}

// Fine timing of each run on the onsets, then cut at jumps into pieces of pairs appended to the
// result; points counts every timed point. False when cancelled.
bool appendTimedPairs(const std::vector<BeatPairs>& runs, const BestAlignment& best, const Recording& a,
                      const Recording& b, int rate, const Stopper& stop, TempoMatchResult* result, qint64* points) {
  // Computed once for all runs, as they cover the whole recordings.
  const TimingFeatures t{pitchClassOnsets(a.samples, rate), pitchClassOnsets(b.samples, rate),
                         normaliseChroma(a.chroma),         normaliseChroma(b.chroma),
                         double(rate) / 256.0,              double(rate) / 1024.0};
  for (const BeatPairs& run : runs) {
    if (stop()) return false;
    const TimeMap timed = timedRun(run, best, t, rate);
    // Runs left with fewer than 8 timed points yield no pairs and do not count towards points
    // either.
    if (timed.size() <= 7) continue;
    for (const TimeMap& segment : splitTimeMapAtJumps(timed, t.onsetsA, t.onsetsB, best.shift, t.onsetRate)) {
      *points += qint64(segment.size());
      // Such a segment has no inner point to offer, but its points have been counted.
      if (segment.size() <= 2) continue;
      // Read before this segment adds anything, so it tells whether an earlier one gave pairs.
      const bool after = !result->pairs.empty();
      // The first and last points, next to a cut or an end, are left out: a segment of 5 points
      // gives 3 pairs.
      for (size_t p = 1; p + 1 < segment.size(); ++p) {
        // Seconds become whole microseconds. The last field is true on the first pair of each
        // segment but the first to give pairs, marking where the map jumps.
        result->pairs.push_back({std::llround(1e6 * segment[p].first), std::llround(1e6 * segment[p].second),
                                 p == 1 && after});
      }
    }
  }
  return true;
}

}  // namespace

bool alignmentFits(qint64 n, qint64 m, QString* error) {
  // The limit itself still fits. The product is taken in 64 bits, so long beat lists do not
  // overflow an int.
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

// Takes the shorter way round the octave: 6 stays 6, 7 becomes -5 and 11 becomes -1.
int semitonesOfShift(int shift) { return shift <= 6 ? shift : shift - 12; }

std::vector<std::pair<std::vector<double>, std::vector<double>>> tempoCandidates(const std::vector<double>& firstBeats,
                                                                                 const std::vector<double>& secondBeats,
                                                                                 double firstBpm, double secondBpm) {
  // An unknown first tempo counts as equal, so both lists are used as they are.
  const double ratio = firstBpm > 0 ? secondBpm / firstBpm : 1.0;
  // Beats of 80 and 160 per minute give 2, so the second list is thinned to the first one's pace,
  // while 100 and 140 give 1.4 and stay. Both starting beats, 0 and 1, become candidates, and the
  // alignment score decides between them.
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
  // The rate divides and scales times further on, so 0 or less ends here.
  if (rate <= 0) {
    result.error = chordMessage();
    return result;
  }
  // Comes first because a hit makes the beat and chord analysis needless; its result is returned
  // as it stands.
  if (std::optional<TempoMatchResult> same = detectSameRecording(first, second, rate)) return *same;
  const Stopper stop{cancel, &result};
  if (stop()) return result;

  const BeatAnalysis beatsA = analyseBeats(first, rate);
  if (stop()) return result;
  const BeatAnalysis beatsB = analyseBeats(second, rate);
  // Set before the beat count is tested, so the tempos are reported even when the match fails.
  result.firstBpm = beatsA.bpm;
  result.secondBpm = beatsB.bpm;
  // Each recording needs at least 12 beats.
  if (beatsA.beats.size() <= 11 || beatsB.beats.size() <= 11) {
    result.error = steadyBeatMessage();
    return result;
  }
  if (stop()) return result;
  const Recording a{first, chromagram(first, rate)};
  const Recording b{second, chromagram(second, rate)};

  BestAlignment best;
  if (!findBestAlignment(beatsA, beatsB, a, b, rate, stop, &best)) return result;
  result.semitones = semitonesOfShift(best.shift);
  std::vector<BeatAlignment> pieces;
  if (!collectPieces(best, stop, &pieces)) return result;

  const std::vector<BeatPairs> runs = strongRuns(pieces, best);
  BeatPairs kept;
  for (const BeatPairs& run : runs) kept.insert(kept.end(), run.begin(), run.end());
  result.alike = meanSimilarity(kept, best.firstChroma, best.secondChroma, best.shift);
  const double shorter = double(std::min(best.firstBeats.size(), best.secondBeats.size()));
  // Needs 12 pairs, a mean similarity of 0.45 and pairs for 60 percent of the shorter beat list:
  // lists of 100 and 140 beats need 60 pairs. Only runs that passed as strong count.
  if (kept.size() < 12 || double(kept.size()) < 0.6 * shorter || result.alike < 0.45) {
    result.error = chordMessage();
    return result;
  }

  qint64 points = 0;
  if (!appendTimedPairs(runs, best, a, b, rate, stop, &result, &points)) return result;
  // Coverage is tested again, as fine timing may have dropped runs. It uses points, not pairs,
  // because each segment loses its two ends: five segments of 12 points count as 60 though they
  // give 50 pairs.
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
  // Progress is shared out by length: with 10 and 30 seconds the first decoding takes the first
  // quarter. The analysis afterwards reports none.
  const std::vector<float> a =
      decodeMonoAudio(first.path, first.startUs, first.lengthUs, scaledProgress(progress, 0, first.lengthUs, total),
                      &result.error);
  // The error from decoding is already in the result.
  if (a.empty()) return result;
  const std::vector<float> b =
      decodeMonoAudio(second.path, second.startUs, second.lengthUs,
                      scaledProgress(progress, first.lengthUs, second.lengthUs, total), &result.error);
  if (b.empty()) return result;
  // Replaces the whole result, so the decoding error must have been dealt with by now.
  result = analyseTempoMatch(a, b, kAnalysisSampleRate, cancel);
  // The analysis counts from the start of each decoded range: a pair at 2 seconds in a range
  // starting at 30 becomes 32. On failure there are no pairs to move.
  for (TempoMatchPair& pair : result.pairs) {
    pair.firstUs += first.startUs;
    pair.secondUs += second.startUs;
  }
  return result;
}

}  // namespace kd
