#include "audio/clip_audio_chain.h"

#include "model/clip.h"

namespace kd {

AudioEffectState::~AudioEffectState() = default;

int audioLookahead(const Clip& clip) {
  int samples = 0;
  for (const EffectInstance& effect : clip.audioEffects) {
    if (effect.enabled && effect.type == QLatin1String("audio.denoise")) samples += 1024;
  }
  return samples;
}

void applyClipAudioEffects(ClipAudioChain& chain, float* /*samples*/, int /*frames*/, int /*sampleRate*/,
                           const Clip& /*clip*/, double /*localFrame*/) {
  if (!chain) chain = std::make_shared<QHash<QString, std::shared_ptr<AudioEffectState>>>();
}

void releaseAudioBuffers(ClipAudioChain& chain) { chain.reset(); }

}  // namespace kd
