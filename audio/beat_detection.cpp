/*
 * Finds the pulse of a recording by turning it into a curve of sudden loudness rises and fitting a
 * regular chain of beats to that curve. Decoded mono samples pass through overlapping Fourier
 * frames, which yield onset strength, bass onset strength and pitch-class content. The onset
 * curve's autocorrelation gives a beat period, and a dynamic programme uses that period to pick
 * beat frames. Those frames then refine the tempo and, with bass and harmony, choose the bar
 * start. Until the last step positions are frame indices, and weak ends must be trimmed before the
 * bar start is chosen, because that is an index into the final list.
 */
#include "audio/beat_detection.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

#include "app/core/translation.h"
#include "audio/fft.h"
#include "media/audio_decoder.h"

namespace kd {

namespace {

// At 22050 Hz one hop is about 11.6 ms, giving 86.13 frames per second; all lags, gaps and periods
// below are counted in these frames.
constexpr int kFrameHop = 256;
// Four hops long, so neighbouring frames share three quarters of their samples. The bin formulas
// in computeOnsetFeatures have this size multiplied into their constants and must change with it.
constexpr int kFrameSize = 1024;

// Divides by size rather than size - 1, the periodic form suited to a Fourier transform: for 1024
// the weight is 0 at index 0 and 1 at index 512.
std::vector<float> hann(int size) {
  std::vector<float> w(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) w[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size));
  return w;
}

// Standardised series: mean 0 and unit population deviation; all zeros when it does not vary.
std::vector<double> standardised(std::vector<double> x) {
  if (x.empty()) return x;
  const double mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
  double var = 0.0;
  for (double v : x) var += (v - mean) * (v - mean);
  const double sd = std::sqrt(var / double(x.size()));
  for (double& v : x) v = sd > 1e-12 ? (v - mean) / sd : 0.0;
  return x;
}

// Both ends are inclusive and are clipped to the series. The search starts from 0, so an empty
// range gives 0.
double windowMax(const std::vector<double>& x, qint64 from, qint64 to) {
  double best = 0.0;
  for (qint64 i = std::max<qint64>(0, from); i <= std::min<qint64>(qint64(x.size()) - 1, to); ++i) {
    best = std::max(best, x[size_t(i)]);
  }
  return best;
}

// Which of the first four beats starts a bar: the phase whose beats carry the most bass and the
// largest change of harmony.
// Frames per beat over the whole track: the least-squares slope of the beat frames against their beat
// numbers (a gap the tracker bridged counts as the beats it spans). The autocorrelation's period is a
// parabola through whole-frame lags and is off by up to 0.4 % at fast tempi; the tracked beats average
// that out. Fewer than 8 beats keep the period.
double beatSpacing(const std::vector<int>& beats, double period) {
  if (beats.size() < 8) return period;
  std::vector<double> numbers(beats.size(), 0.0);
  // Example with period 43: a gap of 86 frames advances the number by 2, while a gap of 20 would
  // round to 0 and is raised to 1. The numbers therefore strictly increase.
  for (size_t i = 1; i < beats.size(); ++i)
    numbers[i] = numbers[i - 1] + std::max(1.0, std::round((beats[i] - beats[i - 1]) / period));
  const double n = double(beats.size());
  double meanK = 0.0, meanB = 0.0;
  for (size_t i = 0; i < beats.size(); ++i) {
    meanK += numbers[i] / n;
    meanB += beats[i] / n;
  }
  double sxy = 0.0, sxx = 0.0;
  for (size_t i = 0; i < beats.size(); ++i) {
    sxy += (numbers[i] - meanK) * (beats[i] - meanB);
    sxx += (numbers[i] - meanK) * (numbers[i] - meanK);
  }
  const double slope = sxx > 0.0 ? sxy / sxx : period;
  return slope > 0.0 ? slope : period;
}

// Assumes four beats to the bar and returns an index from 0 to 3 into beats. Bass and harmony
// change are standardised first so that their different scales weigh equally; a tie keeps the
// earlier phase.
int firstDownbeat(const std::vector<int>& beats, const OnsetFeatures& f, double period) {
  const int count = int(beats.size());
  const int frames = int(f.chroma.size());
  std::vector<double> bass(static_cast<size_t>(count));
  std::vector<std::array<double, 12>> chroma(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int b = beats[size_t(i)];
    bass[size_t(i)] = windowMax(f.lowOnset, b - 2, b + 2);
    // The last beat has no successor, so its harmony is summed over one period, cut off at the end
    // of the track.
    const int e = i + 1 < count ? beats[size_t(i + 1)] : std::min(frames, b + int(period));
    std::array<double, 12> sum{};
    for (int row = b; row < e && row < frames; ++row) {
      for (int c = 0; c < 12; ++c) sum[size_t(c)] += double(f.chroma[size_t(row)][size_t(c)]);
    }
    double length = 0.0;
    for (double v : sum) length += v * v;
    // The floor avoids dividing by zero: a silent beat keeps an all-zero vector, which then counts
    // as a full change of 1 against its neighbours.
    length = std::max(std::sqrt(length), 1e-12);
    for (double& v : sum) v /= length;
    chroma[size_t(i)] = sum;
  }
  std::vector<double> change(size_t(count), 0.0);
  for (int i = 1; i < count; ++i) {
    double d = 0.0;
    for (int c = 0; c < 12; ++c) d += chroma[size_t(i)][size_t(c)] * chroma[size_t(i - 1)][size_t(c)];
    // One minus the cosine of two unit vectors: 0 for the same mix of pitch classes, 1 when they
    // share none.
    change[size_t(i)] = 1.0 - d;
  }
  bass = standardised(std::move(bass));
  change = standardised(std::move(change));
  int best = 0;
  double bestValue = -1e9;
  for (int q = 0; q < 4 && q < count; ++q) {
    double sum = 0.0;
    int n = 0;
    for (int i = q; i < count; i += 4, ++n) sum += bass[size_t(i)] + change[size_t(i)];
    // A mean, because phases can hold different numbers of beats: of 10 beats, phases 0 and 1 get
    // three each, phases 2 and 3 only two.
    const double value = sum / n;
    if (value > bestValue) {
      bestValue = value;
      best = q;
    }
  }
  return best;
}

}  // namespace

