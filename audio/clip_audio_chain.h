#pragma once

// A clip's audio effect chain as the timeline mixdown runs it: the enabled audio effects of the clip
// in order, each keeping its processor state between blocks in the chain state. So far no effect
// processes sound (the processors come with the audio effects); the look-ahead of the denoiser is
// already counted so that the mixdown's pre-roll works as it will.
//
// Threads: a chain state belongs to one mixer, used by one thread at a time.

#include <QHash>
#include <QString>
#include <memory>

namespace kd {

struct Clip;

// The state one effect processor keeps between blocks.
class AudioEffectState {
 public:
  virtual ~AudioEffectState();
};

// Effect instance id -> processor state; empty (null) until the first block.
using ClipAudioChain = std::shared_ptr<QHash<QString, std::shared_ptr<AudioEffectState>>>;

// Samples of look-ahead the clip's effects need: 1024 for every enabled "audio.denoise" effect.
int audioLookahead(const Clip& clip);

// Processes frames interleaved stereo samples in place through the clip's enabled audio effects;
// localFrame is the clip-local frame of the first sample. Passes the sound through unchanged so far.
void applyClipAudioEffects(ClipAudioChain& chain, float* samples, int frames, int sampleRate, const Clip& clip,
                           double localFrame);

// Drops the chain's processor states, so that the next block starts afresh.
void releaseAudioBuffers(ClipAudioChain& chain);

}  // namespace kd
