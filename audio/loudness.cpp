#include "audio/loudness.h"

#include <algorithm>
#include <cmath>

namespace kd {

double LoudnessMeter::Biquad::run(double x, int channel) {
  // Transposed direct form II.
  const double y = b0 * x + z1[channel];
  z1[channel] = b1 * x - a1 * y + z2[channel];
  z2[channel] = b2 * x - a2 * y;
  return y;
}

LoudnessMeter::LoudnessMeter(int sampleRate) {
  const double rate = std::max(8000, sampleRate);
  // The two K-weighting stages of BS.1770 from their analogue prototypes, so every rate gets the
  // curve the standard gives for 48 kHz.
  {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(M_PI * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf_ = Biquad{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                    2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    highPass_ = Biquad{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  blockFrames_ = int(std::lround(rate / 10.0));
}

void LoudnessMeter::addSamples(const float* interleaved, int frames) {
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const double y = highPass_.run(shelf_.run(interleaved[size_t(i) * 2 + size_t(c)], c), c);
      blockSum_ += y * y;
    }
    if (++filled_ == blockFrames_) {
      blocks_.push_back(blockSum_ / blockFrames_);
      blockSum_ = 0.0;
      filled_ = 0;
    }
  }
}

double LoudnessMeter::integratedLoudness() const {
  if (blocks_.size() < 4) return -70.0;
  std::vector<double> windows;
  windows.reserve(blocks_.size() - 3);
  for (size_t i = 0; i + 4 <= blocks_.size(); ++i)
    windows.push_back((blocks_[i] + blocks_[i + 1] + blocks_[i + 2] + blocks_[i + 3]) / 4.0);
  auto loudness = [](double power) { return -0.691 + 10.0 * std::log10(power); };
  double sum = 0.0;
  int count = 0;
  for (double w : windows)
    if (w > 0 && loudness(w) > -70.0) sum += w, ++count;
  if (count == 0) return -70.0;
  const double relativeGate = loudness(sum / count) - 10.0;
  sum = 0.0;
  count = 0;
  for (double w : windows)
    if (w > 0 && loudness(w) > -70.0 && loudness(w) > relativeGate) sum += w, ++count;
  if (count == 0) return -70.0;
  return loudness(sum / count);
}

double normalisationGainDb(double measuredLufs, double samplePeak, double targetLufs, double ceilingDb) {
  if (!std::isfinite(measuredLufs) || measuredLufs <= -70.0) return 0.0;
  double gain = targetLufs - measuredLufs;
  if (samplePeak > 0) gain = std::min(gain, ceilingDb - 20.0 * std::log10(samplePeak));
  return gain;
}

PeakLimiter::PeakLimiter(int sampleRate, double ceilingDb)
    : threshold_(std::pow(10.0, ceilingDb / 20.0)), release_(std::exp(-1.0 / (std::max(1, sampleRate) * 0.08))) {}

void PeakLimiter::process(float* interleaved, int frames) {
  for (int i = 0; i < frames; ++i) {
    float* frame = interleaved + size_t(i) * 2;
    const double peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
    const double target = peak > threshold_ ? threshold_ / peak : 1.0;
    if (target < gain_) gain_ = target;
    else gain_ += (target - gain_) * (1.0 - release_);
    frame[0] = float(frame[0] * gain_);
    frame[1] = float(frame[1] * gain_);
  }
}

}  // namespace kd
