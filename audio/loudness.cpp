#include "audio/loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kd {

namespace {

double loudnessOf(double power) { return -0.691 + 10.0 * std::log10(power); }

// The zeroth-order modified Bessel function, for the Kaiser window.
double besselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

LoudnessMeter::LoudnessMeter(int sampleRate) {
  double fs = 8000.0;
  if (sampleRate >= 20) {
    fs = std::max(sampleRate, 8000);
    blockLength_ = sampleRate / 10;
  }
  // The two K-weighting stages from their analogue prototypes, so that every rate gets the curve the
  // standard tables for 48 kHz.
  {
    const double k = std::tan(5284.078578647628 / fs);
    const double q = 0.7071752369554196;
    const double vh = 1.5848647011308556;
    const double vb = 1.2587209302325617;
    const double a0 = 1.0 + k / q + k * k;
    shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
              2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  {
    const double k = std::tan(119.8061151453059 / fs);
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    highPass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }

  // True peak: a Kaiser-windowed sinc low-pass at the original Nyquist frequency, split into phases,
  // each scaled to unity gain at DC. The filter's centre lies on a tap of phase 0, which so passes the
  // samples through unchanged: the true peak never reads below the sample peak. At 192 kHz and above
  // the samples are used as they are.
  phases_ = sampleRate < 96000 ? 4 : (sampleRate < 192000 ? 2 : 1);
  tapsPerPhase_ = kTrueTaps / phases_;
  interpolator_.assign(size_t(kTrueTaps), 0.0);
  constexpr double kBeta = 5.0;
  const int centre = kTrueTaps / 2;
  for (int p = 0; p < phases_; ++p) {
    double sum = 0.0;
    for (int t = 0; t < tapsPerPhase_; ++t) {
      const int n = p + t * phases_;
      const double x = double(n - centre) / phases_;
      const double sinc = n == centre ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double r = double(n - centre) / (centre + 1.0);
      const double window = besselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(kBeta);
      // Phase 0 meets the sinc's zeros exactly: only its centre tap remains.
      const double tap = p == 0 && n != centre ? 0.0 : sinc * window;
      interpolator_[size_t(p * tapsPerPhase_ + t)] = tap;
      sum += tap;
    }
    for (int t = 0; t < tapsPerPhase_; ++t) interpolator_[size_t(p * tapsPerPhase_ + t)] /= sum;
  }
  for (std::vector<float>& h : history_) h.assign(size_t(tapsPerPhase_) * 2, 0.0f);
}

double LoudnessMeter::weigh(double x, int c) {
  double* s = shelfState_[c];
  const double y = shelf_.b0 * x + s[0];
  s[0] = shelf_.b1 * x - shelf_.a1 * y + s[1];
  s[1] = shelf_.b2 * x - shelf_.a2 * y;
  double* h = highPassState_[c];
  const double z = highPass_.b0 * y + h[0];
  h[0] = highPass_.b1 * y - highPass_.a1 * z + h[1];
  h[1] = highPass_.b2 * y - highPass_.a2 * z;
  return z;
}

void LoudnessMeter::trackTruePeak(float left, float right) {
  // Phase 0 is the samples themselves (delayed): taken here at once, so that the last samples of a
  // stream count too, and the filter runs the phases between them.
  truePeak = std::max({truePeak, double(std::fabs(left)), double(std::fabs(right))});
  if (phases_ == 1) return;
  // Each history holds its samples twice, so that the taps read one contiguous run, newest last.
  const int n = tapsPerPhase_;
  history_[0][size_t(historyIndex_)] = history_[0][size_t(historyIndex_ + n)] = left;
  history_[1][size_t(historyIndex_)] = history_[1][size_t(historyIndex_ + n)] = right;
  historyIndex_ = historyIndex_ + 1 == n ? 0 : historyIndex_ + 1;
  double peak = truePeak;
  for (int c = 0; c < 2; ++c) {
    const float* run = history_[size_t(c)].data() + historyIndex_;  // oldest first
    for (int p = 1; p < phases_; ++p) {
      const double* taps = interpolator_.data() + size_t(p * n);
      double y = 0.0;
      for (int t = 0; t < n; ++t) y += taps[t] * run[n - 1 - t];
      peak = std::max(peak, std::fabs(y));
    }
  }
  truePeak = peak;
}

void LoudnessMeter::addSamples(const float* interleaved, int frames) {
  for (int i = 0; i < frames; ++i) {
    const float left = interleaved[size_t(i) * 2];
    const float right = interleaved[size_t(i) * 2 + 1];
    const double l = weigh(left, 0);
    sumLeft_ += l * l;
    samplePeak = std::max({samplePeak, double(std::fabs(left)), double(std::fabs(right))});
    const double r = weigh(right, 1);
    sumRight_ += r * r;
    trackTruePeak(left, right);
    if (++blockFill_ == blockLength_) {
      blocks_.push_back((sumLeft_ + sumRight_) / blockFill_);
      sumLeft_ = sumRight_ = 0.0;
      blockFill_ = 0;
    }
  }
}

double LoudnessMeter::integratedLoudness() const {
  if (blocks_.size() < 4) return -70.0;
  double absoluteSum = 0.0;
  int absoluteCount = 0;
  std::vector<double> windows;
  windows.reserve(blocks_.size() - 3);
  for (size_t i = 0; i + 4 <= blocks_.size(); ++i) {
    const double z = (blocks_[i] + blocks_[i + 1] + blocks_[i + 2] + blocks_[i + 3]) / 4.0;
    windows.push_back(z);
    if (z > 0 && loudnessOf(z) > -70.0) {
      absoluteSum += z;
      ++absoluteCount;
    }
  }
  if (absoluteCount == 0) return -70.0;
  const double absoluteMean = absoluteSum / absoluteCount;
  double relativeGate = absoluteMean > 0 ? loudnessOf(absoluteMean) - 10.0 : -70.0;
  if (!(relativeGate > -70.0)) relativeGate = -70.0;
  double sum = 0.0;
  int count = 0;
  for (const double z : windows) {
    if (z > 0 && loudnessOf(z) > relativeGate) {
      sum += z;
      ++count;
    }
  }
  if (count == 0 || !(sum / count > 0)) return -70.0;
  const double result = loudnessOf(sum / count);
  return result > -70.0 ? result : -70.0;
}

double normalisationGainDb(double measuredLufs, double samplePeak, double targetLufs, double ceilingDb) {
  if (!std::isfinite(measuredLufs) || measuredLufs <= -70.0) return 0.0;
  double gain = targetLufs - measuredLufs;
  if (samplePeak > 0) gain = std::min(gain, ceilingDb - 20.0 * std::log10(samplePeak));
  return gain;
}

PeakLimiter::PeakLimiter(int sampleRate, double thresholdDb)
    : threshold_(float(std::pow(10.0, thresholdDb / 20.0))),
      releaseStep_(float(1.0 - std::exp(-1.0 / (std::max(1, sampleRate) * 0.08)))) {}

void PeakLimiter::process(float* interleaved, int frames) {
  for (int i = 0; i < frames; ++i) {
    float* frame = interleaved + size_t(i) * 2;
    const float peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
    const float target = peak > threshold_ ? threshold_ / peak : 1.0f;
    if (gain_ > target) {
      gain_ = target;
    } else {
      gain_ += (target - gain_) * releaseStep_;
    }
    frame[0] *= gain_;
    frame[1] *= gain_;
  }
}

}  // namespace kd
