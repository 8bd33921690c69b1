#pragma once

// A Fourier transform of one fixed power-of-two length over split real and imaginary arrays, with
// the bit-reversal order and every stage's twiddles worked out once. Each output is bit for bit the
// one fftInPlace gives for the same input: the twiddles come from the same repeated multiplication
// and every butterfly does the same operations in the same order; only the loops around them differ.
// For the spectral denoiser, which transforms 1024 samples four times every 256 samples.
//
// Threads: a plan is read-only after construction, so any thread may use it at once. Allocates only
// at construction.

#include <cstddef>
#include <utility>
#include <vector>

namespace kd {

class FftPlan {
 public:
  // How many butterflies go to a register: the most the processor allows, or two (the form every
  // x86-64 processor has, which tests compare too).
  enum class Lanes { Widest, Two };

  // n must be a power of two of at least 2.
  explicit FftPlan(size_t n, Lanes lanes = Lanes::Widest);

  size_t size() const { return size_; }

  // In place, in natural order, as fftInPlace(spectrum, inverse) with spectrum[i] = {re[i], im[i]}.
  void forward(double* re, double* im) const { transform(re, im, false, false, false); }
  void inverse(double* re, double* im) const { transform(re, im, true, false, false); }
  // forward() of an input already placed in bit-reversed order, element i at bitReversed()[i].
  void forwardBitReversed(double* re, double* im) const { transform(re, im, false, true, false); }
  // The real parts of inverse() in re, the same bits; im is left undefined.
  void inverseRealParts(double* re, double* im) const { transform(re, im, true, false, true); }
  const std::vector<unsigned>& bitReversed() const { return reversed_; }

 private:
  void transform(double* re, double* im, bool inverse, bool reordered, bool realOnly) const;

  size_t size_;
  bool avx_ = false;  // four butterflies to a register where the processor can
  std::vector<std::pair<unsigned, unsigned>> swaps_;  // the bit-reversal order as pairs i < j
  std::vector<unsigned> reversed_;  // where element i goes in bit-reversed order
  // Per direction, the twiddles of every stage one after another: stage len starts at len/2 - 1.
  std::vector<double> twiddleRe_[2];
  std::vector<double> twiddleIm_[2];
};

}  // namespace kd
