#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/soft_saturator.h"

namespace kd {
namespace {

// Mono frames (both channels alike) of values across every magnitude the saturator meets, with the
// values the vector tanh must hand back to the library: zeros of both signs, subnormals, infinities
// and NaN, and the huge values where tanh is 1.
std::vector<float> hardFrames(int frames, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> power(-40, 6);
  const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f, 1e-30f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 3e38f, -25.0f, 19.0f, 1.0f, -1.0f};
  std::vector<float> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    float x = unit(random) * std::ldexp(1.0f, power(random));
    if (i % 97 < int(std::size(specials))) x = specials[i % 97];
    samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = x;
  }
  return samples;
}

TEST(SoftSaturator, GivesThePlainLoopsBytes) {
  struct Case {
    double drive, gain;
    int frames;
  };
  // The voice changer's drives, a gain other than 1, and block lengths that leave 0 to 3 frames over.
  const Case cases[] = {{0.45, 1.0, 200003}, {0.25, 0.9, 1024}, {0.05, 1.2, 701}, {2.0, 1.0, 3}, {0.45, 1.0, 4097}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    const double k = 8.0 * c.drive + 1.0;
    const std::vector<float> input = hardFrames(c.frames, seed++);
    std::vector<float> fast = input, plain = input;
    saturateMonoFrames(fast.data(), c.frames, k, std::tanh(k), c.gain);
    saturateMonoFramesPlain(plain.data(), c.frames, k, std::tanh(k), c.gain);
    for (size_t i = 0; i < fast.size(); ++i)
      ASSERT_EQ(std::memcmp(&fast[i], &plain[i], sizeof(float)), 0)
          << "drive " << c.drive << ", sample " << i << " of " << input[i] << ": " << fast[i] << " against " << plain[i];
  }
}

}  // namespace
}  // namespace kd
