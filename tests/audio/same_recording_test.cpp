// Same-recording detection on music made by sox and the ffmpeg tool: a trimmed copy, copies drifting
// like two recorders, the shortest overlap, mostly silent takes, a cover and noise.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "audio/beat_detection.h"
#include "audio/same_recording.h"
#include "tempo_media.h"

namespace kd {
namespace {

// Every decode and every detection here uses this one rate, so a time in seconds times kRate gives
// an index into any of the sample vectors.
constexpr int kRate = kAnalysisSampleRate;

// The 40 s default is longer than the 30 s music and its variants, even the slowed cover at about
// 36 s, so they decode whole. Longer sources must pass their own length.
std::vector<float> decoded(const QString& path, qint64 lengthUs = 40000000) {
  QString error;
  std::vector<float> samples = decodeMonoAudio(path, 0, lengthUs, {}, &error);
  // Past the end of the file the decoder gives silence; keep the sound only.
  while (!samples.empty() && samples.back() == 0.0f) samples.pop_back();
  return samples;
}

// The music is decoded once for the whole suite and shared read-only. A test that needs altered
// samples takes its own copy.
class SameRecording : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    music_ = new std::vector<float>(decoded(test::chordsWithClicks(30.0)));
  }
  // Resetting the pointer after the delete lets a later set-up start afresh. music() dereferences
  // it, so it may be called only between set-up and tear-down.
  static void TearDownTestSuite() {
    delete music_;
    music_ = nullptr;
  }
  static const std::vector<float>& music() { return *music_; }
  // The length must match the one in SetUpTestSuite, because sox variants made from this path are
  // compared with music().
  static QString musicPath() { return test::chordsWithClicks(30.0); }

 private:
  static std::vector<float>* music_;
};

std::vector<float>* SameRecording::music_ = nullptr;

TEST_F(SameRecording, ATrimmedCopyIsOneRecordingWithItsOffset) {
  ASSERT_GT(music().size(), size_t(29 * kRate));
  const std::vector<float> trimmed =
      decoded(test::soxVariant(musicPath(), QStringLiteral("trimmed"), {QStringLiteral("trim"), QStringLiteral("2.5")}));
  const std::optional<TempoMatchResult> result = detectSameRecording(music(), trimmed, kRate);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->sameRecording);
  EXPECT_EQ(result->semitones, 0);
  EXPECT_EQ(result->alike, 1.0);
  EXPECT_TRUE(result->error.isEmpty());
  EXPECT_NEAR(result->firstBpm, 120.0, 0.5);
  EXPECT_EQ(result->secondBpm, result->firstBpm);
  ASSERT_GT(result->pairs.size(), size_t(20));
  // Sound at 10 s in the original is at 7.5 s in the copy, so second minus first is -2500000 us,
  // here within 1 ms. Beats in the cut 2.5 s would land before zero and must not be paired.
  for (const TempoMatchPair& pair : result->pairs) {
    EXPECT_NEAR(double(pair.secondUs - pair.firstUs), -2500000.0, 1000.0) << pair.firstUs;
    EXPECT_GE(pair.secondUs, 0);
    EXPECT_FALSE(pair.startsPiece);
  }
}

// With every chord at one level the energy envelope mostly follows the clicks, the same every beat;
// a raw correlation, which grows with the overlap, then preferred a small lag to the true one.
TEST_F(SameRecording, TrimmedCopiesOfLevelSteadyMusicAreOneRecording) {
  const QString steady = test::chordsWithClicks(64.0, true);
  // The music lasts 64 s, so the default 40 s would cut it and fail the size check below.
  const std::vector<float> original = decoded(steady, 70000000);
  ASSERT_GT(original.size(), size_t(63 * kRate));
  for (const char* trim : {"0.3", "2.5", "7"}) {
    const std::vector<float> trimmed = decoded(
        test::soxVariant(steady, QStringLiteral("level-trimmed-%1").arg(QLatin1String(trim)),
                         {QStringLiteral("trim"), QLatin1String(trim)}),
        70000000);
    const std::optional<TempoMatchResult> result = detectSameRecording(original, trimmed, kRate);
    ASSERT_TRUE(result.has_value()) << "trimmed " << trim << " s";
    // Without this check an empty list of pairs would pass the loop below untested.
    ASSERT_FALSE(result->pairs.empty()) << trim;
    // The trim is text in seconds and the pairs are in microseconds: "0.3" gives -300000.
    const double offset = -1e6 * std::atof(trim);
    for (const TempoMatchPair& pair : result->pairs)
      EXPECT_NEAR(double(pair.secondUs - pair.firstUs), offset, 1000.0) << "trimmed " << trim << " s at " << pair.firstUs;
  }
}

