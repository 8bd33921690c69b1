/*
 * Tests how highlights are measured in a recording and then chosen. analyzeHighlights runs on
 * small media files made on the spot, whose level, brightness and motion can be worked out by
 * hand. The choosing tests skip that stage: withBursts builds the signals directly, and these go
 * through scoring and peak picking to become moments. Signals are counted in steps of 250 ms while
 * moments are in microseconds, so a burst at step 40 lies at 10 s.
 */
#include "smart/highlights.h"

#include <gtest/gtest.h>

#include <cmath>

#include "smart/smart_media.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Hand-made measurements: a flat recording with a loud, changing burst at each given step.
HighlightSignals withBursts(int steps, const std::vector<int>& bursts, int width = 4) {
  HighlightSignals s;
  s.levelDb.assign(size_t(steps), -40.0);
  s.pictureChange.assign(size_t(steps), 2.0);
  s.residualChange.assign(size_t(steps), 0.1);
  s.soundBrightness.assign(size_t(steps), 0.1);
  s.sceneCut.assign(size_t(steps), false);
  // A constant recording scores 0 at each step, as the flat case in ScoresAndMedians shows, so the
  // quiet part is kept slightly uneven: -40.00, -39.99, -39.98 dB.
  for (size_t i = 0; i < size_t(steps); ++i) s.levelDb[i] += 0.01 * double(i % 3);  // a little spread
  for (const int b : bursts) {
    // A burst near the end stops at the last step, which keeps the indices inside the vectors.
    for (int k = b; k < std::min(steps, b + width); ++k) {
      s.levelDb[size_t(k)] = -10.0;
      s.residualChange[size_t(k)] = 0.8;
      s.soundBrightness[size_t(k)] = 0.5;
    }
  }
  return s;
}

