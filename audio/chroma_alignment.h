#pragma once

// Aligning two recordings of the same music by their chroma: a local alignment of beat chroma that
// finds the best-matching stretch of beats (a piece), a global time warp of smoothed chroma frames
// between given times, and a finer warp between neighbouring points of a time map.
//
// Key shift everywhere: class i of the first recording meets class (i + shift) mod 12 of the second;
// shift in 0..11. Pure functions, any thread; tables are allocated per call and freed on return.

#include <utility>
#include <vector>

#include "audio/tempo_match_features.h"

namespace kd {

// One local alignment: pairs of beat indices (first, second), both ascending, and its score (0 when
// nothing matched).
struct BeatAlignment {
  std::vector<std::pair<int, int>> pairs;
  float score = 0.0f;
};

// Points (time in the first recording, time in the second), seconds, both increasing.
using TimeMap = std::vector<std::pair<double, double>>;

// Local alignment of normalised beat chroma rows with gaps and one-against-two steps. Beats flagged
// in a used vector (empty: none used) cannot pair. Memory: one byte per cell of (n + 1)(m + 1) for
// the trace-back plus a few rows of scores.
BeatAlignment alignBeatChroma(const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second, int shift,
                              const std::vector<char>& usedFirst, const std::vector<char>& usedSecond);

// Global time warp of the normalised chroma frames of [startFirst, endFirst] against [startSecond,
// endSecond] (seconds), subsampled to about eight million cells, read out at the given first-recording
// times. Empty when a range is three frames or shorter or no path exists.
TimeMap warpChroma(const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second, int shift,
                   const std::vector<double>& times, double startFirst, double endFirst, double startSecond,
                   double endSecond, double framesPerSecond);

// Adds points between neighbouring points of a map (of at least 3 points) from a frame-level warp.
void refineTimeMap(TimeMap& map, const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second,
                   int shift, double framesPerSecond);

// Keeps a point only when both its times exceed those of the last kept one; the first always stays.
void keepIncreasing(TimeMap& map);

}  // namespace kd
