// Beat detection on click tracks of known tempo made by the ffmpeg tool, its decoding protocol
// (progress, cancel, missing error text) and the progress adapter of longer jobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "audio/beat_detection.h"
#include "tempo_media.h"

namespace kd {
namespace {

// Share of true beats matched by a detected beat within ±window, and of detected beats matching a
// true one, combined into the F-measure.
double fMeasure(const std::vector<qint64>& detected, const std::vector<qint64>& truth, qint64 window) {
  if (detected.empty() || truth.empty()) return 0.0;
  std::vector<bool> taken(truth.size(), false);
  int hits = 0;
  for (qint64 beat : detected) {
    for (size_t i = 0; i < truth.size(); ++i) {
      if (!taken[i] && std::llabs(truth[i] - beat) <= window) {
        taken[i] = true;
        ++hits;
        break;
      }
    }
  }
  const double precision = double(hits) / double(detected.size());
  const double recall = double(hits) / double(truth.size());
  return hits ? 2 * precision * recall / (precision + recall) : 0.0;
}

std::vector<qint64> trueBeats(double bpm, double seconds, int every = 1) {
  std::vector<qint64> beats;
  const double period = 60.0 / bpm;
  for (int k = 0; 0.25 + k * period < seconds; k += every) beats.push_back(std::llround((0.25 + k * period) * 1e6));
  return beats;
}

TEST(BeatDetection, ClickTracksGiveTheirTempoBeatsAndDownbeat) {
  for (const double bpm : {120.0, 100.0}) {
    const QString path = test::clickTrack(bpm, 30.0);
    ASSERT_FALSE(path.isEmpty());
    QString error;
    const BeatAnalysis beats = detectBeats(path, 30000000, {}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_NEAR(beats.bpm, bpm, 0.3);
    ASSERT_GT(beats.beats.size(), size_t(40));
    const double period = 60e6 / bpm;
    for (qint64 beat : beats.beats) {
      const double k = std::round((double(beat) - 250000.0) / period);
      EXPECT_NEAR(double(beat), 250000.0 + k * period, 15000.0) << bpm << " BPM, beat at " << beat;
    }
    EXPECT_EQ(beats.firstDownbeat, 0) << bpm;
  }
  // The first bar starts one beat later when the kick does (the first detected beat is the first click).
  const BeatAnalysis later = detectBeats(test::clickTrack(120.0, 30.0, 1), 30000000, {}, nullptr);
  ASSERT_FALSE(later.beats.empty());
  ASSERT_NEAR(double(later.beats.front()), 250000.0, 15000.0);
  EXPECT_EQ(later.firstDownbeat, 1);
}

TEST(BeatDetection, TempoTableKeepsTheTempoOrAnOctaveOfIt) {
  for (const double bpm : {60.0, 90.0, 100.0, 120.0, 140.0, 174.0, 200.0}) {
    const QString path = test::clickTrack(bpm, 30.0);
    ASSERT_FALSE(path.isEmpty());
    const BeatAnalysis beats = detectBeats(path, 30000000, {}, nullptr);
    // The tempo comes from the spacing of all tracked beats, not from whole-frame lags (11.6 ms
    // each), so it holds at the fast end too (174 BPM once read 173.4).
    const double tolerance = 0.5;
    const bool same = std::abs(beats.bpm - bpm) <= tolerance;
    const bool half = std::abs(beats.bpm - bpm / 2) <= tolerance;
    const bool twice = std::abs(beats.bpm - bpm * 2) <= tolerance;
    EXPECT_TRUE(same || half || twice) << bpm << " BPM detected as " << beats.bpm;
    // Counted against every other true beat when the result is half the tempo (either phase).
    const std::vector<qint64> truth = trueBeats(twice ? bpm * 2 : bpm, 30.0);
    double score = fMeasure(beats.beats, truth, 70000);
    if (half) {
      std::vector<qint64> odd;
      std::vector<qint64> even;
      for (size_t i = 0; i < truth.size(); ++i) (i % 2 ? odd : even).push_back(truth[i]);
      score = std::max(fMeasure(beats.beats, even, 70000), fMeasure(beats.beats, odd, 70000));
    }
    EXPECT_GE(score, 0.95) << bpm << " BPM (" << (same ? "tempo" : half ? "half" : "double") << ")";
  }
}

TEST(BeatDetection, SilenceHasNoSteadyBeat) {
  const QString path = test::lavfiSound(QStringLiteral("silence-5"), QStringLiteral("anullsrc=channel_layout=mono"), 5.0);
  ASSERT_FALSE(path.isEmpty());
  QString error;
  const BeatAnalysis beats = detectBeats(path, 5000000, {}, &error);
  EXPECT_EQ(beats, BeatAnalysis{});
  EXPECT_EQ(error, QStringLiteral("No steady beat found. Beat detection works best on music with drums."));
  EXPECT_EQ(analyseBeats(std::vector<float>(22050, 0.5f), 0), BeatAnalysis{});
  EXPECT_EQ(analyseBeats(std::vector<float>(1000, 0.5f), 22050), BeatAnalysis{});
}

TEST(BeatDetection, DecodingReportsProgressPerSecondAndCancels) {
  const QString path = test::clickTrack(120.0, 30.0);
  std::vector<std::pair<qint64, qint64>> calls;
  QString error;
  const std::vector<float> samples = decodeMonoAudio(
      path, 1000000, 2500000,
      [&](qint64 done, qint64 total) {
        calls.emplace_back(done, total);
        return true;
      },
      &error);
  EXPECT_EQ(samples.size(), size_t(55125));
  EXPECT_EQ(calls, (std::vector<std::pair<qint64, qint64>>{{0, 55125}, {22050, 55125}, {44100, 55125}}));

  const std::vector<float> cancelled = decodeMonoAudio(path, 0, 2500000, [](qint64, qint64) { return false; }, &error);
  EXPECT_TRUE(cancelled.empty());
  EXPECT_EQ(error, QStringLiteral("Beat detection cancelled."));
}

TEST(BeatDetection, FailuresWithoutAnErrorTextAreSafe) {
  const QString path = test::clickTrack(120.0, 30.0);
  const auto cancel = [](qint64, qint64) { return false; };
  EXPECT_TRUE(decodeMonoAudio(QStringLiteral("/no/such/file.wav"), 0, 1000000, {}, nullptr).empty());
  EXPECT_TRUE(decodeMonoAudio(path, 0, 0, {}, nullptr).empty());
  EXPECT_TRUE(decodeMonoAudio(path, 0, 2000000, cancel, nullptr).empty());
  EXPECT_EQ(detectBeats(QStringLiteral("/no/such/file.wav"), 1000000, {}, nullptr), BeatAnalysis{});
  EXPECT_EQ(detectBeats(path, 0, {}, nullptr), BeatAnalysis{});
  EXPECT_EQ(detectBeats(path, 2000000, cancel, nullptr), BeatAnalysis{});

  QString error;
  EXPECT_TRUE(decodeMonoAudio(path, 0, -5, {}, &error).empty());
  EXPECT_EQ(error, QStringLiteral("The file has no audio to analyse."));
  error.clear();
  EXPECT_TRUE(decodeMonoAudio(QStringLiteral("/no/such/file.wav"), 0, 1000000, {}, &error).empty());
  EXPECT_FALSE(error.isEmpty());
}

TEST(BeatDetection, ScaledProgressReportsAStretchOfALargerJob) {
  std::vector<std::pair<qint64, qint64>> seen;
  const AnalysisProgress outer = [&](qint64 done, qint64 total) {
    seen.emplace_back(done, total);
    return done < 2000;
  };
  const AnalysisProgress scaled = scaledProgress(outer, 1000, 500, 3000);
  EXPECT_TRUE(scaled(50, 100));
  EXPECT_FALSE(scaled(7, 0));  // a total of 0 divides by 1: 1000 + 7 * 500, and outer's answer comes back
  EXPECT_EQ(seen, (std::vector<std::pair<qint64, qint64>>{{1250, 3000}, {4500, 3000}}));
  const AnalysisProgress none;
  EXPECT_TRUE(scaledProgress(none, 0, 10, 10)(5, 10));
}

}  // namespace
}  // namespace kd
