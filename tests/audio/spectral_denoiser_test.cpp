/*
 * Feeds synthetic interleaved stereo (frame i at index 2i) through the denoiser in place and
 * checks its delay, its gain limits, its learning on hiss and silence, and its exact output bits.
 * Output lags input by 1024 frames, so comparisons shift by 2048 floats. The reference
 * PlainDenoiser collects samples hop by hop in process() and hands each full hop to frame(), which
 * windows, transforms, scales the bins and overlap-adds. Its noise estimates, gains and counters
 * carry over from frame to frame, so a test that compares two runs needs a new denoiser for each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/fft.h"
#include "audio/spectral_denoiser.h"
#include "audio_test_support.h"

namespace kd {
namespace {

// With strength 0 the subtraction term vanishes, so each gain target is 1 and the gains stay at
// their starting 1. What remains is the overlap-add alone, which must rebuild the input.
TEST(SpectralDenoiser, StrengthZeroDelaysByExactly1024Samples) {
  const std::vector<float> input = test::whiteNoise(20000, 0.3, 11);
  // In odd pieces, so that hops run across calls.
  for (const int piece : {1, 100, 256, 4097}) {
    SCOPED_TRACE(piece);
    SpectralDenoiser denoiser;
    std::vector<float> out = input;
    // The last piece is clipped to what remains: with 4097 the fifth one has 20000 - 16388 = 3612
    // frames.
    for (int at = 0; at < 20000; at += piece)
      denoiser.process(out.data() + size_t(at) * 2, std::min(piece, 20000 - at), 0.0, -20.0);
    // The first 256 frames come out before a hop has been transformed, so they are exact zeros.
    // After that the silent part has been through a forward and an inverse transform and may carry
    // rounding residue.
    for (int i = 0; i < 256 * 2; ++i) ASSERT_EQ(out[size_t(i)], 0.0f);
    for (int i = 0; i < 1024 * 2; ++i) ASSERT_NEAR(out[size_t(i)], 0.0f, 1e-6);
    for (size_t i = 1024 * 2; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i - 2048], 1e-6) << i;
  }
}

// A 0 dB floor is a gain of 1, and a target can neither fall below the floor nor rise above 1, so
// even full strength leaves the signal as it was.
TEST(SpectralDenoiser, FloorAtZeroCutsNothing) {
  const std::vector<float> input = test::whiteNoise(30000, 0.05, 12);
  SpectralDenoiser denoiser;
  std::vector<float> out = input;
  denoiser.process(out.data(), 30000, 1.0, 0.0);
  for (size_t i = 1024 * 2; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i - 2048], 1e-6) << i;
}

// "Speech" as voiced bursts (a 180 Hz buzz with harmonics, syllable envelope) with gaps, over white
// hiss at -26 dBFS throughout.
struct NoisySpeech {
  std::vector<float> mix;
  std::vector<bool> speaking;  // per 100 ms piece
};

NoisySpeech noisySpeech(int seconds) {
  constexpr int kRate = 48000;
  const int frames = seconds * kRate;
  NoisySpeech out;
  // 10^(-26/20) is about 0.05 of full scale.
  out.mix = test::whiteNoise(frames, std::pow(10.0, -26.0 / 20.0), 13);
  out.speaking.assign(size_t(seconds * 10), false);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    // 0.6 s of speech, 0.6 s of pause, after a first 2 s of hiss alone.
    const bool on = t >= 2.0 && std::fmod(t - 2.0, 1.2) < 0.6;
    if (!on) continue;
    // A single speaking frame marks its whole 4800-frame piece: t = 2.05 s gives index 20.
    out.speaking[size_t(t * 10)] = true;
    // Half a sine over the 0.6 s burst: 0 at both ends, so words start and stop without a click,
    // and 1 in the middle at 0.3 s.
    const double envelope = std::sin(std::numbers::pi * std::fmod(t - 2.0, 1.2) / 0.6);
    double voice = 0;
    // Twelve harmonics from 180 to 2160 Hz, each weaker by its number.
    for (int h = 1; h <= 12; ++h) voice += std::sin(2 * std::numbers::pi * 180.0 * h * t) / h;
    for (int c = 0; c < 2; ++c) out.mix[size_t(i) * 2 + size_t(c)] += float(0.15 * envelope * voice);
  }
  return out;
}

TEST(SpectralDenoiser, SteadyHissDropsBetweenWordsAndNeverBelowTheFloor) {
  const NoisySpeech speech = noisySpeech(12);
  std::vector<float> out = speech.mix;
  SpectralDenoiser denoiser;
  for (int at = 0; at < 12 * 48000; at += 1024)
    denoiser.process(out.data() + size_t(at) * 2, std::min(1024, 12 * 48000 - at), 0.75, -20.0);
  // Compare each quiet 100 ms piece after learning (and away from the words' edges) with the input,
  // undoing the 1024-sample delay.
  int checked = 0;
  // Piece 40 starts at 4 s. Stopping one piece short keeps both the neighbour lookup and the
  // 1024-frame shift inside the buffers. A pause is six pieces long, so at most its four inner
  // ones are compared.
  for (int piece = 40; piece + 1 < int(speech.speaking.size()); ++piece) {
    if (speech.speaking[size_t(piece - 1)] || speech.speaking[size_t(piece)] || speech.speaking[size_t(piece + 1)])
      continue;
    const int from = piece * 4800;
    std::vector<float> delayedIn(speech.mix.begin() + from * 2, speech.mix.begin() + (from + 4800) * 2);
    std::vector<float> cleaned(out.begin() + (from + 1024) * 2, out.begin() + (from + 1024 + 4800) * 2);
    const double drop = test::toDb(test::rms(delayedIn, 0, 4800)) - test::toDb(test::rms(cleaned, 0, 4800));
    // On white hiss the defaults take away 12 to 14 dB (about 13.4 once settled); strength 1 reaches 16.
    EXPECT_GE(drop, 12.0) << piece;
    EXPECT_LE(drop, 20.5) << piece;  // the floor: at most 20 dB less in any bin
    ++checked;
  }
  // Guards against a loop that skips everything and so passes without comparing anything.
  EXPECT_GE(checked, 10);
  // The words themselves keep their level within a few dB.
  const int word = int(2.3 * 48000);
  // 2.3 s is 0.3 s into the first word, where its envelope peaks.
  std::vector<float> in(speech.mix.begin() + word * 2, speech.mix.begin() + (word + 4800) * 2);
  std::vector<float> kept(out.begin() + (word + 1024) * 2, out.begin() + (word + 1024 + 4800) * 2);
  EXPECT_NEAR(test::toDb(test::rms(kept, 0, 4800)), test::toDb(test::rms(in, 0, 4800)), 1.5);
}

TEST(SpectralDenoiser, DigitalSilenceLearnsNothing) {
  // Whole hops of silence before the hiss leave the denoiser exactly as new: the hiss comes out the
  // same, sample for sample, only later.
  constexpr int kSilence = 188 * SpectralDenoiser::kHop;
  std::vector<float> late = test::constantSignal(kSilence, 0.0f);
  const std::vector<float> hiss = test::whiteNoise(96000, 0.05, 14);
  late.insert(late.end(), hiss.begin(), hiss.end());
  SpectralDenoiser withSilence;
  withSilence.process(late.data(), int(late.size() / 2), 0.75, -20.0);
  std::vector<float> direct = hiss;
  SpectralDenoiser fresh;
  fresh.process(direct.data(), 96000, 0.75, -20.0);
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), late.begin() + kSilence * 2));
  // Equal outputs alone would also come from a denoiser that did nothing. The factor 0.3, about
  // -10.5 dB, shows that the hiss was really reduced.
  EXPECT_LT(test::rms(direct, 60000, 90000), 0.05 * 0.3);
}

// The denoiser as first written, one frame at a time over complex spectra and fftInPlace: the faster
// one must give its samples bit for bit.
class PlainDenoiser {
 public:
  static constexpr int kSize = SpectralDenoiser::kFrameSize;
  static constexpr int kHop = SpectralDenoiser::kHop;
  static constexpr int kBins = SpectralDenoiser::kBins;

  // The window is the square root of a Hann window and is applied before and after the transform,
  // so together they make a Hann window. At quarter-frame hops the overlapping Hann windows sum to
  // 2, which the factor 0.5 in frame() brings back to 1.
  PlainDenoiser() : window_(kSize), spectrum_(kSize) {
    for (int i = 0; i < kSize; ++i)
      window_[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kSize)));
    for (Channel& c : channels_) {
      c.input.assign(kSize, 0.0f);
      // The first kSize samples accumulate overlapping frames; the extra hop at the end holds
      // finished samples for process() to hand out.
      c.output.assign(kSize + kHop, 0.0f);
      c.smoothed.assign(kBins, 0.0);
      // Zero noise means not learned yet: frame() then takes the first estimate straight from the
      // smoothed power.
      c.noise.assign(kBins, 0.0);
      c.gains.assign(kBins, 1.0);
    }
  }

  void process(float* samples, int frames, double strength, double floorDb) {
    // NaN has to be caught first, because clamp would pass it on into the gains. A strength of 3
    // becomes 1.
    const double s = std::isnan(strength) ? 0.0 : std::clamp(strength, 0.0, 1.0);
    const double floorGain = floorDb < 0 ? std::pow(10.0, floorDb / 20.0) : 1.0;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        float& sample = samples[size_t(i) * 2 + size_t(c)];
        // The buffer is both input and output, so the sample must be stored before it is
        // overwritten.
        channels_[size_t(c)].input[size_t(kSize - kHop + position_)] = sample;
        sample = channels_[size_t(c)].output[size_t(kSize + position_)];
      }
      if (++position_ == kHop) {
        position_ = 0;
        frame(channels_[0], s, floorGain);
        frame(channels_[1], s, floorGain);
      }
    }
  }

 private:
  struct Channel {
    std::vector<float> input, output;
    std::vector<double> smoothed, noise, gains;
    // active counts frames above the silence threshold in a row and drops to 0 on a quiet one;
    // learned counts the frames used for noise learning and is not reset.
    int active = 0, learned = 0;
  };

  void frame(Channel& ch, double strength, double floorGain) {
    double energy = 0.0;
    for (int i = 0; i < kSize; ++i) {
      // The windowed sample is rounded to float before the double transform. Keeping the double
      // product would change the last bits.
      const float x = float(ch.input[size_t(i)] * window_[size_t(i)]);
      spectrum_[size_t(i)] = {double(x), 0.0};
      energy += double(x) * double(x);
    }
    // The threshold is a mean square of 1e-10, or -100 dB, taken after windowing.
    ch.active = energy / kSize > 1e-10 ? ch.active + 1 : 0;
    const int active = ch.active, learned = ch.learned;
    fftInPlace(spectrum_, false);
    for (int k = 0; k < kBins; ++k) {
      const std::complex<double> bin = spectrum_[size_t(k)];
      const double power = bin.real() * bin.real() + bin.imag() * bin.imag();
      // The first four active frames take the power as it is, so no older value lingers. Later
      // ones rise fast and fall slowly: from 1, a power of 3 gives 2 and a power of 0 gives 0.85.
      double& smoothed = ch.smoothed[size_t(k)];
      if (active > 4)
        smoothed = power > smoothed ? smoothed * 0.5 + power * 0.5 : smoothed * 0.85 + power * 0.15;
      else
        smoothed = power;
      double& noise = ch.noise[size_t(k)];
      // The estimate starts at the smoothed power, follows its minimum while learned is below 60,
      // and is then raised fourfold once, since a minimum lies below the average. Later, an
      // estimate of 1 moves to 1.05 for a smoothed power of 2, but only to 1.0015 for 10, so loud
      // sound is hardly taken for noise.
      if (active >= 4) {
        if (noise <= 0)
          noise = smoothed;
        else if (learned < 60)
          noise = std::min(smoothed, noise);
        else if (learned == 60)
          noise = 4.0 * noise;
        else if (smoothed < 3.0 * noise)
          noise = 0.95 * noise + 0.05 * smoothed;
        else
          noise = 1.0015 * noise;
      }
      // At strength 0.75, power equal to the noise gives 1 - 1.2 = -0.2, which the floor replaces;
      // four times the noise gives 0.7. The 1e-18 prevents division by zero in silence.
      double target = 1.0 - 1.6 * strength * noise / std::max(smoothed, 1e-18);
      target = floorGain > target ? floorGain : std::min(target, 1.0);
      double& gain = ch.gains[size_t(k)];
      // Gains open faster than they close: from 0.1 towards 1 gives 0.73, from 1 towards 0.1 gives
      // 0.64.
      gain = target > gain ? 0.3 * gain + 0.7 * target : 0.6 * gain + 0.4 * target;
      spectrum_[size_t(k)] *= gain;
      // The mirrored bin needs the same gain or the inverse transform would no longer be real. The
      // first and last bins have no separate partner.
      if (k > 0 && k < kBins - 1) spectrum_[size_t(kSize - k)] *= gain;
    }
    // Raised only after the loop, from the copy the bins used, so all bins of a frame see the same
    // count.
    if (active > 3) ch.learned = learned + 1;
    fftInPlace(spectrum_, true);
    std::vector<float>& out = ch.output;
    std::copy(out.begin() + kHop, out.begin() + kSize, out.begin());
    std::fill(out.begin() + (kSize - kHop), out.begin() + kSize, 0.0f);
    for (int i = 0; i < kSize; ++i) out[size_t(i)] += float(window_[size_t(i)] * spectrum_[size_t(i)].real() * 0.5);
    // The first hop has now received its last overlapping frame and is final.
    std::copy(out.begin(), out.begin() + kHop, out.begin() + kSize);
    std::copy(ch.input.begin() + kHop, ch.input.end(), ch.input.begin());
  }

  std::vector<float> window_;
  std::array<Channel, 2> channels_;
  // Shared by both channels, which therefore always complete a hop together.
  int position_ = 0;
  // Scratch space, refilled at the start of each frame() call, so the channels can share it.
  std::vector<std::complex<double>> spectrum_;
};

TEST(SpectralDenoiser, SamplesEqualThePlainDenoiserBitForBit) {
  struct Case {
    const char* name;
    std::vector<float> signal;
    double strength;
    double floorDb;
    int piece;
  };
  // Long enough to pass the 60 learning frames and the rise under loud sound.
  std::vector<float> loudAfterQuiet = test::whiteNoise(48000, 0.01, 21);
  const std::vector<float> loud = test::stereoSine(48000, 48000, 440.0, 0.9);
  loudAfterQuiet.insert(loudAfterQuiet.end(), loud.begin(), loud.end());
  // 3000 is 11 hops of 256 and 184 frames more, so the sound starts in the middle of a hop.
  std::vector<float> silenceThenPink = test::constantSignal(3000, 0.0f);
  const std::vector<float> pink = test::pinkNoise(60000, 22);
  silenceThenPink.insert(silenceThenPink.end(), pink.begin(), pink.end());
  const std::vector<Case> cases = {
      {"speech over hiss", noisySpeech(4).mix, 0.75, -20.0, 1024},
      {"loud after quiet", loudAfterQuiet, 1.0, -40.0, 777},
      {"silence then pink, no floor", silenceThenPink, 0.5, 0.0, 256},
      {"white noise, strength above 1", test::whiteNoise(40000, 0.3, 23), 3.0, -96.0, 4097},
  };
  for (const Case& c : cases) {
    for (const FftPlan::Lanes lanes : {FftPlan::Lanes::Widest, FftPlan::Lanes::Two}) {
      SCOPED_TRACE(testing::Message() << c.name << (lanes == FftPlan::Lanes::Two ? ", two lanes" : ""));
      const int frames = int(c.signal.size() / 2);
      std::vector<float> fast = c.signal, plain = c.signal;
      SpectralDenoiser denoiser(lanes);
      PlainDenoiser reference;
      for (int at = 0; at < frames; at += c.piece) {
        const int n = std::min(c.piece, frames - at);
        denoiser.process(fast.data() + size_t(at) * 2, n, c.strength, c.floorDb);
        reference.process(plain.data() + size_t(at) * 2, n, c.strength, c.floorDb);
      }
      // memcmp compares bit patterns, so even a zero of the other sign would fail.
      ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
    }
  }
}

}  // namespace
}  // namespace kd
