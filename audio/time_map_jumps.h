#pragma once

// Splitting a fine-timed time map where one recording skips or repeats a passage: a stretch whose
// slope strays from the usual ratio of the two tempos is modelled as a jump between two straight
// lines, and the map is cut there when that model fits the onsets better than the map itself.
//
// Pure function, any thread; it never fails.

#include <vector>

#include "audio/chroma_alignment.h"
#include "audio/tempo_match_features.h"

namespace kd {

// The segments of the map in order; without a split, the whole map as its one segment. onsets at
// onsetRate (rate / 256) frames per second; shift in 0..11.
std::vector<TimeMap> splitTimeMapAtJumps(const TimeMap& map, const std::vector<OnsetRow>& onsetsFirst,
                                         const std::vector<OnsetRow>& onsetsSecond, int shift, double onsetRate);

}  // namespace kd
