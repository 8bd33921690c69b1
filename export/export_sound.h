#pragma once

// The sound of an export pass: the timeline mixed at the sequence's sample rate, measured and evened
// out to a target loudness under a peak limiter when the settings ask for it, and cut into the exact
// span of each export frame. On one thread at a time: the pass thread, which may hand the spans over
// to the pass's sound thread (export_sound_thread.h); only the run's cancel flag comes from elsewhere.

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "audio/loudness.h"

namespace kd {

class ExportMixer;
struct ExportRun;
struct Project;

// Mixes [firstSample, endSample) in 48000-frame blocks with the gain, the limiter and the meter:
// {finished, integrated loudness}; finished is false when the run was cancelled.
std::pair<bool, double> measureExportLoudness(ExportRun& run, const Project& project, qint64 firstSample,
                                              qint64 endSample, double gainDb);

class ExportSound {
 public:
  ExportSound(ExportRun& run, qint64 firstSample);
  ~ExportSound();

  // The loudness step (only with normalizeLoudness): up to four measuring passes. False when cancelled.
  bool evenOutLoudness(qint64 frameCount);
  // Sound of export frame i: the span [s0, s1) of the frame, gained and limited; empty when the span
  // is empty.
  const std::vector<float>& frameSpan(qint64 exportFrame, int* frames);

  double measuredLufs() const { return measuredLufs_; }
  double gainDb() const { return gainDb_; }
  const QString& note() const { return note_; }
  bool evenedOut() const { return limiter_.has_value(); }

 private:
  ExportRun& run_;
  const Project& project_;
  qint64 firstSample_;
  int sampleRate_;
  std::unique_ptr<ExportMixer> mixer_;
  std::vector<float> buffer_;
  float gain_ = 1.0f;
  std::optional<PeakLimiter> limiter_;
  double measuredLufs_ = 0.0;
  double gainDb_ = 0.0;
  QString note_;
};

// The first sample of an export range starting at a sequence frame.
qint64 exportFirstSample(const Project& project, qint64 rangeStart);

}  // namespace kd
