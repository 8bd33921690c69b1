#pragma once

// The program's one Fourier transform: an in-place iterative radix-2 FFT over complex doubles, used by
// the spectral denoiser, beat detection, tempo matching and camera synchronisation by sound.
// Pure function, any thread; allocates nothing.

#include <complex>
#include <vector>

namespace kd {

// Forward: X[k] = sum x[n] e^(-2 pi i k n / N). Inverse: the kernel e^(+2 pi i k n / N), then every
// element divided by N. The twiddle of each stage is accumulated by repeated multiplication, so the
// rounding error grows slowly with N (about 1e-12 at 2^10, 1e-9 at 2^20 for a round trip).
// Lengths 0 and 1 are left as they are (the inverse still divides by the length); a length that is
// not a power of two is left unchanged, since the bit-reversal order does not exist for it.
void fftInPlace(std::vector<std::complex<double>>& spectrum, bool inverse);

}  // namespace kd