std::vector<float> decodeMonoAudio(const QString& path, qint64 startUs, qint64 durationUs,
                                   const AnalysisProgress& progress, QString* error) {
  // Callers may pass no error text; every message goes through this one.
  QString local;
  QString* message = error ? error : &local;
  AudioDecoder decoder;
  if (!decoder.open(path, kAnalysisSampleRate, message)) return {};
  if (durationUs <= 0) {
    *message = tr("The file has no audio to analyse.");
    return {};
  }
  const qint64 rate = kAnalysisSampleRate;
  const qint64 total = durationUs * rate / 1000000;
  if (total == 0) return {};
  std::vector<float> samples;
  samples.reserve(size_t(total + rate));
  std::vector<float> block(size_t(rate) * 2);
  for (qint64 k = 0;; ++k) {
    const qint64 offset = rate * k;
    // The last block may be short: 2.5 s is 55125 samples, read as 22050, 22050 and 11025.
    const int count = int(std::min(rate, total - offset));
    // The buffer is reused, so without this a failed read could repeat the previous second.
    std::fill(block.begin(), block.end(), 0.0f);
    // A block that fails to decode stays silent; the rest of the file is still worth analysing.
    decoder.read(startUs + k * 1000000, count, block.data());
    for (int i = 0; i < count; ++i) samples.push_back((block[size_t(2 * i)] + block[size_t(2 * i + 1)]) * 0.5f);
    if (progress && !progress(offset, total)) {
      *message = tr("Beat detection cancelled.");
      return {};
    }
    if (offset + rate >= total) break;
  }
  return samples;
}

void normaliseOnsetEnvelope(std::vector<double>& x, int halfWidth) {
  const qint64 n = qint64(x.size());
  if (n == 0) return;
  const qint64 h = std::max(0, halfWidth);
  // Prefix sums make each window's mean one subtraction, whatever its width. They are built before
  // x is overwritten, so later windows still see the original values.
  std::vector<double> prefix(size_t(n + 1), 0.0);
  for (qint64 i = 0; i < n; ++i) prefix[size_t(i + 1)] = prefix[size_t(i)] + x[size_t(i)];
  double squares = 0.0;
  for (qint64 i = 0; i < n; ++i) {
    // Windows shrink at the edges but hold at least one value. With halfWidth 1, the series 0, 3,
    // 0 has means 1.5, 1, 1.5 and becomes 0, 2, 0 before scaling.
    const qint64 lo = std::max<qint64>(0, i - h);
    const qint64 hi = std::min(n, i + h + 1);
    const double mean = (prefix[size_t(hi)] - prefix[size_t(lo)]) / double(hi - lo);
    x[size_t(i)] = std::max(0.0, x[size_t(i)] - mean);
    squares += x[size_t(i)] * x[size_t(i)];
  }
  const double rms = std::sqrt(squares / double(n));
  if (rms > 1e-9) {
    for (double& v : x) v /= rms;
  }
}

