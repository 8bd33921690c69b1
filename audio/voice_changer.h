#pragma once

// The processor of "audio.voice": a fixed recipe per voice preset (pitch shift, up to four filter
// stages, ring modulation, soft saturation, two echoes and reverberation), then a blend with the dry
// sound by "mix". The recipe is re-applied only when the preset or the sample rate changes; the
// echoes and the reverberation keep sounding across a preset change and die away on their own, even
// when the new preset uses no echo or reverberation, and are silent again once they have faded
// below -96 dB.
//
// Threads: see audio_processor.h.

#include <array>
#include <vector>

#include "audio/audio_processor.h"
#include "audio/biquad.h"
#include "audio/delay_line.h"
#include "audio/pitch_shifter.h"
#include "audio/reverb_tank.h"

namespace kd {

class VoiceChangerProcessor : public AudioProcessor {
 public:
  VoiceChangerProcessor();
  // "voice" (choice of voicePresets), "mix" 0..1.
  void process(float* samples, int frames, int sampleRate, const EffectValues& values) override;

 private:
  void applyRecipe(int voice, int sampleRate);
  // Forgets the last voice's settings and sets up `voice` at `rate`, its filters from silence.
  void startVoice(int voice, int rate);
  // The filter stages, ring modulation, drive and output gain, frame by frame.
  void shapeBlock(float* samples, int frames, int rate);
  // The two echoes, each playing out its tail when the voice no longer uses it.
  void echoBlocks(float* samples, int frames, int rate);
  // The reverb, or the tail of one the voice no longer uses.
  void reverbBlock(float* samples, int frames, int rate);

  int voice_ = -1;
  int sampleRate_ = -1;
  double pitch_ = 0.0;
  double ringDepth_ = 0.0;
  double ringFrequency_ = 50.0;
  double ringPhase_ = 0.0;
  double drive_ = 0.0;
  double firstEchoDelay_ = 0.0;
  double secondEchoDelay_ = 0.0;
  double reverbAmount_ = 0.0;
  double outputGain_ = 1.0;
  int reverbPreset_ = 0;
  bool monoSum_ = false;
  std::array<Biquad, 4> stages_;
  int stageCount_ = 0;
  PitchShifter shifter_;
  DelayLine firstEchoLeft_;
  DelayLine firstEchoRight_;
  DelayLine secondEchoLeft_;
  DelayLine secondEchoRight_;
  int reverbRate_ = 0;
  ReverbTank tank_;
  std::vector<float> dry_;
  // The settings the tails were last fed with, so that they can die away under another preset.
  double firstTailDelay_ = 0.0;
  double secondTailDelay_ = 0.0;
  double tailWet1_ = 0.0;
  double tailWet2_ = 0.0;
};

}  // namespace kd