TEST_F(SameRecording, RecorderDriftGivesTheSpeedRatio) {
  const std::vector<float> fast =
      decoded(test::soxVariant(musicPath(), QStringLiteral("speed-300ppm"), {QStringLiteral("speed"), QStringLiteral("1.0003")}));
  const std::optional<TempoMatchResult> result = detectSameRecording(music(), fast, kRate);
  ASSERT_TRUE(result.has_value());
  ASSERT_GE(result->pairs.size(), size_t(2));
  // The first and last pairs span the longest time, so a timing error weighs least in the ratio.
  // Two pairs at least are needed, or the division would be by zero.
  const TempoMatchPair& a = result->pairs.front();
  const TempoMatchPair& b = result->pairs.back();
  const double ratio = double(b.secondUs - a.secondUs) / double(b.firstUs - a.firstUs);
  EXPECT_NEAR(ratio, 1.0 / 1.0003, 30e-6);
  // The faster copy has the higher tempo: about 120 BPM becomes 120.036, a difference the 0.01
  // tolerance can still tell from no change.
  EXPECT_NEAR(result->secondBpm, result->firstBpm / ratio, 0.01);

  // 50 ppm is below what counts as a speed change.
  const std::vector<float> slight =
      decoded(test::soxVariant(musicPath(), QStringLiteral("speed-50ppm"), {QStringLiteral("speed"), QStringLiteral("1.00005")}));
  const std::optional<TempoMatchResult> same = detectSameRecording(music(), slight, kRate);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->secondBpm, same->firstBpm);
  // Over 30 s, 50 ppm adds up to 1.5 ms, yet all pairs must keep the first pair's offset to within
  // 1 us.
  const qint64 offset = same->pairs.front().secondUs - same->pairs.front().firstUs;
  for (const TempoMatchPair& pair : same->pairs) EXPECT_NEAR(double(pair.secondUs - pair.firstUs), double(offset), 1.0);
}

TEST_F(SameRecording, SixSecondsOfOverlapIsEnough) {
  // At 22050 Hz, 132300 samples are exactly 6 s and the 130095 below are 5.9 s, which brackets the
  // limit. Both are literal counts and do not follow kRate.
  const std::vector<float> six(music().begin(), music().begin() + 132300);
  EXPECT_TRUE(detectSameRecording(six, six, kRate).has_value());
  const std::vector<float> shorter(music().begin(), music().begin() + 130095);
  EXPECT_FALSE(detectSameRecording(shorter, shorter, kRate).has_value());
}

TEST_F(SameRecording, MostlySilentTakesAreNotOneRecording) {
  std::vector<float> quiet = music();
  // The 7 s of sound left would be enough overlap by itself, and the take is compared with itself,
  // so only the silence can cause the refusal.
  std::fill(quiet.begin() + 7 * kRate, quiet.end(), 0.0f);
  EXPECT_FALSE(detectSameRecording(quiet, quiet, kRate).has_value());
}

TEST_F(SameRecording, ACoverOrNoiseIsNotTheSameRecording) {
  // The tempo factor slows 120 BPM to about 100 and lengthens 30 s to 36 s. The pitch is in cents,
  // so 200 raises it two semitones.
  const std::vector<float> cover = decoded(test::soxVariant(
      musicPath(), QStringLiteral("cover"),
      {QStringLiteral("tempo"), QStringLiteral("0.8333"), QStringLiteral("pitch"), QStringLiteral("200")}));
  ASSERT_GT(cover.size(), size_t(30 * kRate));
  EXPECT_FALSE(detectSameRecording(music(), cover, kRate).has_value());
  const std::vector<float> noise =
      decoded(test::lavfiSound(QStringLiteral("white-30"), QStringLiteral("anoisesrc=color=white:seed=3:amplitude=0.3"), 30.0));
  ASSERT_GT(noise.size(), size_t(29 * kRate));
  EXPECT_FALSE(detectSameRecording(music(), noise, kRate).has_value());
}

}  // namespace
}  // namespace kd
