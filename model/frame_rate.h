#pragma once

// A rational frame rate: frames per second = num / den. Plain value, any thread.

#include <QtGlobal>

namespace kd {

struct FrameRate {
  int num = 30;
  int den = 1;

  // The test the project reader applies: num > 0, 1 <= den <= 100000 and at most 1000 frames per second.
  bool isUsable() const { return num > 0 && den >= 1 && den <= 100000 && qint64(num) <= 1000LL * den; }

  // Field by field (30/1 differs from 60/2 here); use sameRate for the rational comparison.
  bool operator==(const FrameRate&) const = default;
};

// True when both rates are the same rational number (30/1 equals 60/2).
inline bool sameRate(const FrameRate& a, const FrameRate& b) {
  return qint64(a.num) * b.den == qint64(a.den) * b.num;
}

}  // namespace kd
