#include "audio/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

LoudnessMeter::LoudnessMeter(int sampleRate, TruePeak truePeak) {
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
  phases_ = truePeak == TruePeak::Skipped ? 1 : (sampleRate < 96000 ? 4 : (sampleRate < 192000 ? 2 : 1));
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
  tapPairs_.clear();
  for (int p = 1; p < phases_; ++p)
    for (int t = 0; t < tapsPerPhase_; ++t)
      for (int lane = 0; lane < 2; ++lane) tapPairs_.push_back(interpolator_[size_t(p * tapsPerPhase_ + t)]);
  history_.assign(size_t(tapsPerPhase_) * 4, 0.0);
}

// Both channels go through the same filters at once, one in each lane of a register. Each lane does
// the IEEE operations of the one-channel form in the same order (the baseline target has no fused
// multiply-add), so the figures are the same to the last bit.
LoudnessMeter::Pair LoudnessMeter::weigh(Pair x) {
  const Pair y = shelf_.b0 * x + shelfState_[0];
  shelfState_[0] = shelf_.b1 * x - shelf_.a1 * y + shelfState_[1];
  shelfState_[1] = shelf_.b2 * x - shelf_.a2 * y;
  const Pair z = highPass_.b0 * y + highPassState_[0];
  highPassState_[0] = highPass_.b1 * y - highPass_.a1 * z + highPassState_[1];
  highPassState_[1] = highPass_.b2 * y - highPass_.a2 * z;
  return z;
}

void LoudnessMeter::trackTruePeak(float left, float right) {
  // Phase 0 is the samples themselves (delayed): taken here at once, so that the last samples of a
  // stream count too, and the filter runs the phases between them.
  truePeak = std::max({truePeak, double(std::fabs(left)), double(std::fabs(right))});
  if (phases_ == 1) return;
  // The history holds its frames twice, so that the taps read one contiguous run, newest last.
  const int n = tapsPerPhase_;
  const Pair frame = {double(left), double(right)};
  std::memcpy(&history_[size_t(historyIndex_) * 2], &frame, sizeof frame);
  std::memcpy(&history_[size_t(historyIndex_ + n) * 2], &frame, sizeof frame);
  historyIndex_ = historyIndex_ + 1 == n ? 0 : historyIndex_ + 1;
  const double* run = history_.data() + size_t(historyIndex_) * 2;  // oldest first
  Pair sums[3] = {};
  const int others = phases_ - 1;
  if (others == 3) {
    phaseSums<3, kTrueTaps / 4>(run, sums);
  } else {
    phaseSums<1, kTrueTaps / 2>(run, sums);
  }
  // The maxima in the one-channel order (left's phases, then right's), which also keeps how a NaN
  // would be passed over.
  double peak = truePeak;
  for (int c = 0; c < 2; ++c)
    for (int p = 0; p < others; ++p) peak = std::max(peak, std::fabs(sums[p][c]));
  truePeak = peak;
}

// Every phase's sum is a chain of its own, taken tap by tap in the one-channel order; the chains of
// the phases and channels run side by side instead of one after another, in registers.
template <int Others, int n>
void LoudnessMeter::phaseSums(const double* run, Pair* out) const {
  Pair sums[Others] = {};
  const double* taps = tapPairs_.data();
  for (int t = 0; t < n; ++t) {
    Pair samples;
    std::memcpy(&samples, run + size_t(n - 1 - t) * 2, sizeof samples);
    for (int p = 0; p < Others; ++p) {
      Pair tap;
      std::memcpy(&tap, taps + (size_t(p) * size_t(n) + size_t(t)) * 2, sizeof tap);
      sums[p] += tap * samples;
    }
  }
  for (int p = 0; p < Others; ++p) out[p] = sums[p];
}

void LoudnessMeter::addSamples(const float* interleaved, int frames) {
  for (int i = 0; i < frames; ++i) {
    const float left = interleaved[size_t(i) * 2];
    const float right = interleaved[size_t(i) * 2 + 1];
    const Pair weighed = weigh(Pair{double(left), double(right)});
    sumLeft_ += weighed[0] * weighed[0];
    samplePeak = std::max({samplePeak, double(std::fabs(left)), double(std::fabs(right))});
    sumRight_ += weighed[1] * weighed[1];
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
