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

}  // namespace kd
