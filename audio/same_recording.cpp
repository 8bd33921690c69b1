#include "audio/same_recording.h"

#include <algorithm>
#include <cmath>
#include <complex>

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

// The frame lag at which the second envelope best matches the first: index k of the correlation is
// lag k below size / 2 and k - size above.
qint64 coarseLag(const std::vector<double>& e1, const std::vector<double>& e2) {
  const qint64 size = powerOfTwoAtLeast(2 * qint64(std::max(e1.size(), e2.size())));
  Spectrum x(static_cast<size_t>(size)), y(static_cast<size_t>(size));
  for (size_t i = 0; i < e1.size(); ++i) x[i] = e1[i];
  for (size_t i = 0; i < e2.size(); ++i) y[i] = e2[i];
  fftInPlace(x, false);
  fftInPlace(y, false);
  for (qint64 i = 0; i < size; ++i) x[size_t(i)] = std::conj(x[size_t(i)]) * y[size_t(i)];
  fftInPlace(x, true);
  qint64 best = 0;
  double bestValue = x[0].real();
  for (qint64 k = 1; k < size; ++k) {
    if (x[size_t(k)].real() > bestValue) {
      bestValue = x[size_t(k)].real();
      best = k;
    }
  }
  // Scanning 0 .. size - 1 visits 0 .. size/2 - 1 and then -size/2 .. -1, the order ties are broken in.
  return best < size / 2 ? best : best - size;
}

}  // namespace

std::optional<TempoMatchResult> detectSameRecording(const std::vector<float>& first,
                                                    const std::vector<float>& second, int rate) {
  if (rate <= 0) return std::nullopt;
  const std::vector<double> e1 = logEnergyEnvelope(first, rate);
  const std::vector<double> e2 = logEnergyEnvelope(second, rate);
  if (e1.empty() || e2.empty()) return std::nullopt;
  const qint64 block = rate / 100;
  const qint64 f = coarseLag(e1, e2);

  double ab = 0, aa = 0, bb = 0;
  for (qint64 i = std::max<qint64>(f, 0); i < f + qint64(e1.size()) && i < qint64(e2.size()); ++i) {
    const double a = e1[size_t(i - f)];
    const double b = e2[size_t(i)];
    ab += a * b;
    aa += a * a;
    bb += b * b;
  }
  if (ab / (std::sqrt(aa * bb) + 1e-12) < 0.8) return std::nullopt;

  const qint64 n1 = qint64(first.size());
  const qint64 n2 = qint64(second.size());
  const double v = double(f * block);
  const double s0 = v < 0 ? -v : 0.0;
  const double s1 = std::min(double(n2) - v, double(n1));
  const double overlap = s1 - s0;
  const qint64 window = qint64(1.5 * rate);
  if (4.0 * double(window) > overlap) return std::nullopt;

  // Sample-exact lags in 24 windows spread over the overlap, each searched ±25 ms plus one frame
  // around the coarse lag.
  const qint64 reach = qint64(0.025 * rate) + block;
  const qint64 lag0 = std::llround(v);
  const qint64 span = window + 2 * reach;
  const qint64 size = powerOfTwoAtLeast(window + span);
  std::vector<double> times;
  std::vector<double> lags;
  int used = 0;
  std::vector<float> segment(static_cast<size_t>(span));
  std::vector<double> prefix(size_t(span + 1));
  for (int k = 0; k < 24; ++k) {
    const qint64 p = qint64(s0 + (k + 0.5) * (overlap - double(window) - 1.0) / 24.0);
    if (p < 0 || p + window > n1) continue;
    const float* x1 = first.data() + p;
    double energy1 = 0.0;
    for (qint64 n = 0; n < window; ++n) energy1 += double(x1[n]) * x1[n];
    if (energy1 / double(window) < 1e-6) continue;
    ++used;
    const qint64 q0 = p + lag0 - reach;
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
    if (c[size_t(best)] >= 0.9) {
      times.push_back(double(p) / rate);
      lags.push_back(double(lag0 + best - reach) + refinement);
    }
  }
  if (used < 8 || double(times.size()) < 0.6 * used) return std::nullopt;

  // One recording played at one constant speed puts every window's lag on a straight line.
  const double count = double(times.size());
  double st = 0, sl = 0, stl = 0, stt = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    st += times[i];
    sl += lags[i];
    stl += times[i] * lags[i];
    stt += times[i] * times[i];
  }
  const double den = count * stt - st * st;
  double slope = std::abs(den) > 1e-12 ? (count * stl - st * sl) / den : 0.0;
  double intercept = (sl - slope * st) / count;
  for (size_t i = 0; i < times.size(); ++i) {
    if (std::abs(lags[i] - (slope * times[i] + intercept)) > 0.002 * rate) return std::nullopt;
  }
  if (std::abs(slope / rate) < 1e-4) {
    slope = 0.0;
    intercept = sl / count;
  }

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
  if (result.pairs.size() <= 1) return std::nullopt;
  return result;
}

}  // namespace kd
