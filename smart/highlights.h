#pragma once

// Highlights: a clip measured every 250 ms (loudness, sudden rises, picture change a camera move does
// not explain, sound brightness), the measurements scored, and the best moments chosen by score,
// length and spacing. analyzeHighlights decodes on the caller's worker thread; the rest is pure.

#include <QString>

#include <functional>
#include <vector>

#include "model/transcript_word.h"

namespace kd {

struct HighlightSignals {
  qint64 startUs = 0;
  qint64 stepUs = 250000;
  std::vector<double> levelDb;          // never below -90
  std::vector<double> pictureChange;    // mean grey difference to the previous picture, 0..255
  std::vector<bool> sceneCut;
  std::vector<double> residualChange;   // change left after the best small shift, / (pictureChange + 1)
  std::vector<double> soundBrightness;  // energy of the differences / energy of the samples
};

struct Moment {
  int clipIndex = 0;
  qint64 startUs = 0;  // source time of the clip
  qint64 endUs = 0;
  double score = 0.0;
};

struct MomentOptions {
  qint64 totalUs = 30'000'000;
  qint64 shortestUs = 2'000'000;
  qint64 longestUs = 7'000'000;
  qint64 gapUs = 1'000'000;
  std::vector<qint64> beatTimesUs;  // on the output timeline from 0, ascending; empty without music
};

struct ScorePeak {
  int clipIndex = 0;
  qint64 step = 0;
  double score = 0.0;
};

// The stretch [startUs, endUs) of a file in 250 ms steps; empty vectors (with the decoders' text) when
// neither sound nor a moving picture can be read, or "Cancelled." when progress answered false.
HighlightSignals analyzeHighlights(const QString& path, qint64 startUs, qint64 endUs,
                                   const std::function<bool(qint64, qint64)>& progress, QString* error);

double median(std::vector<double> values);  // the upper middle value for an even count; 0 for none
std::vector<double> robustZScores(const std::vector<double>& values);  // clamped to -2..4
std::vector<double> highlightScoreCurve(const HighlightSignals& signals);

// The peaks best first (ties in their order), without those under 0.4 x the best score or under 0.5.
std::vector<ScorePeak> strongPeaks(std::vector<ScorePeak> peaks);
// Peaks best first, each with a length from its width, starting at a nearby scene cut, until the total
// is filled; sorted by clip and start. With two or more beat times every cut lands on a beat.
std::vector<Moment> findBestMoments(const std::vector<HighlightSignals>& signals, const MomentOptions& options);
// `count` windows of `lengthUs` with the best average score, best first, their bounds moved to
// sentence ends or quiet steps.
std::vector<Moment> pickMoments(const std::vector<HighlightSignals>& signals,
                                const std::vector<std::vector<TranscriptWord>>& transcripts, int count,
                                qint64 lengthUs);
// Moments of about 15 s making up the total, sorted by clip and start.
std::vector<Moment> pickMomentsForTotal(const std::vector<HighlightSignals>& signals,
                                        const std::vector<std::vector<TranscriptWord>>& transcripts, qint64 totalUs);
// pickMoments without the moments whose score is not positive.
std::vector<Moment> pickPositiveMoments(const std::vector<HighlightSignals>& signals,
                                        const std::vector<std::vector<TranscriptWord>>& transcripts, int count,
                                        qint64 lengthUs);

}  // namespace kd
