/*
 * Compares chroma rows by dynamic programming: a forward pass fills a table with one move byte per
 * cell, and a walk back from the end cell recovers the path. The beat alignment maximises a score
 * that may restart at zero anywhere, while the two warps minimise a summed cost of 1 minus the dot
 * product from corner to corner. The warps turn frame indices into seconds through the frame rate,
 * and their time maps must increase in both times. refineTimeMap takes such a map and fills its
 * wide gaps, so it runs after the map's points exist. Tables are local to each call, so nothing is
 * shared between calls.
 */
#include "audio/chroma_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QtGlobal>

namespace kd {

namespace {

// Stands for "no gap can end here": so far below zero that a gap cost added to it never beats a
// real score.
constexpr float kNone = -1e9f;
// Cost of a cell no path reaches; the comparisons with it keep such cells from serving as
// predecessors.
constexpr float kFar = 1e30f;

// Trace-back byte of the local alignment: the H move in the low three bits, then whether E and F
// were opened from H.
constexpr std::uint8_t kOpenE = 1 << 3;
// Moves run from 0 to 5, so bits 3 and 4 are free for the flags: a cell with move 2 whose E gap
// was opened here holds 2 + 8 = 10.
constexpr std::uint8_t kOpenF = 1 << 4;

// Where the best local alignment ends, and its score.
struct BeatAlignmentEnd {
  float score = 0.0f;
  qint64 i = 0;
  qint64 j = 0;
};

// Fills the trace-back table of the local alignment of the two beat rows (gaps opened and
// extended at a cost, one-to-two steps allowed, used rows scored as a mismatch) and returns where
// the best alignment ends.
BeatAlignmentEnd fillBeatAlignmentMoves(std::vector<std::uint8_t>& moves, const std::vector<ChromaRow>& first,
                                        const std::vector<ChromaRow>& second, int shift,
                                        const std::vector<char>& usedFirst, const std::vector<char>& usedSecond) {
  const qint64 n = qint64(first.size());
  const qint64 m = qint64(second.size());
  const qint64 width = m + 1;
  // Scores look back two rows at most, so rows are reused modulo 3 for H and modulo 2 for E and F.
  // E ends in a skipped first beat, F in a skipped second beat.
  std::vector<float> h(size_t(3 * width), 0.0f);
  std::vector<float> e(size_t(2 * width), kNone);
  std::vector<float> f(size_t(2 * width), kNone);
  // A non-empty flag vector must be at least as long as its chroma rows, since it is indexed
  // without a size check.
  const auto used = [](const std::vector<char>& flags, qint64 i) { return !flags.empty() && flags[size_t(i)]; };
  float bestScore = 0.0f;
  qint64 bestI = 0;
  qint64 bestJ = 0;
  for (qint64 i = 1; i <= n; ++i) {
    float* hc = h.data() + (i % 3) * width;
    const float* hp = h.data() + ((i - 1) % 3) * width;
    const float* hpp = h.data() + ((i + 1) % 3) * width;  // row i - 2
    float* ec = e.data() + (i % 2) * width;
    const float* ep = e.data() + ((i - 1) % 2) * width;
    float* fc = f.data() + (i % 2) * width;
    const float* fp = f.data() + ((i - 1) % 2) * width;
    hc[0] = 0.0f;
    ec[0] = kNone;
    fc[0] = kNone;
    const bool rowUsed = used(usedFirst, i - 1);
    for (qint64 j = 1; j <= m; ++j) {
      // A dot product above 0.35 raises the score and one below lowers it: 0.85 gives +0.5, 0.15
      // gives -0.2. A used row costs 10, far more than the 1.5 that opens a gap around it.
      const float s = (rowUsed || used(usedSecond, j - 1))
                          ? -10.0f
                          : float(shiftedDot(first[size_t(i - 1)], second[size_t(j - 1)], shift) - 0.35);
      // Starting from 0 makes the alignment local: when no predecessor gives a positive sum, the
      // cell keeps move 0 and the trace-back stops there. The strict comparison lets the earlier
      // candidate win a tie.
      float best = 0.0f;
      std::uint8_t move = 0;
      const auto consider = [&](float value, std::uint8_t code) {
        if (value > best) {
          best = value;
          move = code;
        }
      };
      consider(hp[j - 1] + s, 1);
      consider(ep[j - 1] + s, 2);
      consider(fp[j - 1] + s, 3);
      // Moves 4 and 5 pass over a single beat of one side for 0.5, cheaper than opening a gap. The
      // index guards keep them inside the table, and in row 1 also off a buffer row that holds no
      // row i - 2.
      if (j >= 2) consider(hp[j - 2] + s - 0.5f, 4);
      if (i >= 2) consider(hpp[j - 1] + s - 0.5f, 5);
      hc[j] = best;
      // A gap of three beats costs 1.5 + 0.1 + 0.1 = 1.7. E reads the row above.
      const float openE = hp[j] - 1.5f;
      const float extendE = ep[j] - 0.1f;
      ec[j] = std::max(openE, extendE);
      // F reads the current row, so hc[j - 1] and fc[j - 1] must be final before column j; the
      // ascending loop over j ensures that.
      const float openF = hc[j - 1] - 1.5f;
      const float extendF = fc[j - 1] - 0.1f;
      fc[j] = std::max(openF, extendF);
      moves[size_t(i * width + j)] =
          std::uint8_t(move | (openE >= extendE ? kOpenE : 0) | (openF >= extendF ? kOpenF : 0));
      // Equal scores keep the cell found first. If nothing scores above 0 the end stays at (0, 0),
      // and the trace-back then yields no pairs.
      if (best > bestScore) {
        bestScore = best;
        bestI = i;
        bestJ = j;
      }
    }
  }
  return {bestScore, bestI, bestJ};
}

// Follows the trace-back from (i, j) and gives the matched row pairs in order.
void traceBeatAlignment(const std::vector<std::uint8_t>& moves, qint64 width, qint64 i, qint64 j,
                        std::vector<std::pair<int, int>>& pairs) {
  // The table being followed decides how a cell's byte is read: H uses the move bits, E and F use
  // only their own flag.
  enum class Table { H, E, F };
  Table table = Table::H;
  while (i > 0 && j > 0) {
    const std::uint8_t cell = moves[size_t(i * width + j)];
    if (table == Table::E) {
      // The flag tells where this gap step came from, so it is read before i moves. Gap steps add
      // no pair.
      table = (cell & kOpenE) ? Table::H : Table::E;
      --i;
      continue;
    }
    if (table == Table::F) {
      table = (cell & kOpenF) ? Table::H : Table::F;
      --j;
      continue;
    }
    const int move = cell & 7;
    if (move == 0) break;
    // Table indices start at 1 because row and column 0 are the empty border; beat indices start
    // at 0.
    pairs.emplace_back(int(i - 1), int(j - 1));
    switch (move) {
      case 1: --i, --j; break;
      // Moves 2 and 3 were scored from the gap tables of the diagonal neighbour, so the walk must
      // go on in that table.
      case 2: --i, --j, table = Table::E; break;
      case 3: --i, --j, table = Table::F; break;
      case 4: --i, j -= 2; break;
      default: i -= 2, --j; break;
    }
  }
  std::reverse(pairs.begin(), pairs.end());
}

// The dynamic-time-warping table between first frames a1.. and second frames b1.. (nu by nv): a
// diagonal step counts its cost twice, so the path does not prefer stairs.
void fillRefineMoves(std::vector<float>& table, std::vector<std::uint8_t>& moves, const std::vector<ChromaRow>& first,
                     const std::vector<ChromaRow>& second, int shift, qint64 a1, qint64 b1, qint64 nu, qint64 nv) {
  // The caller reuses these buffers for segments of different sizes, so both are resized and reset
  // here.
  table.assign(size_t(nu * nv), kFar);
  moves.assign(size_t(nu * nv), 0);
  for (qint64 u = 0; u < nu; ++u) {
    for (qint64 v = 0; v < nv; ++v) {
      const float c = float(1.0 - shiftedDot(first[size_t(a1 + u)], second[size_t(b1 + v)], shift));
      if (u == 0 && v == 0) {
        table[0] = c;
        continue;
      }
      float best = kFar;
      std::uint8_t move = 0;
      if (u > 0 && v > 0) {
        // With a cost of 0.2 everywhere a diagonal adds 0.4, the same as one step along each axis.
        // The strict comparisons below leave such ties to the diagonal.
        best = table[size_t((u - 1) * nv + v - 1)] + 2 * c;
        move = 1;
      }
      if (u > 0 && table[size_t((u - 1) * nv + v)] + c < best) {
        best = table[size_t((u - 1) * nv + v)] + c;
        move = 2;
      }
      if (v > 0 && table[size_t(u * nv + v - 1)] + c < best) {
        best = table[size_t(u * nv + v - 1)] + c;
        move = 3;
      }
      table[size_t(u * nv + v)] = std::min(best, kFar);
      moves[size_t(u * nv + v)] = move;
    }
  }
}

// Walks the warping path back from its end, summing for every first frame the second frames it
// meets and how many there are.
void traceRefinePath(const std::vector<std::uint8_t>& moves, qint64 nu, qint64 nv, std::vector<double>& sum,
                     std::vector<int>& hits) {
  sum.assign(size_t(nu), 0.0);
  hits.assign(size_t(nu), 0);
  // u drops by at most one per step, so a walk that reaches (0, 0) visits each first frame at
  // least once.
  for (qint64 u = nu - 1, v = nv - 1;;) {
    sum[size_t(u)] += double(v);
    ++hits[size_t(u)];
    if (u == 0 && v == 0) break;
    const std::uint8_t move = moves[size_t(u * nv + v)];
    if (move == 1) {
      --u, --v;
    } else if (move == 2) {
      --u;
    } else if (move == 3) {
      --v;
    } else {
      break;
    }
  }
}

// The mean second frame of every first frame, smoothed over half a second each way (less near
// the ends, so the window stays centred).
void smoothRefinePath(const std::vector<double>& sum, const std::vector<int>& hits, qint64 nu, double fps,
                      std::vector<double>& smoothed) {
  const qint64 last = nu - 1;
  std::vector<double> mean(size_t(nu), 0.0);
  // A first frame that met second frames 4, 5 and 6 has sum 15 and 3 hits, so its mean is 5,
  // counted from the segment's start.
  for (qint64 u = 0; u < nu; ++u) mean[size_t(u)] = hits[size_t(u)] ? sum[size_t(u)] / hits[size_t(u)] : 0.0;
  smoothed.assign(size_t(nu), 0.0);
  const qint64 reach = qint64(0.5 * fps);
  for (qint64 u = 0; u < nu; ++u) {
    // At 10 frames per second the reach is 5, but frame 2 averages only frames 0 to 4. The first
    // and last frames have w = 0 and keep their own mean.
    const qint64 w = std::min({u, reach, last - u});
    double total = 0.0;
    for (qint64 k = u - w; k <= u + w; ++k) total += mean[size_t(k)];
    smoothed[size_t(u)] = total / double(2 * w + 1);
  }
}

}  // namespace

// Compacts in place, which works because kept stays behind i. From (1,1), (2,3), (3,2), (4,4) the
// third point goes, as 2 is not above 3. The empty check matters because the resize would
// otherwise create a point.
void keepIncreasing(TimeMap& map) {
  if (map.empty()) return;
  size_t kept = 0;
  for (size_t i = 1; i < map.size(); ++i) {
    if (map[i].first > map[kept].first && map[i].second > map[kept].second) map[++kept] = map[i];
  }
  map.resize(kept + 1);
}

BeatAlignment alignBeatChroma(const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second, int shift,
                              const std::vector<char>& usedFirst, const std::vector<char>& usedSecond) {
  const qint64 n = qint64(first.size());
  const qint64 m = qint64(second.size());
  BeatAlignment result;
  if (n == 0 || m == 0) return result;
  // The remainder of a negative number is negative in C++, hence the second step: -1 becomes 11.
  shift = ((shift % 12) + 12) % 12;
  const qint64 width = m + 1;
  // Only the trace-back needs the whole table; scores need the last rows alone.
  std::vector<std::uint8_t> moves(size_t((n + 1) * width), 0);
  const BeatAlignmentEnd end = fillBeatAlignmentMoves(moves, first, second, shift, usedFirst, usedSecond);
  result.score = end.score;
  traceBeatAlignment(moves, width, end.i, end.j, result.pairs);
  return result;
}

TimeMap warpChroma(const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second, int shift,
                   const std::vector<double>& times, double startFirst, double endFirst, double startSecond,
                   double endSecond, double fps) {
  if (fps <= 0) return {};
  shift = ((shift % 12) + 12) % 12;
  const qint64 from1 = std::max<qint64>(0, qint64(std::floor(startFirst * fps)));
  // The end is exclusive, and the + 1 takes in the frame at the rounded-up end time: 1.0 to 2.0 s
  // at 10 frames per second covers frames 10 to 20.
  const qint64 to1 = std::min<qint64>(qint64(first.size()), qint64(std::ceil(endFirst * fps)) + 1);
  const qint64 from2 = std::max<qint64>(0, qint64(std::floor(startSecond * fps)));
  const qint64 to2 = std::min<qint64>(qint64(second.size()), qint64(std::ceil(endSecond * fps)) + 1);
  const qint64 len1 = to1 - from1;
  const qint64 len2 = to2 - from2;
  if (len1 <= 3 || len2 <= 3) return {};
  // Both sides shrink by the same step, hence the square root: 12000 by 6000 frames is 72 million
  // cells, nine times the limit, so step is 3 and the table 4000 by 2000.
  const int step = std::max(1, int(std::ceil(std::sqrt(double(len1) * double(len2) / 8000000.0))));
  const std::vector<ChromaRow> a = windowedChroma(first, int(from1), int(to1), step);
  const std::vector<ChromaRow> b = windowedChroma(second, int(from2), int(to2), step);
  const qint64 na = qint64(a.size());
  const qint64 nb = qint64(b.size());
  std::vector<std::uint8_t> moves(size_t(na * nb), 0);
  std::vector<float> d(size_t(3 * nb), kFar);
  for (qint64 i = 0; i < na; ++i) {
    // Three rows are reused in turn: (i + 2) % 3 is row i - 1 and (i + 1) % 3 is row i - 2.
    float* dc = d.data() + (i % 3) * nb;
    const float* dp = d.data() + ((i + 2) % 3) * nb;
    const float* dpp = d.data() + ((i + 1) % 3) * nb;
    for (qint64 j = 0; j < nb; ++j) {
      const float cost = float(1.0 - shiftedDot(a[size_t(i)], b[size_t(j)], shift));
      if (i == 0 && j == 0) {
        dc[0] = cost;
        continue;
      }
      float best = kFar;
      std::uint8_t move = 0;
      // The steps are one-to-one, two-to-one and one-to-two, so neither side can run more than
      // twice as fast as the other. With 10 rows against 30 the path reaches column 18 at most and
      // the end stays unreachable.
      if (i >= 1 && j >= 1 && dp[j - 1] < kFar) {
        best = dp[j - 1];
        move = 1;
      }
      if (i >= 2 && j >= 1 && dpp[j - 1] < best) {
        best = dpp[j - 1];
        move = 2;
      }
      if (i >= 1 && j >= 2 && dp[j - 2] < best) {
        best = dp[j - 2];
        move = 3;
      }
      // Unreachable cells must be written too, since the buffer row still holds costs from three
      // rows earlier.
      dc[j] = move ? std::min(kFar, cost + best) : kFar;
      moves[size_t(i * nb + j)] = move;
    }
  }
  if (d[size_t(((na - 1) % 3) * nb + nb - 1)] >= kFar) return {};
  TimeMap path;
  for (qint64 i = na - 1, j = nb - 1;;) {
    // Uses the centre of each subsampled row: with step 3, from1 30 and 10 frames per second, row
    // 2 lies at (2.5 x 3 + 30) / 10 = 3.75 s.
    path.emplace_back(((i + 0.5) * step + double(from1)) / fps, ((j + 0.5) * step + double(from2)) / fps);
    if (i == 0 && j == 0) break;
    const std::uint8_t move = moves[size_t(i * nb + j)];
    if (move == 1) {
      --i, --j;
    } else if (move == 2) {
      i -= 2, --j;
    } else if (move == 3) {
      --i, j -= 2;
    } else {
      break;
    }
  }
  std::reverse(path.begin(), path.end());

  TimeMap map;
  size_t q = 0;
  // The times must ascend, because q only moves forward. Times before the first row centre or
  // after the last one get no point.
  for (double t : times) {
    if (t < startFirst || t > endFirst || t < path.front().first || t > path.back().first) continue;
    while (q < path.size() && path[q].first < t) ++q;
    if (q >= path.size()) break;
    double y = path[q].second;
    if (q > 0 && path[q].first != path[q - 1].first) {
      const auto& [x0, y0] = path[q - 1];
      // Linear between path points: from (3.75, 5.0) to (4.05, 5.6), t = 3.90 gives 5.3.
      y = y0 + (y - y0) * (t - x0) / (path[q].first - x0);
    }
    if (map.empty() || (t > map.back().first && y > map.back().second)) map.emplace_back(t, y);
  }
  return map;
}

void refineTimeMap(TimeMap& map, const std::vector<ChromaRow>& first, const std::vector<ChromaRow>& second,
                   int shift, double fps) {
  if (map.size() < 3 || fps <= 0) return;
  shift = ((shift % 12) + 12) % 12;
  std::vector<double> gaps;
  for (size_t i = 1; i < map.size(); ++i) gaps.push_back(map[i].first - map[i - 1].first);
  std::sort(gaps.begin(), gaps.end());
  // The middle gap, the upper one of an even count, stands for the normal spacing, so a few wide
  // gaps do not distort it.
  const double typical = gaps[gaps.size() / 2];
  TimeMap out;
  std::vector<float> table;
  std::vector<std::uint8_t> moves;
  std::vector<double> sum;
  std::vector<int> hits;
  std::vector<double> smoothed;
  for (size_t p = 0; p + 1 < map.size(); ++p) {
    const auto [x1, y1] = map[p];
    const auto [x2, y2] = map[p + 1];
    out.emplace_back(x1, y1);
    // A gap of 1.5 s with a typical 0.5 s makes 3 pieces and up to two new points; a gap that
    // rounds to fewer than 2 pieces is left as it is.
    const long pieces = typical > 0 ? std::lround((x2 - x1) / typical) : 0;
    const qint64 a1 = std::lround(x1 * fps);
    const qint64 a2 = std::lround(x2 * fps);
    const qint64 b1 = std::lround(y1 * fps);
    const qint64 b2 = std::lround(y2 * fps);
    // A segment that fails here still keeps its start point, added above. The end frames are
    // included in the warp, so they must lie inside both recordings.
    if (!(a1 < a2 && b1 < b2 && pieces >= 2 && a1 >= 0 && b1 >= 0 && a2 < qint64(first.size()) &&
          b2 < qint64(second.size()))) {
      continue;
    }
    const qint64 nu = a2 - a1 + 1;
    const qint64 nv = b2 - b1 + 1;
    fillRefineMoves(table, moves, first, second, shift, a1, b1, nu, nv);
    traceRefinePath(moves, nu, nv, sum, hits);
    const qint64 last = nu - 1;
    smoothRefinePath(sum, hits, nu, fps, smoothed);
    for (long l = 1; l < pieces; ++l) {
      const double x = x1 + double(l) * (x2 - x1) / double(pieces);
      const qint64 u = std::clamp<qint64>(std::lround(x * fps) - a1, 0, last);
      const double y = (double(b1) + smoothed[size_t(u)]) / fps;
      // Keeps new points strictly between the last one written and the segment's end, as smoothing
      // can push a value past either.
      if (y > out.back().second && y < y2) out.emplace_back(x, y);
    }
  }
  // The loop writes only segment starts, so the final point is added here.
  out.push_back(map.back());
  map = std::move(out);
  keepIncreasing(map);
}

}  // namespace kd
