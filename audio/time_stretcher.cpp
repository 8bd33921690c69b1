#include "audio/time_stretcher.h"

#include <algorithm>
#include <cmath>

namespace kd {

TimeStretcher::TimeStretcher(int sampleRate) : sampleRate_(std::max(1, sampleRate)) {}

bool TimeStretcher::render(qint64 first, int count, const TimeMap& timeMap, const SourceReader& reader,
                           float* out) {
  if (count < 1) return true;
  // The source stretch the block covers, read once, then each output frame interpolated from it.
  double lo = timeMap(first);
  double hi = lo;
  for (int i = 0; i <= count; i += 32) {
    const double t = timeMap(first + i);
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  const double last = timeMap(first + count);
  lo = std::min(lo, last);
  hi = std::max(hi, last);
  const qint64 base = qint64(std::floor(lo));
  const int n = int(std::ceil(hi - double(base))) + 2;
  source_.assign(size_t(n) * 2, 0.0f);
  const bool ok = reader(base, n, source_.data());
  for (int i = 0; i < count; ++i) {
    const double x = std::clamp(timeMap(first + i) - double(base), 0.0, double(n - 1));
    const int k = std::min(int(x), n - 2 >= 0 ? n - 2 : 0);
    const float f = float(std::clamp(x - k, 0.0, 1.0));
    const int k1 = std::min(k + 1, n - 1);
    out[2 * i] = source_[2 * k] + (source_[2 * k1] - source_[2 * k]) * f;
    out[2 * i + 1] = source_[2 * k + 1] + (source_[2 * k1 + 1] - source_[2 * k + 1]) * f;
  }
  return ok;
}

}  // namespace kd
