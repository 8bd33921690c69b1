#pragma once

// Where something happens in one stretch of one media file: stretches of quiet sound, moments where
// the sound suddenly stands out, and cuts or gradual transitions in the picture. Each finder decodes
// the file itself (its own decoder, all state local), so any number may run at once on worker threads;
// none touches the project. Times are microseconds of the file's source time.
//
// Failures give an empty list and, when an error holder is given, the decoder's text or "Analysis
// cancelled." (the progress callback answered false; nothing partial is returned).

#include <QString>

#include <vector>

#include "audio/beat_detection.h"
#include "model/frame_rate.h"

namespace kd {

struct SilenceRange {
  qint64 startUs = 0;
  qint64 endUs = 0;  // exclusive
  bool operator==(const SilenceRange&) const = default;
};

struct LoudSound {
  qint64 timeUs = 0;
  double levelDb = 0.0;  // peak level, dB full scale
  double riseDb = 0.0;   // how far the peak stands above the sound just before it
};

struct SceneChange {
  qint64 timeUs = 0;  // first frame of the new shot
  double confidence = 0.0;  // 0.5..1
};

// Quiet stretches of [fromUs, toUs) in 10 ms windows. fixedThreshold compares each window's peak with
// thresholdDb; otherwise the threshold follows the recording's own level spread (less than 15 dB of
// spread: nothing, no error). Padding keeps paddingUs of sound at the inner ends of each silence.
std::vector<SilenceRange> findSilences(const QString& path, qint64 fromUs, qint64 toUs, bool fixedThreshold,
                                       qint64 minLengthUs, double thresholdDb, qint64 paddingUs,
                                       const AnalysisProgress& progress, QString* error);

// Sudden loud moments in 5 ms windows: at least minLevelDb and minRiseDb above the 70 ms before them,
// at least minGapUs apart (plus the 80 ms the baseline needs).
std::vector<LoudSound> findLoudSounds(const QString& path, qint64 fromUs, qint64 toUs, qint64 minGapUs,
                                      const AnalysisProgress& progress, double minRiseDb, double minLevelDb,
                                      QString* error);

// Hard cuts and gradual transitions, from 64 x 36 pictures of every frame at the file's own rate
// (an unusable rate counts as 30). sensitivity 0..1 (clamped) trades missed cuts for false ones.
std::vector<SceneChange> findSceneChanges(const QString& path, qint64 fromUs, qint64 toUs, FrameRate rate,
                                          const AnalysisProgress& progress, double sensitivity, QString* error);

}  // namespace kd
