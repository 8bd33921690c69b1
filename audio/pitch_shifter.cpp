/*
 * Shifts the pitch of interleaved stereo in place, feeding each frame to the left, right and mono
 * lines before two taps read them. The taps run half a window apart in phase, and one that wraps
 * gets its new delay from bestJump, which compares mono sound only, so both channels share the
 * same delays. Lines and taps carry over from block to block.
 */
#include "audio/pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/effect_values.h"

namespace kd {

void PitchShifter::process(float* samples, int frames, int sampleRate, double semitones, double mix) {
  if (sampleRate != sampleRate_) {
    sampleRate_ = sampleRate;
    window_ = std::max(64, int(0.05 * sampleRate));
    search_ = std::max(8, int(0.012 * sampleRate));
    correlation_ = std::max(8, int(0.008 * sampleRate));
    const int capacity = 4 * (window_ + search_);
    left_.setCapacity(capacity);
    right_.setCapacity(capacity);
    mono_.setCapacity(capacity);
    a_ = {0.0, double(window_)};
    b_ = {0.5, double(window_)};
    counter_ = 0;
    reference_.assign(size_t(correlation_ + 1) / 2, 0.0);
  }
  const double ratio = std::pow(2.0, semitones / 12.0);
  const double step = 1.0 / window_;
  const double lowest = 2.0;
  const double highest = double(left_.mask() - 3);
  // Even the lowest candidate, base - search_, leaves room for a window of shrinking delay: at
  // ratio 2 with a window of 2400 it is 2402, which runs down to 2.
  const double base = std::max(ratio - 1.0, 0.0) * window_ + 2.0 + search_;
  for (int i = 0; i < frames; ++i) {
    float& l = samples[size_t(i) * 2];
    float& r = samples[size_t(i) * 2 + 1];
    const float inL = l;
    const float inR = r;
    left_.write(inL);
    right_.write(inR);
    mono_.write(float(double(inL + inR) * 0.5));
    if (counter_ < (1 << 30)) ++counter_;
    for (int t = 0; t < 2; ++t) {
      Tap& tap = t == 0 ? a_ : b_;
      const Tap& other = t == 0 ? b_ : a_;
      tap.phase += step;
      if (tap.phase >= 1.0) {
        tap.phase -= 1.0;
        tap.delay = counter_ > mono_.mask() ? bestJump(base, other.delay) : base;
      }
      // The read point moves ratio samples a frame: at ratio 2 the delay shrinks by 1, at 0.5 it
      // grows by 0.5.
      tap.delay = std::clamp(tap.delay + (1.0 - ratio), lowest, highest);
    }
    // The weight is near 0 when a_ wraps and near 1 when b_ does, which hides both jumps.
    const double s = std::sin(std::numbers::pi * a_.phase);
    const double w = s * s;
    const double outL = left_.read(b_.delay) * (1.0 - w) + left_.read(a_.delay) * w;
    const double outR = right_.read(b_.delay) * (1.0 - w) + right_.read(a_.delay) * w;
    l = float(outL * mix + inL * (1.0 - mix));
    r = float(outR * mix + inR * (1.0 - mix));
  }
}

double PitchShifter::bestJump(double base, double otherDelay) {
  // The other tap's samples are the same for every candidate: read them once.
  const int count = int(reference_.size());
  for (int j = 0; j < count; ++j) reference_[size_t(j)] = mono_.read(otherDelay + 2.0 * j);
  // The candidates read the line at base + k + 2j, even offsets from -search to search + 2 (count - 1):
  // each read once here at (base + offset). A candidate's own delay, rounded in its order, nearly
  // always is that same value; where it is not, its sample is read afresh, so every score is the same.
  const int offsets = search_ + count;
  spanDelays_.resize(size_t(offsets));
  spanSamples_.resize(size_t(offsets));
  for (int i = 0; i < offsets; ++i) {
    const double delay = base + double(2 * i - search_);
    spanDelays_[size_t(i)] = delay;
    spanSamples_[size_t(i)] = mono_.read(delay);
  }
  double bestScore = -1e30;
  double best = base;
  for (int k = -search_; k <= search_; k += 2) {
    const double v = base + k;
    // The last candidate, k = search_, starts at entry search_ and its count entries end at the
    // table's last.
    const double* delays = spanDelays_.data() + (k + search_) / 2;
    const float* samples = spanSamples_.data() + (k + search_) / 2;
    double cross = 0.0;
    double energy = 0.0;
    for (int j = 0; j < count; ++j) {
      const double delay = v + 2.0 * j;
      const double m = delay == delays[j] ? samples[j] : mono_.read(delay);
      cross += m * reference_[size_t(j)];
      energy += m * m;
    }
    // The reference's energy is the same for every candidate, so only the candidate's own is
    // divided out; 1e-9 makes silence score 0 instead of dividing by zero.
    const double score = cross / std::sqrt(1e-9 + energy);
    if (score > bestScore) {
      bestScore = score;
      best = v;
    }
  }
  return best;
}

void PitchShiftProcessor::process(float* samples, int frames, int sampleRate, const EffectValues& values) {
  const auto it = values.numbers.find(QStringLiteral("semitones"));
  // The negated comparison also returns on NaN, which clamp would let through.
  if (it == values.numbers.end() || !(std::fabs(it->second) >= 0.001)) return;
  const double semitones = std::clamp(it->second, -12.0, 12.0);
  const double mixValue = values.number(QStringLiteral("mix"), 0.0);
  const double mix = std::isnan(mixValue) ? 0.0 : std::clamp(mixValue, 0.0, 1.0);
  shifter_.process(samples, frames, sampleRate, semitones, mix);
}

}  // namespace kd
