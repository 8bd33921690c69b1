#include "audio/time_map_jumps.h"

#include <algorithm>
#include <cmath>

#include "audio/time_map_measures.h"

namespace kd {

namespace {

TimeMap pointsWhere(const TimeMap& map, bool (*keep)(double x, double from, double to), double from, double to) {
  TimeMap out;
  for (const auto& point : map) {
    if (keep(point.first, from, to)) out.push_back(point);
  }
  return out;
}

// Slope over the next two seconds of each point (the last point's stays 0).
std::vector<double> twoSecondSlopes(const TimeMap& map) {
  const size_t n = map.size();
  std::vector<double> slopes(n, 0.0);
  for (size_t i = 0; i + 1 < n; ++i) {
    size_t j = i + 1;
    while (j + 1 < n && map[j].first < map[i].first + 2.0) ++j;
    slopes[i] = (map[j].second - map[i].second) / std::max(map[j].first - map[i].first, 1e-6);
  }
  return slopes;
}

// A cut through a jump: the map before it ends at u, the map after it starts at e.
struct JumpCut {
  double score = -1.0;
  double u = 0.0;
  double e = 0.0;
};

// Tries every quarter second between m and nEnd as the end of the line before the jump (b0, k0)
// and, where the jump goes back, where the line after it (b1, k1) must start, keeping the cut
// whose two lines match the onsets best, weighted by their lengths.
template <typename Similarity>
JumpCut bestJumpCut(const Similarity& similarity, double m, double nEnd, double b0, double k0, double b1,
                    double k1, double jump) {
  JumpCut best;
  for (int step = 1;; ++step) {
    const double u = m + 0.25 * step;
    if (!(u < nEnd - 0.25)) break;
    double e = u;
    if (jump < 0) {
      e = nEnd - (b1 - (b0 + (u - m) * k0)) / k1;
      if (u > e) continue;
    }
    if (e > nEnd - 0.25) continue;
    const double score = (similarity(linearTimeMap(m, u, b0, k0)) * (u - m) +
                          similarity(linearTimeMap(e, nEnd, b1 - (nEnd - e) * k1, k1)) * (nEnd - e)) /
                         std::max((u - m) + (nEnd - e), 1e-6);
    if (score > best.score) {
      best.score = score;
      best.u = u;
      best.e = e;
    }
  }
  return best;
}

}  // namespace

std::vector<TimeMap> splitTimeMapAtJumps(const TimeMap& map, const std::vector<OnsetRow>& onsetsFirst,
                                         const std::vector<OnsetRow>& onsetsSecond, int shift, double f) {
  const size_t n = map.size();
  if (n <= 15) return {map};
  const auto similarity = [&](const TimeMap& part) {
    return timeMapSimilarity(part, onsetsFirst, onsetsSecond, shift, f);
  };
  const std::vector<double> slopes = twoSecondSlopes(map);
  const double mu = upperMedian(std::vector<double>(slopes.begin(), slopes.end() - 1));
  const auto below = [&](double s) { return s < 0.8 * mu; };
  const auto above = [&](double s) { return s > mu / 0.8; };

  for (size_t k = 0; k < n;) {
    if (!below(slopes[k]) && !above(slopes[k])) {
      ++k;
      continue;
    }
    const bool low = below(slopes[k]);
    size_t last = k;
    while (last + 1 < n && (low ? below(slopes[last + 1]) : above(slopes[last + 1]))) ++last;
    const size_t next = last + 1;
    if ((map[last].first + 2.0) - map[k].first < 4.5) {
      k = next;
      continue;
    }
    const double m = map[k].first - 2.0;
    const double nEnd = map[last].first + 4.0;
    // No room for four seconds of map on either side: nothing after this can be split either.
    if (map.front().first > m - 4.0 || nEnd + 4.0 > map.back().first) return {map};
    const auto [b0, k0] = fitLineAt(map, m - 4.0, m, m);
    const auto [b1, k1] = fitLineAt(map, nEnd, nEnd + 4.0, nEnd);
    const double jump = b1 - (b0 + (nEnd - m) * k0);
    if (std::abs(jump) < 0.4) {
      k = next;
      continue;
    }
    const double q = similarity(pointsWhere(map, [](double x, double a, double b) { return x >= a && x <= b; }, m, nEnd));
    const JumpCut cut = bestJumpCut(similarity, m, nEnd, b0, k0, b1, k1, jump);
    const double bestU = cut.u;
    const double bestE = cut.e;
    if (cut.score <= 1.03 * q) {
      k = next;
      continue;
    }
    TimeMap first = pointsWhere(map, [](double x, double a, double) { return x < a; }, m, nEnd);
    const TimeMap before = linearTimeMap(m, bestU, b0, k0);
    first.insert(first.end(), before.begin(), before.end());
    TimeMap second = linearTimeMap(bestE, nEnd, b1 - (nEnd - bestE) * k1, k1);
    const TimeMap after = pointsWhere(map, [](double x, double, double b) { return x > b; }, m, nEnd);
    second.insert(second.end(), after.begin(), after.end());
    keepIncreasing(first);
    keepIncreasing(second);
    std::vector<TimeMap> segments{first};
    const std::vector<TimeMap> rest = splitTimeMapAtJumps(second, onsetsFirst, onsetsSecond, shift, f);
    segments.insert(segments.end(), rest.begin(), rest.end());
    return segments;
  }
  return {map};
}

}  // namespace kd
