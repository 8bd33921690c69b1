/*
 * Produces mono samples at the speech rate from two sources: a mixdown of a project's timeline, or
 * one media file read directly. Both work block by block through an interleaved stereo buffer,
 * average each left and right pair, and check for cancelling before each block. They differ on a
 * cancel: the timeline mix keeps the samples it has, the file decode drops them.
 */
#include "ml/speech/speech_audio.h"

#include <algorithm>
#include <memory>

#include "media/audio_decoder.h"
#include "model/project.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"

namespace kd {
namespace {

constexpr int kBlockSamples = kSpeechSampleRate;  // one second per block: progress and cancel checks

// Every sequence of the copy mixes at the speech rate, so each decoder resamples its source once
// (with the decoder's own filter) and the mixdown never runs at the full rate.
void setSampleRate(Sequence& sequence, int rate) {
  // Recurses through compounds within compounds, so no nested sequence stays at its old rate.
  sequence.sampleRate = rate;
  for (Sequence& nested : sequence.compounds) setSampleRate(nested, rate);
}

}  // namespace

std::vector<float> mixSpeechAudio(const Project* project, qint64 startFrame, qint64 endFrame,
                                  const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                                  QStringList* notes) {
  std::vector<float> samples;
  if (!project || endFrame <= startFrame) return samples;
  // The rate change goes into a private copy, because the caller's project is const and may not be
  // altered.
  auto copy = std::make_unique<Project>(*project);
  setSampleRate(copy->sequence, kSpeechSampleRate);
  const FrameRate& rate = copy->sequence.frameRate;
  // Both ends are absolute sample positions on the timeline. The length is their difference, not a
  // converted frame count, so rounding at the ends agrees with the positions the mixer is asked
  // for.
  const qint64 first = frameStartSample(rate, std::max<qint64>(0, startFrame), kSpeechSampleRate);
  const qint64 last = frameStartSample(rate, endFrame, kSpeechSampleRate);
  if (last <= first) return samples;
  const qint64 total = last - first;
  samples.reserve(size_t(total));

  DecoderPool pool(4, 16);  // before the mixer, which reads through it
  TimelineAudio mixer(&pool);
  std::vector<float> stereo(size_t(kBlockSamples) * 2);
  for (qint64 at = first; at < last;) {
    if (cancel && cancel->load()) break;
    const int count = int(std::min<qint64>(kBlockSamples, last - at));
    mixer.mix(*copy, at, count, stereo.data(), nullptr, notes);
    for (int i = 0; i < count; ++i) samples.push_back(0.5f * (stereo[size_t(i) * 2] + stereo[size_t(i) * 2 + 1]));
    at += count;
    if (progress) progress(double(at - first) / double(total));
  }
  return samples;
}

std::vector<float> decodeSpeechAudio(const QString& path, qint64 durationUs, const std::function<void(double)>& progress,
                                     const std::atomic<bool>* cancel, QString* error) {
  // The two constants describe the same stretch and must change together: 64000 samples at 16 kHz
  // last 4000000 microseconds.
  constexpr qint64 kBlockFrames = 64000;  // 4 s
  constexpr qint64 kBlockUs = 4000000;
  AudioDecoder decoder;
  if (!decoder.open(path, kSpeechSampleRate, error)) return {};
  // Microseconds to samples, rounded down: 2500000 gives 40000. A duration too short for one
  // sample gives 0 and ends the call below.
  const qint64 total = durationUs > 0 ? durationUs * kSpeechSampleRate / 1000000 : 0;
  if (total <= 0) return {};
  std::vector<float> samples;
  samples.reserve(size_t(total));
  std::vector<float> stereo(size_t(kBlockFrames) * 2);
  for (qint64 block = 0, read = 0; read < total; ++block) {
    if (cancel && cancel->load()) return {};
    const qint64 count = std::min(kBlockFrames, total - read);
    // The position comes from the block number, so no rounding error builds up. Ten seconds are
    // read as 64000, 64000 and 32000 samples at 0, 4 and 8 s; only the last block can be short.
    decoder.read(block * kBlockUs, int(count), stereo.data());  // a failed stretch arrives as silence
    for (qint64 i = 0; i < count; ++i)
      samples.push_back(0.5f * (stereo[size_t(i) * 2] + stereo[size_t(i) * 2 + 1]));
    read += count;
    if (progress) progress(double(read) / double(total));
  }
  return samples;
}

}  // namespace kd
