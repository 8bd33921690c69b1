/*
 * Turns a block of interleaved stereo samples into one of nine character voices, in place. Each
 * block passes through pitch shift, filters with ring and drive, two echoes and a reverb, and is
 * then mixed with a copy of the input. A change of voice or sample rate first restores neutral
 * settings and then applies the new recipe, so a recipe names only what differs from neutral. Echo
 * lines, reverb tank and ring phase are left alone by that change, which is why the echo and
 * reverb steps also have a branch for a voice that doesn't use them.
 */
#include "audio/voice_changer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/audio_processors.h"
#include "audio/soft_saturator.h"
#include "audio/voice_effects.h"
#include "render/effect_values.h"

namespace kd {

namespace {

// Must agree with the entries of voicePresets() and with cases 0 to 8 of applyRecipe; a new voice
// changes all three.
constexpr int kVoiceCount = 9;
constexpr double kFirstEchoFeedback = 0.55;
constexpr double kFirstEchoMix = 0.6;
constexpr double kSecondEchoFeedback = 0.35;
constexpr double kSecondEchoMix = 0.4;

}  // namespace

// Starting values only: reverbBlock sets both from the chosen space before it feeds the tank.
VoiceChangerProcessor::VoiceChangerProcessor() {
  tank_.setFeedback(0.8);
  tank_.setDamping(0.5);
}

// Each helper fills the next free stage, so the order of calls is the order of filtering, and a
// recipe may use at most the four stages of stages_. Settings a case doesn't mention keep the
// neutral values startVoice gave them.
void VoiceChangerProcessor::applyRecipe(int voice, int rate) {
  int n = 0;
  const auto highPass = [&](double freq) { stages_[size_t(n++)].setHighPass(rate, freq, 0.7071); };
  const auto lowPass = [&](double freq) { stages_[size_t(n++)].setLowPass(rate, freq); };
  const auto peaking = [&](double freq, double q, double db) { stages_[size_t(n++)].setPeaking(rate, freq, q, db); };
  const auto lowShelf = [&](double freq, double db) { stages_[size_t(n++)].setLowShelf(rate, freq, db); };
  const auto highShelf = [&](double freq, double db) { stages_[size_t(n++)].setHighShelf(rate, freq, db); };
  switch (voice) {
    case 0:  // Chipmunk
      pitch_ = 8;
      highShelf(4000, 2);
      break;
    case 1:  // Deep voice
      pitch_ = -4;
      lowShelf(160, 4);
      break;
    case 2:  // Monster
      pitch_ = -9;
      lowShelf(120, 5);
      drive_ = 0.25;
      reverbPreset_ = 1;
      reverbAmount_ = 0.12;
      outputGain_ = 0.9;
      break;
    case 3:  // Robot
      highPass(120);
      ringDepth_ = 1;
      ringFrequency_ = 55;
      firstEchoDelay_ = 6;
      break;
    case 4:  // Radio
      highPass(450);
      lowPass(3600);
      peaking(1800, 1, 5);
      monoSum_ = true;
      drive_ = 0.45;
      break;
    case 5:  // Telephone
      highPass(320);
      lowPass(3300);
      peaking(1500, 1, 4);
      monoSum_ = true;
      outputGain_ = 1.2;
      break;
    case 6:  // Alien
      pitch_ = 4;
      ringDepth_ = 0.45;
      ringFrequency_ = 330;
      secondEchoDelay_ = 90;
      break;
    case 7:  // Child
      pitch_ = 4.5;
      highPass(160);
      highShelf(5000, 2);
      break;
    case 8:  // Cave
      secondEchoDelay_ = 260;
      reverbPreset_ = 3;
      reverbAmount_ = 0.35;
      break;
    default:
      break;
  }
  stageCount_ = n;
}

void VoiceChangerProcessor::process(float* samples, int frames, int sampleRate, const EffectValues& values) {
  if (frames < 1) return;
  const int voice = choiceIndex(values, QStringLiteral("voice"), kVoiceCount);
  const double mixValue = values.number(QStringLiteral("mix"), 0.0);
  // std::clamp hands NaN through, so NaN is turned into 0, the dry sound, before the clamp.
  const double mix = std::isnan(mixValue) ? 0.0 : std::clamp(mixValue, 0.0, 1.0);
  const int rate = std::max(1, sampleRate);
  // sampleRate_ begins at -1 and rate is at least 1, so the first block always starts a voice.
  if (voice != voice_ || rate != sampleRate_) startVoice(voice, rate);

  const size_t count = size_t(frames) * 2;
  // Taken before the chain overwrites the samples, and under the same condition as the blend
  // below, which reads it.
  if (mix < 1.0) dry_.assign(samples, samples + count);  // keeps its capacity from block to block

  if (pitch_ != 0.0) shifter_.process(samples, frames, rate, pitch_, 1.0);
  shapeBlock(samples, frames, rate);
  echoBlocks(samples, frames, rate);
  reverbBlock(samples, frames, rate);

  if (mix < 1.0) {
    // With mix 0.25, a processed 0.8 and a dry 0.4 give 0.2 + 0.3 = 0.5.
    for (size_t i = 0; i < count; ++i) samples[i] = float(samples[i] * mix + dry_[i] * (1.0 - mix));
  }
}

// The order matters: neutral values first, then the recipe, then clearing just the stages it set
// up, since those may still hold memory from the previous voice.
void VoiceChangerProcessor::startVoice(int voice, int rate) {
  voice_ = voice;
  sampleRate_ = rate;
  stageCount_ = 0;
  ringFrequency_ = 50;
  reverbPreset_ = 0;
  monoSum_ = false;
  pitch_ = ringDepth_ = drive_ = firstEchoDelay_ = secondEchoDelay_ = reverbAmount_ = 0.0;
  outputGain_ = 1.0;
  applyRecipe(voice, rate);
  for (int s = 0; s < stageCount_; ++s) stages_[size_t(s)].clearState();
}

void VoiceChangerProcessor::shapeBlock(float* samples, int frames, int rate) {
  // k is at least 1 for drives of 0 and up, so tanhK is never zero as a divisor. Monster's drive
  // of 0.25 gives k = 3: an input of 1 comes out as 0.8, while 0.1 is raised to about 0.23.
  const double k = 8.0 * drive_ + 1.0;
  const double tanhK = std::tanh(k);
  const double phaseStep = 2.0 * std::numbers::pi * ringFrequency_ / rate;
  if (monoSum_) {
    // Both channels hear the same mono sound through filters that started from silence together, so
    // their memories stay equal: the mono sound goes into both channels and the stages run side by side
    // over the block, both lanes alike.
    for (int i = 0; i < frames; ++i)
      samples[2 * i] = samples[2 * i + 1] = float(double(samples[2 * i] + samples[2 * i + 1]) * 0.5);
    Biquad* sections[4];
    for (int s = 0; s < stageCount_; ++s) sections[s] = &stages_[size_t(s)];
    Biquad::processStereoCascade(sections, stageCount_, samples, frames);
    // Copying lane 0's memory over lane 1 leaves them exactly equal for the start of the next
    // block.
    for (int s = 0; s < stageCount_; ++s) {
      Biquad& stage = stages_[size_t(s)];
      stage.z1[1] = stage.z1[0];
      stage.z2[1] = stage.z2[0];
    }
    // Radio comes this way; Telephone, with no drive, goes through the loop below.
    if (ringDepth_ == 0 && drive_ > 0) {
      saturateMonoFrames(samples, frames, k, tanhK, outputGain_);
      // The ring's phase runs on unheard, as it does frame by frame below.
      for (int i = 0; i < frames; ++i) {
        ringPhase_ += phaseStep;
        if (ringPhase_ > 2.0 * std::numbers::pi) ringPhase_ -= 2.0 * std::numbers::pi;
      }
      return;
    }
    for (int i = 0; i < frames; ++i) {
      double y = samples[2 * i];
      if (ringDepth_ > 0) y = y * (1.0 - ringDepth_ + ringDepth_ * std::sin(ringPhase_));
      if (drive_ > 0) y = std::tanh(k * y) / tanhK * 0.8;
      samples[2 * i] = samples[2 * i + 1] = float(y * outputGain_);
      ringPhase_ += phaseStep;
      if (ringPhase_ > 2.0 * std::numbers::pi) ringPhase_ -= 2.0 * std::numbers::pi;
    }
    return;
  }
  // Each channel has its own filter memory, but both read one ring phase, which advances once per
  // frame after both are done, so left and right are modulated alike.
  for (int i = 0; i < frames; ++i) {
    float* frame = samples + size_t(i) * 2;
    const float mono = float(double(frame[0] + frame[1]) * 0.5);
    for (int c = 0; c < 2; ++c) {
      float x = monoSum_ ? mono : frame[c];
      for (int s = 0; s < stageCount_; ++s) x = stages_[size_t(s)].process(c, x);
      double y = x;
      // The factor swings between 1 - 2 * depth and 1: Alien's 0.45 gives 0.1 to 1, Robot's depth
      // of 1 gives the bare sine, -1 to 1.
      if (ringDepth_ > 0) y = y * (1.0 - ringDepth_ + ringDepth_ * std::sin(ringPhase_));
      if (drive_ > 0) y = std::tanh(k * y) / tanhK * 0.8;
      frame[c] = float(y * outputGain_);
    }
    ringPhase_ += phaseStep;
    if (ringPhase_ > 2.0 * std::numbers::pi) ringPhase_ -= 2.0 * std::numbers::pi;
  }
}

void VoiceChangerProcessor::echoBlocks(float* samples, int frames, int rate) {
  // A stage the preset does not use still plays out what an earlier preset left in it, with no new
  // input, until it has faded below silence; then it is cleared, so a later preset starts from quiet.
  const auto echo = [&](DelayLine& left, DelayLine& right, double delayMs, double& tailDelay, double feedback,
                        double echoMix) {
    if (delayMs > 0) {
      // Remembered because startVoice zeroes the recipe's delay: after Cave, Chipmunk has a delay
      // of 0, yet the tail goes on at 260.
      tailDelay = delayMs;
      echoBlock(left, right, samples, frames, rate, delayMs, feedback, echoMix, 0);
    } else if (left.audible() || right.audible()) {
      echoBlock(left, right, samples, frames, rate, tailDelay, feedback, echoMix, 0, false);
      // Both sides must have faded before either is cleared, so one channel's tail isn't cut
      // short.
      if (!left.audible() && !right.audible()) {
        left.clear();
        right.clear();
      }
    }
  };
  echo(firstEchoLeft_, firstEchoRight_, firstEchoDelay_, firstTailDelay_, kFirstEchoFeedback, kFirstEchoMix);
  echo(secondEchoLeft_, secondEchoRight_, secondEchoDelay_, secondTailDelay_, kSecondEchoFeedback, kSecondEchoMix);
}

void VoiceChangerProcessor::reverbBlock(float* samples, int frames, int rate) {
  if (reverbAmount_ > 0) {
    const ReverbSpace& space = reverbSpaces()[size_t(std::clamp(reverbPreset_, 0, 4))];
    // reverbRate_ begins at 0, so the first use also sizes the tank.
    if (reverbRate_ != rate) {
      reverbRate_ = rate;
      tank_.reset(rate);
    }
    tank_.setFeedback(std::clamp(space.room, 0.0, 0.98));
    tank_.setDamping(std::clamp(space.damping, 0.0, 1.0));
    const double wet = 3.0 * reverbAmount_;
    // The two gains add up to wet. Monster: wet 0.36 and width 0.8 give 0.324 and 0.036; at width
    // 1 the second is 0.
    tailWet1_ = wet * (space.width / 2.0 + 0.5);
    tailWet2_ = wet * (1.0 - space.width) / 2.0;
    for (int i = 0; i < frames; ++i) tank_.process(samples[size_t(i) * 2], samples[size_t(i) * 2 + 1], tailWet1_, tailWet2_);
  } else if (tank_.sized() && tank_.audible()) {
    // As with the echoes, an unused reverb plays out its tail, then starts from quiet.
    for (int i = 0; i < frames; ++i) {
      // Zeros go in, so what comes back is tail alone, and it is added to the sound instead of
      // replacing it.
      float left = 0.0f;
      float right = 0.0f;
      tank_.process(left, right, tailWet1_, tailWet2_);
      samples[size_t(i) * 2] += left;
      samples[size_t(i) * 2 + 1] += right;
    }
    if (!tank_.audible()) tank_.reset(reverbRate_);
  }
}

}  // namespace kd
