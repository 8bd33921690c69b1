#pragma once

// The voice isolator: a mono 48 kHz signal in, the spoken voice out (same length), through a
// DeepFilterNet3-style network. The signal's short-time spectrum (960-point frames every 480 samples)
// gives two feature streams; the network runs over chunks of 3000 frames with 200 frames of context
// before and 8 after; its ERB gains mask the whole spectrum and its deep-filter taps (5 frames) rebuild
// the lowest 96 bins; overlap-add gives the signal back.
//
// Thread: any; the two shared tables (file list, twiddles) are made once and only read. One call opens
// its own session and releases it. The cancel flag is read once per frame of the feature pass and once
// per chunk; the progress callback runs on the calling thread.

#include <QString>
#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include <onnxruntime_cxx_api.h>

namespace kd {

// The network's auxiliary tables, read from "deepfilter-auxiliary.bin".
struct VoiceAuxiliary {
  std::vector<float> erbBands;    // 481 x 32: weight of bin k in band b at k * 32 + b
  std::vector<float> erbInverse;  // 32 x 481: weight of band b for bin k at b * 481 + k
  std::vector<float> window;      // 960 analysis and synthesis weights
};

namespace VoiceIsolator {

inline constexpr int kFrameLength = 960;
inline constexpr int kHop = 480;
inline constexpr int kBins = 481;
inline constexpr int kBands = 32;
inline constexpr int kFilterBins = 96;
inline constexpr int kFilterTaps = 5;

using Progress = std::function<void(double)>;
// One network run over frameCount frames: ERB features [frames][32], spectral features
// [2][frames][96] in; the ERB mask [frames][32] and the coefficients [5][frames][96][2] out.
using ModelRunner = std::function<bool(const std::vector<float>& erb, const std::vector<float>& spec, int frameCount,
                                       std::vector<float>* mask, std::vector<float>* coefficients, QString* error)>;

// The tables of the file; false with "The voice model's files are incomplete. Download them again."
// (the tables unchanged) when it cannot be read or is not exactly 126976 bytes.
bool readAuxiliary(const QString& path, VoiceAuxiliary* tables, QString* error = nullptr);
// The 960 forward twiddles e^(-2 pi i k / 960).
const std::vector<std::complex<double>>& twiddleTable();
// The n-point transform (n dividing 960) of data, in place; scratch holds n values and is overwritten.
// Not scaled: forward then inverse gives n times the input.
void fft(const std::vector<std::complex<double>>& twiddles, std::complex<double>* data, std::complex<double>* scratch,
         int n, bool inverse);
// The 481 bins of frame f (positions (f - 1) x 480 .. + 959, zeros outside the signal), scaled by 1/960.
void analyseFrame(const std::vector<float>& signal, int frame, const std::vector<float>& window,
                  std::vector<std::complex<float>>* spectrum);
// Adds frame f, rebuilt from its 481 bins and windowed, into output (positions outside it are skipped).
void synthesiseFrame(const std::vector<std::complex<float>>& bins, int frame, const std::vector<float>& window,
                     std::vector<float>* output);

// The whole signal through the runner: the isolated voice, or empty on failure (reason in *error)
// or cancel (error untouched).
std::vector<float> process(const std::vector<float>& signal, const VoiceAuxiliary& tables, const ModelRunner& runner,
                           const Progress& progress, const std::atomic<uint8_t>* cancel, QString* error);
// One run of the session: false with "The voice model did not run: %1" on a runtime failure or
// outputs of other element counts.
bool runModel(Ort::Session& session, const Ort::MemoryInfo& memory, const std::vector<float>& erb,
              const std::vector<float>& spec, int frameCount, std::vector<float>* mask,
              std::vector<float>* coefficients, QString* error);
// The installed model over the signal (model and tables from voiceModelFolder()).
std::vector<float> isolate(const std::vector<float>& signal, const Progress& progress,
                           const std::atomic<uint8_t>* cancel, QString* error);

}  // namespace VoiceIsolator
}  // namespace kd
