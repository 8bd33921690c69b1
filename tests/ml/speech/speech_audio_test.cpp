/*
 * Checks the two sources of 16 kHz mono samples for recognition: mixing a range of a project's
 * sequence and decoding a media file. Both are fed a 440 Hz tone, because the right sample count
 * together with the right pitch shows that resampling kept both length and speed. The progress
 * callbacks are also where the tests raise the cancel flag, so a cancel falls at a known point of
 * the work.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <thread>

#include "ml/speech/speech_audio.h"
#include "playback/playback_fixtures.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// The frequency (10 Hz steps, 100 .. 2000 Hz) with the most energy, by a Goertzel filter each.
int strongestFrequency(const std::vector<float>& samples, int rate) {
  int best = 0;
  double bestPower = -1;
  for (int hz = 100; hz <= 2000; hz += 10) {
    // The phase step per sample for this frequency: 440 Hz at 16000 samples a second gives about
    // 0.173 radians, and c is then about 1.970.
    const double w = 2.0 * M_PI * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
      const double s0 = x + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The last two filter states are enough for the squared magnitude, so no complex numbers are
    // needed.
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // A tie keeps the lower frequency, and the start value of -1 means that even silence yields
    // 100.
    if (power > bestPower) {
      bestPower = power;
      best = hz;
    }
  }
  return best;
}

// The clip covers frames 0 to 90, which the tests count as 3 s, so 30 frames a second.
Project toneProject() {
  const MediaItem tone = soundMedia(QStringLiteral("speech-tone440-3s"), QStringLiteral("sine=frequency=440"), 3.0);
  Project project = emptyProject(0, 1);
  project.media.push_back(tone);
  project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("a"), tone, 0, 90));
  return project;
}

TEST(MixSpeechAudio, ThreeSecondsOf440HzGive48000MonoSamplesAt440Hz) {
  const Project project = toneProject();
  ASSERT_FALSE(project.media[0].path.isEmpty());
  double lastProgress = 0;
  QStringList notes;
  const std::vector<float> samples =
      mixSpeechAudio(&project, 0, 90, [&](double f) { lastProgress = f; }, nullptr, &notes);
  EXPECT_NEAR(double(samples.size()), 48000.0, 1.0);
  EXPECT_DOUBLE_EQ(lastProgress, 1.0);
  EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(strongestFrequency(samples, kSpeechSampleRate), 440);
  float peak = 0;
  // A nearly silent mix would still have a strongest frequency, so the level is checked as well.
  for (float x : samples) peak = std::max(peak, std::abs(x));
  EXPECT_GT(peak, 0.05f);
}

TEST(MixSpeechAudio, CancelStopsEarlyAndEmptyRangesGiveNothing) {
  const Project project = toneProject();
  std::atomic<bool> cancel{false};
  int reports = 0;
  const std::vector<float> samples = mixSpeechAudio(
      &project, 0, 90,
      [&](double) {
        ++reports;
        cancel = true;
      },
      &cancel, nullptr);
  EXPECT_EQ(reports, 1);
  // The first report comes after one second of sound. A cancelled mix returns what it has so far,
  // unlike decodeSpeechAudio, which returns nothing.
  EXPECT_EQ(samples.size(), size_t(kSpeechSampleRate));
  EXPECT_TRUE(mixSpeechAudio(&project, 60, 60, {}, nullptr, nullptr).empty());
  // A range that ends before it starts counts as empty, as does a null project.
  EXPECT_TRUE(mixSpeechAudio(&project, 60, 30, {}, nullptr, nullptr).empty());
  EXPECT_TRUE(mixSpeechAudio(nullptr, 0, 30, {}, nullptr, nullptr).empty());
}

TEST(MixSpeechAudio, AnEightKilohertzSequenceStillGivesSixteenKilohertz) {
  Project project = toneProject();
  // 3 s at this rate are 24000 samples, so the 48000 expected below show that the output does not
  // follow the sequence's rate.
  project.sequence.sampleRate = 8000;
  const std::vector<float> samples = mixSpeechAudio(&project, 0, 90, {}, nullptr, nullptr);
  EXPECT_NEAR(double(samples.size()), 48000.0, 1.0);
  EXPECT_EQ(strongestFrequency(samples, kSpeechSampleRate), 440);
}

QString stereoTone() {
  const QString path = scratchDir() + QStringLiteral("/tone48k.wav");
  if (!QFile::exists(path)) {
    EXPECT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=48000"), QStringLiteral("-ac"),
                           QStringLiteral("2"), QStringLiteral("-t"), QStringLiteral("5"), path}));
  }
  return path;
}

TEST(DecodeSpeechAudio, FiveSecondsOfStereoGiveExactlyEightyThousandMonoSamples) {
  std::vector<double> progress;
  QString error;
  const std::vector<float> samples =
      decodeSpeechAudio(stereoTone(), 5000000, [&](double f) { progress.push_back(f); }, nullptr, &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  // 5 s at 16000 a second; channels left interleaved would give 160000.
  EXPECT_EQ(samples.size(), 80000u);
  ASSERT_EQ(progress.size(), 2u);  // a 4 s block, then the last second
  EXPECT_DOUBLE_EQ(progress[0], 0.8);
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_EQ(strongestFrequency(samples, kSpeechSampleRate), 440);
  EXPECT_TRUE(decodeSpeechAudio(stereoTone(), 0, {}, nullptr, nullptr).empty());
}

TEST(DecodeSpeechAudio, ACancelFromAnotherThreadOrAMissingFileGivesNothing) {
  std::atomic<bool> cancel{false};
  // The flag goes up in the first report, when 4 s are already decoded, and those samples are
  // dropped too.
  const std::vector<float> cancelled = decodeSpeechAudio(
      stereoTone(), 5000000, [&](double) { std::thread([&cancel] { cancel = true; }).join(); }, &cancel, nullptr);
  EXPECT_TRUE(cancelled.empty());

  QString error;
  EXPECT_TRUE(decodeSpeechAudio(scratchDir() + QStringLiteral("/missing.wav"), 5000000, {}, nullptr, &error).empty());
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace kd::test
