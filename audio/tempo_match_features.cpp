/*
 * Turns mono samples into pitch-class strengths, onset rows and an energy curve by which two
 * recordings can be compared. Both spectral extractors take the same path: a Hann window, a
 * bin-to-class table and one centred transform per hop, with long frames for harmony and short
 * ones for timing. Beat and window rows are then summed from chromagram magnitudes; beatChroma
 * applies log1p itself, so its input must not be compressed yet.
 */
#include "audio/tempo_match_features.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include <QtGlobal>

#include "audio/fft.h"

namespace kd {

namespace {

std::vector<double> hannWindow(int size) {
  std::vector<double> w(static_cast<size_t>(size));
  // Dividing by size rather than size - 1 puts the peak of 1 exactly at size / 2, the sample that
  // frameSpectrum lays on its centre.
  for (int i = 0; i < size; ++i) w[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size);
  return w;
}

// Pitch class (C = 0) of each bin of a size-point transform between lo and hi Hz; -1 elsewhere.
std::vector<int> classTable(int size, int rate, double lo, double hi) {
  std::vector<int> table(size_t(size / 2), -1);
  for (int k = 1; k < size / 2; ++k) {
    const double f = double(k) * rate / size;
    if (f < lo || f > hi) continue;
    // MIDI note number, A4 = 69. With 4096 points at 44100 Hz, bin 41 is 441.4 Hz, which rounds to
    // note 69 and class 9 (A).
    const long note = std::lround(12.0 * std::log2(f / 440.0) + 69.0);
    table[size_t(k)] = int(((note % 12) + 12) % 12);
  }
  return table;
}

// Windowed spectrum of the frame of size points centred on sample centre (zeros outside the signal).
void frameSpectrum(const std::vector<float>& s, qint64 centre, const std::vector<double>& w,
                   std::vector<std::complex<double>>& buffer) {
  const qint64 size = qint64(w.size());
  const qint64 n = qint64(s.size());
  const qint64 start = centre - size / 2;
  for (qint64 i = 0; i < size; ++i) {
    const qint64 at = start + i;
    buffer[size_t(i)] = {at >= 0 && at < n ? double(s[size_t(at)]) * w[size_t(i)] : 0.0, 0.0};
  }
  fftInPlace(buffer, false);
}

// Centres a row and scales it to unit length; all zeros when it has no length.
ChromaRow centredUnit(ChromaRow row) {
  // After centring and scaling, the dot product of two rows is their correlation, -1 .. 1,
  // whatever their loudness.
  double mean = 0.0;
  for (double v : row) mean += v;
  mean /= 12.0;
  double length = 0.0;
  for (double& v : row) {
    v -= mean;
    length += v * v;
  }
  length = std::sqrt(length);
  for (double& v : row) v = length > 1e-9 ? v / length : 0.0;
  return row;
}

}  // namespace

// shift must not be negative: the remainder would be negative too and index outside the row.
double shiftedDot(const ChromaRow& a, const ChromaRow& b, int shift) {
  double sum = 0.0;
  for (int i = 0; i < 12; ++i) sum += a[size_t(i)] * b[size_t((i + shift) % 12)];
  return sum;
}

std::vector<ChromaRow> chromagram(const std::vector<float>& samples, int rate) {
  const qint64 n = qint64(samples.size());
  if (n < 1 || rate <= 0) return {};
  constexpr int kSize = 4096;
  const std::vector<double> w = hannWindow(kSize);
  const std::vector<int> table = classTable(kSize, rate, 60.0, 2000.0);
  std::vector<std::complex<double>> buffer(kSize);
  std::vector<ChromaRow> rows;
  rows.reserve(size_t((n + 1023) / 1024));
  // Row m is centred on sample 1024·m, so its time is 1024·m / rate with no half-frame offset;
  // beatChroma relies on this.
  for (qint64 m = 0; 1024 * m < n; ++m) {
    frameSpectrum(samples, 1024 * m, w, buffer);
    ChromaRow row{};
    for (int k = 1; k < kSize / 2; ++k) {
      if (table[size_t(k)] >= 0) row[size_t(table[size_t(k)])] += std::abs(buffer[size_t(k)]);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<OnsetRow> pitchClassOnsets(const std::vector<float>& samples, int rate) {
  const qint64 n = qint64(samples.size());
  if (n < 1 || rate <= 0) return {};
  constexpr int kSize = 2048;
  const std::vector<double> w = hannWindow(kSize);
  const std::vector<int> table = classTable(kSize, rate, 100.0, 4000.0);
  std::vector<std::complex<double>> buffer(kSize);
  // Zeros here make the whole first frame count as a rise, so music that already sounds at sample
  // 0 has an onset there.
  std::vector<double> previous(kSize / 2, 0.0);
  std::vector<OnsetRow> rows;
  rows.reserve(size_t((n + 255) / 256));
  for (qint64 m = 0; 256 * m < n; ++m) {
    frameSpectrum(samples, 256 * m, w, buffer);
    OnsetRow row{};
    for (int k = 1; k < kSize / 2; ++k) {
      const double v = std::log1p(100.0 * std::abs(buffer[size_t(k)]));
      // Falls are cut off per bin before summing, so a fading note can't cancel a starting one of
      // the same class in another bin.
      if (table[size_t(k)] >= 0) row[size_t(table[size_t(k)])] += float(std::max(0.0, v - previous[size_t(k)]));
      previous[size_t(k)] = v;
    }
    rows.push_back(row);
  }
  // Per class, only what rises above its surroundings of ±0.2 s counts as an onset.
  const qint64 count = qint64(rows.size());
  const qint64 h = std::max(1, int((0.4 * rate / 256.0) * 0.5));
  std::vector<double> prefix(size_t(count + 1));
  double squares = 0.0;
  for (int c = 0; c < 12; ++c) {
    prefix[0] = 0.0;
    // The running sums are complete before the next loop overwrites the column, so each mean comes
    // from unreduced values.
    for (qint64 m = 0; m < count; ++m) prefix[size_t(m + 1)] = prefix[size_t(m)] + rows[size_t(m)][size_t(c)];
    for (qint64 m = 0; m < count; ++m) {
      const qint64 lo = std::max<qint64>(0, m - h);
      const qint64 hi = std::min(count, m + h + 1);
      const double mean = (prefix[size_t(hi)] - prefix[size_t(lo)]) / double(hi - lo);
      const double v = std::max(0.0, double(rows[size_t(m)][size_t(c)]) - mean);
      rows[size_t(m)][size_t(c)] = float(v);
      squares += v * v;
    }
  }
  const double rms = std::sqrt(squares / (12.0 * double(count)));
  if (rms > 1e-9) {
    for (OnsetRow& row : rows) {
      for (float& v : row) v = float(v / rms);
    }
  }
  return rows;
}

std::vector<ChromaRow> normaliseChroma(const std::vector<ChromaRow>& rows) {
  std::vector<ChromaRow> out;
  out.reserve(rows.size());
  for (ChromaRow row : rows) {
    for (double& v : row) v = std::log1p(v);
    out.push_back(centredUnit(row));
  }
  return out;
}

std::vector<ChromaRow> beatChroma(const std::vector<ChromaRow>& rows, const std::vector<double>& beatTimes,
                                  int rate, std::vector<ChromaRow>& raw) {
  if (beatTimes.empty() || rate <= 0) return {};
  const double fps = double(rate) / 1024.0;
  const qint64 count = qint64(rows.size());
  std::vector<ChromaRow> out;
  out.reserve(beatTimes.size());
  for (size_t i = 0; i < beatTimes.size(); ++i) {
    const double t = beatTimes[i];
    double next = t + 0.5;
    if (i + 1 < beatTimes.size()) {
      next = beatTimes[i + 1];
    } else if (i > 0) {
      next = t + (t - beatTimes[i - 1]);
    }
    // Both ends round up, so neighbouring beats share no row unless they lie closer than one row.
    // At 44100 Hz (43.07 rows per second) beats at 1.0 and 1.5 s give rows 44 to 64.
    const qint64 from = qint64(std::ceil(t * fps));
    const qint64 to = std::max(from + 1, qint64(std::ceil(next * fps)));
    ChromaRow sum{};
    // Beats outside the recording sum nothing but still yield a zero row, which keeps rows and
    // beats index for index.
    for (qint64 m = std::max<qint64>(0, from); m < to && m < count; ++m) {
      for (int c = 0; c < 12; ++c) sum[size_t(c)] += rows[size_t(m)][size_t(c)];
    }
    for (double& v : sum) v = std::log1p(v);
    raw.push_back(sum);
    out.push_back(centredUnit(sum));
  }
  return out;
}

std::vector<ChromaRow> windowedChroma(const std::vector<ChromaRow>& rows, int from, int to, int step) {
  if (from >= to) return {};
  step = std::max(1, step);
  const qint64 count = qint64(rows.size());
  std::vector<ChromaRow> out;
  out.reserve(size_t((to - from + step - 1) / step));
  for (qint64 c = from; c < to; c += step) {
    ChromaRow sum{};
    // The window is 17 steps wide: step 4 at c = 100 sums rows 68 to 135, clipped to the rows that
    // exist.
    for (qint64 m = std::max<qint64>(0, c - 8 * step); m < c + 9 * step && m < count; ++m) {
      for (int k = 0; k < 12; ++k) sum[size_t(k)] += rows[size_t(m)][size_t(k)];
    }
    double length = 0.0;
    for (double v : sum) length += v * v;
    length = std::sqrt(length) + 1e-12;
    for (double& v : sum) v /= length;
    out.push_back(sum);
  }
  return out;
}

std::vector<double> logEnergyEnvelope(const std::vector<float>& samples, int rate) {
  const qint64 block = rate / 100;
  if (block < 1) return {};
  const qint64 blocks = qint64(samples.size()) / block;
  std::vector<double> out;
  out.reserve(size_t(blocks));
  double total = 0.0;
  for (qint64 b = 0; b < blocks; ++b) {
    double sum = 0.0;
    for (qint64 i = b * block; i < (b + 1) * block; ++i) sum += double(samples[size_t(i)]) * samples[size_t(i)];
    // 1e-9 bounds silence at -9, where log10 of 0 would be minus infinity and spoil the mean.
    out.push_back(std::log10(sum / double(block) + 1e-9));
    total += out.back();
  }
  if (!out.empty()) {
    // A gain factor is a constant offset in the log, so removing the mean makes loud and quiet
    // copies nearly equal.
    const double mean = total / double(out.size());
    for (double& v : out) v -= mean;
  }
  return out;
}

std::vector<double> beatSeconds(const BeatAnalysis& analysis) {
  std::vector<double> out;
  out.reserve(analysis.beats.size());
  for (qint64 us : analysis.beats) out.push_back(double(us) / 1000000.0);
  return out;
}

// Starts 0 and 1 give the two phases: five beats split into the first, third and fifth, and the
// second and fourth. A start past the end gives an empty list.
std::vector<double> alternateBeats(const std::vector<double>& values, int start) {
  std::vector<double> out;
  for (size_t i = size_t(std::max(0, start)); i < values.size(); i += 2) out.push_back(values[i]);
  return out;
}

}  // namespace kd
