/*
 * Tests the per-clip effect chain, the pan gains and the biquad filters. A chain test installs the
 * catalogue, builds a clip and sends interleaved stereo through applyClipAudioEffects, which works
 * in place; the AudioEffectStates passed along carries envelopes and filter memory from block to
 * block, keyed by the ids fx0, fx1 and so on. Some results are held to levels worked out by hand.
 * Others are compared bit for bit with a plain loop written in the test, so the order of the
 * floating-point operations in those loops is part of what is tested and must not be rearranged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/biquad.h"
#include "audio/clip_audio_chain.h"
#include "audio/pan_law.h"
#include "audio_test_support.h"

namespace kd {
namespace {

using test::clipWithEffects;

const QString kGain = QStringLiteral("audio.gain");
const QString kLimiter = QStringLiteral("audio.limiter");

// Works on its own copy of the samples and starts from empty states, so two calls never influence
// each other, while the blocks within one call do share memory. The last block is cut to the
// frames that remain.
std::vector<float> runChain(const Clip& clip, std::vector<float> samples, int rate, int block) {
  AudioEffectStates states;
  const int frames = int(samples.size() / 2);
  for (int at = 0; at < frames; at += block) {
    const int n = std::min(block, frames - at);
    // The sample offset is doubled because a frame holds two floats. The last argument is the
    // block's start counted at 30 per second: sample frame 1024 at 48000 Hz gives 0.64.
    applyClipAudioEffects(states, samples.data() + size_t(at) * 2, n, rate, clip, double(at) * 30.0 / rate);
  }
  return samples;
}

// The first two cases hold the same two effects in opposite order and must end at different
// levels, which fails if the chain sorts or regroups its effects.
TEST(ClipAudioChain, EffectsRunInListOrder) {
  test::installAudioCatalogue();
  struct Case {
    const char* name;
    std::vector<std::pair<QString, std::map<QString, double>>> effects;
    float expected;
  };
  const float ceiling = float(std::pow(10.0, -1.0 / 20.0));
  // 0.5 raised by 24 dB is 0.5 * 15.8489 = 7.924466. Gain first, the limiter then pulls that down
  // to its ceiling of 0.8913; limiter first, 0.5 is already under the ceiling and the raised value
  // stays. A gain of -96 dB must give the same 0.005 as -40 dB, the lower end of its range.
  const std::vector<Case> cases{
      {"gain, then limiter", {{kGain, {{"gainDb", 24}}}, {kLimiter, {{"ceiling", -1}}}}, ceiling},
      {"limiter, then gain", {{kLimiter, {{"ceiling", -1}}}, {kGain, {{"gainDb", 24}}}}, 7.924466f},
      {"gain -40", {{kGain, {{"gainDb", -40}}}}, 0.5f * float(0.01)},
      {"gain 24", {{kGain, {{"gainDb", 24}}}}, 0.5f * float(std::pow(10.0, 1.2))},
      {"gain below its range", {{kGain, {{"gainDb", -96}}}}, 0.5f * float(0.01)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> out = runChain(clipWithEffects(c.effects), test::constantSignal(4800, 0.5f), 48000, 4800);
    // Every sample is checked, the very first included, so neither effect may fade in towards its
    // level.
    for (const float v : out) ASSERT_NEAR(v, c.expected, 1e-6);
  }
}

// Each enabled denoiser adds 1024 to the lookahead and a gain adds nothing. The clip's own method
// and the free function have to agree.
TEST(ClipAudioChain, LookaheadCountsEnabledDenoisers) {
  Clip clip = clipWithEffects({{QStringLiteral("audio.denoise"), {}},
                               {kGain, {}},
                               {QStringLiteral("audio.denoise"), {}}});
  EXPECT_EQ(clip.audioLookahead(), 2048);
  EXPECT_EQ(audioLookahead(clip), 2048);
  clip.audioEffects[2].enabled = false;
  EXPECT_EQ(clip.audioLookahead(), 1024);
  EXPECT_EQ(clipWithEffects({{kGain, {}}}).audioLookahead(), 0);
}

// The squares of the two gains add up to 2 at the centre (1 + 1) and at the ends (2 + 0). Pans
// beyond -1 and 1 count as the ends, so -3 gives the gains of -1.
TEST(PanLaw, ConstantPowerAndClamped) {
  struct Case {
    double pan, left, right;
  };
  for (const Case c : {Case{0, 1, 1}, Case{-1, std::numbers::sqrt2, 0}, Case{-3, std::numbers::sqrt2, 0},
                       Case{1, 8.659560562354934e-17, std::numbers::sqrt2}}) {
    // No gain is expected to be negative, so an output that panGains left unwritten would show up
    // as -1.
    double left = -1;
    double right = -1;
    panGains(left, right, c.pan);
    EXPECT_NEAR(left, c.left, 1e-15) << c.pan;
    EXPECT_NEAR(right, c.right, 1e-15) << c.pan;
  }
  double l1, r1, l2, r2;
  panGains(l1, r1, 1);
  panGains(l2, r2, 2);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
  // The double nearest to pi/2 has a cosine of about 6.12e-17, and the square root of 2 times that
  // is this value. The tolerance of 1e-15 above cannot tell it from 0, so the exact comparison is
  // what pins it.
  EXPECT_EQ(l1, 8.659560562354934e-17);
}

// A full-scale signal lies 18 dB over the threshold of -18 dB. At a ratio of 3 two thirds of that
// are taken away, 12 dB, which leaves 10^-0.6 = 0.2512; a makeup of 6 dB lifts it to 0.5012.
TEST(ClipAudioChain, CompressorSettlesAtItsRatio) {
  test::installAudioCatalogue();
  std::vector<float> square(48000 * 2);
  // The sign flips every 24 frames, but the magnitude is 1 throughout, so the envelope settles on
  // a steady value without ripple.
  for (size_t i = 0; i < square.size() / 2; ++i) square[2 * i] = square[2 * i + 1] = (i / 24) % 2 ? 1.0f : -1.0f;
  for (const double makeup : {0.0, 6.0}) {
    const Clip clip = clipWithEffects(
        {{QStringLiteral("audio.compressor"), {{"threshold", -18}, {"ratio", 3}, {"makeup", makeup}}}});
    const std::vector<float> out = runChain(clip, square, 48000, 1024);
    const double expected = std::pow(10.0, -0.6) * std::pow(10.0, makeup / 20.0);
    // Only the last 1000 frames count, after the attack has died away.
    for (size_t i = out.size() - 2000; i < out.size(); ++i) ASSERT_NEAR(std::fabs(out[i]), expected, 1e-4) << makeup;
  }
}

// Four samples to a register and the tail of an odd block: each the plain float multiply.
TEST(ClipAudioChain, GainEqualsThePlainMultiplyBitForBit) {
  test::installAudioCatalogue();
  const std::vector<float> noise = test::whiteNoise(3001, 0.9, 8);
  for (const double db : {-6.0, 0.0, 13.5}) {
    // With four samples to a register, a block of 1 frame is all tail, 3 frames are one register
    // and two samples over, and 777 frames also leave two. At 1024 only the final block of 953
    // frames has a tail.
    for (const int block : {1, 3, 777, 1024}) {
      SCOPED_TRACE(testing::Message() << db << " dB in blocks of " << block);
      const std::vector<float> out = runChain(clipWithEffects({{kGain, {{"gainDb", db}}}}), noise, 48000, block);
      // The factor is rounded to float before the multiply. Multiplying in double and rounding
      // afterwards could give a different last bit.
      const float g = float(std::pow(10.0, db / 20.0));
      for (size_t i = 0; i < noise.size(); ++i) {
        const float expected = noise[i] * g;
        ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0) << i;
      }
    }
  }
}

// The compressor as first written, a level in decibels for every frame: the one that skips the level
// well under the threshold must give the same samples bit for bit, on either side of it and at it.
TEST(ClipAudioChain, CompressorEqualsThePlainLoopBitForBit) {
  test::installAudioCatalogue();
  struct Case {
    const char* name;
    double threshold, ratio, attack, release, makeup;
    std::vector<float> signal;
  };
  // Steady at the threshold's level itself, a hair either side of it, to meet the rounding there.
  std::vector<float> atThreshold(20000 * 2);
  for (size_t i = 0; i < atThreshold.size(); ++i)
    atThreshold[i] = float(std::pow(10.0, -18.0 / 20.0)) * (i % 7 == 0   ? 1.0000001f
                                                            : i % 7 == 1 ? 0.9999999f
                                                                         : 1.0f);
  std::vector<float> fadeIn = test::pinkNoise(30000, 5);
  // The ramp climbs from silence to three times the noise, so one signal holds both quiet and loud
  // stretches for the envelope to follow.
  for (size_t i = 0; i < fadeIn.size(); ++i) fadeIn[i] *= float(i) / float(fadeIn.size()) * 3.0f;
  const std::vector<Case> cases = {
      {"pink noise across -18 dB", -18, 3, 5, 80, 2, fadeIn},
      {"at the threshold", -18, 4, 0.1, 5, 0, atThreshold},
      {"around the silence floor", -60, 2, 1, 50, 3, test::whiteNoise(20000, 2e-6, 6)},
      {"threshold 0 dB, short times", 0, 20, 0.1, 5, 0, test::whiteNoise(20000, 1.5, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip clip = clipWithEffects({{QStringLiteral("audio.compressor"),
                                        {{"threshold", c.threshold},
                                         {"ratio", c.ratio},
                                         {"attack", c.attack},
                                         {"release", c.release},
                                         {"makeup", c.makeup}}}});
    const std::vector<float> out = runChain(clip, c.signal, 48000, 1024);
    std::vector<float> expected = c.signal;
    // Turns a time constant into the share of the envelope kept per frame: 5 ms is 240 frames, so
    // exp(-1/240) = 0.9958. A time of 0 keeps nothing, and the envelope follows the peak at once.
    const auto coefficient = [](double ms) { return ms > 0 ? std::exp(-1.0 / (ms * 0.001 * 48000)) : 0.0; };
    const double attack = coefficient(c.attack), release = coefficient(c.release);
    // A makeup of -96 dB or less means silence, not a very small factor.
    const double makeup = c.makeup <= -96.0 ? 0.0 : std::pow(10.0, c.makeup / 20.0);
    // The share of the excess that is removed: 2/3 at a ratio of 3, 0.95 at 20. Ratios below 1
    // count as 1 and remove nothing, so the effect can never expand.
    const double slope = 1.0 - 1.0 / std::max(1.0, c.ratio);
    double envelope = 0.0;
    for (size_t i = 0; i < expected.size(); i += 2) {
      // Both channels share one level, the louder of the two, and get the same gain, so the stereo
      // image does not shift.
      const double p = std::max(std::fabs(expected[i]), std::fabs(expected[i + 1]));
      const double k = envelope < p ? attack : release;
      envelope = p * (1.0 - k) + k * envelope;
      // The floor keeps log10 away from zero. 1e-6 is itself -120 dB, so the level does not jump
      // there.
      const double level = envelope <= 1e-6 ? -120.0 : 20.0 * std::log10(envelope);
      const double over = level - c.threshold;
      double g = 1.0;
      // 18 dB over at a slope of 2/3 gives a reduction of 12 dB, a factor of 0.251. A reduction of
      // 96 dB or more becomes exactly 0.
      if (over > 0) g = over * slope < 96.0 ? std::pow(10.0, -(over * slope) / 20.0) : 0.0;
      // Gain and makeup are multiplied in double and rounded to float once; applying them one
      // after the other would round twice and change bits.
      expected[i] *= float(g * makeup);
      expected[i + 1] *= float(g * makeup);
    }
    ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
  }
}

// The ceiling of -6 dB is 0.5012, and the input of 1.0 must meet it from the first frame. The
// quiet half is under the ceiling by itself, so from there on only the release shapes the output.
TEST(ClipAudioChain, LimiterCatchesAtOnceAndReleases) {
  test::installAudioCatalogue();
  const Clip clip = clipWithEffects({{kLimiter, {{"ceiling", -6}, {"release", 10}}}});
  std::vector<float> signal = test::constantSignal(4800, 1.0f);
  const std::vector<float> quiet = test::constantSignal(4800, 0.25f);
  signal.insert(signal.end(), quiet.begin(), quiet.end());
  const std::vector<float> out = runChain(clip, signal, 48000, 480);
  const double ceiling = std::pow(10.0, -6.0 / 20.0);
  EXPECT_NEAR(out[0], ceiling, 1e-6);
  EXPECT_NEAR(out[2 * 4799], ceiling, 1e-6);
  // One release time into the quiet stretch, the gain has come back by 1 - 1/e of the way to 1.
  const double g0 = ceiling;
  // The gain rises to 1 - 0.4988 * 0.3679 = 0.8165, so the output should be about 0.2041.
  const double expected = 0.25 * (1.0 - (1.0 - g0) * std::exp(-1.0));
  // A release of 10 ms is 480 frames at 48000 Hz, and this index is the 480th quiet frame.
  EXPECT_NEAR(out[2 * (4800 + 480 - 1)], expected, 2e-4);
  // Ten release times have passed by now, and what is still missing, about 6e-6, fits within the
  // tolerance.
  EXPECT_NEAR(out.back(), 0.25, 2e-5);
}

// The quiet half lasts 25 release times, long enough for the gain to sink to the full reduction of
// -30 dB, a factor of 0.0316. The loud half at about -6 dB is far over the threshold and brings
// the gain back to 1.
TEST(ClipAudioChain, NoiseGateClosesOnQuietAndOpensOnLoud) {
  test::installAudioCatalogue();
  const Clip clip = clipWithEffects({{QStringLiteral("audio.noisegate"),
                                      {{"threshold", -40}, {"reduction", -30}, {"attack", 1}, {"release", 20}}}});
  std::vector<float> signal = test::constantSignal(24000, 0.001f);  // -60 dB: closed
  const std::vector<float> loud = test::constantSignal(24000, 0.5f);
  signal.insert(signal.end(), loud.begin(), loud.end());
  const std::vector<float> out = runChain(clip, signal, 48000, 1000);
  EXPECT_NEAR(out[2 * 23999], 0.001 * std::pow(10.0, -1.5), 1e-7);
  EXPECT_NEAR(out.back(), 0.5, 1e-5);
}

// The gate as first written, its gain worked out for every frame: the one that only follows the
// envelope while the gate stays open must give the same samples bit for bit, through openings,
// closings, a gate shut from the start and frames exactly at the threshold.
TEST(ClipAudioChain, NoiseGateEqualsThePlainLoopBitForBit) {
  test::installAudioCatalogue();
  struct Case {
    const char* name;
    double threshold, reduction, attack, release;
    int block;
    std::vector<float> signal;
  };
  // Loud bursts with quiet gaps longer and shorter than the envelope's decay to the threshold.
  std::vector<float> bursts = test::pinkNoise(40000, 11);
  // The last 99 frames of each 3000 are a short gap and frames 6001 to 8999 of each 9000 a long
  // one. The envelope keeps 0.999 per frame, so it falls to 0.906 of its value over the short gap
  // and to 0.05 over the long one.
  for (size_t i = 0; i < bursts.size(); ++i) {
    const size_t frame = i / 2;
    if (frame % 9000 > 6000 || (frame % 3000 > 2900)) bursts[i] *= 1e-4f;
  }
  const float at = float(std::pow(10.0, -45.0 / 20.0));
  std::vector<float> level = test::constantSignal(8000, at);
  for (size_t i = 0; i < level.size(); i += 6) level[i] = std::nextafter(at, 0.0f);
  const std::vector<Case> cases = {
      {"bursts, default times", -45, -40, 2, 150, 1024, bursts},
      {"bursts, odd blocks, fast times", -30, -80, 0.5, 10, 333, bursts},
      {"quiet from the start", -20, -40, 2, 150, 1024, test::whiteNoise(6000, 0.01, 12)},
      {"at the threshold", -45, -20, 1, 20, 700, level},
      {"loud throughout, one-frame blocks", -60, -40, 2, 1000, 1, test::whiteNoise(3000, 0.5, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip clip = clipWithEffects({{QStringLiteral("audio.noisegate"),
                                        {{"threshold", c.threshold},
                                         {"reduction", c.reduction},
                                         {"attack", c.attack},
                                         {"release", c.release}}}});
    const std::vector<float> out = runChain(clip, c.signal, 48000, c.block);
    std::vector<float> expected = c.signal;
    // Has no branch for a time of 0, unlike the compressor's; all times in the cases above are
    // positive.
    const auto coefficient = [](double ms) { return std::exp(-1.0 / (ms * 0.001 * 48000)); };
    const double attack = coefficient(c.attack), release = coefficient(c.release);
    const double threshold = std::pow(10.0, c.threshold / 20.0), reduction = std::pow(10.0, c.reduction / 20.0);
    // The gate starts open, so a signal that is quiet from the start is faded down over the
    // release time and not cut at once.
    double envelope = 0.0, gain = 1.0;
    for (size_t i = 0; i < expected.size(); i += 2) {
      // The envelope jumps to a new peak at once and otherwise decays by a fixed factor per frame,
      // which does not depend on the attack and release settings.
      envelope = std::max(envelope * 0.999, double(std::max(std::fabs(expected[i]), std::fabs(expected[i + 1]))));
      // An envelope exactly at the threshold counts as open.
      const double target = threshold <= envelope ? 1.0 : reduction;
      // The attack time governs a rising gain, the release time a falling or steady one. With gain
      // and target both 1 the result is release + (1 - release), which is exactly 1 for the
      // coefficients used here, so a gate that has not closed yet leaves its samples unchanged.
      gain = target > gain ? gain * attack + (1.0 - attack) * target : gain * release + (1.0 - release) * target;
      expected[i] *= float(gain);
      expected[i + 1] *= float(gain);
    }
    ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
  }
}

TEST(ClipAudioChain, BiquadFrequenciesAreLimited) {
  test::installAudioCatalogue();
  // At 32000 Hz a high shelf asked for 16000 Hz acts at 0.45 x 32000 = 14400 Hz; the high-pass asked for
  // 20 Hz is above the 10 Hz floor and used as it is.
  const Clip clip = clipWithEffects({{QStringLiteral("audio.eq3"), {{"highFreq", 16000}, {"highDb", 6}}},
                                     {QStringLiteral("audio.highpass"), {{"freq", 20}}}});
  // The states are kept here, not inside runChain, because the test reads the filters the chain
  // has set up while running a block.
  AudioEffectStates states;
  std::vector<float> block = test::whiteNoise(256, 0.1, 1);
  applyClipAudioEffects(states, block.data(), 256, 32000, clip, 0);
  Biquad shelf;
  shelf.setHighShelf(32000, 14400, 6);
  // fx0 is the three-band equaliser, and its high shelf is the last of three filters, hence index
  // 2.
  const Biquad& used = states[QStringLiteral("fx0")]->biquads[2];
  EXPECT_DOUBLE_EQ(used.b0, shelf.b0);
  EXPECT_DOUBLE_EQ(used.a1, shelf.a1);
  Biquad high;
  high.setHighPass(32000, 20, 0.7071);
  EXPECT_DOUBLE_EQ(states[QStringLiteral("fx1")]->biquads[0].b0, high.b0);
  // 5 Hz counts as 10 Hz, and a peaking q of 0.01 as 0.05.
  Biquad low, ten;
  low.setHighPass(48000, 5, 0.7071);
  ten.setHighPass(48000, 10, 0.7071);
  EXPECT_EQ(low.a1, ten.a1);
  Biquad narrow, floorQ;
  narrow.setPeaking(48000, 1000, 0.01, 6);
  floorQ.setPeaking(48000, 1000, 0.05, 6);
  EXPECT_EQ(narrow.b0, floorQ.b0);
}

// The block forms keep the memory in locals; their samples and memory must be process()'s, bit for bit.
TEST(Biquad, BlockFormsEqualSampleBySample) {
  struct Case {
    const char* name;
    void (*set)(Biquad&);
    std::vector<float> signal;
  };
  std::vector<float> edges = test::stereoSine(3000, 48000, 60.0, 1.0);
  edges[100] = 1e-30f;  // subnormal territory inside the filter
  edges[101] = -1.0f;
  // The low-pass is asked for 20000 Hz although a rate of 32000 Hz only reaches 16000 Hz. The
  // rates differ between the cases because they only shape the coefficients.
  const std::vector<Case> cases = {
      {"high-pass 80 Hz on pink", [](Biquad& q) { q.setHighPass(48000, 80, 0.7071); }, test::pinkNoise(5000, 3)},
      {"peaking +12 dB on white", [](Biquad& q) { q.setPeaking(44100, 2500, 0.7, 12); }, test::whiteNoise(5000, 0.8, 4)},
      {"low-pass at the top on a full-scale sine", [](Biquad& q) { q.setLowPass(32000, 20000); }, edges},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = int(c.signal.size() / 2);
    Biquad plain, stereo, runs;
    // One setter prepares all three filters, so any difference later comes from the way the
    // samples are processed.
    for (Biquad* q : {&plain, &stereo, &runs}) c.set(*q);
    std::vector<float> expected = c.signal, byStereo = c.signal;
    // processRun takes the samples of one channel side by side, so the interleaved signal is split
    // first.
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      left[size_t(i)] = c.signal[size_t(i) * 2];
      right[size_t(i)] = c.signal[size_t(i) * 2 + 1];
    }
    // Uneven blocks, so the memory is carried between calls.
    for (int at = 0, block = 1; at < frames; at += block, block = block * 3 % 1000 + 1) {
      // The block sizes run 1, 4, 13, 40, 121, 364, 93 and so on; the last one is cut to the
      // frames left.
      const int n = std::min(block, frames - at);
      for (int i = at; i < at + n; ++i)
        for (int ch = 0; ch < 2; ++ch) expected[size_t(i) * 2 + size_t(ch)] = plain.process(ch, expected[size_t(i) * 2 + size_t(ch)]);
      stereo.processStereo(byStereo.data() + size_t(at) * 2, n);
      // Each channel has its own memory in the filter, so the left run can finish before the right
      // one starts.
      runs.processRun(0, left.data() + at, n);
      runs.processRun(1, right.data() + at, n);
    }
    ASSERT_EQ(std::memcmp(expected.data(), byStereo.data(), expected.size() * sizeof(float)), 0);
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(std::memcmp(&left[size_t(i)], &expected[size_t(i) * 2], sizeof(float)), 0) << i;
      ASSERT_EQ(std::memcmp(&right[size_t(i)], &expected[size_t(i) * 2 + 1], sizeof(float)), 0) << i;
    }
    for (int ch = 0; ch < 2; ++ch) {
      for (const Biquad* q : {&stereo, &runs}) {
        // Equal samples are not enough: a wrong memory value after the last block would only be
        // heard in the next one.
        EXPECT_EQ(std::memcmp(&q->z1[ch], &plain.z1[ch], sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&q->z2[ch], &plain.z2[ch], sizeof(double)), 0);
      }
    }
  }
}

// Sections in series over a block, two at a time a frame apart: every sample and memory must be that of
// the sections' process() taken frame by frame, for odd and even counts and blocks of one frame.
TEST(Biquad, CascadeEqualsSampleBySample) {
  std::vector<float> signal = test::pinkNoise(6000, 7);
  signal[10] = 1.0f;
  signal[11] = -1.0f;
  signal[300] = 1e-30f;
  const int frames = int(signal.size() / 2);
  // A count of 0 must leave the signal as it is, since the reference loop then does nothing
  // either. Odd counts leave one section without a partner.
  for (int count = 0; count <= 5; ++count) {
    SCOPED_TRACE(count);
    std::vector<Biquad> plain(5), cascade(5);
    for (std::vector<Biquad>* set : {&plain, &cascade}) {
      (*set)[0].setLowShelf(48000, 43.4, -9);
      (*set)[1].setPeaking(48000, 1000, 1.41, 6);
      (*set)[2].setHighPass(48000, 80, 0.7071);
      (*set)[3].setPeaking(44100, 12000, 0.3, -12);
      (*set)[4].setHighShelf(48000, 11200, 4);
    }
    std::vector<Biquad*> sections;
    // The cascade takes pointers so that it can update each section's memory in place. The vector
    // they point into does not grow afterwards, which keeps them valid.
    for (int k = 0; k < count; ++k) sections.push_back(&cascade[size_t(k)]);
    std::vector<float> expected = signal, blocked = signal;
    for (int at = 0, block = 1; at < frames; at += block, block = block * 5 % 1500 + 1) {
      // Cutting block itself, not a copy, makes the loop's step land exactly on frames.
      block = std::min(block, frames - at);
      // Each sample passes through the sections in list order before the next one is taken, which
      // the paired form has to reproduce although it works on two frames at once.
      for (int i = at; i < at + block; ++i)
        for (int ch = 0; ch < 2; ++ch)
          for (int k = 0; k < count; ++k)
            expected[size_t(i) * 2 + size_t(ch)] = plain[size_t(k)].process(ch, expected[size_t(i) * 2 + size_t(ch)]);
      Biquad::processStereoCascade(sections.data(), count, blocked.data() + size_t(at) * 2, block);
    }
    ASSERT_EQ(std::memcmp(expected.data(), blocked.data(), expected.size() * sizeof(float)), 0);
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(std::memcmp(plain[size_t(k)].z1, cascade[size_t(k)].z1, sizeof(plain[0].z1)), 0) << k;
      EXPECT_EQ(std::memcmp(plain[size_t(k)].z2, cascade[size_t(k)].z2, sizeof(plain[0].z2)), 0) << k;
    }
  }
}

// A block of no frames must neither touch the buffer nor disturb the filters, or the next real
// block would start with a click.
TEST(ClipAudioChain, EmptyBlockKeepsFilterMemory) {
  test::installAudioCatalogue();
  const Clip clip = clipWithEffects({{QStringLiteral("audio.eq3"), {{"lowDb", 6}, {"midDb", -3}, {"highDb", 4}}},
                                     {QStringLiteral("audio.highpass"), {{"freq", 200}}}});
  AudioEffectStates states;
  std::vector<float> block = test::whiteNoise(512, 0.2, 2);
  applyClipAudioEffects(states, block.data(), 512, 48000, clip, 0);
  // Holds copies of the filters, not references, so the second call cannot change what is compared
  // against.
  std::vector<Biquad> before;
  for (const char* id : {"fx0", "fx1"})
    for (const Biquad& q : states[QString::fromLatin1(id)]->biquads) before.push_back(q);
  float untouched = 0.75f;
  applyClipAudioEffects(states, &untouched, 0, 48000, clip, 10);
  EXPECT_EQ(untouched, 0.75f);
  // Counts through the snapshot in the order it was filled, effect by effect and filter by filter.
  size_t k = 0;
  for (const char* id : {"fx0", "fx1"}) {
    for (const Biquad& q : states[QString::fromLatin1(id)]->biquads) {
      for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(q.z1[c], before[k].z1[c]);
        EXPECT_EQ(q.z2[c], before[k].z2[c]);
      }
      ++k;
    }
  }
}

// The same second block is run three ways: on new states, after a first block, and after a first
// block and a release. The first and last must match exactly. All runs pass position 0, so any
// difference comes from what the states remember.
TEST(ClipAudioChain, ReleasedTableRestartsEveryEffectFresh) {
  test::installAudioCatalogue();
  const Clip clip = clipWithEffects({{QStringLiteral("audio.eq3"), {{"lowDb", 6}}},
                                     {QStringLiteral("audio.highpass"), {{"freq", 150}}},
                                     {QStringLiteral("audio.compressor"), {}},
                                     {kLimiter, {}},
                                     {QStringLiteral("audio.noisegate"), {}},
                                     {QStringLiteral("audio.denoise"), {}},
                                     {QStringLiteral("audio.echo"), {{"mix", 0.5}}},
                                     {QStringLiteral("audio.reverb"), {}},
                                     {QStringLiteral("audio.eq10"), {{"style", 2}}},
                                     {QStringLiteral("audio.pitch"), {{"semitones", 3}}},
                                     {QStringLiteral("audio.voice"), {{"voice", 8}}}});
  const std::vector<float> first = test::pinkNoise(9600, 3);
  const std::vector<float> second = test::pinkNoise(9600, 4);
  std::vector<float> fresh = second;
  AudioEffectStates freshStates;
  applyClipAudioEffects(freshStates, fresh.data(), 9600, 48000, clip, 0);

  AudioEffectStates states;
  std::vector<float> a = first;
  applyClipAudioEffects(states, a.data(), 9600, 48000, clip, 0);
  std::vector<float> continued = second;
  const AudioEffectStates copy = states;  // a copy shares the states, so it does not keep them fresh
  applyClipAudioEffects(states, continued.data(), 9600, 48000, clip, 0);
  // Makes sure the memory matters for this signal; without it the final comparison would prove
  // nothing.
  EXPECT_NE(continued, fresh);
  releaseAudioBuffers(states);
  EXPECT_TRUE(states.isEmpty());
  // Emptying states leaves the copy with its entries, one for each of the clip's 11 effects.
  EXPECT_EQ(copy.size(), 11);
  std::vector<float> restarted = second;
  applyClipAudioEffects(states, restarted.data(), 9600, 48000, clip, 0);
  EXPECT_EQ(restarted, fresh);
}

// Neither effect may alter a single bit: a type missing from the catalogue is skipped, and so is a
// gain of -12 dB that is switched off.
TEST(ClipAudioChain, UnknownAndDisabledEffectsPassThrough) {
  test::installAudioCatalogue();
  Clip clip = clipWithEffects({{QStringLiteral("audio.unknown"), {}}, {kGain, {{"gainDb", -12}}}});
  clip.audioEffects[1].enabled = false;
  const std::vector<float> in = test::whiteNoise(1000, 0.3, 5);
  EXPECT_EQ(runChain(clip, in, 48000, 1000), in);
}

}  // namespace
}  // namespace kd
