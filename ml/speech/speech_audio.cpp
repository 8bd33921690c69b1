#include "ml/speech/speech_audio.h"

#include <algorithm>
#include <memory>

#include "model/project.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"

namespace kd {
namespace {

constexpr int kBlockSamples = kSpeechSampleRate;  // one second per block: progress and cancel checks

// Every sequence of the copy mixes at the speech rate, so each decoder resamples its source once
// (with the decoder's own filter) and the mixdown never runs at the full rate.
void setSampleRate(Sequence& sequence, int rate) {
  sequence.sampleRate = rate;
  for (Sequence& nested : sequence.compounds) setSampleRate(nested, rate);
}

}  // namespace

std::vector<float> mixSpeechAudio(const Project* project, qint64 startFrame, qint64 endFrame,
                                  const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                                  QStringList* notes) {
  std::vector<float> samples;
  if (!project || endFrame <= startFrame) return samples;
  auto copy = std::make_unique<Project>(*project);
  setSampleRate(copy->sequence, kSpeechSampleRate);
  const FrameRate& rate = copy->sequence.frameRate;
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

}  // namespace kd
