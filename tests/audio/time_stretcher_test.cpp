// The pitch-keeping time stretcher on signals made in code: unchanged sound at speed 1, seamless
// blocks, restarting after a jump, the pitch of a tone at double speed and reader failures.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/time_stretcher.h"
#include "audio_test_support.h"

namespace kd {
namespace {

constexpr int kRate = 48000;

// A reader over an interleaved stereo signal, silent outside it.
TimeStretcher::SourceReader readerOver(const std::vector<float>& signal) {
  // The reader holds a reference, so the signal has to outlive it; a temporary vector must not be
  // passed in.
  return [&signal](qint64 from, int frames, float* out) {
    const qint64 length = qint64(signal.size() / 2);
    for (int i = 0; i < frames; ++i) {
      const qint64 at = from + i;
      // Positions before the start or past the end read as zeros and still count as a successful
      // read, so a map may run beyond the signal.
      const bool inside = at >= 0 && at < length;
      out[2 * i] = inside ? signal[size_t(at) * 2] : 0.0f;
      out[2 * i + 1] = inside ? signal[size_t(at) * 2 + 1] : 0.0f;
    }
    return true;
  };
}

std::vector<float> rendered(TimeStretcher& stretcher, qint64 first, int count, const TimeStretcher::TimeMap& map,
                            const TimeStretcher::SourceReader& reader, bool* ok = nullptr) {
  // The 7.0 lies far outside the test signals, so a frame that render leaves unwritten shows up in
  // a sample comparison.
  std::vector<float> out(size_t(count) * 2, 7.0f);
  const bool result = stretcher.render(first, count, map, reader, out.data());
  if (ok) *ok = result;
  return out;
}

// Counts sign changes on the left channel between two frame positions. A cycle has two, so the
// frequency is the count / 2 / seconds.
int crossings(const std::vector<float>& samples, size_t from, size_t to) {
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if ((samples[2 * (i - 1)] < 0) != (samples[2 * i] < 0)) ++count;
  }
  return count;
}

TEST(TimeStretcher, UnstretchedSoundComesOutUnchanged) {
  const std::vector<float> noise = test::pinkNoise(4 * kRate, 11);
  TimeStretcher stretcher(kRate);
  // At 48 kHz these are 50 ms, half of that, and 12 ms; the block sizes and jumps in the tests
  // below are chosen against the hop.
  EXPECT_EQ(stretcher.windowLength(), 2400);
  EXPECT_EQ(stretcher.hop(), 1200);
  EXPECT_EQ(stretcher.searchRange(), 576);
  const auto reader = readerOver(noise);
  const auto identity = [](qint64 t) { return double(t); };
  // One stretcher serves all blocks, so its state has to carry over. The last block ends at frame
  // 147456, inside the 192000 frames of noise.
  for (qint64 first = 0; first < 3 * kRate; first += 4096) {
    const std::vector<float> out = rendered(stretcher, first, 4096, identity, reader);
    for (int i = 0; i < 4096 * 2; ++i) ASSERT_NEAR(out[size_t(i)], noise[size_t(first * 2 + i)], 1e-6) << first + i / 2;
  }
}

TEST(TimeStretcher, ConsecutiveBlocksEqualOneBlock) {
  const std::vector<float> noise = test::pinkNoise(6 * kRate, 12);
  const auto reader = readerOver(noise);
  for (const double speed : {2.0, 0.7, 1.37}) {
    const auto map = [speed](qint64 t) { return speed * double(t); };
    TimeStretcher whole(kRate);
    const std::vector<float> once = rendered(whole, 0, 2000, map, reader);
    TimeStretcher parts(kRate);
    std::vector<float> twice = rendered(parts, 0, 1000, map, reader);
    // Frame 1000 lies inside the first hop of 1200, so the second call has to go on in the middle
    // of a piece. The map gets the absolute output frame, not one counted from the block's start.
    const std::vector<float> second = rendered(parts, 1000, 1000, map, reader);
    twice.insert(twice.end(), second.begin(), second.end());
    for (size_t i = 0; i < once.size(); ++i) ASSERT_EQ(once[i], twice[i]) << speed << " at " << i / 2;
  }
}

TEST(TimeStretcher, AJumpOfMoreThanEightPiecesRestartsTheChain) {
  const std::vector<float> noise = test::pinkNoise(20 * kRate, 13);
  const auto reader = readerOver(noise);
  const auto map = [](qint64 t) { return 1.6 * double(t); };
  const int hop = TimeStretcher(kRate).hop();
  // Far ahead: the same as a new stretcher asked for that range.
  TimeStretcher jumped(kRate);
  rendered(jumped, 0, 1024, map, reader);
  // Frame 48100, about 40 pieces ahead and well past the limit of eight; the extra 100 makes the
  // range start inside a piece.
  const qint64 far = 40 * hop + 100;
  TimeStretcher fresh(kRate);
  EXPECT_EQ(rendered(jumped, far, 4096, map, reader), rendered(fresh, far, 4096, map, reader));
  // A few pieces ahead: the chain goes on, as if every frame in between had been rendered.
  TimeStretcher skipped(kRate);
  rendered(skipped, 0, 1024, map, reader);
  // Frame 7200 is six pieces ahead, within the limit. The stretcher has to work through the
  // skipped pieces, since each one's place in the source depends on those before it.
  const qint64 near = 6 * hop;
  TimeStretcher continuous(kRate);
  rendered(continuous, 0, int(near), map, reader);
  EXPECT_EQ(rendered(skipped, near, 4096, map, reader), rendered(continuous, near, 4096, map, reader));
}

TEST(TimeStretcher, DoubleSpeedKeepsThePitchAtTheAskedLength) {
  const std::vector<float> tone = test::stereoSine(12 * kRate, kRate, 440.0, 0.5);
  const auto reader = readerOver(tone);
  TimeStretcher stretcher(kRate);
  // Four seconds at double speed use eight seconds of the twelve-second tone, so the reader's
  // silence is never near.
  const int length = 4 * kRate;
  std::vector<float> out;
  for (qint64 at = 0; at < length; at += 1000) {
    const int count = int(std::min<qint64>(1000, length - at));
    const std::vector<float> block = rendered(stretcher, at, count, [](qint64 t) { return 2.0 * double(t); }, reader);
    out.insert(out.end(), block.begin(), block.end());
  }
  ASSERT_EQ(out.size(), size_t(length) * 2);
  // Leaves out the first half second: 168000 frames, 3.5 s, in which 440 Hz makes 3080 crossings.
  // Pitch that followed the speed would read 880.
  const double hz = crossings(out, kRate / 2, size_t(length)) / 2.0 / 3.5;
  EXPECT_NEAR(hz, 440.0, 440.0 * 0.005);
  EXPECT_GT(test::rms(out, length - 4800, length), 0.3);  // sound up to the last frame
}

TEST(TimeStretcher, AFailedReadStillFillsTheOutput) {
  const std::vector<float> tone = test::stereoSine(4 * kRate, kRate, 440.0, 0.5);
  const auto good = readerOver(tone);
  int calls = 0;
  // The first call fills its buffer and yet reports failure; later calls report what the real
  // reader says.
  const TimeStretcher::SourceReader failingOnce = [&](qint64 from, int frames, float* out) {
    const bool ok = good(from, frames, out);
    return ++calls == 1 ? false : ok;
  };
  TimeStretcher stretcher(kRate);
  const auto map = [](qint64 t) { return 1.5 * double(t); };
  bool ok = true;
  const std::vector<float> out = rendered(stretcher, 0, 4800, map, failingOnce, &ok);
  EXPECT_FALSE(ok);
  EXPECT_GT(test::rms(out, 1200, 4800), 0.2);
  // The earlier failure must not stick to later calls, and with no frames asked for a null output
  // is allowed.
  EXPECT_TRUE(stretcher.render(4800, 0, map, failingOnce, nullptr));
}

}  // namespace
}  // namespace kd
