#pragma once

// The result of beat detection, kept on every media item. No beat times means not analysed.

#include <vector>

#include <QtGlobal>

namespace kd {

struct BeatAnalysis {
  double bpm = 0.0;
  std::vector<qint64> beats;  // beat times in source microseconds, ascending
  int firstDownbeat = 0;      // 0..3: index of the first bar start among the first beats

  bool analysed() const { return !beats.empty(); }

  bool operator==(const BeatAnalysis&) const = default;
};

}  // namespace kd
