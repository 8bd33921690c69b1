// Tempo and key matching end to end on music made by sox and the ffmpeg tool: a cover at another
// tempo and key, a take that drops eight seconds, noise and a trimmed copy; and the pieces of the
// engine (key shift, tempo candidates, fine timing, splitting at jumps, cancelling).

#include <gtest/gtest.h>

#include <QLocale>

#include <atomic>
#include <cmath>
#include <vector>

#include "audio/tempo_match.h"
#include "audio/time_map_fine_timing.h"
#include "audio/time_map_jumps.h"
#include "tempo_media.h"

namespace kd {
namespace {

// Times in the results and ranges are in microseconds.
constexpr qint64 kSecond = 1000000;

QString songA() { return test::chordsWithClicks(64.0); }
// The tempo effect stretches time without touching pitch: 64 s / 0.8333 is about 76.8 s, and 120
// bpm becomes 100. The pitch effect counts in cents, so 200 is two semitones.
QString coverB() {
  return test::soxVariant(songA(), QStringLiteral("cover-64"),
                          {QStringLiteral("tempo"), QStringLiteral("0.8333"), QStringLiteral("pitch"), QStringLiteral("200")});
}
// Positions marked with = count from the start of the file, so this keeps 0 to 16 s, drops 16 to
// 24 s and keeps the rest, 56 s in all.
QString jumpJ() {
  return test::soxVariant(songA(), QStringLiteral("jump-64"),
                          {QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("=16"), QStringLiteral("=24")});
}

// Both ranges start at 0, so the pair times are also times in the files.
TempoMatchResult match(const QString& first, qint64 firstLength, const QString& second, qint64 secondLength) {
  return analyseTempoMatchOfRanges({first, 0, firstLength}, {second, 0, secondLength}, {});
}

TEST(TempoMatch, ACoverFollowsAtItsTempoAndKey) {
  const TempoMatchResult result = match(songA(), 64 * kSecond, coverB(), 77 * kSecond);
  EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  EXPECT_NEAR(result.firstBpm, 120.0, 1.0);
  EXPECT_NEAR(result.secondBpm, 100.0, 1.0);
  EXPECT_EQ(result.semitones, 2);
  EXPECT_FALSE(result.sameRecording);
  EXPECT_GT(result.alike, 0.45);
  // Keeps the loop below from passing on an empty or very short list.
  ASSERT_GT(result.pairs.size(), size_t(11));
  for (const TempoMatchPair& pair : result.pairs) {
    // 1.2 is 1 / 0.8333: music at 10 s in the song is at 12 s in the cover, give or take 50 ms.
    EXPECT_NEAR(double(pair.secondUs), 1.2 * double(pair.firstUs), 50000.0) << pair.firstUs;
  }
}

TEST(TempoMatch, ADroppedPassageStartsASecondPiece) {
  const TempoMatchResult result = match(songA(), 64 * kSecond, jumpJ(), 56 * kSecond);
  EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  EXPECT_EQ(result.pieceCount(), 2);
  qint64 lastOfFirstPiece = 0;
  // Pairs from 16 to 24 s are not checked for position, since that music is absent from the
  // shortened take. After it, 30 s in the song must meet 22 s.
  for (const TempoMatchPair& pair : result.pairs) {
    if (pair.firstUs < 16 * kSecond) {
      EXPECT_NEAR(double(pair.secondUs), double(pair.firstUs), 50000.0);
    } else if (pair.firstUs > 24 * kSecond) {
      EXPECT_NEAR(double(pair.secondUs), double(pair.firstUs - 8 * kSecond), 50000.0);
    }
    // 20 s is the middle of the dropped passage. The last pair before it that does not open a
    // piece shows where the first piece ends.
    if (!pair.startsPiece && pair.firstUs < 20 * kSecond) lastOfFirstPiece = pair.firstUs;
  }
  // The fine-timed map was cut where J jumps.
  EXPECT_NEAR(double(lastOfFirstPiece), 16.0 * kSecond, 1.5 * kSecond);
}

TEST(TempoMatch, NoiseIsNotTheSameMusic) {
  const QString noise = test::lavfiSound(QStringLiteral("white-64"),
                                         QStringLiteral("anoisesrc=color=white:seed=5:amplitude=0.3"), 64.0);
  const TempoMatchResult result = match(songA(), 64 * kSecond, noise, 64 * kSecond);
  EXPECT_TRUE(result.pairs.empty());
  // Noise may fail at either stage: no steady beat is found, or chance beats are found but the
  // chords do not match. Both refusals are right.
  EXPECT_TRUE(result.error ==
                  QStringLiteral("No steady beat found in one of the recordings. Matching the tempo works on music "
                                 "with a beat.") ||
              result.error == QStringLiteral(
                                  "The two recordings do not seem to play the same music: their chords do not match."))
      << result.error.toStdString();
}

// Cutting 2.5 s from the front leaves the sound itself unchanged, so the pair must be recognised
// as one recording, with no key shift and a likeness of exactly 1.
TEST(TempoMatch, OneRecordingSkipsTheChordsAndPairTimesAreSourceTimes) {
  const QString trimmed = test::soxVariant(songA(), QStringLiteral("trimmed-64"), {QStringLiteral("trim"), QStringLiteral("2.5")});
  const TempoMatchResult whole = match(songA(), 64 * kSecond, trimmed, 62 * kSecond);
  EXPECT_TRUE(whole.sameRecording);
  EXPECT_EQ(whole.semitones, 0);
  EXPECT_EQ(whole.alike, 1.0);
  ASSERT_FALSE(whole.pairs.empty());

  // Ranges: the entry's pairs are the analysis pairs plus each range's start.
  const TempoMatchSource first{songA(), 3 * kSecond, 20 * kSecond};
  const TempoMatchSource second{trimmed, 1 * kSecond, 20 * kSecond};
  const TempoMatchResult ranged = analyseTempoMatchOfRanges(first, second, {});
  // Decodes the same ranges by hand, so these pair times count from the first decoded sample.
  const TempoMatchResult plain = analyseTempoMatch(decodeMonoAudio(first.path, first.startUs, first.lengthUs, {}, nullptr),
                                                   decodeMonoAudio(second.path, second.startUs, second.lengthUs, {}, nullptr),
                                                   kAnalysisSampleRate);
  ASSERT_EQ(ranged.pairs.size(), plain.pairs.size());
  ASSERT_FALSE(plain.pairs.empty());
  for (size_t i = 0; i < plain.pairs.size(); ++i) {
    // The offset is whole microseconds added to a whole number, so the comparison can be exact.
    EXPECT_EQ(ranged.pairs[i].firstUs, plain.pairs[i].firstUs + first.startUs);
    EXPECT_EQ(ranged.pairs[i].secondUs, plain.pairs[i].secondUs + second.startUs);
  }
  // The same music 0.5 s later in the range's own time is 2.5 s earlier in the trimmed file.
  EXPECT_NEAR(double(ranged.pairs.front().secondUs - ranged.pairs.front().firstUs), -2.5 * kSecond, 1000.0);
}

TEST(TempoMatch, CancellingStopsBetweenStages) {
  // The flag is set before the analysis starts, so the run must stop without producing any pairs.
  std::atomic<bool> cancel{true};
  const std::vector<float> a = decodeMonoAudio(songA(), 0, 20 * kSecond, {}, nullptr);
  const std::vector<float> b = decodeMonoAudio(coverB(), 0, 20 * kSecond, {}, nullptr);
  const TempoMatchResult stopped = analyseTempoMatch(a, b, kAnalysisSampleRate, &cancel);
  EXPECT_TRUE(stopped.pairs.empty());
  EXPECT_EQ(stopped.error, QStringLiteral("Matching the tempo was cancelled."));
  int calls = 0;
  // The callback agrees twice and refuses on the third call. A count of exactly 3 shows that it is
  // not asked again after refusing.
  const TempoMatchResult early = analyseTempoMatchOfRanges({songA(), 0, 64 * kSecond}, {coverB(), 0, 77 * kSecond},
                                                           [&](qint64, qint64) { return ++calls < 3; });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(early.error, QStringLiteral("Beat detection cancelled."));
  // The stop came during beat detection, so no tempo may be left in the result.
  EXPECT_EQ(early.firstBpm, 0.0);
}

TEST(TempoMatchPieces, ChordAlignmentsOfMoreThanSixteenMillionPairsAreRefused) {
  QString error;
  // 4000 by 4000 is exactly 16,000,000 and still fits; 4001 by 4000 is 16,004,000 and does not.
  EXPECT_TRUE(alignmentFits(4000, 4000, &error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_FALSE(alignmentFits(9000, 9000, &error));
  // The limit is formatted with the default locale, as digit grouping differs between systems and
  // a fixed text would fail on some of them.
  EXPECT_EQ(error, QStringLiteral("The clips are too long to match: 9000 by 9000 beats is more than the %1 beat "
                                  "pairs that can be compared. Use shorter clips.")
                       .arg(QLocale().toString(qint64(16000000))));
  // The caller may pass no error string when only the answer matters.
  EXPECT_FALSE(alignmentFits(4001, 4000, nullptr));
}

TEST(TempoMatchPieces, KeyShiftsAndTempoCandidates) {
  EXPECT_EQ(semitonesOfShift(0), 0);
  EXPECT_EQ(semitonesOfShift(6), 6);
  // Shifts above 6 are read as going down: 7 - 12 = -5. The result stays between -5 and 6.
  EXPECT_EQ(semitonesOfShift(7), -5);
  EXPECT_EQ(semitonesOfShift(11), -1);
  const std::vector<double> beats{0, 1, 2, 3, 4, 5};
  // A tempo ratio of 1.45 still counts as the same beat level, whichever side is faster.
  EXPECT_EQ(tempoCandidates(beats, beats, 100, 145).size(), size_t(1));
  EXPECT_EQ(tempoCandidates(beats, beats, 145, 100).size(), size_t(1));
  // At 1.46 the faster side may be counting twice as many beats, so its list is thinned to every
  // other beat. It is not known which half falls on the slower side's beats, so both are offered.
  const auto doubled = tempoCandidates(beats, beats, 100, 146);
  ASSERT_EQ(doubled.size(), size_t(2));
  EXPECT_EQ(doubled[0].second, (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(doubled[1].second, (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(doubled[0].first, beats);
  const auto halved = tempoCandidates(beats, beats, 146, 100);
  // The same with the sides exchanged: now the first list is thinned.
  ASSERT_EQ(halved.size(), size_t(2));
  EXPECT_EQ(halved[1].first, (std::vector<double>{1, 3, 5}));
}

TEST(TempoMatchPieces, FineTimingGridAndSmoothing) {
  // All-zero features give no evidence for moving a point, so any change to a straight map would
  // come from the timing code itself.
  const std::vector<OnsetRow> onsets(3000);
  const std::vector<ChromaRow> chroma(800);
  const auto line = [](double from, double to, double step) {
    TimeMap map;
    // The small margin keeps the end point even when repeated adding of the step overshoots it
    // slightly.
    for (double x = from; x <= to + 1e-9; x += step) map.emplace_back(x, 1.0 + 1.1 * x);
    return map;
  };
  // One point has no slope to work from and must come back as it is.
  EXPECT_EQ(fineTuneTimeMap({{2.0, 3.0}}, onsets, onsets, 86.1, 0, chroma, chroma, 22050), (TimeMap{{2.0, 3.0}}));
  // Too short for the onset tracking: phases 1 to 4 keep a straight line as it is.
  const TimeMap shortMap = line(1.0, 4.5, 0.5);
  const TimeMap shortOut = fineTuneTimeMap(shortMap, onsets, onsets, 86.1, 0, chroma, chroma, 22050);
  ASSERT_EQ(shortOut.size(), shortMap.size());
  for (size_t i = 0; i < shortMap.size(); ++i) {
    EXPECT_DOUBLE_EQ(shortOut[i].first, shortMap[i].first);
    EXPECT_NEAR(shortOut[i].second, shortMap[i].second, 1e-9);
  }
  const TimeMap longOut = fineTuneTimeMap(line(1.0, 11.0, 0.5), onsets, onsets, 86.1, 0, chroma, chroma, 22050);
  // The longer map is resampled every 0.25 s: 10 s / 0.25 + 1 = 41 points, where the input had 21.
  // The short map above keeps its own eight.
  ASSERT_EQ(longOut.size(), size_t(41));
  for (size_t i = 0; i < longOut.size(); ++i) {
    EXPECT_NEAR(longOut[i].first, 1.0 + 0.25 * double(i), 1e-9);
    EXPECT_NEAR(longOut[i].second, 1.0 + 1.1 * longOut[i].first, 1e-6);
  }
  const std::vector<double> straight{1, 2, 3, 4, 5, 6};
  // A straight line has second differences of zero, so there is nothing to smooth, not even at the
  // ends.
  const std::vector<double> smoothed = smoothSecondDifferences(straight, 4.0);
  for (size_t i = 0; i < straight.size(); ++i) EXPECT_NEAR(smoothed[i], straight[i], 1e-9);
  // The lone 1 is pulled below half its height and its neighbours rise to meet it.
  const std::vector<double> spike = smoothSecondDifferences({0, 0, 0, 1, 0, 0, 0}, 4.0);
  EXPECT_LT(spike[3], 0.5);
  EXPECT_GT(spike[2], 0.0);
}

TEST(TempoMatchPieces, SteadyMapsStayInOneSegment) {
  const std::vector<OnsetRow> onsets(3000);
  TimeMap fifteen;
  // A zigzag on purpose: the second times run 0, 0.1, 1.0, 0.3, 2.0. Fifteen points are still too
  // few to be split.
  for (int i = 0; i < 15; ++i) fifteen.emplace_back(0.25 * i, i % 2 ? 0.1 * i : 0.5 * i);
  EXPECT_EQ(splitTimeMapAtJumps(fifteen, onsets, onsets, 0, 86.1).size(), size_t(1));
  TimeMap forty;
  // Forty points on one straight line, a constant 3 s apart in the two recordings, so there is no
  // jump to cut at and the segment must equal the input exactly.
  for (int i = 0; i < 40; ++i) forty.emplace_back(0.5 * i, 3.0 + 0.5 * i);
  const std::vector<TimeMap> segments = splitTimeMapAtJumps(forty, onsets, onsets, 0, 86.1);
  ASSERT_EQ(segments.size(), size_t(1));
  EXPECT_EQ(segments[0], forty);
}

}  // namespace
}  // namespace kd
