#pragma once

// Fine timing of a time map between two recordings of the same music: the beat-level or chroma-level
// map is moved, in five phases, onto the moments where the pitch-class onsets (the rising edges of
// notes) of the two recordings line up best, kept smooth and increasing. The result has a point every
// 0.25 s of the first recording.
//
// Pure function, any thread. It never fails: a map it cannot improve comes back with fewer changes.

#include <vector>

#include "audio/chroma_alignment.h"
#include "audio/tempo_match_features.h"

namespace kd {

// onsetsFirst and onsetsSecond: pitchClassOnsets of both recordings at onsetRate (rate / 256) frames
// per second; chromaFirst and chromaSecond: their normalised chromagrams (rate / 1024 per second);
// shift in 0..11 (class i of the first meets class i + shift of the second).
TimeMap fineTuneTimeMap(TimeMap map, const std::vector<OnsetRow>& onsetsFirst, const std::vector<OnsetRow>& onsetsSecond,
                        double onsetRate, int shift, const std::vector<ChromaRow>& chromaFirst,
                        const std::vector<ChromaRow>& chromaSecond, int sampleRate);

// Solves (I + weight·DᵀD) z = p for the second-difference matrix D (a five-band system, eliminated
// without pivoting): p smoothed so that its second differences stay small.
std::vector<double> smoothSecondDifferences(const std::vector<double>& p, double weight);

}  // namespace kd
