#include "audio/time_stretcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kd {

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
  const qint64 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Eight partial sums so that the compiler can keep them in vector registers without reordering a
// single float sum (which it may not do without fast-math).
double dot(const float* a, const float* b, int n) {
  float acc[8] = {};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int k = 0; k < 8; ++k) acc[k] += a[i + k] * b[i + k];
  }
  double sum = 0.0;
  for (; i < n; ++i) sum += double(a[i]) * b[i];
  for (float v : acc) sum += v;
  return sum;
}

}  // namespace

TimeStretcher::TimeStretcher(int sampleRate)
    : sampleRate_(std::max(1, sampleRate)),
      windowLength_(std::max(2, int(2 * std::lround(0.025 * sampleRate_)))),
      hop_(windowLength_ / 2),
      searchRange_(int(std::lround(0.012 * sampleRate_))) {
  window_.resize(size_t(windowLength_));
  for (int i = 0; i < windowLength_; ++i) {
    window_[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / windowLength_));
  }
}

bool TimeStretcher::render(qint64 first, int count, const TimeMap& timeMap, const SourceReader& reader,
                           float* out) {
  ok_ = true;
  if (count < 1) return true;
  std::fill(out, out + size_t(count) * 2, 0.0f);
  const qint64 end = first + count;
  for (qint64 k = floorDiv(first - windowLength_, hop_) + 1; k * hop_ < end; ++k) {
    const qint64 p = placement(k, timeMap, reader);
    ensureSource(p, p + windowLength_, reader);
    const qint64 from = std::max(k * hop_, first);
    const qint64 to = std::min(end, k * hop_ + windowLength_);
    const float* src = sourceAt(p);
    for (qint64 t = from; t < to; ++t) {
      const size_t i = size_t(t - k * hop_);
      const float w = window_[i];
      float* o = out + size_t(t - first) * 2;
      o[0] += src[2 * i] * w;
      o[1] += src[2 * i + 1] * w;
    }
  }
  return ok_;
}

qint64 TimeStretcher::natural(qint64 piece, const TimeMap& timeMap) const {
  // The source frame that puts the piece's centre where the time map wants it.
  return qint64(std::floor(timeMap((piece + 1) * hop_) - hop_ + 0.5));
}

qint64 TimeStretcher::placement(qint64 piece, const TimeMap& timeMap, const SourceReader& reader) {
  for (const auto& [index, frame] : placements_) {
    if (index == piece) return frame;
  }
  qint64 j = 0;
  qint64 p = 0;
  if (!placements_.empty() && placements_.back().first >= piece - 8 && placements_.back().first < piece) {
    j = placements_.back().first;
    p = placements_.back().second;
  } else {
    // A jump or the first request: a new chain a few pieces early, so that the waveform search has
    // settled by the piece asked for.
    placements_.clear();
    j = piece - 8;
    p = natural(j, timeMap);
    placements_.emplace_back(j, p);
  }
  for (qint64 index = j + 1; index <= piece; ++index) {
    p = bestPosition(natural(index, timeMap), p + hop_, reader);
    placements_.emplace_back(index, p);
    if (placements_.size() > 16) placements_.pop_front();
  }
  return p;
}

qint64 TimeStretcher::bestPosition(qint64 naturalFrame, qint64 continuation, const SourceReader& reader) {
  const qint64 a = naturalFrame;
  const qint64 b = continuation;
  if (a == b) return a;
  const int range = searchRange_;
  const int hop = hop_;
  ensureSource(std::min(b, a - range), std::max(a + range, b) + hop, reader);

  // Mono (left + right) of the continuation and of every candidate frame a - range .. a + range + hop.
  reference_.resize(size_t(hop));
  const float* ref = sourceAt(b);
  for (int i = 0; i < hop; ++i) reference_[size_t(i)] = ref[2 * i] + ref[2 * i + 1];
  const int span = 2 * range + hop;
  const qint64 base = a - range;
  mono_.resize(size_t(span));
  const float* cand = sourceAt(base);
  for (int i = 0; i < span; ++i) mono_[size_t(i)] = cand[2 * i] + cand[2 * i + 1];
  // Prefix sums of squares: energy_[i] over all frames before i, energy_[span + 1 + i] over every
  // second frame before i of the same parity, so a candidate's energy costs two look-ups.
  energy_.assign(size_t(2 * span + 3), 0.0);
  double* full = energy_.data();
  double* every2 = energy_.data() + span + 1;
  for (int i = 0; i < span; ++i) full[i + 1] = full[i] + double(mono_[size_t(i)]) * mono_[size_t(i)];
  for (int i = 2; i <= span + 1; ++i) every2[i] = every2[i - 2] + double(mono_[size_t(i - 2)]) * mono_[size_t(i - 2)];

  const auto fineScore = [&](int offset) {
    const double energy = full[offset + hop] - full[offset];
    return dot(reference_.data(), mono_.data() + offset, hop) / std::sqrt(1e-9 + energy);
  };

  int best = range;  // offset of a within mono_
  if (range >= 4) {
    // Coarse search on every second frame. All its candidates have the parity of a, so one
    // decimated copy of each signal makes every comparison a contiguous dot product.
    const int halves = (hop + 1) / 2;
    const int parity = range % 2;
    refHalf_.resize(size_t(halves));
    candHalf_.assign(size_t(span / 2 + 1), 0.0f);
    for (int i = 0; i < halves; ++i) refHalf_[size_t(i)] = reference_[size_t(2 * i)];
    for (int i = 0; 2 * i + parity < span; ++i) candHalf_[size_t(i)] = mono_[size_t(2 * i + parity)];
    const auto coarseScore = [&](int offset) {
      const double energy = every2[offset + 2 * halves] - every2[offset];
      return dot(refHalf_.data(), candHalf_.data() + (offset - parity) / 2, halves) / std::sqrt(1e-9 + energy);
    };
    double bestScore = coarseScore(best);
    for (int d = 4; d <= 4 * (range / 4); d += 4) {
      for (const int offset : {range - d, range + d}) {
        const double score = coarseScore(offset);
        if (score > bestScore) {
          bestScore = score;
          best = offset;
        }
      }
    }
  }
  const int coarse = best;
  double bestScore = fineScore(best);
  for (const int d : {-1, 1, -2, 2, -3, 3}) {
    const int offset = coarse + d;
    if (std::abs(offset - range) > range) continue;
    const double score = fineScore(offset);
    if (score > bestScore) {
      bestScore = score;
      best = offset;
    }
  }
  return base + best;
}

void TimeStretcher::ensureSource(qint64 from, qint64 to, const SourceReader& reader) {
  const qint64 cached = qint64(source_.size() / 2);
  if (!source_.empty() && from >= sourceStart_ && sourceStart_ + cached >= to) return;
  // A margin before the request, so that the next pieces and their search rarely need a new read.
  sourceStart_ = from - (windowLength_ + 2 * searchRange_);
  const qint64 length = std::max<qint64>(sampleRate_, to - sourceStart_);
  source_.assign(size_t(length) * 2, 0.0f);
  if (!reader(sourceStart_, int(length), source_.data())) ok_ = false;
}

}  // namespace kd
