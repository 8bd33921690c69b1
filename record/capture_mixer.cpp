/*
 * Brings each source to the output rate as it is pushed and sums the results only in take, so
 * sources need not arrive together or in equal amounts. A source carries its fractional read
 * position and last input frame from one push to the next, so interpolation continues across the
 * join.
 */
#include "record/capture_mixer.h"

#include <algorithm>

namespace kd {

CaptureAudioMixer::CaptureAudioMixer(int sampleRate, int sourceCount)
    : sampleRate_(sampleRate), sources_(size_t(std::max(0, sourceCount))) {}

void CaptureAudioMixer::setGain(int source, float gain) {
  const std::lock_guard<std::mutex> lock(mutex_);
  sources_[size_t(source)].gain = gain;
}

void CaptureAudioMixer::push(int index, const float* frames, int count, int rate) {
  if (count <= 0 || rate <= 0 || !frames) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  Source& source = sources_[size_t(index)];
  if (rate != source.rate) {
    source.rate = rate;
    source.pending.clear();
    source.position = 0;
  }
  source.pending.insert(source.pending.end(), frames, frames + size_t(count) * 2);
  const double step = double(rate) / double(sampleRate_);
  const size_t n = source.pending.size() / 2;
  const float* p = source.pending.data();
  // Interpolation needs the frame after the position too. From 24000 to 48000 Hz the step is 0.5:
  // the first three frames give output at 0, 0.5, 1 and 1.5, and the third waits for the next
  // push.
  while (source.position + 1 < double(n)) {
    const size_t i = size_t(source.position);
    const float t = float(source.position - double(i));
    source.ready.push_back(p[2 * i] + (p[2 * i + 2] - p[2 * i]) * t);
    source.ready.push_back(p[2 * i + 1] + (p[2 * i + 3] - p[2 * i + 1]) * t);
    source.position += step;
  }
  if (n > 0) {
    // Downsampling can move the position past the end; the cap keeps one frame, and the remaining
    // offset stays in position.
    const size_t k = std::min(size_t(source.position), n - 1);
    source.pending.erase(source.pending.begin(), source.pending.begin() + std::ptrdiff_t(2 * k));
    source.position -= double(k);
  }
  const size_t keep = size_t(sampleRate_ / 2) * 2;
  if (source.ready.size() > keep)
    source.ready.erase(source.ready.begin(), source.ready.end() - std::ptrdiff_t(keep));
}

std::vector<float> CaptureAudioMixer::take(int frames) {
  if (frames <= 0) return {};
  std::vector<float> out(size_t(frames) * 2, 0.0f);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Source& source : sources_) {
    const size_t m = std::min(out.size(), source.ready.size());
    for (size_t j = 0; j < m; ++j) out[j] += source.ready[j] * source.gain;
    source.ready.erase(source.ready.begin(), source.ready.begin() + std::ptrdiff_t(m));
  }
  // Clamped only after the sum, so one source can offset another before the limit applies.
  for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
  return out;
}

}  // namespace kd
