#pragma once

// Small measures on time maps and alignment pieces for tempo matching: a straight-line map, how well
// the pitch-class onsets of two recordings agree along a map, a least-squares line through part of a
// map, the choice between a tempo and its half or double, and two tests on pieces.
//
// Pure functions, any thread.

#include <utility>
#include <vector>

#include "audio/chroma_alignment.h"
#include "audio/tempo_match_features.h"

namespace kd {

using BeatPairs = std::vector<std::pair<int, int>>;

// Points every 0.25 s of y = (x - from)·slope + offset from from below to, then the end point at to.
TimeMap linearTimeMap(double from, double to, double offset, double slope);

// Summed shifted products of the onsets over frames -halfWidth..halfWidth around the (fractional)
// frame positions, the second stepping by slope per frame of the first; frames before 0 add nothing.
double chromaCorrelationAt(const std::vector<OnsetRow>& first, const std::vector<OnsetRow>& second, int halfWidth,
                           int shift, double positionFirst, double positionSecond, double slope);

// Mean of chromaCorrelationAt every 0.25 s along the map over ±0.6 s windows; 0 for a map of fewer
// than two points.
double timeMapSimilarity(const TimeMap& map, const std::vector<OnsetRow>& first,
                         const std::vector<OnsetRow>& second, int shift, double framesPerSecond);

// The least-squares line through the points with from <= x <= to: (its value at at, its slope).
// No point in range: slope 0 and a value that is not a number.
std::pair<double, double> fitLineAt(const TimeMap& points, double from, double to, double at);

// Of tempo, tempo / 2 and 2·tempo, the one nearest reference on a log scale (ties keep the earlier).
double nearestTempoOctave(double tempo, double reference);

// Mean shifted dot product of the paired beat chroma below 0.6; an empty piece is not weak.
bool isWeakPiece(const BeatPairs& piece, const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second,
                 int shift);

// The upper median: the element at count / 2 of the sorted values; 0 for none.
double upperMedian(std::vector<double> values);

// One piece lies wholly before the other in both recordings (symmetric).
bool piecesInOrder(const BeatPairs& p, const BeatPairs& q);

}  // namespace kd
