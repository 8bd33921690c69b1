/*
 * Estimates how far apart in time several recordings of the same moment began. Each input is
 * decoded to 8 kHz and reduced to a series of loudness rises, one per 5 ms. The first input that
 * yields such a series becomes the reference, and the others are cross-correlated with it through
 * an FFT. The best lag becomes an offset, and its lead over rival lags becomes the confidence that
 * decides whether the offset is kept. Inputs that fail simply keep an empty offset, so one bad
 * recording doesn't stop the rest.
 */
#include "smart/sound_sync.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "app/core/translation.h"
#include "audio/fft.h"
#include "media/audio_decoder.h"

namespace kd {
namespace {

constexpr int kEnvelopeRate = 8000;
constexpr int kSyncWindowSamples = 40;  // 5 ms at 8 kHz
constexpr qint64 kWindowUs = 5000;
constexpr qint64 kMaxLengthUs = 1'800'000'000;  // 30 minutes
constexpr int kBlockFrames = 8000;
// Confidence is 1 - second / best: scores of 10 and 8 give 0.2 and are kept, while 10 and 9 give
// 0.1 and are refused.
constexpr double kMinConfidence = 0.12;

}  // namespace

std::vector<float> soundOnsetEnvelope(const QString& path, qint64 startUs, qint64 lengthUs, QString* error) {
  AudioDecoder decoder;
  QString openError;
  if (!decoder.open(path, kEnvelopeRate, &openError)) {
    if (error) *error = openError;
    return {};
  }
  const qint64 capped = std::min(lengthUs, kMaxLengthUs);
  if (lengthUs <= 124) {
    if (error) *error = tr("No sound.");
    return {};
  }
  // One sample at 8 kHz lasts 125 us, so a length of 124 us or less holds none and was refused
  // above.
  const qint64 samples = capped / 125;
  std::vector<float> envelope;
  envelope.reserve(size_t(capped / kWindowUs + 1));
  std::vector<float> buffer(size_t(kBlockFrames) * 2);

  double previousMono = 0.0;
  double previousHigh = 0.0;
  double sum = 0.0;
  int count = 0;
  double previousLevel = 0.0;
  double energyTotal = 0.0;
  qint64 done = 0;
  qint64 blockStart = startUs;
  while (done < samples) {
    const int frames = int(std::min<qint64>(kBlockFrames, samples - done));
    if (!decoder.read(blockStart, frames, buffer.data())) {
      if (error) *error = decoder.errorText();
      return {};
    }
    for (int i = 0; i < frames; ++i) {
      const double mono = (double(buffer[size_t(2 * i)]) + double(buffer[size_t(2 * i + 1)])) * 0.5;
      // A first-order high-pass filter. It removes constant offset and low rumble, which would
      // otherwise hide the onsets.
      const double high = mono - previousMono + 0.97 * previousHigh;
      previousMono = mono;
      previousHigh = high;
      sum += high * high;
      if (++count < kSyncWindowSamples) continue;
      const double energy = sum / kSyncWindowSamples;
      energyTotal += energy;
      // The small addend keeps log10 finite in digital silence and sets a floor of -100 dB.
      const double level = 10.0 * std::log10(energy + 1e-10);
      // Only rises count: levels of -60, -40 and -50 dB give 0, 20 and 0. The first window has
      // nothing to be compared with, so it gives 0.
      envelope.push_back(envelope.empty() ? 0.f : float(std::max(0.0, level - previousLevel)));
      previousLevel = level;
      sum = 0.0;
      count = 0;
    }
    done += frames;
    // A full block of 8000 frames lasts exactly one second. Only the last block can be shorter,
    // and the loop ends after it.
    blockStart += 1'000'000;
  }
  if (envelope.empty() || energyTotal / double(envelope.size()) < 1e-9) {
    if (error) *error = tr("No sound.");
    return {};
  }
  return envelope;
}

bool standardizeSeries(std::vector<double>& values) {
  if (values.empty()) return false;
  const double n = double(values.size());
  double mean = 0.0;
  for (const double v : values) mean += v;
  mean /= n;
  double squares = 0.0;
  for (double& v : values) {
    v -= mean;
    squares += v * v;
  }
  const double variance = squares / n;
  if (variance < 1e-12) return false;
  const double deviation = std::sqrt(variance);
  for (double& v : values) v /= deviation;
  return true;
}

std::optional<SoundSyncOffset> matchEnvelopes(const std::vector<float>& reference, const std::vector<float>& other,
                                              qint64 maxOffsetUs) {
  std::vector<double> a(reference.begin(), reference.end());
  std::vector<double> b(other.begin(), other.end());
  if (!standardizeSeries(a) || !standardizeSeries(b)) return std::nullopt;
  const qint64 nA = qint64(a.size());
  const qint64 nB = qint64(b.size());
  // Padding to at least nA + nB keeps the circular correlation from wrapping one end of a series
  // onto the other.
  size_t length = 1;
  while (qint64(length) < nA + nB) length <<= 1;

  std::vector<std::complex<double>> fa(length), fb(length);
  for (qint64 i = 0; i < nA; ++i) fa[size_t(i)] = a[size_t(i)];
  for (qint64 i = 0; i < nB; ++i) fb[size_t(i)] = b[size_t(i)];
  fftInPlace(fa, false);
  fftInPlace(fb, false);
  // After the inverse transform, entry lag holds the sum of a[i + lag] * b[i]. A clap at window
  // 500 of the reference and 300 of the other peaks at lag 200, so the other began 200 * 5 ms = 1
  // s later. Negative lags sit at the end of the array.
  for (size_t k = 0; k < length; ++k) fa[k] *= std::conj(fb[k]);
  fb = {};
  fftInPlace(fa, true);
  const auto correlation = [&](qint64 lag) {
    return fa[size_t(lag >= 0 ? lag : qint64(length) + lag)].real();
  };

  const qint64 greatest = std::min(maxOffsetUs, std::max(nA, nB) * kWindowUs) / kWindowUs;
  const qint64 lowest = -std::min(greatest, nB - 1);
  const qint64 highest = std::min(greatest, nA - 1);
  if (lowest > highest) return std::nullopt;
  // Demands half of the shorter series but no more than 400 windows (2 s), so that a few windows
  // at the edges can't win by chance.
  const qint64 minOverlap = std::max<qint64>(1, std::min(std::min<qint64>(nA / 2, 400), nB / 2));

  struct Candidate {
    qint64 lag;
    double score;
  };
  std::vector<Candidate> candidates;
  for (qint64 lag = lowest; lag <= highest; ++lag) {
    const qint64 overlap = std::min(nA, nB + lag) - std::max<qint64>(lag, 0);
    if (overlap < minOverlap) continue;
    // For unrelated series the sum's spread grows with the square root of the overlap, so this
    // makes long and short overlaps comparable.
    candidates.push_back({lag, correlation(lag) / std::sqrt(double(overlap))});
  }
  if (candidates.empty()) return std::nullopt;
  size_t best = 0;
  for (size_t i = 1; i < candidates.size(); ++i) {
    if (candidates[i].score > candidates[best].score) best = i;
  }
  const double bestScore = candidates[best].score;
  if (bestScore <= 0.0) return std::nullopt;
  double second = 0.0;
  for (const Candidate& c : candidates) {
    // Lags within 20 windows (100 ms) belong to the same peak and are no rivals.
    if (std::llabs(c.lag - candidates[best].lag) > 20) second = std::max(second, c.score);
  }

  double delta = 0.0;
  if (best > 0 && best + 1 < candidates.size()) {
    const double before = candidates[best - 1].score;
    const double after = candidates[best + 1].score;
    // A parabola through the three scores places the peak between windows. Scores 6, 10, 8 give a
    // curvature of -6 and delta = 0.5 * -2 / -6 = 1/6 window, towards the higher neighbour.
    const double curvature = before - 2.0 * bestScore + after;
    if (curvature < 0.0) delta = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
  }
  SoundSyncOffset result;
  result.offsetUs = qint64(std::llround((double(candidates[best].lag) + delta) * 1'000'000.0 / 200.0));
  result.confidence = std::clamp(1.0 - second / bestScore, 0.0, 1.0);
  return result;
}

SoundSyncResult syncBySound(const std::vector<SoundSyncInput>& inputs,
                            const std::function<bool(int done, int total)>& progress) {
  SoundSyncResult result;
  result.offsets.resize(inputs.size());
  const int n = int(inputs.size());
  if (n == 0) return result;

  std::vector<std::vector<float>> envelopes(inputs.size());
  for (int i = 0; i < n; ++i) {
    if (progress && !progress(i, n)) {
      result.cancelled = true;
      return result;
    }
    const SoundSyncInput& input = inputs[size_t(i)];
    if (!input.path.isEmpty())
      envelopes[size_t(i)] = soundOnsetEnvelope(input.path, input.startUs, input.lengthUs, nullptr);
    if (result.reference < 0 && !envelopes[size_t(i)].empty()) result.reference = i;
  }
  if (result.reference < 0) return result;

  const size_t ref = size_t(result.reference);
  result.offsets[ref] = SoundSyncOffset{0, 1.0};
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (i == ref || envelopes[i].empty()) continue;
    const qint64 maxOffset = std::max(inputs[ref].lengthUs, inputs[i].lengthUs);
    const std::optional<SoundSyncOffset> match = matchEnvelopes(envelopes[ref], envelopes[i], maxOffset);
    if (match && match->confidence >= kMinConfidence) result.offsets[i] = match;
  }
  if (progress) progress(n, n);
  return result;
}

}  // namespace kd
