#include "audio/clip_audio_chain.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "audio/audio_processor.h"
#include "audio/spectral_denoiser.h"
#include "model/clip.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"

namespace kd {

namespace {

// At or below -96 dB a level is silence.
double dbFactor(double db) { return db <= -96.0 ? 0.0 : std::pow(10.0, db / 20.0); }

// The one-pole coefficient of a time constant in ms; instant at or below 0.
double timeCoefficient(double ms, int sampleRate) {
  return ms > 0 ? std::exp(-1.0 / (ms * 0.001 * sampleRate)) : 0.0;
}

double peakOf(const float* frame) { return std::max(std::fabs(frame[0]), std::fabs(frame[1])); }

// Every sample of the frames multiplied by g.
void applyFactor(float* samples, int frames, float g) {
  const size_t n = size_t(frames) * 2;
  size_t i = 0;
#ifdef __SSE2__
  // Four samples to a register: the same float multiply.
  const __m128 factor = _mm_set1_ps(g);
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(samples + i, _mm_mul_ps(_mm_loadu_ps(samples + i), factor));
#endif
  for (; i < n; ++i) samples[i] *= g;
}

void applyGain(float* samples, int frames, const EffectValues& values) {
  applyFactor(samples, frames, float(dbFactor(values.number(QStringLiteral("gainDb"), 0.0))));
}

void applyEq3(AudioEffectState& state, float* samples, int frames, int sampleRate, const EffectValues& values) {
  const auto v = [&](const char* id) { return values.number(QString::fromLatin1(id), 0.0); };
  state.biquads[0].setLowShelf(sampleRate, v("lowFreq"), v("lowDb"));
  state.biquads[1].setPeaking(sampleRate, v("midFreq"), v("midQ"), v("midDb"));
  state.biquads[2].setHighShelf(sampleRate, v("highFreq"), v("highDb"));
  // The three sections side by side over the block, each sample through them in order as frame by frame.
  Biquad* const sections[3] = {&state.biquads[0], &state.biquads[1], &state.biquads[2]};
  Biquad::processStereoCascade(sections, 3, samples, frames);
}

void applyHighPass(AudioEffectState& state, float* samples, int frames, int sampleRate, const EffectValues& values) {
  Biquad& filter = state.biquads[0];
  filter.setHighPass(sampleRate, values.number(QStringLiteral("freq"), 0.0), 1.4142 / 2.0);
  filter.processStereo(samples, frames);
}

void applyCompressor(AudioEffectState& state, float* samples, int frames, int sampleRate,
                     const EffectValues& values) {
  const double threshold = values.number(QStringLiteral("threshold"), 0.0);
  const double ratio = std::max(1.0, values.number(QStringLiteral("ratio"), 1.0));
  const double attack = timeCoefficient(values.number(QStringLiteral("attack"), 0.0), sampleRate);
  const double release = timeCoefficient(values.number(QStringLiteral("release"), 0.0), sampleRate);
  const double makeup = dbFactor(values.number(QStringLiteral("makeup"), 0.0));
  const double slope = 1.0 - 1.0 / ratio;
  // An envelope this far below the threshold's level is under it in decibels too, whatever the
  // rounding of log10 (the margin is millions of times its error): the gain is 1 without the level.
  const double surelyUnder = std::pow(10.0, threshold / 20.0) * (1.0 - 1e-9);
  double envelope = state.envelope;
  for (int i = 0; i < frames; ++i) {
    float* frame = samples + size_t(i) * 2;
    const double p = peakOf(frame);
    const double c = envelope < p ? attack : release;
    envelope = p * (1.0 - c) + c * envelope;
    if (envelope > 1e-6 && envelope < surelyUnder) {
      const float factor = float(makeup);
      frame[0] *= factor;
      frame[1] *= factor;
      continue;
    }
    const double level = envelope <= 1e-6 ? -120.0 : 20.0 * std::log10(envelope);
    const double over = level - threshold;
    double g = 1.0;
    if (over > 0) {
      const double reduction = over * slope;
      g = reduction < 96.0 ? std::pow(10.0, -reduction / 20.0) : 0.0;
    }
    const float factor = float(g * makeup);
    frame[0] *= factor;
    frame[1] *= factor;
  }
  state.envelope = envelope;
}

void applyLimiter(AudioEffectState& state, float* samples, int frames, int sampleRate, const EffectValues& values) {
  const double ceiling = dbFactor(values.number(QStringLiteral("ceiling"), 0.0));
  const double release = timeCoefficient(values.number(QStringLiteral("release"), 0.0), sampleRate);
  double gain = state.gain;
  for (int i = 0; i < frames; ++i) {
    float* frame = samples + size_t(i) * 2;
    const double p = peakOf(frame);
    const double target = p > ceiling ? ceiling / p : 1.0;
    gain = gain > target ? target : release * gain + (1.0 - release) * target;
    const float factor = float(gain);
    frame[0] *= factor;
    frame[1] *= factor;
  }
  state.gain = gain;
}

// The open gate's frames from the block's start: the envelope runs on while it stays at or above the
// threshold, and the samples are multiplied by the gain of 1. Returns the first frame below it (its
// envelope not yet taken), or frames.
int openGateFrames(float* samples, int frames, double threshold, double* envelope) {
  double e = *envelope;
  int i = 0;
  for (; i < frames; ++i) {
    const double next = std::max(e * 0.999, peakOf(samples + size_t(i) * 2));
    if (!(threshold <= next)) break;
    e = next;
  }
  *envelope = e;
  applyFactor(samples, i, 1.0f);
  return i;
}

void applyNoiseGate(AudioEffectState& state, float* samples, int frames, int sampleRate,
                    const EffectValues& values) {
  const double threshold = dbFactor(values.number(QStringLiteral("threshold"), 0.0));
  const double reduction = dbFactor(values.number(QStringLiteral("reduction"), 0.0));
  const double attack = timeCoefficient(values.number(QStringLiteral("attack"), 0.0), sampleRate);
  const double release = timeCoefficient(values.number(QStringLiteral("release"), 0.0), sampleRate);
  double envelope = state.envelope;
  double gain = state.gain;
  int i = 0;
  // A gate held fully open keeps its gain of exactly 1 (1 x release + (1 - release) x 1 is 1 for the
  // usual release): only the envelope moves until a frame falls below the threshold.
  if (gain == 1.0 && release + (1.0 - release) == 1.0) i = openGateFrames(samples, frames, threshold, &envelope);
  for (; i < frames; ++i) {
    float* frame = samples + size_t(i) * 2;
    // A fixed decay per sample, whatever the rate.
    envelope = std::max(envelope * 0.999, peakOf(frame));
    const double target = threshold <= envelope ? 1.0 : reduction;
    gain = target > gain ? gain * attack + (1.0 - attack) * target : gain * release + (1.0 - release) * target;
    const float factor = float(gain);
    frame[0] *= factor;
    frame[1] *= factor;
  }
  state.envelope = envelope;
  state.gain = gain;
}

void applyDenoise(AudioEffectState& state, float* samples, int frames, const EffectValues& values) {
  if (!state.denoiser) state.denoiser = std::make_unique<SpectralDenoiser>();
  state.denoiser->process(samples, frames, values.number(QStringLiteral("strength"), 0.0),
                          values.number(QStringLiteral("floor"), 0.0));
}

}  // namespace

AudioEffectState::AudioEffectState() = default;
AudioEffectState::~AudioEffectState() = default;

int audioLookahead(const Clip& clip) { return clip.audioLookahead(); }

void applyClipAudioEffects(AudioEffectStates& states, float* samples, int frames, int sampleRate, const Clip& clip,
                           double clipFrame) {
  const EffectCatalogue& catalogue = effectCatalogue();
  const int rate = std::max(1, sampleRate);
  const int count = std::max(0, frames);
  for (const EffectInstance& instance : clip.audioEffects) {
    if (!instance.enabled) continue;
    std::shared_ptr<AudioEffectState>& slot = states[instance.id];
    if (!slot) slot = std::make_shared<AudioEffectState>();
    AudioEffectState& state = *slot;
    const EffectValues values = effectValuesAt(catalogue, clip, instance, clipFrame);
    const QString& type = instance.type;
    if (type == QLatin1String("audio.gain")) {
      applyGain(samples, count, values);
    } else if (type == QLatin1String("audio.eq3")) {
      applyEq3(state, samples, count, rate, values);
    } else if (type == QLatin1String("audio.highpass")) {
      applyHighPass(state, samples, count, rate, values);
    } else if (type == QLatin1String("audio.compressor")) {
      applyCompressor(state, samples, count, rate, values);
    } else if (type == QLatin1String("audio.limiter")) {
      applyLimiter(state, samples, count, rate, values);
    } else if (type == QLatin1String("audio.denoise")) {
      applyDenoise(state, samples, count, values);
    } else if (isAudioProcessorEffect(type)) {
      if (!state.processor) state.processor = makeAudioProcessor(type);
      if (state.processor) state.processor->process(samples, count, rate, values);
    } else if (type == QLatin1String("audio.noisegate")) {
      applyNoiseGate(state, samples, count, rate, values);
    }
  }
}

void releaseAudioBuffers(AudioEffectStates& states) { states = AudioEffectStates(); }

}  // namespace kd
