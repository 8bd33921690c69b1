/*
 * Checks the complex FFT in two steps. fftInPlace is first held to the mathematics, by a round
 * trip and by a directly summed transform, within tolerances that grow with the length. FftPlan is
 * then held to fftInPlace without any tolerance, so a change to the rounding of either one breaks
 * the last test even when its values are still accurate. Inputs are seeded, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "audio/fft.h"
#include "audio/fft_plan.h"

namespace kd {
namespace {

using Spectrum = std::vector<std::complex<double>>;

// The braces fix the order of the draws, real part before imaginary, so a seed gives the same
// signal on each run.
Spectrum randomSignal(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Spectrum x(n);
  for (auto& v : x) v = {value(random), value(random)};
  return x;
}

// Walks the length of a, so b must be at least as long. Two empty spectra differ by 0.
double largestDifference(const Spectrum& a, const Spectrum& b) {
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST(FftInPlace, RoundTripReturnsTheInput) {
  // The accumulated twiddles lose a little more precision with every doubling of the length.
  struct Case {
    int log2Length;
    double tolerance;
  };
  for (const Case c : {Case{1, 1e-15}, Case{4, 1e-14}, Case{10, 1e-12}, Case{20, 1e-9}}) {
    SCOPED_TRACE(c.log2Length);
    const Spectrum input = randomSignal(size_t(1) << c.log2Length, unsigned(c.log2Length));
    Spectrum x = input;
    fftInPlace(x, false);
    fftInPlace(x, true);
    EXPECT_LT(largestDifference(x, input), c.tolerance);
  }
}

// The direct sum takes n * n steps, which is why the lengths stay small. Forward turns with a
// negative sign and is not scaled; the inverse turns the other way and divides by n.
TEST(FftInPlace, ForwardAndInverseMatchTheDirectTransform) {
  for (const size_t n : {size_t(2), size_t(8), size_t(64), size_t(256)}) {
    SCOPED_TRACE(n);
    const Spectrum x = randomSignal(n, unsigned(n));
    for (const bool inverse : {false, true}) {
      Spectrum direct(n);
      const double sign = inverse ? 1.0 : -1.0;
      for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        // Reducing k * t by n keeps the angle within one turn, where polar is most precise: for n
        // = 256, 255 * 255 = 65025 becomes 1.
        for (size_t t = 0; t < n; ++t)
          sum += x[t] * std::polar(1.0, sign * 2.0 * std::numbers::pi * double(k * t % n) / double(n));
        direct[k] = inverse ? sum / double(n) : sum;
      }
      Spectrum fast = x;
      fftInPlace(fast, inverse);
      EXPECT_LT(largestDifference(fast, direct), 1e-12 * double(n));
    }
  }
}

TEST(FftInPlace, ShortAndInvalidLengthsAreLeftAlone) {
  Spectrum empty;
  fftInPlace(empty, true);
  EXPECT_TRUE(empty.empty());
  // A single value is its own transform in both directions.
  Spectrum one{{0.25, -0.5}};
  fftInPlace(one, false);
  fftInPlace(one, true);
  EXPECT_EQ(one[0], std::complex<double>(0.25, -0.5));
  // Six is no power of two: the bit-reversed order would index past the end, so nothing happens.
  const Spectrum six = randomSignal(6, 6);
  Spectrum copy = six;
  fftInPlace(copy, false);
  EXPECT_EQ(copy, six);
}

// Compares the bytes because == would accept 0.0 for -0.0.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// The plan must give fftInPlace's bits, not only its values: the denoiser's output is held to them.
TEST(FftPlan, EqualsFftInPlaceBitForBit) {
  for (const size_t n :
       {size_t(2), size_t(4), size_t(8), size_t(16), size_t(64), size_t(1024), size_t(4096)}) {
    for (const bool inverse : {false, true}) {
      for (const bool realOnly : {false, true}) {
        // Both lane widths must match the same reference, so the choice between them can never
        // change a result.
        for (const FftPlan::Lanes lanes : {FftPlan::Lanes::Widest, FftPlan::Lanes::Two}) {
          const FftPlan plan(n, lanes);
          SCOPED_TRACE(testing::Message()
                       << n << (inverse ? " inverse" : " forward") << (realOnly ? " real" : "")
                       << (lanes == FftPlan::Lanes::Two ? " two lanes" : ""));
          // Adding inverse to the seed gives the two directions different inputs.
          Spectrum x = randomSignal(n, unsigned(n + inverse));
          if (realOnly)
            for (auto& v : x) v.imag(0.0);
          // Tiny and huge values as well, where rounding differs most.
          x[0] *= 1e-300;
          x[n - 1] *= 1e300;
          std::vector<double> re(n), im(n);
          for (size_t i = 0; i < n; ++i) {
            re[i] = x[i].real();
            im[i] = x[i].imag();
          }
          // The other forms: the input placed in bit-reversed order, and the inverse's real parts.
          std::vector<double> re2(n), im2(n);
          for (size_t i = 0; i < n; ++i) {
            // The forward form expects input i at its bit-reversed place: for n = 8, value 1 (001)
            // goes to 4 (100). The inverse form takes the natural order.
            re2[inverse ? i : plan.bitReversed()[i]] = re[i];
            im2[inverse ? i : plan.bitReversed()[i]] = im[i];
          }
          fftInPlace(x, inverse);
          if (inverse) {
            plan.inverse(re.data(), im.data());
            plan.inverseRealParts(re2.data(), im2.data());
          } else {
            plan.forward(re.data(), im.data());
            plan.forwardBitReversed(re2.data(), im2.data());
          }
          for (size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(sameBits(re[i], x[i].real())) << i;
            ASSERT_TRUE(sameBits(im[i], x[i].imag())) << i;
            ASSERT_TRUE(sameBits(re2[i], x[i].real())) << i;
            // inverseRealParts is only held to the real parts, so im2 is not compared after an
            // inverse.
            if (!inverse) {
              ASSERT_TRUE(sameBits(im2[i], x[i].imag())) << i;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kd
