/*
 * Builds and scores time maps, which pair a time in one recording with a time in another.
 * timeMapSimilarity walks a map in quarter-second steps and averages chromaCorrelationAt over it,
 * while linearTimeMap samples a straight line at the same spacing. The remaining functions fit a
 * line, pick a tempo octave, take a median and test lists of beat pairs. Nothing is kept between
 * calls.
 */
#include "audio/time_map_measures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QtGlobal>

namespace kd {

TimeMap linearTimeMap(double from, double to, double offset, double slope) {
  TimeMap map;
  for (qint64 q = 0;; ++q) {
    const double t = from + 0.25 * double(q);
    // Stopping just short of to keeps rounding from adding a near-duplicate of the end point
    // appended below. From 0 to 1 gives 0, 0.25, 0.5, 0.75 and then 1.
    if (!(t < to - 1e-6)) break;
    map.emplace_back(t, (t - from) * slope + offset);
  }
  map.emplace_back(to, (to - from) * slope + offset);
  return map;
}

double chromaCorrelationAt(const std::vector<OnsetRow>& first, const std::vector<OnsetRow>& second, int halfWidth,
                           int shift, double positionFirst, double positionSecond, double slope) {
  // Brings negative shifts into 0..11 as well, since % keeps the sign: -1 becomes 11.
  shift = ((shift % 12) + 12) % 12;
  const qint64 na = qint64(first.size());
  const qint64 nb = qint64(second.size());
  double sum = 0.0;
  for (int i = -halfWidth; i <= halfWidth; ++i) {
    const double fa = positionFirst + i;
    const double fb = positionSecond + i * slope;
    const double floorA = std::floor(fa);
    const double floorB = std::floor(fb);
    // Interpolation reads the frame after each floor, so the second recording needs ib + 1 to
    // exist. Past the end of the first, haveA makes the value zero instead.
    if (floorA < 0 || floorB < 0 || floorB + 1 >= double(nb)) continue;
    const qint64 ia = qint64(floorA);
    const qint64 ib = qint64(floorB);
    const bool haveA = ia + 1 < na;
    const double ta = fa - floorA;
    const double tb = fb - floorB;
    for (int c = 0; c < 12; ++c) {
      const double va =
          haveA ? first[size_t(ia)][size_t(c)] + (first[size_t(ia + 1)][size_t(c)] - first[size_t(ia)][size_t(c)]) * ta
                : 0.0;
      const size_t cb = size_t((shift + c) % 12);
      const double vb = second[size_t(ib)][cb] + (second[size_t(ib + 1)][cb] - second[size_t(ib)][cb]) * tb;
      sum += va * vb;
    }
  }
  return sum;
}

double timeMapSimilarity(const TimeMap& map, const std::vector<OnsetRow>& first,
                         const std::vector<OnsetRow>& second, int shift, double r) {
  if (map.size() < 2 || map.back().first < map.front().first) return 0.0;
  const int w = int(0.6 * r);
  double sum = 0.0;
  qint64 samples = 0;
  size_t segment = 1;
  for (qint64 q = 0;; ++q) {
    const double t = map.front().first + 0.25 * double(q);
    if (t > map.back().first) break;
    while (segment + 1 < map.size() && map[segment].first < t) ++segment;
    const auto [x1, y1] = map[segment - 1];
    const auto [x2, y2] = map[segment];
    // The lower bound on the width avoids a division by zero where two map points share a time.
    const double m = (y2 - y1) / std::max(x2 - x1, 1e-6);
    sum += chromaCorrelationAt(first, second, w, shift, r * t, r * (y1 + (t - x1) * m), m);
    ++samples;
  }
  return samples ? sum / double(samples) : 0.0;
}

std::pair<double, double> fitLineAt(const TimeMap& points, double from, double to, double at) {
  double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (const auto& [x, y] : points) {
    if (x < from || x > to) continue;
    n += 1;
    sx += x;
    sy += y;
    sxy += x * y;
    sxx += x * x;
  }
  if (n == 0) return {std::numeric_limits<double>::quiet_NaN(), 0.0};
  const double num = n * sxy - sx * sy;
  const double den = n * sxx - sx * sx;
  // With a single point, or all at one x, num is about zero too, so the line is flat at the mean
  // y. Points (0, 0) and (1, 2) give num 2, den 1 and slope 2, hence 6 at x = 3.
  const double slope = den > 1e-9 ? num / den : num / 1e-9;
  return {(sy - sx * slope) / n + at * slope, slope};
}

double nearestTempoOctave(double tempo, double reference) {
  double best = tempo;
  for (const double factor : {0.5, 2.0}) {
    // Logarithms make half and double equally far away, and need positive tempos. For 70 against
    // 130, 140 wins.
    if (std::abs(std::log(tempo * factor / reference)) < std::abs(std::log(best / reference))) best = tempo * factor;
  }
  return best;
}

bool isWeakPiece(const BeatPairs& piece, const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second,
                 int shift) {
  if (piece.empty()) return false;
  shift = ((shift % 12) + 12) % 12;
  double sum = 0.0;
  for (const auto& [i, j] : piece) sum += shiftedDot(first[size_t(i)], second[size_t(j)], shift);
  return sum / double(piece.size()) < 0.6;
}

double upperMedian(std::vector<double> values) {
  if (values.empty()) return 0.0;
  // Four values give index 2, the third smallest. The by-value parameter lets nth_element reorder
  // freely.
  const auto middle = values.begin() + qptrdiff(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

bool piecesInOrder(const BeatPairs& p, const BeatPairs& q) {
  if (p.empty() || q.empty()) return true;
  const auto before = [](const BeatPairs& a, const BeatPairs& b) {
    // Comparing just the ends relies on pairs ascending in both recordings. A shared beat counts
    // as overlap.
    return a.back().first < b.front().first && a.back().second < b.front().second;
  };
  return before(p, q) || before(q, p);
}

}  // namespace kd
