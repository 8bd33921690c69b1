#include "render/transitions/polar_map.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "render/row_bands.h"

namespace kd {

namespace {

// The offsets of n pixel centres from the middle, and their places among the non-negative ones.
std::vector<PolarMap::Line> linesOf(int n, int& kept) {
  std::vector<PolarMap::Line> lines(static_cast<size_t>(n));
  const double middle = n / 2.0;
  // Offsets mirror exactly: x + 0.5 - n / 2 and its mirror (n - 1 - x) + 0.5 - n / 2 negate.
  const int firstKept = n / 2;  // the first pixel whose offset is >= 0
  for (int i = 0; i < n; ++i) {
    PolarMap::Line& line = lines[static_cast<size_t>(i)];
    line.offset = i + 0.5 - middle;
    line.negative = line.offset < 0.0;
    line.index = line.negative ? (n - 1 - i) - firstKept : i - firstKept;
  }
  kept = n - firstKept;
  return lines;
}

}  // namespace

PolarMap::PolarMap(QSize size, bool stored) : stored_(stored) {
  const int w = std::max(1, size.width()), h = std::max(1, size.height());
  int keptRows = 0;
  columns_ = linesOf(w, quadrantWidth_);
  rows_ = linesOf(h, keptRows);
  if (!stored_) return;
  const size_t count = static_cast<size_t>(quadrantWidth_) * static_cast<size_t>(keptRows);
  radius_.resize(count);
  angle_.resize(count);
  const int firstColumn = w / 2, firstRow = h / 2;
  runInRowBands(keptRows, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      const double dy = rows_[static_cast<size_t>(firstRow + j)].offset;
      for (int i = 0; i < quadrantWidth_; ++i) {
        const double dx = columns_[static_cast<size_t>(firstColumn + i)].offset;
        const size_t k = static_cast<size_t>(j) * static_cast<size_t>(quadrantWidth_) + static_cast<size_t>(i);
        radius_[k] = std::sqrt(dx * dx + dy * dy);
        angle_[k] = std::atan2(dy, dx);
      }
    }
  });
}

std::shared_ptr<const PolarMap> polarMap(QSize size) {
  static std::mutex mutex;
  static std::shared_ptr<const PolarMap> cached[2];
  const auto fits = [&](const std::shared_ptr<const PolarMap>& map) {
    return map && map->columns().size() == static_cast<size_t>(std::max(1, size.width())) &&
           map->rows().size() == static_cast<size_t>(std::max(1, size.height()));
  };
  {
    std::lock_guard lock(mutex);
    for (const auto& map : cached)
      if (fits(map)) return map;
  }
  // Tables of 16 bytes a quadrant pixel up to 4 Mi of them (64 MB); larger pictures get a map that
  // computes its values and is not kept.
  const double quadrant = std::ceil(std::max(1, size.width()) / 2.0) * std::ceil(std::max(1, size.height()) / 2.0);
  if (quadrant > 4194304.0) return std::make_shared<const PolarMap>(size, false);
  // Built outside the lock: the build runs bands on the pool, whose threads may be waiting here.
  auto built = std::make_shared<const PolarMap>(size);
  std::lock_guard lock(mutex);
  if (!fits(cached[0])) {
    cached[1] = std::move(cached[0]);
    cached[0] = built;
  }
  return built;
}

}  // namespace kd
