#pragma once

// Beat detection: the tempo, the beat times and the first bar start of the sound of a media file.
// `detectBeats` is the whole job; its two stages are public for tempo matching, which decodes its
// recordings with `decodeMonoAudio` and analyses each with `analyseBeats`.
//
// Pure functions with no shared state, called on worker threads. Progress functions run on the
// calling thread; cancelling is possible between one-second blocks of decoding only. Failures: an
// empty result, with a translated reason in *error where a pointer is given (it may be null).

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <vector>

#include "model/beat_analysis.h"

namespace kd {

// Called with (done, total); returning false cancels.
using AnalysisProgress = std::function<bool(qint64 done, qint64 total)>;

// The rate every analysis works at: mono float samples, 22050 per second.
inline constexpr int kAnalysisSampleRate = 22050;

// The intermediate record of the beat analysis, one entry per frame of 256 samples (frame j centred
// on sample 256·j; floor(n / 256) + 1 frames).
struct OnsetFeatures {
  std::vector<double> onset;                   // full-band spectral flux up to 8 kHz, normalised
  std::vector<double> lowOnset;                // flux below 180 Hz, normalised the same way
  std::vector<std::array<float, 12>> chroma;   // 100 Hz .. 2 kHz; class 0 is A, upward in semitones
  double framesPerSecond = 0.0;                // sample rate / 256
};

// Analyses the first durationUs of the file (callers pass the media duration). Every beat lies
// 11 ms after the frame the analysis found. Empty analysis with *error set when decoding fails,
// is cancelled or finds no steady beat.
BeatAnalysis detectBeats(const QString& path, qint64 durationUs, const AnalysisProgress& progress,
                         QString* error);

// Mono samples (mean of left and right) at 22050 Hz of the source range [startUs, startUs +
// durationUs), decoded in one-second blocks; progress(samples before the block, total samples) after
// each block. A block that fails to decode counts as silence. Empty on failure or cancel.
std::vector<float> decodeMonoAudio(const QString& path, qint64 startUs, qint64 durationUs,
                                   const AnalysisProgress& progress, QString* error);

// Tempo, beats (µs from the first sample, no 11 ms shift) and first downbeat of mono samples; a rate
// of 0 or less gives the empty analysis.
BeatAnalysis analyseBeats(const std::vector<float>& samples, int sampleRate);

OnsetFeatures computeOnsetFeatures(const std::vector<float>& samples, int sampleRate);

// Subtracts the moving mean over ±halfWidth frames (negative results become 0), then divides by the
// root mean square when it is above 1e-9.
void normaliseOnsetEnvelope(std::vector<double>& envelope, int halfWidth);

// A progress function that reports one decode as the stretch [base, base + span) of a job of
// grandTotal. It keeps a reference to outer, which must outlive it; an empty outer answers true.
AnalysisProgress scaledProgress(const AnalysisProgress& outer, qint64 base, qint64 span, qint64 grandTotal);

}  // namespace kd
