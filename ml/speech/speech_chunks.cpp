#include "ml/speech/speech_chunks.h"

namespace kd {
namespace {

constexpr size_t kLongestPiece = 320000;  // 20 s
constexpr size_t kSearchFrom = 240000;    // 15 s after the previous cut
constexpr size_t kWindow = 1600;          // 100 ms
constexpr size_t kWindows = (kLongestPiece - kSearchFrom) / kWindow;
constexpr size_t kFallbackCut = 272000;   // 17 s, when no window's energy is usable
constexpr double kUsableEnergy = 1e30;

}  // namespace

std::vector<size_t> speechChunks(const std::vector<float>& samples) {
  const size_t n = samples.size();
  std::vector<size_t> offsets{0};
  size_t p = 0;
  while (n - p > kLongestPiece) {
    size_t cut = p + kFallbackCut;
    double lowest = kUsableEnergy;
    for (size_t w = 0; w < kWindows; ++w) {
      const size_t begin = p + kSearchFrom + w * kWindow;
      double energy = 0;
      for (size_t i = begin; i < begin + kWindow; ++i) energy += double(samples[i]) * double(samples[i]);
      if (energy < lowest) {  // strictly lower: the earlier window wins a tie
        lowest = energy;
        cut = begin + kWindow / 2;
      }
    }
    offsets.push_back(cut);
    p = cut;
  }
  offsets.push_back(n);
  return offsets;
}

}  // namespace kd
