/*
 * Decodes a voice sample to mono at 24 kHz, refuses it when it holds too little sound and trims
 * it. A user's clip is read for up to 30 s and cut to at most 10 s from its first sound; the
 * built-in voice is read for 10 s and loses only zeros at its end. An empty result means failure.
 */
#include "ml/voice/reference_voice.h"

#include <QLocale>

#include <cmath>

#include "app/core/translation.h"
#include "media/audio_decoder.h"

namespace kd {
namespace {

constexpr int kReferenceRate = 24000;
constexpr int kBuiltInFrames = 240000;
constexpr int kClipFrames = 720000;
constexpr int kKeptClipSamples = 240000;
constexpr float kSoundThreshold = 0.01f;
constexpr double kMinimumSoundSeconds = 3.0;

}  // namespace

std::vector<float> referenceVoiceFromFile(const QString& path, bool isUserClip, QString* error) {
  AudioDecoder decoder;
  if (!decoder.open(path, kReferenceRate, error)) return {};
  const int frames = isUserClip ? kClipFrames : kBuiltInFrames;
  std::vector<float> stereo(size_t(frames) * 2, 0.0f);
  if (!decoder.read(0, frames, stereo.data())) {
    if (error) *error = kd::tr("The clip cannot be read: %1").arg(decoder.errorText());
    return {};
  }
  // 0.7071 is 1/√2, so two equal channels of 0.7071x add up to x again; 0.5 takes the mean of two
  // channels.
  const float gain = decoder.sourceChannelCount() == 1 ? 0.70710677f : 0.5f;
  std::vector<float> mono(static_cast<size_t>(frames));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) * gain;
  stereo = {};

  qsizetype first = -1;
  qsizetype last = -1;
  for (qsizetype i = 0; i < qsizetype(mono.size()); ++i) {
    if (std::fabs(mono[size_t(i)]) >= kSoundThreshold) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // Pauses between the first and last sound count as sound: 72000 samples from one to the other
  // are exactly 3 s and pass.
  const double soundSeconds = first < 0 ? 0.0 : double(last - first + 1) / kReferenceRate;
  if (soundSeconds < kMinimumSoundSeconds) {
    if (error) {
      const QLocale locale;
      *error = kd::tr("The clip has only %1 seconds of sound. Pick one with at least %2 seconds of one person "
                      "speaking.")
                   .arg(locale.toString(soundSeconds, 'f', 1), locale.toString(kMinimumSoundSeconds, 'f', 0));
    }
    return {};
  }
  if (isUserClip) {
    // With first = 12000 and last = 500000, end is min(500001, 252000) = 252000, which keeps
    // 240000 samples.
    const qsizetype end = std::min(last + 1, first + kKeptClipSamples);
    return std::vector<float>(mono.begin() + first, mono.begin() + end);
  }
  qsizetype end = qsizetype(mono.size());
  while (end > 0 && mono[size_t(end - 1)] == 0.0f) --end;
  mono.resize(size_t(end));
  return mono;
}

std::vector<float> referenceVoiceFromClip(const QString& path, QString* error) {
  return referenceVoiceFromFile(path, true, error);
}

}  // namespace kd
