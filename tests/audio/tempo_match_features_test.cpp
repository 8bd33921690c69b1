// The features, alignments and time-map measures of tempo matching, on signals and rows made in code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "audio/chroma_alignment.h"
#include "audio/tempo_match_features.h"
#include "audio/time_map_measures.h"

namespace kd {
namespace {

// Chroma rows are 1024 samples apart, about 21.5 a second, and onset rows 256 apart, about 86.1 a
// second.
constexpr int kRate = 22050;

// seconds is the whole length including the silent lead-in: toneFrom(1.0, 5.0, hz) is 1 s of
// silence and 4 s of tone.
std::vector<float> toneFrom(double startSeconds, double seconds, double hz) {
  std::vector<float> out(size_t(seconds * kRate), 0.0f);
  for (size_t i = size_t(startSeconds * kRate); i < out.size(); ++i) {
    out[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * hz * double(i) / kRate));
  }
  return out;
}

// Rows of length 1 in random directions: each matches itself with a dot product of 1 and, as a
// rule, other rows far less. The fixed seed keeps the results repeatable.
std::vector<ChromaRow> randomUnitRows(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  std::vector<ChromaRow> rows(static_cast<size_t>(count));
  for (ChromaRow& row : rows) {
    double length = 0;
    for (double& v : row) {
      v = normal(random);
      length += v * v;
    }
    for (double& v : row) v /= std::sqrt(length);
  }
  return rows;
}

TEST(TempoMatchFeatures, AToneSoundsInClassAAndStartsOnce) {
  const std::vector<float> tone = toneFrom(0.0, 5.0, 440.0);
  const std::vector<ChromaRow> rows = chromagram(tone, kRate);
  // The row count rounds up, so a partly filled last hop still gets a row: 110250 samples give 108
  // rows.
  ASSERT_EQ(rows.size(), size_t((tone.size() + 1023) / 1024));
  for (size_t m = 2; m + 2 < rows.size(); ++m) {
    // Classes count from C as 0, which puts A at 9.
    EXPECT_EQ(std::max_element(rows[m].begin(), rows[m].end()) - rows[m].begin(), 9) << m;
  }
  const std::vector<float> late = toneFrom(1.0, 5.0, 440.0);
  const std::vector<OnsetRow> onsets = pitchClassOnsets(late, kRate);
  ASSERT_EQ(onsets.size(), size_t((late.size() + 255) / 256));
  size_t peak = 0;
  for (size_t m = 0; m < onsets.size(); ++m) {
    if (onsets[m][9] > onsets[peak][9]) peak = m;
  }
  // Row index times hop over rate gives seconds; row 86 is at 0.998 s.
  EXPECT_NEAR(double(peak) * 256 / kRate, 1.0, 0.1);
  // Up to half a second before the end, where the cut-off signal itself makes onsets.
  for (size_t m = size_t(1.5 * kRate / 256); m < size_t(4.5 * kRate / 256); ++m) {
    for (int c = 0; c < 12; ++c) ASSERT_LT(onsets[m][size_t(c)], 0.1 * onsets[peak][9]) << m << " class " << c;
  }
}

// Rebuilds one beat's row by hand: sum the frames, take log1p, subtract the mean, divide by the
// length.
TEST(TempoMatchFeatures, BeatChromaSumsTheFramesOfEachBeat) {
  std::vector<ChromaRow> rows(200);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(0.0, 3.0);
  for (ChromaRow& row : rows) {
    for (double& v : row) v = value(random);
  }
  const double fps = kRate / 1024.0;
  std::vector<ChromaRow> raw;
  // A beat with no successor is taken to last 0.5 s, as the sum below expects.
  const std::vector<ChromaRow> one = beatChroma(rows, {2.0}, kRate, raw);
  ASSERT_EQ(one.size(), size_t(1));
  ASSERT_EQ(raw.size(), size_t(1));
  ChromaRow expected{};
  // A beat owns the frames from the rounded-up start to just before the rounded-up end: 43.07 and
  // 53.83 give rows 44 to 53.
  for (int m = int(std::ceil(2.0 * fps)); m < int(std::ceil(2.5 * fps)); ++m) {
    for (int c = 0; c < 12; ++c) expected[size_t(c)] += rows[size_t(m)][size_t(c)];
  }
  double mean = 0;
  for (int c = 0; c < 12; ++c) {
    EXPECT_NEAR(raw[0][size_t(c)], std::log1p(expected[size_t(c)]), 1e-12);
    mean += raw[0][size_t(c)] / 12;
  }
  double length = 0;
  for (double v : one[0]) length += v * v;
  EXPECT_NEAR(length, 1.0, 1e-12);
  EXPECT_NEAR(one[0][0], (raw[0][0] - mean) / std::sqrt([&] {
                double s = 0;
                for (double v : raw[0]) s += (v - mean) * (v - mean);
                return s;
              }()),
              1e-12);

  // Silence gives zero rows, also for beats closer than a frame.
  const std::vector<ChromaRow> silent(200);
  raw.clear();
  // At 21.5 rows a second, 1.0 s and 1.01 s both round up to row 22, so the first beat has no
  // frames at all. Zero rows must stay zero instead of becoming NaN through a division by a zero
  // length.
  for (const ChromaRow& row : beatChroma(silent, {1.0, 1.01, 1.5}, kRate, raw)) {
    for (double v : row) EXPECT_EQ(v, 0.0);
  }
  for (const ChromaRow& row : normaliseChroma(silent)) {
    for (double v : row) EXPECT_EQ(v, 0.0);
  }
}

TEST(TempoMatchFeatures, WindowsAlternatesAndEnvelope) {
  std::vector<ChromaRow> rows(40);
  rows[26][1] = 1.0;  // inside the first window (rows 0 .. 26)
  rows[27][2] = 1.0;  // just past it
  const std::vector<ChromaRow> windows = windowedChroma(rows, 0, 10, 3);
  // Starts run from 0 to below 10 in steps of 3: 0, 3, 6 and 9.
  ASSERT_EQ(windows.size(), size_t(4));
  // A window with a single sounding class scales to exactly that class at length 1.
  EXPECT_NEAR(windows[0][1], 1.0, 1e-9);
  EXPECT_EQ(windows[0][2], 0.0);
  EXPECT_TRUE(windowedChroma(rows, 5, 5, 1).empty());

  // The second argument picks which beat to start from, so 0 and 1 together cover all the beats.
  EXPECT_EQ(alternateBeats({0, 1, 2, 3, 4, 5, 6}, 1), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(alternateBeats({0, 1, 2, 3, 4, 5, 6}, 0), (std::vector<double>{0, 2, 4, 6}));
  // Beat times are stored in microseconds.
  EXPECT_EQ(beatSeconds(BeatAnalysis{120, {500000, 1250000}, 0}), (std::vector<double>{0.5, 1.25}));

  const std::vector<double> envelope = logEnergyEnvelope(toneFrom(0.5, 1.0, 440.0), kRate);
  // One second gives 100 values, so a value covers 10 ms or 220.5 samples.
  ASSERT_EQ(envelope.size(), size_t(100));
  double sum = 0;
  for (double v : envelope) sum += v;
  EXPECT_NEAR(sum / 100, 0.0, 1e-12);
  // Value 10 falls in the silent first half and value 90 in the tone. Only their order is checked,
  // because the envelope is shifted to a mean of zero.
  EXPECT_LT(envelope[10], envelope[90]);
  EXPECT_TRUE(logEnergyEnvelope(std::vector<float>(200, 1.0f), kRate).empty());
}

TEST(ChromaAlignment, KeepIncreasingAndEmptyWarps) {
  // The point (2, 1) goes back in the second time and is dropped; (3, 3) is then measured against
  // the last point kept, (1, 2).
  TimeMap map{{0, 0}, {1, 2}, {2, 1}, {3, 3}};
  keepIncreasing(map);
  EXPECT_EQ(map, (TimeMap{{0, 0}, {1, 2}, {3, 3}}));
  const std::vector<ChromaRow> rows = randomUnitRows(100, 3);
  const double fps = kRate / 1024.0;
  // The second range is only two chroma rows long, too little to warp, which must give an empty
  // map.
  EXPECT_TRUE(warpChroma(rows, rows, 0, {0.05}, 0.0, 2.0 / fps, 0.0, 4.0, fps).empty());
  const TimeMap warped = warpChroma(rows, rows, 0, {0.5, 1.0, 2.0, 3.0}, 0.0, 4.0, 0.0, 4.0, fps);
  ASSERT_FALSE(warped.empty());
  // 0.1 s is about two chroma rows.
  for (const auto& [x, y] : warped) EXPECT_NEAR(y, x, 0.1);
}

TEST(ChromaAlignment, IdenticalBeatsPairOneForOne) {
  const std::vector<ChromaRow> beats = randomUnitRows(20, 7);
  const BeatAlignment alignment = alignBeatChroma(beats, beats, 0, {}, {});
  ASSERT_EQ(alignment.pairs.size(), size_t(20));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(alignment.pairs[size_t(i)], std::make_pair(i, i));
  // 13.0 over 20 perfect pairs is 0.65 a pair.
  EXPECT_NEAR(alignment.score, 13.0, 1e-4);

  // A transposed copy pairs at its shift.
  std::vector<ChromaRow> transposed(beats.size());
  for (size_t b = 0; b < beats.size(); ++b) {
    // Moves each class up by two and wraps around, so class 11 lands on 1.
    for (int c = 0; c < 12; ++c) transposed[b][size_t((c + 2) % 12)] = beats[b][size_t(c)];
  }
  EXPECT_EQ(alignBeatChroma(beats, transposed, 2, {}, {}).pairs.size(), size_t(20));

  // A nonzero flag takes a beat out of the alignment; with all 20 flagged there is nothing left to
  // pair.
  const BeatAlignment used = alignBeatChroma(beats, beats, 0, std::vector<char>(20, 1), {});
  EXPECT_TRUE(used.pairs.empty());
  EXPECT_EQ(used.score, 0.0f);
}

TEST(TimeMapMeasures, Table) {
  // Points come every 0.25 s from 10 to 11, starting at 20 with slope 2, so 10.25 maps to 20.5.
  EXPECT_EQ(linearTimeMap(10, 11, 20, 2), (TimeMap{{10, 20}, {10.25, 20.5}, {10.5, 21}, {10.75, 21.5}, {11, 22}}));
  // An empty span still yields its start point.
  EXPECT_EQ(linearTimeMap(5, 5, 1, 2), (TimeMap{{5, 1}}));
  // The first tempo is doubled or halved towards the second: 60 becomes 120 for 118, while 90
  // stays because 45 and 180 are further from 100.
  EXPECT_DOUBLE_EQ(nearestTempoOctave(60, 118), 120);
  EXPECT_DOUBLE_EQ(nearestTempoOctave(90, 100), 90);
  EXPECT_DOUBLE_EQ(nearestTempoOctave(240, 118), 120);
  // The points lie on y = 2x + 1; the line fitted over x from 0 to 2 is read at 3, giving 7.
  const auto [value, slope] = fitLineAt({{0, 1}, {1, 3}, {2, 5}}, 0, 2, 3);
  EXPECT_NEAR(value, 7, 1e-9);
  EXPECT_NEAR(slope, 2, 1e-9);
  // No point lies between 5 and 6, so there is no line to fit and the value is NaN.
  EXPECT_TRUE(std::isnan(fitLineAt({{0, 1}}, 5, 6, 3).first));
  EXPECT_TRUE(piecesInOrder({{0, 0}, {5, 5}}, {{6, 6}, {9, 9}}));
  EXPECT_TRUE(piecesInOrder({{6, 6}, {9, 9}}, {{0, 0}, {5, 5}}));
  // The second piece starts later in the first recording but at 4 in the other, inside the span 0
  // to 5 that is already taken.
  EXPECT_FALSE(piecesInOrder({{0, 0}, {5, 5}}, {{6, 4}, {9, 9}}));

  const std::vector<ChromaRow> beats = randomUnitRows(10, 9);
  EXPECT_FALSE(isWeakPiece({{0, 0}, {1, 1}}, beats, beats, 0));
  // Pairing each beat with the next one compares unrelated random rows, which counts as weak; an
  // empty piece does not.
  EXPECT_TRUE(isWeakPiece({{0, 1}, {1, 2}}, beats, beats, 0));
  EXPECT_FALSE(isWeakPiece({}, beats, beats, 0));
}

TEST(TimeMapMeasures, CorrelationCountsOnlyFramesFromZero) {
  std::vector<OnsetRow> first(30);
  std::vector<OnsetRow> second(30);
  for (int m = 0; m < 30; ++m) {
    for (int c = 0; c < 12; ++c) {
      first[size_t(m)][size_t(c)] = float(1 + m + c);
      second[size_t(m)][size_t((c + 3) % 12)] = float(2 + m * c % 7);
    }
  }
  double expected = 0;
  // The window reaches 5 frames either side of frame 2, but frames below 0 do not exist, so the
  // sum starts at i = -2.
  for (int i = -2; i <= 5; ++i) {
    for (int c = 0; c < 12; ++c) expected += double(first[size_t(2 + i)][size_t(c)]) * second[size_t(2 + i)][size_t((c + 3) % 12)];
  }
  EXPECT_NEAR(chromaCorrelationAt(first, second, 5, 3, 2.0, 2.0, 1.0), expected, 1e-6);
  // -9 and 3 are the same shift modulo 12, so negative shifts have to wrap.
  EXPECT_NEAR(chromaCorrelationAt(first, second, 5, -9, 2.0, 2.0, 1.0), expected, 1e-6);

  const TimeMap line = linearTimeMap(0.0, 0.2, 0.0, 1.0);
  EXPECT_GT(timeMapSimilarity(line, first, second, 3, kRate / 256.0), 0.0);
  // A single point spans no time, so its similarity is 0.
  EXPECT_EQ(timeMapSimilarity({{0, 0}}, first, second, 3, kRate / 256.0), 0.0);
}

}  // namespace
}  // namespace kd
