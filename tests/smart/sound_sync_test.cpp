/*
 * Checks how recordings are lined up by their sound, from the offsets returned for whole inputs
 * down to the onset envelopes and the matching beneath them. Each input is a path with a start and
 * a length in microseconds, and the first one with sound becomes the reference. The others get an
 * offset from it, or none when no clear match exists. A callback reports progress and can stop the
 * run by returning false. The media comes from shared test recordings and from files generated
 * here.
 */
#include "smart/sound_sync.h"

#include <gtest/gtest.h>

#include <cmath>

#include "smart/smart_media.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::makeMedia;

// A 4 ms burst of a 1 kHz tone every half second for 12 s, so the sound looks the same after any
// shift by a multiple of 0.5 s. The single quotes keep the commas of the expression from splitting
// the filter.
QString clicksWav() {
  return makeMedia(QStringLiteral("clicks.wav"),
                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("aevalsrc='if(lt(mod(t,0.5),0.004),0.8*sin(2*PI*1000*t),0)':s=48000:d=12")});
}

// The file has an audio stream but only digital silence in it, which is a different case from an
// input with no path. The length is set with -t because anullsrc would otherwise run without end.
QString silentWav() {
  return makeMedia(QStringLiteral("quiet.wav"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("anullsrc=r=48000:cl=stereo"), QStringLiteral("-t"),
                                                 QStringLiteral("3")});
}

TEST(SoundSync, FindsTheOffsetOfOneRecordingAgainstItself) {
  const QString speech = test::speechMasterWav();
  ASSERT_FALSE(speech.isEmpty());
  // An input that starts 3 s further into the same recording gets the offset +3 s. The tolerance
  // of 5000 us is one envelope window.
  const SoundSyncResult later = syncBySound({{speech, 0, 8'000'000}, {speech, 3'000'000, 8'000'000}}, {});
  ASSERT_EQ(later.reference, 0);
  ASSERT_TRUE(later.offsets[0] && later.offsets[1]);
  // The reference is compared with nothing: it gets offset 0 and confidence 1 exactly.
  EXPECT_EQ(later.offsets[0]->offsetUs, 0);
  EXPECT_DOUBLE_EQ(later.offsets[0]->confidence, 1.0);
  EXPECT_NEAR(double(later.offsets[1]->offsetUs), 3'000'000.0, 5000.0);

  // With the inputs swapped the second one starts earlier than the reference, so the sign turns
  // negative.
  const SoundSyncResult earlier = syncBySound({{speech, 3'000'000, 8'000'000}, {speech, 0, 8'000'000}}, {});
  ASSERT_TRUE(earlier.offsets[1]);
  EXPECT_NEAR(double(earlier.offsets[1]->offsetUs), -3'000'000.0, 5000.0);

  const SoundSyncResult same = syncBySound({{speech, 1'000'000, 6'000'000}, {speech, 1'000'000, 6'000'000}}, {});
  ASSERT_TRUE(same.offsets[1]);
  EXPECT_EQ(same.offsets[1]->offsetUs, 0);
}

TEST(SoundSync, LinesUpTwoCamerasOfOneMoment) {
  const QString a = test::camAWav();
  const QString b = test::camBWav();
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  std::vector<std::pair<int, int>> calls;
  // The second length is 12 s less the expected offset of 1.234 s, so both stretches end at the
  // same moment.
  const SoundSyncResult result = syncBySound({{a, 0, 12'000'000}, {b, 0, 10'766'000}}, [&](int done, int total) {
    calls.emplace_back(done, total);
    return true;
  });
  EXPECT_FALSE(result.cancelled);
  ASSERT_EQ(result.reference, 0);
  ASSERT_TRUE(result.offsets[1]);
  EXPECT_NEAR(double(result.offsets[1]->offsetUs), 1'234'000.0, 5000.0);
  EXPECT_GE(result.offsets[1]->confidence, 0.3);
  // One call comes before each input, and a last one reports the end.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
}

TEST(SoundSync, PeriodicClicksGiveNoClearMatch) {
  const QString clicks = clicksWav();
  ASSERT_FALSE(clicks.isEmpty());
  // The inputs start 1 s apart, which is two click periods. Lags of 0, 0.5 and 1 s fit about
  // equally well, so no offset may be given, though a reference is still named.
  const SoundSyncResult result = syncBySound({{clicks, 0, 10'000'000}, {clicks, 1'000'000, 10'000'000}}, {});
  EXPECT_EQ(result.reference, 0);
  EXPECT_FALSE(result.offsets[1].has_value());
}