OnsetFeatures computeOnsetFeatures(const std::vector<float>& samples, int r) {
  OnsetFeatures f;
  if (r <= 0) return f;
  f.framesPerSecond = double(r) / kFrameHop;
  const qint64 n = qint64(samples.size());
  if (n < kFrameSize) return f;
  // Bin k lies at k * r / 1024 Hz, so each limit is a frequency times 1024 over the rate. At 22050
  // Hz the flux uses bins 1 to 370, its low part bins 1 to 7, and the chroma bins 4 to 92.
  const int binCount = std::min(8192000 / r, 512);
  const int lowBins = std::min(std::max(2, 184320 / r), binCount);
  const int chromaLow = std::max(1, 102400 / r);
  const int chromaHigh = std::min(2048000 / r, 512);
  std::vector<int> pitchClass(513, 0);
  for (int k = chromaLow; k <= chromaHigh; ++k) {
    const long p = std::lround(12.0 * std::log2(double(k) * r / kFrameSize / 440.0));
    // The remainder of a negative number is negative in C++, hence the second step: bin 4 (86 Hz)
    // is 28 semitones below 440 Hz, -28 % 12 is -4, and the class becomes 8.
    pitchClass[size_t(k)] = int(((p % 12) + 12) % 12);
  }
  const std::vector<float> w = hann(kFrameSize);
  const qint64 frames = n / kFrameHop + 1;
  f.onset.assign(size_t(frames), 0.0);
  f.lowOnset.assign(size_t(frames), 0.0);
  f.chroma.assign(size_t(frames), {});
  std::vector<double> previous(512, 0.0);
  std::vector<double> current(512, 0.0);
  std::vector<std::complex<double>> buffer(kFrameSize);
  for (qint64 j = 0; j < frames; ++j) {
    const qint64 start = kFrameHop * j - kFrameSize / 2;
    for (int i = 0; i < kFrameSize; ++i) {
      // Positions before the first or past the last sample read as zero, which lets the first and
      // last frames be centred on the track's ends.
      const qint64 s = start + i;
      buffer[size_t(i)] = {s >= 0 && s < n ? double(samples[size_t(s)]) * w[size_t(i)] : 0.0, 0.0};
    }
    fftInPlace(buffer, false);
    double full = 0.0;
    double low = 0.0;
    for (int k = 1; k < binCount; ++k) {
      const double m = std::log1p(100.0 * std::abs(buffer[size_t(k)]));
      // Only rises count, so a decaying note adds nothing; the logarithm keeps loud passages from
      // drowning quiet attacks.
      const double rise = std::max(0.0, m - previous[size_t(k)]);
      full += rise;
      if (k < lowBins) low += rise;
      current[size_t(k)] = m;
    }
    auto& row = f.chroma[size_t(j)];
    for (int k = chromaLow; k <= chromaHigh; ++k) {
      row[size_t(pitchClass[size_t(k)])] += float(std::sqrt(std::abs(buffer[size_t(k)])));
    }
    // Frame 0 was compared with zeros, so its whole spectrum would look like an attack; it stays
    // 0.
    if (j > 0) {
      f.onset[size_t(j)] = full;
      f.lowOnset[size_t(j)] = low;
    }
    std::swap(previous, current);
  }
  // Half of a 0.4 s window, 17 frames at 22050 Hz: an onset has to stand out from its near
  // surroundings, not from the whole track.
  const int h = std::max(1, int(0.4 * f.framesPerSecond * 0.5));
  normaliseOnsetEnvelope(f.onset, h);
  normaliseOnsetEnvelope(f.lowOnset, h);
  return f;
}