TEST(HighlightSignals, MeasuresStepsOfAFile) {
  const QString sine = test::makeMedia(QStringLiteral("sine1k.wav"),
                                       {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("aevalsrc='sin(2*PI*1000*t)|sin(2*PI*1000*t)':s=16000:d=2")});
  ASSERT_FALSE(sine.isEmpty());
  QString error;
  const HighlightSignals s = analyzeHighlights(sine, 0, 999'000, {}, &error);
  // Only whole steps count: 999 ms holds three of 250 ms and the remaining 249 ms are dropped. For
  // the same reason the 249 ms range below comes back empty.
  ASSERT_EQ(s.levelDb.size(), 3u);
  // The RMS of a full-scale sine is 1/sqrt(2), and 20 * log10(0.7071) = -3.01 dB.
  EXPECT_NEAR(s.levelDb[1], -3.01, 0.05);
  // For a sampled sine, the power of the sample-to-sample difference divided by the power of the
  // signal is 4 * sin^2(pi * frequency / rate), here about 0.152.
  EXPECT_NEAR(s.soundBrightness[1], 4 * std::pow(std::sin(M_PI * 1000 / 16000), 2), 0.005);
  EXPECT_EQ(s.pictureChange[0], 0.0);
  EXPECT_FALSE(s.sceneCut[0]);
  EXPECT_EQ(s.stepUs, 250000);
  EXPECT_TRUE(analyzeHighlights(sine, 0, 249'000, {}, nullptr).levelDb.empty());

  const QString quiet = test::makeMedia(QStringLiteral("quiet1.wav"), {QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                                        QStringLiteral("-i"), QStringLiteral("anullsrc=r=16000"),
                                                                        QStringLiteral("-t"), QStringLiteral("1")});
  const HighlightSignals silent = analyzeHighlights(quiet, 0, 1'000'000, {}, nullptr);
  ASSERT_EQ(silent.levelDb.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Digital silence has no finite level in dB, so it is reported as the floor of -90.
    EXPECT_EQ(silent.levelDb[i], -90.0);
    EXPECT_EQ(silent.soundBrightness[i], 0.0);
  }
  // The callback asks for a stop by returning false. Steps measured before that are discarded, so
  // the caller gets an empty result with a message, not a partial one.
  const HighlightSignals cancelled = analyzeHighlights(sine, 0, 2'000'000, [](qint64 i, qint64) { return i < 2; }, &error);
  EXPECT_TRUE(cancelled.levelDb.empty());
  EXPECT_EQ(error, QStringLiteral("Cancelled."));

  // A pan of a still picture leaves little once shifted; the raw change is large.
  const QString pan = test::makeMedia(
      QStringLiteral("pan.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=800x200:d=1"),
       QStringLiteral("-vf"), QStringLiteral("loop=loop=100:size=1,crop=192:108:x='n*4':y=40,fps=25"),
       QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
  // The crop window moves 4 pixels a frame at 25 frames a second, which is about 25 pixels in a
  // step.
  const HighlightSignals panned = analyzeHighlights(pan, 0, 2'000'000, {}, nullptr);
  ASSERT_EQ(panned.pictureChange.size(), 8u);
  EXPECT_GT(panned.pictureChange[2], 5.0);
  EXPECT_LT(panned.residualChange[2], 0.5);
}

TEST(BestMoments, ScoresAndMedians) {
  // With an even count the upper of the two middle values is taken: 3, not the mean 2.5.
  EXPECT_EQ(median({1, 4, 2, 3}), 3.0);
  EXPECT_EQ(median({}), 0.0);
  const std::vector<double> z = robustZScores({0, 0, 0, 1, 100, -100});
  // Scores are limited to the range -2 to 4, so the outliers 100 and -100 land exactly on its
  // ends.
  EXPECT_EQ(*std::max_element(z.begin(), z.end()), 4.0);
  EXPECT_EQ(*std::min_element(z.begin(), z.end()), -2.0);

  HighlightSignals flat;
  flat.levelDb.assign(40, -30.0);
  flat.pictureChange.assign(40, 3.0);
  for (const double v : highlightScoreCurve(flat)) EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(findBestMoments({flat}, {}).empty());
  EXPECT_TRUE(findBestMoments({}, {}).empty());
  EXPECT_TRUE(pickMomentsForTotal({}, {}, 30'000'000).empty());
  EXPECT_TRUE(pickPositiveMoments({HighlightSignals{}}, {}, 3, 5'000'000).empty());
}

TEST(BestMoments, PickForATotal) {
  const std::vector<HighlightSignals> signals{withBursts(400, {40, 120, 200, 280, 360})};
  struct Case {
    qint64 total;
    size_t count;
    qint64 each;
  };
  // Count times length gives the total: 4 x 15 s, 1 x 20 s, 3 x 12.5 s. The recording has five
  // bursts in 100 s, so it is the total that limits the count.
  for (const Case c : {Case{60'000'000, 4, 15'000'000}, Case{20'000'000, 1, 20'000'000}, Case{37'500'000, 3, 12'500'000}}) {
    SCOPED_TRACE(c.total);
    const std::vector<Moment> moments = pickMomentsForTotal(signals, {}, c.total);
    ASSERT_EQ(moments.size(), c.count);
    for (size_t i = 1; i < moments.size(); ++i) EXPECT_LT(moments[i - 1].startUs, moments[i].startUs);
    for (const Moment& m : moments) EXPECT_NEAR(double(m.endUs - m.startUs), double(c.each), 2'000'000.0);
  }
  // More than fit without overlap: fewer come back.
  EXPECT_LT(pickMoments({withBursts(40, {10})}, {}, 5, 4'000'000).size(), 5u);

  // A transcript without final punctuation and with small gaps is one sentence; its bounds are used
  // only within 3 s of the window's.
  std::vector<TranscriptWord> words;
  // The words run from 9.0 s to 15.9 s with gaps of 100 ms. The burst covers 11 s to 13 s, so both
  // ends of a 4 s window around it are near enough to the sentence's.
  for (qint64 t = 9'000'000; t < 16'000'000; t += 500'000) words.push_back({QStringLiteral("word"), t, t + 400'000, 1.0});
  const std::vector<HighlightSignals> one{withBursts(100, {44}, 8)};
  const std::vector<Moment> near = pickMoments(one, {words}, 1, 4'000'000);
  ASSERT_EQ(near.size(), 1u);
  // The sentence is widened by 100 ms before its first word and 150 ms after its last.
  EXPECT_EQ(near[0].startUs, 9'000'000 - 100'000);
  EXPECT_EQ(near[0].endUs, 15'900'000 + 150'000);
  std::vector<TranscriptWord> far{{QStringLiteral("far"), 20'000'000, 21'000'000, 1.0}};
  const std::vector<Moment> unmoved = pickMoments(one, {far}, 1, 4'000'000);
  ASSERT_EQ(unmoved.size(), 1u);
  EXPECT_EQ(unmoved[0].endUs - unmoved[0].startUs, 4'000'000);
}

TEST(BestMoments, PeaksUnderTwoFifthsOfTheBestAreDropped) {
  struct Case {
    std::vector<double> scores;
    std::vector<double> kept;
  };
  // The threshold is the larger of 0.5 and 0.4 times the best score, and a score equal to it is
  // kept. With a best score of 1.0 the share would be 0.4, so 0.5 applies.
  const Case cases[] = {
      {{1.9, 5.0, 2.0}, {5.0, 2.0}},  // the top peak of 5 sets the threshold to 2.0
      {{0.49, 1.0, 0.5}, {1.0, 0.5}},  // never under 0.5
      {{3.0, 3.0}, {3.0, 3.0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<ScorePeak> peaks;
    for (std::size_t i = 0; i < c.scores.size(); ++i) peaks.push_back({0, qint64(i), c.scores[i]});
    std::vector<double> kept;
    for (const ScorePeak& peak : strongPeaks(peaks)) kept.push_back(peak.score);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(BestMoments, FindBestMomentsThresholdLengthsAndBeats) {
  const std::vector<HighlightSignals> bursts{withBursts(240, {30, 120, 200})};
  MomentOptions options;
  options.totalUs = 30'000'000;
  const std::vector<Moment> moments = findBestMoments(bursts, options);
  ASSERT_FALSE(moments.empty());
  qint64 total = 0;
  for (const Moment& m : moments) {
    EXPECT_GE(m.endUs - m.startUs, options.shortestUs / 2);
    EXPECT_LE(m.endUs - m.startUs, options.longestUs);
    total += m.endUs - m.startUs;
  }
  EXPECT_LE(total, options.totalUs + options.shortestUs / 2);
  // The last moment is cut to what is left of the total plus half the shortest.
  // Narrow bursts get the shortest length, 2 s; of a 2.5 s total only 0.5 s + 1 s is left for the next.
  options.totalUs = 2'500'000;
  const std::vector<Moment> cut = findBestMoments(bursts, options);
  ASSERT_EQ(cut.size(), 2u);
  std::vector<qint64> lengths{cut[0].endUs - cut[0].startUs, cut[1].endUs - cut[1].startUs};
  // Sorted so that the check does not depend on which of the two moments comes first.
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<qint64>{1'500'000, 2'000'000}));

  // Beats every 0.5 s: moments of 3.2 s and 4.1 s become 3.0 s and 4.0 s around their old middles.
  HighlightSignals two = withBursts(200, {20, 120}, 13);
  two.sceneCut.assign(200, false);
  MomentOptions beats;
  beats.totalUs = 7'300'000;
  beats.shortestUs = 2'000'000;
  beats.longestUs = 4'100'000;
  for (qint64 t = 500'000; t <= 30'000'000; t += 500'000) beats.beatTimesUs.push_back(t);
  MomentOptions plain = beats;
  plain.beatTimesUs.clear();
  const std::vector<Moment> unfitted = findBestMoments({two}, plain);
  const std::vector<Moment> fitted = findBestMoments({two}, beats);
  ASSERT_EQ(unfitted.size(), fitted.size());
  qint64 out = 0;
  for (size_t i = 0; i < fitted.size(); ++i) {
    const qint64 length = fitted[i].endUs - fitted[i].startUs;
    out += length;
    // The moments play one after another, so the running sum is the time of the cut in the result,
    // ending at 7.0 s. This sum must fall on a beat, not the position in the recording.
    EXPECT_EQ(out % 500'000, 0) << i;  // every cut on a beat
    EXPECT_NEAR(double(fitted[i].startUs + fitted[i].endUs) / 2, double(unfitted[i].startUs + unfitted[i].endUs) / 2,
                250'001.0);
  }
  MomentOptions oneBeat = beats;
  oneBeat.beatTimesUs = {1'000'000};
  EXPECT_EQ(findBestMoments({two}, oneBeat).size(), unfitted.size());
  MomentOptions noBeats = beats;
  // A list with entries but none after time 0 yields no moments, unlike the empty list in plain,
  // which just turns the fitting off.
  noBeats.beatTimesUs = {-1, 0};
  EXPECT_TRUE(findBestMoments({two}, noBeats).empty());
}

}  // namespace
}  // namespace kd