TEST(SoundSync, ReferenceIsTheFirstInputWithSound) {
  const QString speech = test::speechMasterWav();
  const QString quiet = silentWav();
  ASSERT_FALSE(speech.isEmpty());
  ASSERT_FALSE(quiet.isEmpty());

  // The input without a path is passed over. The offset of the third input is then measured from
  // the second, 2 s - 0 s.
  const SoundSyncResult noPath = syncBySound({{QString(), 0, 5'000'000}, {speech, 0, 6'000'000}, {speech, 2'000'000, 6'000'000}}, {});
  EXPECT_EQ(noPath.reference, 1);
  EXPECT_FALSE(noPath.offsets[0].has_value());
  ASSERT_TRUE(noPath.offsets[2]);
  EXPECT_NEAR(double(noPath.offsets[2]->offsetUs), 2'000'000.0, 5000.0);

  std::vector<std::pair<int, int>> calls;
  const SoundSyncResult none = syncBySound({{quiet, 0, 3'000'000}, {QString(), 0, 1'000'000}}, [&](int done, int total) {
    calls.emplace_back(done, total);
    return true;
  });
  EXPECT_EQ(none.reference, -1);
  EXPECT_FALSE(none.cancelled);
  ASSERT_EQ(none.offsets.size(), 2u);
  EXPECT_FALSE(none.offsets[0] || none.offsets[1]);
  // Without a reference there is nothing to match, and the closing (2, 2) call does not come.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));

  EXPECT_EQ(syncBySound({}, {}).reference, -1);
}

TEST(SoundSync, CancelStopsBeforeTheNextInput) {
  const QString speech = test::speechMasterWav();
  ASSERT_FALSE(speech.isEmpty());
  int calls = 0;
  const SoundSyncResult result =
      syncBySound({{speech, 0, 4'000'000}, {speech, 0, 4'000'000}, {speech, 0, 4'000'000}}, [&](int, int) {
        // True on the first call and false on the second, so the run stops before the second input
        // and the callback is not asked again.
        return ++calls < 2;
      });
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(result.reference, 0);  // the first input was decoded before the stop
}

TEST(SoundSync, StretchesWithoutSoundHaveNoEnvelope) {
  const QString speech = test::speechMasterWav();
  ASSERT_FALSE(speech.isEmpty());
  // The first two stretches are shorter than one 5 ms window; the third starts at 60 s.
  for (const auto& [start, length] : std::vector<std::pair<qint64, qint64>>{
           {0, 100}, {0, 4000}, {60'000'000, 2'000'000}}) {
    SCOPED_TRACE(length);
    QString error;
    EXPECT_TRUE(soundOnsetEnvelope(speech, start, length, &error).empty());
    EXPECT_EQ(error, QStringLiteral("No sound."));
  }
  QString error;
  EXPECT_TRUE(soundOnsetEnvelope(test::scratchDir() + QStringLiteral("/none.wav"), 0, 1'000'000, &error).empty());
  EXPECT_FALSE(error.isEmpty());
  // A file that cannot be opened must be told apart from one that is merely quiet.
  EXPECT_NE(error, QStringLiteral("No sound."));

  const std::vector<float> envelope = soundOnsetEnvelope(speech, 0, 1'000'000, &error);
  // One value per 5 ms: 1 s gives 200.
  ASSERT_EQ(envelope.size(), 200u);
  EXPECT_EQ(envelope[0], 0.f);
  EXPECT_GE(*std::min_element(envelope.begin(), envelope.end()), 0.f);
}

// A spike pattern of B placed at lag `lag` inside A: the overlap there is nA - lag.
std::vector<float> spikes(int length, int offset) {
  // The spikes are 1, 3 and 4 high at distances 0, 2 and 3. The uneven spacing means that just one
  // lag lines up all three; spikes that fall outside the length are dropped.
  std::vector<float> values(size_t(length), 0.f);
  const int pattern[] = {0, 2, 3};
  for (const int p : pattern) {
    if (offset + p >= 0 && offset + p < length) values[size_t(offset + p)] = float(1 + p);
  }
  return values;
}

TEST(SoundSync, ScoresALagOnlyWhenItsOverlapReachesTheMinimum) {
  // nA = nB = 20: the minimum overlap is 10 windows; lag 10 overlaps 10, lag 11 overlaps 9.
  const std::vector<float> b = spikes(20, 0);
  const std::optional<SoundSyncOffset> atMinimum = matchEnvelopes(spikes(20, 10), b, 1'000'000);
  ASSERT_TRUE(atMinimum);
  // Lag 10 times 5 ms per window is 50,000 us.
  EXPECT_EQ(atMinimum->offsetUs, 50'000);
  const std::optional<SoundSyncOffset> belowMinimum = matchEnvelopes(spikes(20, 11), b, 1'000'000);
  // Another lag may still win with a partial match, so the test rules out just lag 11, which is
  // 55,000 us.
  EXPECT_TRUE(!belowMinimum || belowMinimum->offsetUs != 55'000);

  // A constant envelope has no spread to scale by, so nothing can be matched. The series is then
  // set to zero and reported as unusable.
  EXPECT_FALSE(matchEnvelopes(std::vector<float>(50, 1.f), b, 1'000'000));
  std::vector<double> flat(8, 3.0);
  EXPECT_FALSE(standardizeSeries(flat));
  EXPECT_DOUBLE_EQ(flat[0], 0.0);
  // The mean is 2 and the deviation, divided by n, is 1, which gives -1 and 1. Dividing by n - 1
  // would give about 0.71 instead.
  std::vector<double> values{1.0, 3.0};
  ASSERT_TRUE(standardizeSeries(values));
  EXPECT_DOUBLE_EQ(values[0], -1.0);
  EXPECT_DOUBLE_EQ(values[1], 1.0);
}

}  // namespace
}  // namespace kd
