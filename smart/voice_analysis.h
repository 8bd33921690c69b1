#pragma once

// The loudness of every voice in 50 ms windows: each voice's sound (a sequence holding only that
// voice) is mixed down at 16 kHz, high-passed near 100 Hz and measured as mean power in dB. Voices
// are measured in parallel on a thread pool made for the call; the caller's thread blocks.

#include <functional>
#include <vector>

#include "model/project.h"

namespace kd {

struct SpeakerAnalysis {
  std::vector<std::vector<float>> levels;  // per voice, one dB value (>= -120) per window
  bool cancelled = false;                  // the progress callback asked to stop; levels incomplete
};

// Windows of 50 ms of [first, end) at the rate: ceil(duration * 20 - 1e-6), 0 when negative.
int speakerWindowCount(qint64 first, qint64 end, const FrameRate& rate);

// Measures each sound over [first, end) of the project's main sequence. progress (may be empty) is
// called after every second of every voice with the fraction done over all voices, from several
// threads at once; false asks every voice to stop at its next second.
SpeakerAnalysis analyzeSpeakers(const Project& project, const std::vector<Sequence>& sounds, qint64 first, qint64 end,
                                const std::function<bool(double)>& progress);

}  // namespace kd
