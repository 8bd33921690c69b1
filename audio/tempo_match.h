#pragma once

// Tempo and key matching of two recordings of the same music (a song and its cover, two takes): both
// tempos, how many semitones the second sounds higher, and matched moments dense enough to retime one
// clip beat by beat, in one or more pieces where only parts of the two play the same music. One
// recording (the same sound shifted or drifting) is recognised first and answered from the waveforms.
//
// No widgets. Runs on a worker thread and touches only its arguments; progress runs on that thread.
// Cancelling: through the progress function while decoding, and through the cancel flag between the
// stages of the analysis, between its candidates and per run of fine timing. Failures go into the
// result's error.

#include <atomic>
#include <utility>
#include <vector>

#include "audio/beat_detection.h"
#include "audio/tempo_match_types.h"

namespace kd {

// The most beat pairs (beats of the first times beats of the second) one chord alignment compares;
// its trace-back takes a byte per pair.
inline constexpr qint64 kMaxAlignedBeatPairs = 16000000;

// Decodes both ranges (progress over one span of lengthA + lengthB µs) and analyses them; pair times
// are source times of the files. cancel may be null.
TempoMatchResult analyseTempoMatchOfRanges(const TempoMatchSource& first, const TempoMatchSource& second,
                                           const AnalysisProgress& progress,
                                           const std::atomic<bool>* cancel = nullptr);

// The analysis of mono samples; pair times count from the first sample of each. cancel may be null.
TempoMatchResult analyseTempoMatch(const std::vector<float>& first, const std::vector<float>& second, int sampleRate,
                                   const std::atomic<bool>* cancel = nullptr);

// Pieces of the analysis, public for their tests.
// False with the translated reason when n by m beats exceed kMaxAlignedBeatPairs.
bool alignmentFits(qint64 n, qint64 m, QString* error);
// The key difference of a best shift 0..11: the shift up to 6, else shift - 12.
int semitonesOfShift(int shift);
// The beat lists to align: both whole lists, or every other beat of the one counted in about double
// time (a tempo ratio beyond 1.45), in both phases.
std::vector<std::pair<std::vector<double>, std::vector<double>>> tempoCandidates(const std::vector<double>& firstBeats,
                                                                                 const std::vector<double>& secondBeats,
                                                                                 double firstBpm, double secondBpm);

}  // namespace kd
