#pragma once

// Three members of the AudioProcessor family: the ten-band equaliser ("audio.eq10"), the reverb
// ("audio.reverb") and the echo ("audio.echo"); and the echo's block loop, shared with the voice
// changer. Each keeps its memories across blocks and settings; only a new sample rate clears them.
//
// Threads: see audio_processor.h.

#include <array>

#include "audio/audio_processor.h"
#include "audio/biquad.h"
#include "audio/delay_line.h"
#include "audio/reverb_tank.h"
#include "audio/voice_effects.h"

namespace kd {

class EqualizerProcessor : public AudioProcessor {
 public:
  // "style" (choice of eqPresets), "b0".."b9" added to the style's gains (dB, the sum limited to
  // -24..24), "output" (dB). Bands at exactly 0 dB are skipped.
  void process(float* samples, int frames, int sampleRate, const EffectValues& values) override;

 private:
  std::array<double, kEqBandCount> gains_{};
  int sampleRate_ = 0;
  std::array<Biquad, kEqBandCount> bands_;
};

class ReverbProcessor : public AudioProcessor {
 public:
  // "space" (choice of reverbPresets), "size" 0.5..1.2 scaling the room's feedback (at most 0.98),
  // "mix" 0..1 (the reverberation is added at three times the mix).
  void process(float* samples, int frames, int sampleRate, const EffectValues& values) override;

 private:
  int sampleRate_ = 0;
  ReverbTank tank_;
};

class EchoProcessor : public AudioProcessor {
 public:
  // "delay" ms, "feedback" 0..0.95, "mix" 0..1, "mode" 0 normal or 1 ping-pong.
  void process(float* samples, int frames, int sampleRate, const EffectValues& values) override;

 private:
  DelayLine left_;
  DelayLine right_;
};

// The echo over a block: both lines sized for 2.1 s, the delay in samples limited to 1 .. mask - 1.
// Mode 0 feeds each side back into itself, mode 1 (ping-pong) sends the mono input to the left and
// alternates the repeats. The dry sound stays at full level. With feedInput false the lines get no
// new sound, only their own repeats: a tail dying away.
void echoBlock(DelayLine& left, DelayLine& right, float* samples, int frames, int sampleRate, double delayMs,
               double feedback, double mix, int mode, bool feedInput = true);

}  // namespace kd
