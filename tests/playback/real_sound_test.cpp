// Real sound through Qt Multimedia into a PulseAudio null sink, recorded from its monitor. Its own
// executable: the sound server must exist before Qt Multimedia first looks for devices.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/audio_output.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "playback/playback_fixtures.h"

namespace kd::test {
namespace {

// A 440 Hz stereo tone of amplitude 0.5 for 6 s on A1.
Project toneProject() {
  // aevalsrc takes one expression per channel, separated by a bar; giving the same one twice makes
  // both channels equal.
  const QString channel = QStringLiteral("0.5*sin(2*PI*440*t)");
  const MediaItem tone =
      soundMedia(QStringLiteral("tone440-loud"), QStringLiteral("aevalsrc=") + channel + QLatin1Char('|') + channel, 6.0);
  Project project = emptyProject(1, 1);
  project.media = {tone};
  // 180 frames at 30 fps cover the full 6 s.
  project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("tone"), tone, 0, 180));
  return project;
}

// The tests share one sound server, started before the first of them and ended after the last.
class RealSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sink = new NullSink;
    QString why;
    // A failed start is just noted here; SetUp then skips each test with this reason instead of
    // failing it.
    if (!sink->start(&why)) skipReason = why;
  }
  static void TearDownTestSuite() {
    delete sink;
    sink = nullptr;
  }
  void SetUp() override {
    if (!skipReason.isEmpty()) GTEST_SKIP() << skipReason.toStdString();
    setAudioBackend(nullptr);
    ASSERT_TRUE(hasAudioOutput()) << "Qt Multimedia sees no output on the null sink";
  }
  // The monitor volume is set apart from any controller, so a test's value would carry over to the
  // next.
  void TearDown() override { setMonitorVolume(1.0f); }

  // Plays two seconds of heard sound from frame 0 while recording; returns the recording.
  std::vector<float> playAndRecord(PlaybackController& controller, QSignalSpy* positions) {
    // Recording starts before playback so that the onset is captured. These are EXPECT checks
    // because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(sink->startRecording());
    controller.play();
    // Waiting first for any position tells an output that never starts from one that stalls later.
    // Both waits run the event loop, which also lets the recorder's data come in.
    const bool heard = QTest::qWaitFor([&] { return controller.heardSamples() >= 0; }, 10000);
    EXPECT_TRUE(heard) << "the output never reported a heard position";
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.heardSamples() > 2 * 48000; }, 10000));
    controller.pause();
    // Lets sound still on its way through the server reach the recorder.
    QTest::qWait(300);
    if (positions) {
      for (int i = 1; i < positions->count(); ++i) {
        EXPECT_GE((*positions)[i][0].toLongLong(), (*positions)[i - 1][0].toLongLong()) << i;
      }
    }
    return sink->stopRecording();
  }

  static NullSink* sink;
  static QString skipReason;
};

NullSink* RealSound::sink = nullptr;
QString RealSound::skipReason;

TEST_F(RealSound, TheToneReachesTheSinkAtTheMonitorVolume) {
  ProjectDocument document;
  document.replaceProject(toneProject(), QString());
  ASSERT_FALSE(document.project().media[0].path.isEmpty());
  PlaybackController controller(&document);
  QSignalSpy positions(&controller, &PlaybackController::positionChanged);
  setMonitorVolume(0.25f);
  const std::vector<float> recording = playAndRecord(controller, &positions);
  ASSERT_GT(positions.count(), 10);
  // Two heard seconds are about 60 frames; 40 leaves room for latency.
  EXPECT_GT(positions.last()[0].toLongLong(), 40);

  const qint64 onset = firstSoundFrame(recording, 0.01f);
  ASSERT_GE(onset, 0) << "the recording is silent";
  // Starts 0.1 s after the onset, so that an uneven beginning does not affect pitch or peak.
  const size_t from = size_t(onset) + 4800;
  ASSERT_GT(recording.size() / 2, from + 48000) << "less than a second of sound was recorded";
  EXPECT_NEAR(frequencyOf(recording, from, 48000), 440.0, 3.0);
  float peak = 0;
  for (size_t i = from; i < from + 48000; ++i) peak = std::max(peak, std::abs(recording[2 * i]));
  // Amplitude 0.5 at volume 0.25 should peak at 0.125.
  EXPECT_NEAR(peak, 0.5f * 0.25f, 0.01f);
}

TEST_F(RealSound, VolumeZeroRecordsSilenceWhileTheClockRuns) {
  ProjectDocument document;
  document.replaceProject(toneProject(), QString());
  PlaybackController controller(&document);
  setMonitorVolume(0.0f);
  const std::vector<float> recording = playAndRecord(controller, nullptr);
  // The size counts both channels, so this is more than one second. It rules out an empty
  // recording, which would also give -1 below.
  EXPECT_GT(recording.size(), size_t(2 * 48000));
  EXPECT_EQ(firstSoundFrame(recording, 0.0005f), -1);
}

}  // namespace
}  // namespace kd::test
