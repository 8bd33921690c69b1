#include "audio/same_recording.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>

#include <QtGlobal>

#include "audio/beat_detection.h"
#include "audio/fft.h"
#include "audio/tempo_match_features.h"

namespace kd {

namespace {

using Spectrum = std::vector<std::complex<double>>;

qint64 powerOfTwoAtLeast(qint64 n) {
  qint64 size = 2;
  while (size < n) size *= 2;
  return size;
}

// Correlation of a against b at every lag 0 .. size-1 (circular over size values, so size must
// cover both lengths for the lags that matter): out[k] = sum a[n] b[n + k].
std::vector<double> crossCorrelation(const float* a, qint64 lengthA, const float* b, qint64 lengthB, qint64 size) {
  Spectrum x(static_cast<size_t>(size)), y(static_cast<size_t>(size));
  for (qint64 i = 0; i < lengthA; ++i) x[size_t(i)] = a[i];
  for (qint64 i = 0; i < lengthB; ++i) y[size_t(i)] = b[i];
  fftInPlace(x, false);
  fftInPlace(y, false);
  for (qint64 i = 0; i < size; ++i) x[size_t(i)] = std::conj(x[size_t(i)]) * y[size_t(i)];
  fftInPlace(x, true);
  std::vector<double> out(static_cast<size_t>(size));
  for (qint64 i = 0; i < size; ++i) out[size_t(i)] = x[size_t(i)].real();
  return out;
}

// The frame lag at which the second envelope best matches the first, among the lags at which the
// recordings (samples1 and samples2 long, block samples a frame) overlap by at least minOverlap
// samples; index k of the correlation is lag k below size / 2 and k - size above. The correlation is
// normalised by the energies of both envelopes over the overlap (prefix sums): a raw sum grows with the
// overlap, so on a level-steady, periodic envelope it favoured the smallest lag over the true one.
// Empty when no lag has the overlap.
std::optional<qint64> coarseLag(const std::vector<double>& e1, const std::vector<double>& e2, qint64 samples1,
                                qint64 samples2, qint64 block, qint64 minOverlap) {
  const qint64 n1 = qint64(e1.size()), n2 = qint64(e2.size());
  const qint64 size = powerOfTwoAtLeast(2 * std::max(n1, n2));
  Spectrum x(static_cast<size_t>(size)), y(static_cast<size_t>(size));
  for (size_t i = 0; i < e1.size(); ++i) x[i] = e1[i];
  for (size_t i = 0; i < e2.size(); ++i) y[i] = e2[i];
  fftInPlace(x, false);
  fftInPlace(y, false);
  for (qint64 i = 0; i < size; ++i) x[size_t(i)] = std::conj(x[size_t(i)]) * y[size_t(i)];
  fftInPlace(x, true);
  // Prefix sums of the values and of their squares: the means and energies of any overlap.
  const auto prefixSums = [](const std::vector<double>& e, std::vector<double>& sum, std::vector<double>& squares) {
    sum.assign(e.size() + 1, 0.0);
    squares.assign(e.size() + 1, 0.0);
    for (size_t i = 0; i < e.size(); ++i) {
      sum[i + 1] = sum[i] + e[i];
      squares[i + 1] = squares[i] + e[i] * e[i];
    }
  };
  std::vector<double> sum1, squares1, sum2, squares2;
  prefixSums(e1, sum1, squares1);
  prefixSums(e2, sum2, squares2);
  std::optional<qint64> best;
  double bestValue = 0.0;
  // Scanning 0 .. size - 1 visits 0 .. size/2 - 1 and then -size/2 .. -1, the order ties are broken in.
  for (qint64 k = 0; k < size; ++k) {
    const qint64 lag = k < size / 2 ? k : k - size;
    const qint64 v = lag * block;
    if (std::min(samples2 - v, samples1) - std::max<qint64>(-v, 0) < minOverlap) continue;
    // Frame n of the first meets frame n + lag of the second over [begin, end).
    const qint64 begin = std::max<qint64>(0, -lag), end = std::min(n1, n2 - lag);
    if (end <= begin) continue;
    const double n = double(end - begin);
    const double a = sum1[size_t(end)] - sum1[size_t(begin)];
    const double b = sum2[size_t(end + lag)] - sum2[size_t(begin + lag)];
    const double aa = squares1[size_t(end)] - squares1[size_t(begin)] - a * a / n;
    const double bb = squares2[size_t(end + lag)] - squares2[size_t(begin + lag)] - b * b / n;
    // The correlation of the overlap's deviations from its own means, so that a short overlap of two
    // passages that are both louder than the whole gains nothing from their level.
    const double r = (x[size_t(k)].real() - a * b / n) / (std::sqrt(std::max(aa, 0.0) * std::max(bb, 0.0)) + 1e-12);
    // Weighed by how much it says (Fisher's z over the overlap's frames): a short overlap reaches a high
    // correlation by chance more easily than a long one, and clicks sharper than a frame keep the true
    // lag's correlation below 1 whenever the copies are not frame-aligned.
    const double value = std::atanh(std::clamp(r, -0.999999, 0.999999)) * std::sqrt(std::max(n - 3.0, 1.0));
    if (!best || value > bestValue) {
      best = lag;
      bestValue = value;
    }
  }
  return best;
}

// The normalised correlation of the first envelope with the second's near frame lag f, at the best of
// four quarter-frame alignments of the second recording and of the lags within two frames: clicks sharper than a frame lose most of their
// match when the copies are offset by half a frame, though the sound is the same.
double envelopeMatch(const std::vector<double>& e1, const std::vector<float>& second, int rate, qint64 f) {
  const qint64 block = rate / 100;
  double best = -1.0;
  for (int quarter = 0; quarter < 4; ++quarter) {
    const qint64 shift = quarter * block / 4;
    if (shift >= qint64(second.size())) break;
    const std::vector<double> e2 =
        shift == 0 ? logEnergyEnvelope(second, rate)
                   : logEnergyEnvelope(std::vector<float>(second.begin() + shift, second.end()), rate);
    // The coarse lag is whole frames off by up to one and a half, and dropping the first samples of
    // the second moves its frames by up to one more.
    for (const qint64 lag : {f, f - 1, f + 1, f - 2, f + 2}) {
      double ab = 0, aa = 0, bb = 0;
      for (qint64 i = std::max<qint64>(lag, 0); i < lag + qint64(e1.size()) && i < qint64(e2.size()); ++i) {
        const double a = e1[size_t(i - lag)];
        const double b = e2[size_t(i)];
        ab += a * b;
        aa += a * a;
        bb += b * b;
      }
      best = std::max(best, ab / (std::sqrt(aa * bb) + 1e-12));
    }
  }
  return best;
}

struct WindowLag {
  double correlation = -2.0;
  qint64 best = 0;          // samples after the search's start
  double refinement = 0.0;  // the fraction of a sample around it
};

// The best normalised correlation of one window of the first recording (`energy1` its energy) with the
// second recording at lags from q0 to q0 + 2 * reach, refined between samples by a parabola.
WindowLag exactLag(const float* x1, qint64 window, double energy1, const std::vector<float>& second, qint64 q0,
                   qint64 reach, qint64 size, std::vector<float>& segment, std::vector<double>& prefix) {
  const qint64 n2 = qint64(second.size());
  const qint64 span = qint64(segment.size());
  for (qint64 n = 0; n < span; ++n) {
    const qint64 at = q0 + n;
    segment[size_t(n)] = at >= 0 && at < n2 ? second[size_t(at)] : 0.0f;
    prefix[size_t(n + 1)] = prefix[size_t(n)] + double(segment[size_t(n)]) * segment[size_t(n)];
  }
  const std::vector<double> products = crossCorrelation(x1, window, segment.data(), span, size);
  std::vector<double> c(size_t(2 * reach + 1), -2.0);
  for (qint64 d = 0; d <= 2 * reach; ++d) {
    const qint64 q = q0 + d;
    if (q < 0 || q + window > n2) continue;
    const double energy2 = prefix[size_t(d + window)] - prefix[size_t(d)];
    c[size_t(d)] = products[size_t(d)] / (std::sqrt(energy2 * energy1) + 1e-12);
  }
  qint64 best = 0;
  for (qint64 d = 1; d <= 2 * reach; ++d) {
    if (c[size_t(d)] > c[size_t(best)]) best = d;
  }
  double refinement = 0.0;
  if (best > 0 && best < 2 * reach) {
    const double a = c[size_t(best - 1)];
    const double b = c[size_t(best)];
    const double e = c[size_t(best + 1)];
    const double curvature = a - 2 * b + e;
    if (std::abs(curvature) > 1e-12) refinement = std::clamp((a - e) * 0.5 / curvature, -0.5, 0.5);
  }
  return {c[size_t(best)], best, refinement};
}

// The least-squares line through the windows' lags; false when one lies more than 2 ms off it. A slope
// below 1e-4 is taken as none (the same speed), the line then through the mean lag.
bool fitLagLine(const std::vector<double>& times, const std::vector<double>& lags, int rate, double* slope,
                double* intercept) {
  const double count = double(times.size());
  double st = 0, sl = 0, stl = 0, stt = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    st += times[i];
    sl += lags[i];
    stl += times[i] * lags[i];
    stt += times[i] * times[i];
  }
  const double den = count * stt - st * st;
  *slope = std::abs(den) > 1e-12 ? (count * stl - st * sl) / den : 0.0;
  *intercept = (sl - *slope * st) / count;
  for (size_t i = 0; i < times.size(); ++i) {
    if (std::abs(lags[i] - (*slope * times[i] + *intercept)) > 0.002 * rate) return false;
  }
  if (std::abs(*slope / rate) < 1e-4) {
    *slope = 0.0;
    *intercept = sl / count;
  }
  return true;
}

// The sample-exact lags of the sounding windows over the overlap (it starts at s0 in the first sound)
// around the coarse lag v, at their times in seconds.
struct WindowLags {
  std::vector<double> times;
  std::vector<double> lags;
  int used = 0;  // the sounding windows
  bool passageMissing = false;
};

WindowLags exactWindowLags(const std::vector<float>& first, const std::vector<float>& second, int rate, double s0,
                           double overlap, qint64 block, double v) {
  const qint64 window = qint64(1.5 * rate);
  const qint64 n1 = qint64(first.size());
  // Sample-exact lags in 24 windows spread over the overlap, each searched ±25 ms plus one frame
  // around the coarse lag.
  const qint64 reach = qint64(0.025 * rate) + block;
  const qint64 lag0 = std::llround(v);
  const qint64 span = window + 2 * reach;
  const qint64 size = powerOfTwoAtLeast(window + span);
  WindowLags found;
  // A run of sounding windows that match nowhere near the lag, at least 6 s long from the first one's
  // start to the last one's end, is a passage that one recording lacks (a cut or an inserted part):
  // then the two are not one recording, however well the rest matches.
  qint64 missStart = -1;
  std::vector<float> segment(static_cast<size_t>(span));
  std::vector<double> prefix(size_t(span + 1));
  for (int k = 0; k < 24; ++k) {
    const qint64 p = qint64(s0 + (k + 0.5) * (overlap - double(window) - 1.0) / 24.0);
    if (p < 0 || p + window > n1) continue;
    const float* x1 = first.data() + p;
    double energy1 = 0.0;
    for (qint64 n = 0; n < window; ++n) energy1 += double(x1[n]) * x1[n];
    if (energy1 / double(window) < 1e-6) continue;
    ++found.used;
    const WindowLag lag = exactLag(x1, window, energy1, second, p + lag0 - reach, reach, size, segment, prefix);
    if (lag.correlation >= 0.9) {
      found.times.push_back(double(p) / rate);
      found.lags.push_back(double(lag0 + lag.best - reach) + lag.refinement);
      missStart = -1;
    } else {
      if (missStart < 0) missStart = p;
      if (p + window - missStart >= 4 * window) found.passageMissing = true;
    }
  }
  return found;
}

// The matched pairs of times, one a second over the overlap from s0 to s1 (samples of the first sound),
// of two plays of one recording whose lag runs on the line slope * t + intercept.
TempoMatchResult sameRecordingPairs(const std::vector<float>& first, int rate, double slope, double intercept,
                                    double s0, double s1) {
  const double ratio = 1.0 + slope / rate;
  const double offset = intercept / rate;
  TempoMatchResult result;
  result.firstBpm = analyseBeats(first, rate).bpm;
  result.secondBpm = result.firstBpm / ratio;
  result.alike = 1.0;
  result.sameRecording = true;
  for (qint64 q = 0;; ++q) {
    const double t = s0 / rate + double(q);
    if (t > s1 / rate) break;
    const double u = ratio * t + offset;
    if (u >= 0) result.pairs.push_back({std::llround(1e6 * t), std::llround(1e6 * u), false});
  }
  return result;
}

}  // namespace