namespace {

// The beat period in onset frames: the autocorrelation lag whose first four multiples peak highest,
// moved to its half or double when that is nearer 120 BPM, refined between frames by a parabola.
double beatPeriod(const std::vector<double>& x, double fps) {
  const int frames = int(x.size());
  // Autocorrelation over lags up to four periods of the slowest tempo (60 BPM).
  const int minLag = std::max(2, int(std::floor(60.0 * fps / 200.0)));
  const int maxLag = int(std::ceil(60.0 * fps / 60.0));
  // Leaves room for the fourth multiple of the longest lag; the array has one further entry
  // because peak reads k + 1.
  const int L = 4 * maxLag + 8;
  std::vector<double> ac(size_t(L + 2), 0.0);
  for (int lag = 1; lag <= std::min(L, frames - 1); ++lag) {
    double sum = 0.0;
    for (int i = 0; i + lag < frames; ++i) sum += x[size_t(i)] * x[size_t(i + lag)];
    // Dividing by the number of pairs keeps long lags, which have fewer, comparable with short
    // ones.
    ac[size_t(lag)] = sum / double(frames - lag);
  }
  const auto peak = [&](double y) {
    const int k = std::clamp(int(std::floor(y)), 0, L);
    return std::max(ac[size_t(k)], ac[size_t(k + 1)]);
  };

  double bestScore = -1.0;
  double l = minLag;
  for (int q = 0;; ++q) {
    // Quarter-frame steps become whole frames at the fourth multiple, so no lag is skipped there.
    const double m = minLag + 0.25 * q;
    if (m > maxLag) break;
    const double score = peak(m) + peak(2 * m) + peak(3 * m) + peak(4 * m);
    if (score > bestScore) {
      bestScore = score;
      l = m;
    }
  }

  // Between a tempo, its half and its double, prefer the one nearest 120 BPM on a log scale.
  const auto weight = [&](double y) {
    // 120 BPM weighs 1, 60 and 240 BPM about 0.61. Between 75 and 150 BPM the weights are 0.79 and
    // 0.95, so 150 wins unless its peak is below about 84 % of the other.
    const double octaves = std::log2((60.0 * fps / y) / 120.0);
    return std::exp(-0.5 * octaves * octaves);
  };
  const auto inRange = [&](double y) { return y >= minLag - 0.5 && y <= maxLag + 0.5; };
  double best = inRange(l) ? std::max(weight(l) * peak(l), -1.0) : -1.0;
  double choice = l;
  if (inRange(l / 2) && weight(l / 2) * peak(l / 2) > best) {
    best = weight(l / 2) * peak(l / 2);
    choice = l / 2;
  }
  if (inRange(2 * l) && weight(2 * l) * peak(2 * l) > best) choice = 2 * l;

  // The limits keep p - 1 and p + 1 inside the array after p moves by one either way.
  const int c = std::clamp(int(std::lround(choice)), 2, L - 1);
  int p = c - 1;
  for (const int candidate : {c, c + 1}) {
    if (ac[size_t(candidate)] > ac[size_t(p)]) p = candidate;
  }
  double period = p;
  {
    const double a = ac[size_t(p - 1)];
    const double b = ac[size_t(p)];
    const double d = ac[size_t(p + 1)];
    const double den = a - 2 * b + d;
    // The vertex of the parabola through three points: heights 0.6, 1.0, 0.8 around lag 43 give
    // 43.17. A flat top keeps the whole lag, and the clamp holds the result within half a frame
    // when p is no true peak.
    if (std::abs(den) > 1e-12) period = p + std::clamp(0.5 * (a - d) / den, -0.5, 0.5);
  }
  return period;
}

// Beat tracking: each frame's best predecessor one beat back, penalised for straying from the period.
std::vector<int> trackBeats(const std::vector<double>& x, double period) {
  const int frames = int(x.size());
  const int minGap = std::max(1, int(std::round(0.5 * period)));
  const int maxGap = int(std::round(2.0 * period));
  std::vector<double> penalty(size_t(std::max(maxGap, 0) + 1), 0.0);
  for (int g = minGap; g <= maxGap; ++g) {
    const double lg = std::log(g / period);
    // The logarithm punishes equal ratios equally: half or double the period costs about 48, a gap
    // 10 % too long only 0.9.
    penalty[size_t(g)] = 100.0 * lg * lg;
  }
  std::vector<double> score(static_cast<size_t>(frames));
  std::vector<int> back(size_t(frames), -1);
  for (int i = 0; i < frames; ++i) {
    const int hi = std::min(i, maxGap);
    score[size_t(i)] = x[size_t(i)];
    if (hi < minGap) continue;
    double value = score[size_t(i - minGap)] - penalty[size_t(minGap)];
    int from = i - minGap;
    for (int g = minGap + 1; g <= hi; ++g) {
      const double candidate = score[size_t(i - g)] - penalty[size_t(g)];
      if (candidate > value) {
        value = candidate;
        from = i - g;
      }
    }
    // A chain is continued only if it adds something; otherwise the frame keeps back = -1 and
    // starts a new one.
    if (value > 0) {
      score[size_t(i)] = x[size_t(i)] + value;
      back[size_t(i)] = from;
    }
  }
  int end = frames - 1;
  // Scores build up along a chain, so the end is sought only within the last period, and the path
  // is then followed backwards from there.
  for (int i = std::max(0, frames - int(std::ceil(period))); i < frames; ++i) {
    if (score[size_t(i)] > score[size_t(end)]) end = i;
  }
  std::vector<int> beats;
  for (int i = end; i != -1; i = back[size_t(i)]) beats.push_back(i);
  std::reverse(beats.begin(), beats.end());
  return beats;
}

// Weak ends: fade-ins and fade-outs that the tracker bridged with invented beats.
void dropWeakEnds(std::vector<int>& beats, const std::vector<double>& onset, double period) {
  // The onset curve has a root mean square of 1, so the 0.3 below is relative to the track's own
  // level. Weak beats between strong ones stay, which keeps the count through a break.
  const int reach = std::max(1, int(0.25 * period));
  const auto strength = [&](int b) { return windowMax(onset, b - reach, b + reach); };
  size_t head = 0;
  while (head < beats.size() && strength(beats[head]) < 0.3) ++head;
  beats.erase(beats.begin(), beats.begin() + qptrdiff(head));
  while (!beats.empty() && strength(beats.back()) < 0.3) beats.pop_back();
}

}  // namespace

