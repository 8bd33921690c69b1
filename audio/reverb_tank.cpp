#include "audio/reverb_tank.h"

#include <algorithm>
#include <cmath>

namespace kd {

namespace {

constexpr int kCombTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTunings[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kSilence = 1.5848932e-5f;  // -96 dB

int scaledLength(int tuning, int sampleRate) {
  return std::max(1, int(double(tuning) * double(sampleRate) / 44100.0));
}

}  // namespace

void ReverbTank::reset(int sampleRate) {
  const int rate = std::max(1, sampleRate);
  longestComb_ = 0;
  for (int c = 0; c < 2; ++c) {
    const int spread = c == 0 ? 0 : kStereoSpread;
    for (int i = 0; i < 8; ++i) {
      Filter& comb = combs_[size_t(c)][size_t(i)];
      comb.buffer.assign(size_t(scaledLength(kCombTunings[i] + spread, rate)), 0.0f);
      comb.index = 0;
      comb.store = 0.0;
      longestComb_ = std::max(longestComb_, int(comb.buffer.size()));
    }
    for (int i = 0; i < 4; ++i) {
      Filter& allpass = allpasses_[size_t(c)][size_t(i)];
      allpass.buffer.assign(size_t(scaledLength(kAllpassTunings[i] + spread, rate)), 0.0f);
      allpass.index = 0;
      allpass.store = 0.0;
    }
  }
  quietFrames_ = longestComb_ + 1;
}

void ReverbTank::process(float& left, float& right, double wet1, double wet2) {
  const double in = double(left + right) * 0.015;
  const double keep = 1.0 - damping_;
  double out[2];
  bool loud = false;
  for (int c = 0; c < 2; ++c) {
    double sum = 0.0;
    for (Filter& comb : combs_[size_t(c)]) {
      float& slot = comb.buffer[size_t(comb.index)];
      const float y = slot;
      comb.store = y * keep + comb.store * damping_;
      slot = float(comb.store * feedback_ + in);
      loud = loud || slot > kSilence || slot < -kSilence;
      if (++comb.index == int(comb.buffer.size())) comb.index = 0;
      sum += y;
    }
    for (Filter& allpass : allpasses_[size_t(c)]) {
      float& slot = allpass.buffer[size_t(allpass.index)];
      const float y = slot;
      slot = float(sum + y * 0.5);
      if (++allpass.index == int(allpass.buffer.size())) allpass.index = 0;
      sum = y - sum;
    }
    out[c] = sum;
  }
  quietFrames_ = loud ? 0 : quietFrames_ + (quietFrames_ <= longestComb_ ? 1 : 0);
  left = float(left + wet1 * out[0] + wet2 * out[1]);
  right = float(right + wet1 * out[1] + wet2 * out[0]);
}

int ReverbTank::runLength(int frames) const {
  int n = std::min(frames, kRun);
  for (const auto& channel : combs_)
    for (const Filter& f : channel) n = std::min(n, int(f.buffer.size()) - f.index);
  for (const auto& channel : allpasses_)
    for (const Filter& f : channel) n = std::min(n, int(f.buffer.size()) - f.index);
  return n;
}

void ReverbTank::runChannel(int c, const double* in, int n, double* out, bool* loud) {
  const double keep = 1.0 - damping_;
  std::fill(out, out + n, 0.0);
  // Each slot of a run is read once and then written, as in the frame loop; the sums gain the combs'
  // values in the same order. Two combs a pass: their damping memories are independent chains.
  auto& combs = combs_[size_t(c)];
  for (size_t i = 0; i < combs.size(); i += 2) {
    Filter& first = combs[i];
    Filter& second = combs[i + 1];
    float* a = first.buffer.data() + first.index;
    float* b = second.buffer.data() + second.index;
    double storeA = first.store, storeB = second.store;
    for (int k = 0; k < n; ++k) {
      const float ya = a[k], yb = b[k];
      storeA = ya * keep + storeA * damping_;
      storeB = yb * keep + storeB * damping_;
      const float wa = float(storeA * feedback_ + in[k]), wb = float(storeB * feedback_ + in[k]);
      a[k] = wa;
      b[k] = wb;
      loud[k] = loud[k] | (wa > kSilence) | (wa < -kSilence) | (wb > kSilence) | (wb < -kSilence);
      out[k] = out[k] + ya + yb;
    }
    first.store = storeA;
    second.store = storeB;
    for (Filter* f : {&first, &second}) {
      f->index += n;
      if (f->index == int(f->buffer.size())) f->index = 0;
    }
  }
  for (Filter& allpass : allpasses_[size_t(c)]) {
    float* slot = allpass.buffer.data() + allpass.index;
    for (int k = 0; k < n; ++k) {
      const float y = slot[k];
      slot[k] = float(out[k] + y * 0.5);
      out[k] = y - out[k];
    }
    allpass.index += n;
    if (allpass.index == int(allpass.buffer.size())) allpass.index = 0;
  }
}

void ReverbTank::processBlock(float* samples, int frames, double wet1, double wet2) {
  double in[kRun], left[kRun], right[kRun];
  bool loud[kRun];
  for (int start = 0; start < frames;) {
    const int n = runLength(frames - start);
    if (n <= 0) return;  // not sized for a rate yet
    float* frame = samples + size_t(start) * 2;
    for (int k = 0; k < n; ++k) {
      in[k] = double(frame[2 * k] + frame[2 * k + 1]) * 0.015;
      loud[k] = false;
    }
    runChannel(0, in, n, left, loud);
    runChannel(1, in, n, right, loud);
    for (int k = 0; k < n; ++k) {
      quietFrames_ = loud[k] ? 0 : quietFrames_ + (quietFrames_ <= longestComb_ ? 1 : 0);
      frame[2 * k] = float(frame[2 * k] + wet1 * left[k] + wet2 * right[k]);
      frame[2 * k + 1] = float(frame[2 * k + 1] + wet1 * right[k] + wet2 * left[k]);
    }
    start += n;
  }
}

}  // namespace kd
