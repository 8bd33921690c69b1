// The two sound finders: silences in 10 ms windows, loud moments in 5 ms windows, both at 16 kHz.

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/audio_decoder.h"
#include "smart/finders.h"

namespace kd {
namespace {

constexpr int kFinderRate = 16000;

double levelDb(double value, double floorDb, double factor) {
  return value > 0.0 ? std::max(floorDb, factor * std::log10(value)) : floorDb;
}

bool keepGoing(const AnalysisProgress& progress, qint64 done, qint64 total, QString* error) {
  if (!progress || progress(done, total)) return true;
  if (error) *error = tr("Analysis cancelled.");
  return false;
}

}  // namespace

namespace {

constexpr qint64 kSilenceWindowUs = 10000;

// Which 10 ms windows are quiet (below the fixed peak threshold, or near the measured floor of the
// power levels) and which are deeply quiet; false when a measured range has too little contrast.
bool markQuietWindows(const std::vector<double>& peaks, const std::vector<double>& powers, bool fixedThreshold,
                      double thresholdDb, std::vector<char>& quiet, std::vector<char>& deep) {
  const size_t n = peaks.size();
  quiet.assign(n, 0);
  deep.assign(n, 1);
  if (fixedThreshold) {
    for (size_t i = 0; i < n; ++i) quiet[i] = peaks[i] < thresholdDb;
  } else {
    std::vector<double> sorted = powers;
    std::sort(sorted.begin(), sorted.end());
    const double floorDb = sorted[n / 20];
    const double high = sorted[9 * n / 10];
    if (high - floorDb < 15.0) return false;
    const double margin = std::clamp((high - floorDb) * 0.25, 6.0, 15.0);
    for (size_t i = 0; i < n; ++i) {
      quiet[i] = powers[i] < floorDb + margin;
      deep[i] = powers[i] < floorDb + 4.0;
    }
  }
  // One or two loud windows inside a silence (a click, a breath) do not split it.
  for (size_t i = 1; i < n;) {
    if (quiet[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !quiet[j]) ++j;
    if (quiet[i - 1] && j < n && j - i <= 2) std::fill(quiet.begin() + qsizetype(i), quiet.begin() + qsizetype(j), 1);
    i = j;
  }
  return true;
}

// The end of a quiet run [.., e) that is not the range's end: the first of its last 15 windows after
// which it stays deeply quiet is kept, since the run's edge may still hold the tail of a sound.
size_t deepRunEnd(const std::vector<char>& deep, size_t inner, size_t e) {
  size_t last = e;
  for (size_t looked = 0; looked < 15 && e >= looked + 1 && e - looked - 1 >= inner; ++looked) {
    const size_t j = e - looked - 1;
    last = j;
    if (deep[j]) return j + 1;
  }
  return last == e ? inner : last;
}

}  // namespace

std::vector<SilenceRange> findSilences(const QString& path, qint64 fromUs, qint64 toUs, bool fixedThreshold,
                                       qint64 minLengthUs, double thresholdDb, qint64 paddingUs,
                                       const AnalysisProgress& progress, QString* error) {
  constexpr qint64 kWindowUs = kSilenceWindowUs;
  constexpr int kFrames = 160;
  AudioDecoder decoder;
  if (!decoder.open(path, kFinderRate, error)) return {};

  const qint64 total = toUs - fromUs > 19999 ? (toUs - fromUs) / kWindowUs : 1;
  std::vector<double> peaks;
  std::vector<double> powers;
  if (toUs > fromUs) {
    peaks.reserve(size_t((toUs - fromUs) / kWindowUs + 1));
    powers.reserve(peaks.capacity());
  }
  float buffer[kFrames * 2];
  for (qint64 t = fromUs; t < toUs; t += kWindowUs) {
    if (!decoder.read(t, kFrames, buffer)) {
      if (error) *error = decoder.errorText();
      return {};
    }
    double peak = 0.0;
    double sum = 0.0;
    for (const float x : buffer) {
      peak = std::max(peak, double(std::fabs(x)));
      sum += double(x) * double(x);
    }
    peaks.push_back(levelDb(peak, -100.0, 20.0));
    powers.push_back(levelDb(sum / (kFrames * 2), -100.0, 10.0));
    const qint64 done = qint64(peaks.size());
    if (done % 50 == 1 && !keepGoing(progress, done, total, error)) return {};
  }

  const size_t n = peaks.size();
  if (n == 0) return {};
  std::vector<char> quiet;
  std::vector<char> deep;
  if (!markQuietWindows(peaks, powers, fixedThreshold, thresholdDb, quiet, deep)) return {};

  std::vector<SilenceRange> result;
  for (size_t s = 0; s < n;) {
    if (!quiet[s]) {
      ++s;
      continue;
    }
    size_t e = s;
    while (e < n && quiet[e]) ++e;
    // The quiet edges of a run may still hold the tail of a sound: trim to where it is really quiet.
    size_t inner = s;
    qint64 start = fromUs;
    if (s > 0) {
      for (int steps = 0; steps < 15 && inner < e && !deep[inner]; ++steps) ++inner;
      start = qint64(inner) * kWindowUs + fromUs;
    }
    const qint64 end = e == n ? std::min(toUs, qint64(n) * kWindowUs + fromUs)
                              : std::min(toUs, qint64(deepRunEnd(deep, inner, e)) * kWindowUs + fromUs);
    if (end - start >= minLengthUs) {
      const qint64 paddedStart = s > 0 ? start + paddingUs : start;
      const qint64 paddedEnd = e < n ? end - paddingUs : end;
      if (paddedStart < paddedEnd) result.push_back({paddedStart, paddedEnd});
    }
    s = e;
  }
  return result;
}

std::vector<LoudSound> findLoudSounds(const QString& path, qint64 fromUs, qint64 toUs, qint64 minGapUs,
                                      const AnalysisProgress& progress, double minRiseDb, double minLevelDb,
                                      QString* error) {
  constexpr qint64 kWindowUs = 5000;
  constexpr int kFrames = 80;
  AudioDecoder decoder;
  if (!decoder.open(path, kFinderRate, error)) return {};

  const qint64 total = toUs - fromUs > 9999 ? (toUs - fromUs) / kWindowUs : 1;
  std::vector<double> levels;
  float buffer[kFrames * 2];
  for (qint64 t = fromUs; t < toUs; t += kWindowUs) {
    if (!decoder.read(t, kFrames, buffer)) {
      if (error) *error = decoder.errorText();
      return {};
    }
    double peak = 0.0;
    for (const float x : buffer) peak = std::max(peak, double(std::fabs(x)));
    levels.push_back(levelDb(peak, -90.0, 20.0));
    const qint64 done = qint64(levels.size());
    if (done % 200 == 1 && !keepGoing(progress, done, total, error)) return {};
  }

  const qint64 n = qint64(levels.size());
  const qint64 gap = std::max<qint64>(minGapUs, kWindowUs) / kWindowUs;
  std::vector<LoudSound> result;
  for (qint64 g = 16; g < n;) {
    double baseline = -90.0;
    for (qint64 j = g - 16; j <= g - 3; ++j) baseline = std::max(baseline, levels[size_t(j)]);
    const double level = levels[size_t(g)];
    if (level < minLevelDb || level - baseline < minRiseDb) {
      ++g;
      continue;
    }
    qint64 onset = g;
    if (levels[size_t(g - 1)] >= baseline + 6.0) {
      onset = g - 1;
      if (levels[size_t(g - 2)] >= baseline + 6.0) onset = g - 2;
    }
    const qint64 stop = std::min(g + gap, n);
    double peak = level;
    for (qint64 j = g; j < stop; ++j) peak = std::max(peak, levels[size_t(j)]);
    result.push_back({onset * kWindowUs + fromUs, peak, peak - baseline});
    g = stop + 16;
  }
  return result;
}

}  // namespace kd