std::optional<TempoMatchResult> detectSameRecording(const std::vector<float>& first,
                                                    const std::vector<float>& second, int rate) {
  if (rate <= 0) return std::nullopt;
  const std::vector<double> e1 = logEnergyEnvelope(first, rate);
  const std::vector<double> e2 = logEnergyEnvelope(second, rate);
  if (e1.empty() || e2.empty()) return std::nullopt;
  const qint64 block = rate / 100;
  const qint64 window = qint64(1.5 * rate);
  // Only overlaps of at least four windows (6 s) can be one recording; the lag is sought among them.
  const std::optional<qint64> lag =
      coarseLag(e1, e2, qint64(first.size()), qint64(second.size()), block, 4 * window);
  if (!lag) return std::nullopt;
  const qint64 f = *lag;

  if (envelopeMatch(e1, second, rate, f) < 0.8) return std::nullopt;

  const qint64 n1 = qint64(first.size());
  const qint64 n2 = qint64(second.size());
  const double v = double(f * block);
  const double s0 = v < 0 ? -v : 0.0;
  const double s1 = std::min(double(n2) - v, double(n1));
  const double overlap = s1 - s0;
  if (4.0 * double(window) > overlap) return std::nullopt;

  const WindowLags windows = exactWindowLags(first, second, rate, s0, overlap, block, v);
  if (windows.used < 8 || double(windows.times.size()) < 0.6 * windows.used || windows.passageMissing)
    return std::nullopt;

  // One recording played at one constant speed puts every window's lag on a straight line.
  double slope = 0.0;
  double intercept = 0.0;
  if (!fitLagLine(windows.times, windows.lags, rate, &slope, &intercept)) return std::nullopt;

  TempoMatchResult result = sameRecordingPairs(first, rate, slope, intercept, s0, s1);
  if (result.pairs.size() <= 1) return std::nullopt;
  return result;
}

}  // namespace kd
