/*
 * Moves a time map, pairs of seconds in the first and second recording, to where the onsets of
 * both agree. fineTuneTimeMap runs the phases in a fixed order on one map changed in place: a
 * search per point, removal of strays, the chroma refinement, a robust smoothing and up to four
 * tracking passes that replace the points by an even grid. Slopes divide by steps in x, so x must
 * strictly increase throughout.
 */
#include "audio/time_map_fine_timing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QtGlobal>

#include "audio/time_map_measures.h"

namespace kd {

namespace {

std::vector<double> segmentSlopes(const TimeMap& map) {
  std::vector<double> slopes;
  for (size_t l = 0; l + 1 < map.size(); ++l) {
    slopes.push_back((map[l + 1].second - map[l].second) / (map[l + 1].first - map[l].first));
  }
  return slopes;
}

// Phase 1: each point to the onset lag of best agreement within ±0.12 s, searched against the map as
// it was, when that lag stands clearly above the average.
void searchPoints(TimeMap& map, const std::vector<OnsetRow>& a, const std::vector<OnsetRow>& b, double f, int shift) {
  const qint64 n = qint64(map.size());
  if (n < 2) return;
  const int r = int(0.12 * f);
  const int h = int(0.6 * f);
  const std::vector<double> slopes = segmentSlopes(map);
  TimeMap moved = map;
  std::vector<double> v(size_t(2 * r + 1));
  for (qint64 i = 0; i < n; ++i) {
    const qint64 from = std::max<qint64>(0, i - 3);
    const qint64 to = std::min(i + 3, n - 1);
    // The median of up to six segments around the point, so one bad segment can't tilt the
    // compared stretch.
    const double slope = upperMedian(std::vector<double>(slopes.begin() + from, slopes.begin() + to));
    double sum = 0.0;
    int best = 0;
    for (int m = -r; m <= r; ++m) {
      v[size_t(m + r)] = chromaCorrelationAt(a, b, h, shift, map[size_t(i)].first * f, map[size_t(i)].second * f + m, slope);
      sum += v[size_t(m + r)];
      if (v[size_t(m + r)] > v[size_t(best + r)]) best = m;
    }
    const double mean = sum / double(2 * r + 1);
    // A peak at the edge may lead to a higher one outside and lacks a neighbour for the parabola
    // below. With a mean of 0.4 the peak must reach 0.46.
    if (best == -r || best == r || v[size_t(best + r)] < 1.15 * mean) continue;
    const double before = v[size_t(best + r - 1)];
    const double at = v[size_t(best + r)];
    const double after = v[size_t(best + r + 1)];
    const double d = before - 2 * at + after;
    // Vertex of the parabola through the three values, in frames: 0.6, 1.0, 0.8 give d = -0.6 and
    // an offset of 0.17 towards the later lag.
    const double refinement = std::abs(d) > 1e-12 ? std::clamp((before - after) * 0.5 / d, -0.5, 0.5) : 0.0;
    moved[size_t(i)].second = map[size_t(i)].second + (best + refinement) / f;
  }
  map = std::move(moved);
  keepIncreasing(map);
}

// Phase 2: drops points whose slope from the last kept point strays more than 30 % from the median.
void dropSlopeOutliers(TimeMap& map) {
  if (map.size() < 3) return;
  const double mu = upperMedian(segmentSlopes(map));
  TimeMap kept{map.front()};
  for (size_t i = 1; i < map.size(); ++i) {
    // One stray doesn't take its successor with it: in (0, 0), (1, 1), (2, 3.5), (3, 3) the median
    // is 1, the third point goes at slope 2.5 and the fourth, measured from the second, stays at
    // 1.
    const double slope = (map[i].second - kept.back().second) / (map[i].first - kept.back().first);
    if (slope > mu / 1.3 && slope < 1.3 * mu) kept.push_back(map[i]);
  }
  map = std::move(kept);
}

// Phase 4: a robust local line through ±3 s around each point (three passes of tricube weights times
// bisquare robustness weights); points more than 60 ms off it go onto it, and no step falls below
// half the typical slope.
void robustSmoothing(TimeMap& map) {
  const size_t n = map.size();
  if (n < 5) return;
  std::vector<double> robust(n, 1.0);
  std::vector<double> fit(n, 0.0);
  for (int pass = 0; pass < 3; ++pass) {
    size_t lo = 0;
    for (size_t i = 0; i < n; ++i) {
      const double xi = map[i].first;
      while (lo < n && map[lo].first <= xi - 3.0) ++lo;
      double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
      for (size_t j = lo; j < n && map[j].first < xi + 3.0; ++j) {
        const double u = std::abs(map[j].first - xi) / 3.0;
        const double t = 1 - u * u * u;
        const double w = t * t * t * robust[j];
        const double x = map[j].first;
        const double y = map[j].second;
        sw += w;
        swx += w * x;
        swy += w * y;
        swxx += w * x * x;
        swxy += w * x * y;
      }
      const double det = sw * swxx - swx * swx;
      // A single point carrying all the weight defines no slope: the weighted mean serves, or the
      // point's own y if robustness has removed every neighbour.
      if (std::abs(det) <= 1e-12) {
        fit[i] = sw > 0 ? swy / sw : map[i].second;
      } else {
        const double slope = (sw * swxy - swx * swy) / det;
        fit[i] = (swy - slope * swx) / sw + slope * xi;
      }
    }
    std::vector<double> residuals(n);
    for (size_t i = 0; i < n; ++i) residuals[i] = std::abs(map[i].second - fit[i]);
    // Residuals of six medians or more lose all weight in the next pass. A median of 20 ms gives a
    // scale of 0.12, so 60 ms off keeps 0.75² = 0.56. The 10 ms floor stops an almost exact fit
    // from rejecting tiny deviations or dividing by zero.
    const double scale = std::max(6.0 * upperMedian(residuals), 0.01);
    for (size_t i = 0; i < n; ++i) {
      const double q = residuals[i] / scale;
      robust[i] = q < 1 ? (1 - q * q) * (1 - q * q) : 0.0;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (std::abs(map[i].second - fit[i]) > 0.06) map[i].second = fit[i];
  }
  const double mu = upperMedian(segmentSlopes(map));
  for (size_t i = 1; i < n; ++i) {
    // Builds on the already raised previous point, so a correction carries on to later ones. At a
    // typical slope of 1, points 0.5 s apart in x end at least 0.25 s apart in y.
    map[i].second = std::max(map[i].second, map[i - 1].second + (map[i].first - map[i - 1].first) * 0.5 * mu);
  }
}

// y of the map at x, by its segments, the first and last extended beyond the ends.
double interpolate(const TimeMap& map, double x) {
  size_t seg = 1;
  while (seg + 1 < map.size() && map[seg].first < x) ++seg;
  const auto [x1, y1] = map[seg - 1];
  const auto [x2, y2] = map[seg];
  return x2 > x1 ? y1 + (y2 - y1) * (x - x1) / (x2 - x1) : y1;
}

// Phase 5, one pass: a grid every 0.25 s, the best lag of ±150 ms for each inner grid value by a path
// that favours small, smooth lags, then a smoothing of the whole grid. False when it changed nothing.
bool trackOnsets(TimeMap& map, const std::vector<OnsetRow>& a, const std::vector<OnsetRow>& b, double f, int shift) {
  constexpr int kStates = 61;
  const double x0 = map.front().first;
  const double xLast = map.back().first;
  std::vector<double> grid;
  for (qint64 k = 0;; ++k) {
    // Multiplied rather than added up, so rounding errors don't accumulate. What lies past the
    // last full step is dropped, so the map may end up to 0.25 s earlier.
    const double g = x0 + 0.25 * double(k);
    if (g > xLast) break;
    grid.push_back(g);
  }
  std::vector<size_t> inner;
  for (size_t k = 0; k < grid.size(); ++k) {
    // The outer 1.5 s keep their interpolated values until the smoothing. Four inner values need a
    // map of at least 3.75 s.
    if (grid[k] >= x0 + 1.5 && grid[k] <= xLast - 1.5) inner.push_back(k);
  }
  if (inner.size() < 4) return false;
  std::vector<double> at(grid.size());
  for (size_t k = 0; k < grid.size(); ++k) at[k] = interpolate(map, grid[k]);

  const int h = int(0.75 * f);
  std::vector<std::array<double, kStates>> results(inner.size());
  for (size_t q = 0; q < inner.size(); ++q) {
    const double g = grid[inner[q]];
    const double slope = (interpolate(map, g + 0.25) - interpolate(map, g - 0.25)) / 0.5;
    std::array<double, kStates>& c = results[q];
    double sum = 0.0;
    for (int l = 0; l < kStates; ++l) {
      c[size_t(l)] = chromaCorrelationAt(a, b, h, shift, g * f, (at[inner[q]] + (l - 30) * 0.005) * f, slope);
      sum += c[size_t(l)];
    }
    const double mean = sum / kStates;
    double var = 0.0;
    for (double v : c) var += (v - mean) * (v - mean);
    var /= kStates;
    const double sd = var > 0 ? std::sqrt(var) : 0.0;
    // A mean of 0.4 with a deviation of 0.06 gives 0.5, which halves the standard scores below; a
    // flat curve thus leaves the choice to the path's penalties.
    const double confidence = mean > 1e-9 ? std::min(1.0, (sd / mean) / 0.3) : 0.0;
    for (double& v : c) v = sd > 1e-9 ? (v - mean) * confidence / sd : 0.0;
  }

  std::vector<std::array<int, kStates>> back(inner.size());
  std::array<double, kStates> score{};
  for (int l = 0; l < kStates; ++l) score[size_t(l)] = results[0][size_t(l)] - 0.01 * std::abs(l - 30);
  for (size_t q = 1; q < inner.size(); ++q) {
    std::array<double, kStates> next{};
    for (int m = 0; m < kStates; ++m) {
      // From one grid value to the next the lag changes by at most 10 states (50 ms), at a cost of
      // 0.12 per state.
      int bestE = std::max(0, m - 10);
      double best = score[size_t(bestE)] - 0.12 * std::abs(m - bestE);
      for (int e = bestE + 1; e <= std::min(kStates - 1, m + 10); ++e) {
        const double value = score[size_t(e)] - 0.12 * std::abs(m - e);
        if (value > best) {
          best = value;
          bestE = e;
        }
      }
      back[q][size_t(m)] = bestE;
      next[size_t(m)] = best + results[q][size_t(m)] - 0.01 * std::abs(m - 30);
    }
    score = next;
  }
  int state = 0;
  for (int l = 1; l < kStates; ++l) {
    if (score[size_t(l)] > score[size_t(state)]) state = l;
  }
  std::vector<double> positions = at;
  for (size_t q = inner.size(); q-- > 0;) {
    positions[inner[q]] += (state - 30) * 0.005;
    if (q > 0) state = back[q][size_t(state)];
  }
  // The path leaves a step where the unmoved outer values meet the shifted inner ones; the
  // smoothing spreads it over the neighbours.
  const std::vector<double> z = smoothSecondDifferences(positions, 4.0);
  TimeMap out;
  out.reserve(grid.size());
  for (size_t k = 0; k < grid.size(); ++k) out.emplace_back(grid[k], z[k]);
  keepIncreasing(out);
  map = std::move(out);
  return true;
}

}  // namespace

// Straight lines pass unchanged, since their second differences are zero. For a weight of 0 or
// more the matrix is symmetric positive definite, so no pivot becomes zero.
std::vector<double> smoothSecondDifferences(const std::vector<double>& p, double weight) {
  const qint64 n = qint64(p.size());
  if (n < 3) return p;
  // band[i][d] is entry (i, i + d - 2) of I + weight·DᵀD.
  std::vector<std::array<double, 5>> band(size_t(n), std::array<double, 5>{});
  for (qint64 i = 0; i < n; ++i) band[size_t(i)][2] = 1.0;
  constexpr double c[3] = {1.0, -2.0, 1.0};
  for (qint64 r = 0; r + 2 < n; ++r) {
    for (int u = 0; u < 3; ++u) {
      // With weight 4 a row well inside becomes 4, -16, 25, -16, 4, which adds up to 1 and so
      // keeps a constant level.
      for (int v = 0; v < 3; ++v) band[size_t(r + u)][size_t(v - u + 2)] += weight * c[u] * c[v];
    }
  }
  std::vector<double> z = p;
  const auto entry = [&](qint64 i, qint64 j) -> double& { return band[size_t(i)][size_t(j - i + 2)]; };
  for (qint64 k = 0; k < n; ++k) {
    // Row k reaches no further than column k + 2, so elimination stays within the band and the
    // cost grows linearly with n.
    for (qint64 i = k + 1; i <= std::min(k + 2, n - 1); ++i) {
      const double factor = entry(i, k) / entry(k, k);
      for (qint64 j = k; j <= std::min(k + 2, n - 1); ++j) entry(i, j) -= factor * entry(k, j);
      z[size_t(i)] -= factor * z[size_t(k)];
    }
  }
  for (qint64 k = n - 1; k >= 0; --k) {
    double sum = z[size_t(k)];
    for (qint64 j = k + 1; j <= std::min(k + 2, n - 1); ++j) sum -= entry(k, j) * z[size_t(j)];
    z[size_t(k)] = sum / entry(k, k);
  }
  return z;
}

TimeMap fineTuneTimeMap(TimeMap map, const std::vector<OnsetRow>& onsetsFirst, const std::vector<OnsetRow>& onsetsSecond,
                        double onsetRate, int shift, const std::vector<ChromaRow>& chromaFirst,
                        const std::vector<ChromaRow>& chromaSecond, int sampleRate) {
  // Brings negative shifts into range as well: -3 becomes 9.
  shift = ((shift % 12) + 12) % 12;
  searchPoints(map, onsetsFirst, onsetsSecond, onsetRate, shift);
  dropSlopeOutliers(map);
  refineTimeMap(map, chromaFirst, chromaSecond, shift, double(sampleRate) / 1024.0);
  robustSmoothing(map);
  // Each pass starts from the last one's grid, so lags can add up beyond 150 ms. It returns false
  // only for a map too short to track, which another pass would not lengthen.
  for (int pass = 0; pass < 4 && map.size() >= 3; ++pass) {
    if (!trackOnsets(map, onsetsFirst, onsetsSecond, onsetRate, shift)) break;
  }
  return map;
}

}  // namespace kd
