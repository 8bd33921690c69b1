#pragma once

// A clip's audio effect chain as the timeline mixer runs it: the clip's enabled audio effects in list
// order over each block, in place. Gain, three-band equaliser, high-pass, compressor, limiter, noise
// gate and noise reduction are processed here; the voice effects (ten-band equaliser, voice changer,
// pitch, reverb, echo) by their AudioProcessor; any other effect id passes the sound through.
//
// Calling contract (what the mixer does around the chain):
//  1. Per clip it keeps an AudioEffectStates table and the sample position where its next block is
//     expected to start.
//  2. When a block does not start there (a seek, a jump), it calls releaseAudioBuffers on the table.
//     When the clip then has a look-ahead L > 0 (Clip::audioLookahead), it primes the chain: it reads
//     L + sampleRate frames starting at start - sampleRate, runs the chain on them with the clip frame
//     of start - L - sampleRate and throws the result away.
//  3. It reads the block's frames from start + L and runs the chain with the clip frame of start; each
//     denoiser delays by exactly 1024 samples, so reading ahead by L puts the sound back in time.
//
// Blocks are interleaved stereo 32-bit floats at the sequence's sample rate; effects keep their state
// in double precision and store floats.
//
// Threads: a table and its states belong to one mixer and are used by one thread at a time; copies
// of a table share their states, so a copy must not run at the same time as its original either.

#include <QHash>
#include <QString>

#include <array>
#include <memory>

#include "audio/biquad.h"

namespace kd {

struct Clip;
class SpectralDenoiser;
class AudioProcessor;

// What one effect instance keeps between blocks; which fields it uses depends on its effect id.
struct AudioEffectState {
  AudioEffectState();
  ~AudioEffectState();
  AudioEffectState(const AudioEffectState&) = delete;
  AudioEffectState& operator=(const AudioEffectState&) = delete;

  std::array<Biquad, 3> biquads;  // eq3 (all three), highpass (the first)
  double envelope = 0.0;          // compressor and gate detector
  double gain = 1.0;              // limiter and gate gain
  std::unique_ptr<SpectralDenoiser> denoiser;  // "audio.denoise", made on its first block
  std::unique_ptr<AudioProcessor> processor;   // the voice effects, made on their first block
};

// Effect instance id -> its state. Implicitly shared: a copy shares the table until one side writes,
// and both keep pointing at the same state objects.
using AudioEffectStates = QHash<QString, std::shared_ptr<AudioEffectState>>;

// The same as clip.audioLookahead(): 1024 samples for every enabled "audio.denoise".
int audioLookahead(const Clip& clip);

// Runs the clip's enabled audio effects over frames interleaved stereo frames in place. clipFrame is
// the time, in (fractional) frames relative to the clip's start, of the block's first output sample;
// parameter values and keyframes are sampled there once per block. Never fails: unknown effect ids
// and missing values pass through or take their fallbacks.
void applyClipAudioEffects(AudioEffectStates& states, float* samples, int frames, int sampleRate, const Clip& clip,
                           double clipFrame);

// Empties the table, destroying the states (their denoisers and processors with them) unless another
// copy still holds them; the next block starts every effect afresh.
void releaseAudioBuffers(AudioEffectStates& states);

}  // namespace kd
