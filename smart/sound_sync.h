#pragma once

// Lining up recordings of one moment by their sound: cameras that each recorded their own sound, or a
// camera and a separate recorder. Each stretch is reduced to an onset envelope (how sharply the
// loudness rises every 5 ms at 8 kHz) and the envelopes are cross-correlated against the first one
// that has sound.
//
// Pure analysis, no project access; runs on the caller's worker thread and opens its own decoders one
// at a time. No message leaves syncBySound: callers read the shape of the result.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kd {

struct SoundSyncInput {
  QString path;  // empty: the input has no usable sound
  qint64 startUs = 0;
  qint64 lengthUs = 0;
};

struct SoundSyncOffset {
  // Positive when this stretch started later in real time than the reference stretch.
  qint64 offsetUs = 0;
  double confidence = 0.0;  // 0..1; the reference itself has 1
};

struct SoundSyncResult {
  int reference = -1;  // first input with an envelope; -1 when none has one
  std::vector<std::optional<SoundSyncOffset>> offsets;  // one per input
  bool cancelled = false;  // the rest is then not to be used
};

// Called with (i, n) before input i is decoded (false cancels) and once with (n, n) after matching.
SoundSyncResult syncBySound(const std::vector<SoundSyncInput>& inputs,
                            const std::function<bool(int done, int total)>& progress);

// One value per 5 ms window (never negative, the first 0), at most 30 minutes' worth. Empty on failure;
// *error then holds the decoder's text or "No sound." (too short or silent).
std::vector<float> soundOnsetEnvelope(const QString& path, qint64 startUs, qint64 lengthUs, QString* error);

// The offset of other against reference within maxOffsetUs, and how clearly the best lag stands out.
std::optional<SoundSyncOffset> matchEnvelopes(const std::vector<float>& reference, const std::vector<float>& other,
                                              qint64 maxOffsetUs);

// Mean 0 and standard deviation 1 in place; false (values only shifted) when the variance is < 1e-12.
bool standardizeSeries(std::vector<double>& values);

}  // namespace kd
