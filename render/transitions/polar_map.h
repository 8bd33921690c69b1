#pragma once

// The distance and direction of every pixel centre from the picture's centre, for the kinds whose
// pixels turn on them (kaleido_spin, portal, ray_burst): atan2 and a square root a pixel cost more
// than the rest of those kernels. One quadrant is kept (the others mirror it); built once per size on
// the calling thread and cached. Thread-safe: the cache takes a mutex, a map is read-only once built
// and stays alive while a caller holds it. Above 4 Mi quadrant pixels (beyond 4K UHD) nothing is
// stored: the map then computes each value where it is asked for, so a huge picture costs no memory.

#include <QSize>

#include <cmath>
#include <memory>
#include <vector>

namespace kd {

class PolarMap {
 public:
  // The map of a W x H picture (both at least 1); with stored false it keeps no tables.
  explicit PolarMap(QSize size, bool stored = true);

  // What a row or a column contributes: its offset from the centre (pixel centres, y + 0.5 - H / 2),
  // its place in the kept quadrant and whether it lies on the negative side.
  struct Line {
    double offset = 0.0;
    int index = 0;
    bool negative = false;
  };

  const std::vector<Line>& rows() const { return rows_; }
  const std::vector<Line>& columns() const { return columns_; }

  // The distance sqrt(dx^2 + dy^2), exactly as computed per pixel.
  double radius(const Line& row, const Line& column) const {
    if (!stored_) return std::sqrt(column.offset * column.offset + row.offset * row.offset);
    return radius_[at(row, column)];
  }

  // atan2(dy, dx) in [-pi, pi]: the quadrant's angle mirrored, within a rounding of atan2 itself.
  double angle(const Line& row, const Line& column) const {
    if (!stored_) return std::atan2(row.offset, column.offset);
    double a = angle_[at(row, column)];
    if (column.negative) a = kPi - a;
    return row.negative ? -a : a;
  }

 private:
  size_t at(const Line& row, const Line& column) const {
    return static_cast<size_t>(row.index) * static_cast<size_t>(quadrantWidth_) + static_cast<size_t>(column.index);
  }
  static constexpr double kPi = 3.14159265358979323846;
  std::vector<Line> rows_, columns_;
  int quadrantWidth_ = 0;
  bool stored_ = true;
  std::vector<double> radius_, angle_;
};

// The map of the size from the cache (the last two sizes asked for), built when missing.
std::shared_ptr<const PolarMap> polarMap(QSize size);

}  // namespace kd
