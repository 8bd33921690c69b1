#pragma once

// The stateful voice effects ("audio.eq10", "audio.voice", "audio.pitch", "audio.reverb",
// "audio.echo"): one AudioProcessor per effect instance, made by makeAudioProcessor on the instance's
// first block, kept in its chain state and called once per block with the values at the block start.
//
// Threads: a processor is used only by the thread that runs its clip's chain; no locks.

#include <QString>

#include <memory>

namespace kd {

struct EffectValues;  // render/effect_values.h

class AudioProcessor {
 public:
  virtual ~AudioProcessor();
  // Interleaved stereo frames in place at sampleRate Hz. Never fails: out-of-range values are clamped
  // and missing ones take the processor's fallbacks.
  virtual void process(float* samples, int frames, int sampleRate, const EffectValues& values) = 0;
};

// True exactly for the five voice effect ids above.
bool isAudioProcessorEffect(const QString& effectId);

// A new processor for one of the five ids, or null for any other id.
std::unique_ptr<AudioProcessor> makeAudioProcessor(const QString& effectId);

// A choice value rounded to the nearest index (halves away from zero) and clamped to 0..count - 1;
// 0 when the value is absent.
int choiceIndex(const EffectValues& values, const QString& parameterId, int count);

}  // namespace kd
