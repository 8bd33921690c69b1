/*
 * Provides what the audio tests share: a catalogue of audio effects, generated signals, clips that
 * carry effects, and level measurements. Signals are interleaved stereo with two floats per frame,
 * so frame i has its left sample at 2 * i and its right one at 2 * i + 1. The noise generators
 * take a seed, so a test can ask for the same signal again.
 */
#include "audio_test_support.h"

#include <cmath>
#include <numbers>
#include <random>

#include "audio/voice_effects.h"
#include "render/effect_catalogue.h"

namespace kd::test {

namespace {

EffectParameter number(const char* id, double min, double max, double defaultValue) {
  return numberParameter(QString::fromLatin1(id), QString::fromLatin1(id), QString(), min, max, defaultValue);
}

// The basic audio rows as the project stores them (ids, ranges and defaults), then the voice rows.
EffectCatalogue audioRows() {
  EffectCatalogue rows;
  const auto row = [&](const char* id, std::vector<EffectParameter> parameters) {
    rows.push_back(makeAudioEffectDefinition(id, id, "", std::move(parameters)));
  };
  row("audio.gain", {number("gainDb", -40, 24, 0)});
  row("audio.eq3", {number("lowDb", -18, 18, 0), number("lowFreq", 40, 500, 120), number("midDb", -18, 18, 0),
                    number("midFreq", 200, 6000, 1000), number("midQ", 0.3, 6, 0.9), number("highDb", -18, 18, 0),
                    number("highFreq", 1500, 16000, 6000)});
  row("audio.compressor", {number("threshold", -60, 0, -18), number("ratio", 1, 20, 3), number("attack", 0.1, 200, 10),
                           number("release", 5, 2000, 120), number("makeup", 0, 24, 0)});
  row("audio.limiter", {number("ceiling", -12, 0, -1), number("release", 5, 1000, 80)});
  row("audio.denoise", {number("strength", 0, 1, 0.75), number("floor", -40, 0, -20)});
  row("audio.noisegate", {number("threshold", -80, -10, -45), number("attack", 0.5, 50, 2),
                          number("release", 10, 1000, 150), number("reduction", -80, 0, -40)});
  row("audio.highpass", {number("freq", 20, 1000, 80)});
  for (EffectDefinition& d : voiceEffectsCatalogue()) rows.push_back(std::move(d));
  return rows;
}

}  // namespace

void installAudioCatalogue() {
  // A static local is initialized once, so tests may call this as often as they like and the
  // catalogue part is set only the first time.
  static const bool installed = setEffectCataloguePart(EffectCataloguePartSlot::Audio, &audioRows);
  (void)installed;
}

std::vector<float> constantSignal(int frames, float value) { return std::vector<float>(size_t(frames) * 2, value); }

// Both channels get the same sample, and the phase is in radians. At 48000 Hz a 1000 Hz sine with
// phase 0 repeats every 48 frames and peaks at frame 12.
std::vector<float> stereoSine(int frames, int rate, double hz, double amplitude, double phase) {
  std::vector<float> out(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i)
    out[size_t(i) * 2] = out[size_t(i) * 2 + 1] =
        float(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate + phase));
  return out;
}

// The amplitude is the standard deviation, not a peak: samples can go beyond it and are not
// clipped. Left and right are drawn in turn, so the channels differ.
std::vector<float> whiteNoise(int frames, double amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, amplitude);
  std::vector<float> out(size_t(frames) * 2);
  for (float& v : out) v = float(gauss(random));
  return out;
}

std::vector<float> pinkNoise(int frames, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  std::vector<float> out(size_t(frames) * 2);
  // One generator serves both channels, the whole left one first. The right channel therefore
  // depends on the frame count: a longer signal with the same seed begins with the same left
  // samples but with other right ones. The filter state starts from zero for each channel.
  for (int c = 0; c < 2; ++c) {
    // Seven one-pole sections spread over the band sum to a -3 dB per octave slope.
    double b[7] = {};
    for (int i = 0; i < frames; ++i) {
      const double w = white(random);
      b[0] = 0.99886 * b[0] + w * 0.0555179;
      b[1] = 0.99332 * b[1] + w * 0.0750759;
      b[2] = 0.96900 * b[2] + w * 0.1538520;
      b[3] = 0.86650 * b[3] + w * 0.3104856;
      b[4] = 0.55000 * b[4] + w * 0.5329522;
      b[5] = -0.7616 * b[5] - w * 0.0168980;
      // b[6] still holds the share of the previous draw here and is replaced only afterwards;
      // swapping the two lines would remove that delay of one sample.
      const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
      b[6] = w * 0.115926;
      out[size_t(i) * 2 + size_t(c)] = float(pink * 0.11);
    }
  }
  return out;
}

// The effects keep the given order and get the ids fx0, fx1 and so on, so the same type can appear
// twice. The values are stored as given, without a check against the catalogue's ranges.
Clip clipWithEffects(const std::vector<std::pair<QString, std::map<QString, double>>>& effects) {
  Clip clip;
  clip.id = QStringLiteral("clip");
  clip.duration = 100000;
  int n = 0;
  for (const auto& [type, values] : effects) {
    EffectInstance instance;
    instance.id = QStringLiteral("fx%1").arg(n++);
    instance.type = type;
    instance.params = values;
    clip.audioEffects.push_back(instance);
  }
  return clip;
}

// Measures the frames from fromFrame up to but not including toFrame, which must lie within the
// samples. A negative channel takes both sides together: one frame of 0.6 and 0.8 gives about
// 0.707, while channel 0 alone gives 0.6. An empty range gives 0.
double rms(const std::vector<float>& samples, int fromFrame, int toFrame, int channel) {
  double sum = 0.0;
  int count = 0;
  for (int i = fromFrame; i < toFrame; ++i) {
    for (int c = 0; c < 2; ++c) {
      if (channel >= 0 && c != channel) continue;
      const double v = samples[size_t(i) * 2 + size_t(c)];
      sum += v * v;
      ++count;
    }
  }
  return count ? std::sqrt(sum / count) : 0.0;
}

// The lower bound keeps silence finite: 0 gives -600 dB instead of minus infinity, and 0.5 gives
// about -6.
double toDb(double linear) { return 20.0 * std::log10(std::max(linear, 1e-30)); }

}  // namespace kd::test
