#include "audio/spectral_denoiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/fft_plan.h"

namespace kd {

SpectralDenoiser::SpectralDenoiser() : window_(kFrameSize), plan_(kFrameSize), re_(kFrameSize), im_(kFrameSize) {
  // The square root of the periodic Hann window serves for analysis and synthesis alike.
  for (int i = 0; i < kFrameSize; ++i)
    window_[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFrameSize)));
  for (Channel& channel : channels_) {
    channel.input.resize(kFrameSize);
    channel.output.resize(kFrameSize + kHop);
    channel.smoothedPower.resize(kBins);
    channel.noise.resize(kBins);
    channel.gains.resize(kBins);
  }
  reset();
}

void SpectralDenoiser::reset() {
  for (Channel& channel : channels_) {
    std::fill(channel.input.begin(), channel.input.end(), 0.0f);
    std::fill(channel.output.begin(), channel.output.end(), 0.0f);
    std::fill(channel.smoothedPower.begin(), channel.smoothedPower.end(), 0.0);
    std::fill(channel.noise.begin(), channel.noise.end(), 0.0);
    std::fill(channel.gains.begin(), channel.gains.end(), 1.0);
    channel.activeFrames = 0;
    channel.learnedFrames = 0;
  }
  position_ = 0;
}

void SpectralDenoiser::process(float* samples, int frames, double strength, double floorDb) {
  const double s = std::isnan(strength) ? 0.0 : std::clamp(strength, 0.0, 1.0);
  const double floorGain = floorDb < 0 ? std::pow(10.0, floorDb / 20.0) : 1.0;
  constexpr int kNewest = kFrameSize - kHop;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      Channel& channel = channels_[size_t(c)];
      float& sample = samples[size_t(i) * 2 + size_t(c)];
      channel.input[size_t(kNewest + position_)] = sample;
      sample = channel.output[size_t(kFrameSize + position_)];
    }
    if (++position_ == kHop) {
      position_ = 0;
      processFrame(channels_[0], s, floorGain);
      processFrame(channels_[1], s, floorGain);
    }
  }
}

void SpectralDenoiser::processFrame(Channel& channel, double strength, double floorGain) {
  double* re = re_.data();
  double* im = im_.data();
  double energy = 0.0;
  for (int i = 0; i < kFrameSize; ++i) {
    const float x = float(channel.input[size_t(i)] * window_[size_t(i)]);
    re[i] = double(x);
    im[i] = 0.0;
    energy += double(x) * double(x);
  }
  channel.activeFrames = energy / kFrameSize > 1e-10 ? channel.activeFrames + 1 : 0;
  const int active = channel.activeFrames;
  const int learned = channel.learnedFrames;
  plan_.forward(re, im);

  for (int k = 0; k < kBins; ++k) {
    const double power = re[k] * re[k] + im[k] * im[k];
    double& smoothed = channel.smoothedPower[size_t(k)];
    if (active > 4) {
      smoothed = power > smoothed ? smoothed * 0.5 + power * 0.5 : smoothed * 0.85 + power * 0.15;
    } else {
      smoothed = power;
    }
    double& noise = channel.noise[size_t(k)];
    if (active >= 4) {
      if (noise <= 0) {
        noise = smoothed;
      } else if (learned < 60) {
        noise = std::min(smoothed, noise);  // minimum tracking while learning
      } else if (learned == 60) {
        noise = 4.0 * noise;  // once, at the end of learning
      } else if (smoothed < 3.0 * noise) {
        noise = 0.95 * noise + 0.05 * smoothed;
      } else {
        noise = 1.0015 * noise;  // a slow rise under loud sound
      }
    }
    double target = 1.0 - 1.6 * strength * noise / std::max(smoothed, 1e-18);
    target = floorGain > target ? floorGain : std::min(target, 1.0);
    double& gain = channel.gains[size_t(k)];
    gain = target > gain ? 0.3 * gain + 0.7 * target : 0.6 * gain + 0.4 * target;
    re[k] *= gain;
    im[k] *= gain;
    if (k > 0 && k < kBins - 1) {
      re[kFrameSize - k] *= gain;
      im[kFrameSize - k] *= gain;
    }
  }
  if (active > 3) channel.learnedFrames = learned + 1;

  plan_.inverse(re, im);
  std::vector<float>& out = channel.output;
  std::copy(out.begin() + kHop, out.begin() + kFrameSize, out.begin());
  std::fill(out.begin() + (kFrameSize - kHop), out.begin() + kFrameSize, 0.0f);
  // The squared window summed over four overlaps is 2, hence the half.
  for (int i = 0; i < kFrameSize; ++i) out[size_t(i)] += float(window_[size_t(i)] * re[i] * 0.5);
  std::copy(out.begin(), out.begin() + kHop, out.begin() + kFrameSize);
  std::copy(channel.input.begin() + kHop, channel.input.end(), channel.input.begin());
}

}  // namespace kd
