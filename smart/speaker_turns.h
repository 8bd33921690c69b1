#pragma once

// Cutting a multicam clip by who speaks: which voices there are to listen to (each camera's own
// sound, and each other audio track such as a person's own microphone), a sequence whose mixdown is
// exactly one voice, and the engine that turns the voices' levels per 50 ms window into camera cuts.
// Pure functions on value types; any thread.

#include <QString>
#include <vector>

#include "model/project.h"
#include "smart/multicam_switching.h"

namespace kd {

// One voice: a camera's own sound (an audio track index of the multicam sequence), or an audio track
// of the main sequence (cameraSound -1).
struct SpeakerVoice {
  int cameraSound = -1;
  QString trackId;

  bool operator==(const SpeakerVoice&) const = default;
};

// The user's choice: the camera showing each analysed voice (negative: none), the wide shot (-1:
// none) and the shortest shot.
struct SpeakerCutOptions {
  std::vector<int> voiceCameras;
  int wideCamera = -1;
  double shortestShotSeconds = 2.0;
};

// The value at position floor((n - 1) * q) of the values in ascending order; reorders them. Needs a
// non-empty list.
float quantile(std::vector<float>& values, double q);

// Every audio track of the multicam sequence holding a clip with sound, then every audio track of the
// main sequence holding a clip with sound in [first, end) that is not a piece of the multicam clip.
std::vector<SpeakerVoice> speakerVoices(const Project& project, const QString& multicamId, qint64 first, qint64 end);

// A sequence with one audio track that plays only the voice, its clips at their main-sequence frames:
// the camera's sound pieces under the picture pieces of the range, or a copy of the voice's track
// without the multicam pieces, at unity gain and without audio effects or ducking.
Sequence speakerVoiceSequence(const Sequence& main, const QString& pictureTrackId, const QString& multicamId,
                              qint64 first, qint64 end, const SpeakerVoice& voice);

// Camera cuts over [first, end) that show whoever talks, from each voice's level per 50 ms window
// (dB, -120 floor); empty when nobody talks long enough.
std::vector<AngleCut> speakerTurnCuts(const std::vector<std::vector<float>>& levels, const SpeakerCutOptions& options,
                                      qint64 first, qint64 end, const FrameRate& rate);

}  // namespace kd