BeatAnalysis analyseBeats(const std::vector<float>& samples, int sampleRate) {
  if (sampleRate <= 0) return {};
  const OnsetFeatures f = computeOnsetFeatures(samples, sampleRate);
  const int frames = int(f.onset.size());
  const double fps = f.framesPerSecond;
  // Also stops input too short for a single frame, whose series are empty.
  if (frames < 16) return {};

  std::vector<double> x(static_cast<size_t>(frames));
  // Bass rises are already part of the full flux; adding them again favours kick and bass over
  // other attacks.
  for (int i = 0; i < frames; ++i) x[size_t(i)] = 1.5 * f.lowOnset[size_t(i)] + f.onset[size_t(i)];

  const double period = beatPeriod(x, fps);
  std::vector<int> beats = trackBeats(x, period);
  dropWeakEnds(beats, f.onset, period);
  if (beats.size() < 2) return {};

  BeatAnalysis result;
  // At 22050 Hz a spacing of 43 frames is 120.19 BPM, reported as 120.2.
  result.bpm = std::round(60.0 * fps / beatSpacing(beats, period) * 10.0) / 10.0;
  result.beats.reserve(beats.size());
  // Frame 86 starts from sample 22016, which is 998458 µs at 22050 Hz.
  for (int b : beats) result.beats.push_back(std::llround(double(b) * kFrameHop / sampleRate * 1000000.0));
  result.firstDownbeat = firstDownbeat(beats, f, period);
  return result;
}

BeatAnalysis detectBeats(const QString& path, qint64 durationUs, const AnalysisProgress& progress,
                         QString* error) {
  const std::vector<float> samples = decodeMonoAudio(path, 0, durationUs, progress, error);
  // Decoding has already set its own message, so none is written here.
  if (samples.empty()) return {};
  BeatAnalysis result = analyseBeats(samples, kAnalysisSampleRate);
  if (!result.analysed()) {
    if (error) *error = tr("No steady beat found. Beat detection works best on music with drums.");
    return result;
  }
  // The flux peaks about a frame before the attack that the ear hears.
  for (qint64& beat : result.beats) beat += 11000;
  return result;
}

// With base 1000 and span 500, a decode at 22050 of 55125 reports 1200. The inner total only forms
// the fraction, and is raised to 1 to avoid dividing by zero.
AnalysisProgress scaledProgress(const AnalysisProgress& outer, qint64 base, qint64 span, qint64 grandTotal) {
  return [&outer, base, span, grandTotal](qint64 done, qint64 total) {
    if (!outer) return true;
    return outer(base + qint64(double(done) / double(std::max<qint64>(total, 1)) * double(span)), grandTotal);
  };
}

}  // namespace kd
