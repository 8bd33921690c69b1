#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstring>
#include <thread>

#include "playback/audio_backend.h"
#include "playback/audio_output.h"
#include "playback/heard_position.h"
#include "playback/playback_fixtures.h"
#include "playback/snapshot_block.h"

namespace kd::test {
namespace {

// A snapshot block holding one stereo DC clip (left 0.5, right -0.25) over 2 s, or with a gain.
struct DcTimeline {
  SnapshotBlock block;
  explicit DcTimeline(double gainDb = 0.0) {
    const MediaItem dc = soundMedia(QStringLiteral("dc-split"), QStringLiteral("aevalsrc=0.5|-0.25"));
    Project project = emptyProject(0, 1);
    project.media = {dc};
    Clip clip = soundClip(QStringLiteral("a"), dc, 0, 60);
    clip.audio.gainDb = gainDb;
    project.sequence.audioTracks[0].clips.push_back(clip);
    block.project = std::make_shared<const Project>(project);
    ok = !dc.path.isEmpty();
  }
  bool ok = false;
};

// Reads frames device frames from the mixer (after the 3 ms edge ramp at the clip start).
QByteArray pull(MixerDevice& device, int frames, int bytesPerFrame) {
  QByteArray bytes(frames * bytesPerFrame, 0);
  const qint64 got = device.read(bytes.data(), bytes.size());
  bytes.resize(int(std::max<qint64>(got, 0)));
  return bytes;
}

template <typename T>
T sampleAt(const QByteArray& bytes, int index) {
  T value;
  std::memcpy(&value, bytes.constData() + size_t(index) * sizeof(T), sizeof(T));
  return value;
}

class MixerDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { setMonitorVolume(1.0f); }
};

TEST_F(MixerDeviceTest, ResamplesToTheDeviceRateByTheRateRatio) {
  DcTimeline timeline;
  ASSERT_TRUE(timeline.ok);
  MixerDevice device(&timeline.block, false, 2, 44100, 48000);
  device.setStartSample(9600);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  const QByteArray bytes = pull(device, 4096, 8);
  EXPECT_EQ(bytes.size(), 4096 * 8);
  EXPECT_NEAR(device.readPosition(), 9600 + 4096.0 * 48000.0 / 44100.0, 1e-6);
  // At most 4096 device frames per call, whatever is asked.
  EXPECT_EQ(pull(device, 10000, 8).size(), 4096 * 8);
}

TEST_F(MixerDeviceTest, WritesTheDeviceChannelLayout) {
  DcTimeline timeline;
  ASSERT_TRUE(timeline.ok);
  struct Case {
    int channels;
    std::vector<float> expected;
  };
  const Case cases[] = {{1, {0.125f}}, {2, {0.5f, -0.25f}}, {6, {0.5f, -0.25f, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    MixerDevice device(&timeline.block, false, c.channels, 48000, 48000);
    device.setStartSample(4800);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QByteArray bytes = pull(device, 256, 4 * c.channels);
    ASSERT_EQ(bytes.size(), 256 * 4 * c.channels);
    for (int ch = 0; ch < c.channels; ++ch) {
      EXPECT_NEAR(sampleAt<float>(bytes, 100 * c.channels + ch), c.expected[size_t(ch)], 1e-5f)
          << c.channels << " channels, channel " << ch;
    }
  }
}

TEST_F(MixerDeviceTest, Int16SamplesStopAtFullScale) {
  // +9 dB drives the left channel (0.5) beyond full scale; the right one (-0.25) stays inside.
  DcTimeline timeline(9.0);
  ASSERT_TRUE(timeline.ok);
  MixerDevice device(&timeline.block, true, 2, 48000, 48000);
  device.setStartSample(4800);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  const QByteArray bytes = pull(device, 64, 4);
  EXPECT_EQ(sampleAt<qint16>(bytes, 20), 32767);
  EXPECT_NEAR(sampleAt<qint16>(bytes, 21), -0.25 * std::pow(10.0, 9.0 / 20.0) * 32767.0, 1.0);
}

TEST_F(MixerDeviceTest, VolumeZeroIsSilentWhileTheLevelsMove) {
  DcTimeline timeline;
  ASSERT_TRUE(timeline.ok);
  MixerDevice device(&timeline.block, false, 2, 48000, 48000);
  QSignalSpy levels(&device, &MixerDevice::levels);
  device.setStartSample(4800);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  setMonitorVolume(0.0f);
  const QByteArray first = pull(device, 512, 8);
  EXPECT_EQ(levels.count(), 0);  // levels go out every second read
  const QByteArray second = pull(device, 512, 8);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(sampleAt<float>(second, i), 0.0f) << i;
  ASSERT_EQ(levels.count(), 1);
  EXPECT_NEAR(levels[0][0].toFloat(), 0.5f, 1e-5f);
  EXPECT_NEAR(levels[0][1].toFloat(), 0.25f, 1e-5f);
}

TEST(AudioOutput, WithoutADeviceTellsOnceAndStaysSilent) {
  StandInAudioDevice none;
  none.present = false;
  setAudioBackend(makeStandInAudioBackend(none));
  SnapshotBlock block;
  AudioOutput output(&block);
  QSignalSpy status(&output, &AudioOutput::status);
  output.noteStartRequested();
  output.start(0, 48000);
  output.noteStartRequested();
  output.start(0, 48000);
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status[0][0].toString(),
            QStringLiteral("No audio output device was found. Playback is silent; export still includes audio."));
  EXPECT_EQ(output.heardSamples(), -1);
  EXPECT_FALSE(hasAudioOutput());
  setAudioBackend(nullptr);
}

TEST(AudioOutput, StandInPlaysHeardClockRisesAndStopDropsTheLevels) {
  setAudioBackend(makeStandInAudioBackend({}));
  DcTimeline timeline;
  ASSERT_TRUE(timeline.ok);
  AudioOutput output(&timeline.block);
  QSignalSpy levels(&output, &AudioOutput::levels);
  output.noteStartRequested();
  EXPECT_EQ(output.heardSamples(), -1);  // a start on its way
  output.start(48000, 48000);
  ASSERT_NE(output.mixerDevice(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.heardSamples() > 48000 + 2400; }, 3000));
  // The first reports may be of silence while a loaded machine has not mixed the first block yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() > 0 && levels.last()[0].toFloat() > 0.25f; }, 3000));
  EXPECT_NEAR(levels.last()[0].toFloat(), 0.5f, 1e-4f);
  output.stop();
  EXPECT_EQ(output.heardSamples(), -1);
  EXPECT_EQ(output.mixerDevice(), nullptr);
  EXPECT_EQ(levels.last()[0].toFloat(), 0.0f);
  EXPECT_EQ(levels.last()[1].toFloat(), 0.0f);
  setAudioBackend(nullptr);
}

// Qt's PulseAudio sink runs the event loop in its destructor: a start queued behind a stop (playback
// paused, then played again, as a punch-in take does) runs inside that stop and must keep its mixer.
TEST(AudioOutput, AStartRunInsideStopKeepsItsMixer) {
  StandInAudioDevice pulseLike;
  pulseLike.runsEventsWhenDestroyed = true;
  setAudioBackend(makeStandInAudioBackend(pulseLike));
  DcTimeline timeline;
  ASSERT_TRUE(timeline.ok);
  AudioOutput output(&timeline.block);
  output.noteStartRequested();
  output.start(0, 48000);
  ASSERT_NE(output.mixerDevice(), nullptr);
  output.noteStartRequested();
  QMetaObject::invokeMethod(&output, [&output] { output.start(48000, 48000); }, Qt::QueuedConnection);
  output.stop();
  // The queued start ran inside stop and plays on, pulling from a live mixer.
  ASSERT_NE(output.mixerDevice(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.heardSamples() > 48000 + 2400; }, 3000));
  output.stop();
  EXPECT_EQ(output.mixerDevice(), nullptr);
  setAudioBackend(nullptr);
}

TEST(AudioOutput, ASinkThatFailsToStartReportsTheDevice) {
  StandInAudioDevice failing;
  failing.failToStart = true;
  failing.description = QStringLiteral("Broken card");
  setAudioBackend(makeStandInAudioBackend(failing));
  SnapshotBlock block;
  AudioOutput output(&block);
  QSignalSpy status(&output, &AudioOutput::status);
  output.noteStartRequested();
  output.start(0, 48000);
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status[0][0].toString(), QStringLiteral("Audio output could not start on \"Broken card\"."));
  QTest::qWait(50);
  EXPECT_EQ(output.heardSamples(), -1);
  setAudioBackend(nullptr);
}

// A device that plays only after filling its buffer, and one that stalls while it plays: the heard
// clock never steps back and never runs more than its limit (plus a few updates) ahead of what the
// device has played.
TEST(AudioOutput, TheHeardClockWaitsForTheDeviceAndNeverStepsBack) {
  struct Case {
    int startDelayMs, stallAfterMs, stallMs;
  };
  for (const Case c : {Case{250, -1, 0}, Case{0, 150, 300}, Case{120, 100, 250}}) {
    SCOPED_TRACE(testing::Message() << "start " << c.startDelayMs << " ms, stall after " << c.stallAfterMs << " ms");
    StandInAudioDevice device;
    device.startDelayMs = c.startDelayMs;
    device.stallAfterMs = c.stallAfterMs;
    device.stallMs = c.stallMs;
    setAudioBackend(makeStandInAudioBackend(device));
    DcTimeline timeline;
    ASSERT_TRUE(timeline.ok);
    AudioOutput output(&timeline.block);
    QElapsedTimer clock;
    output.noteStartRequested();
    clock.start();
    output.start(48000, 48000);
    // What the device has played by now, in mix samples, as its stand-in counts it.
    const auto played = [&] {
      qint64 ms = std::max<qint64>(0, clock.elapsed() - c.startDelayMs);
      if (c.stallAfterMs >= 0 && ms > c.stallAfterMs) ms = std::max<qint64>(c.stallAfterMs, ms - c.stallMs);
      return 48000 + ms * 48;
    };
    qint64 last = -1;
    const qint64 slack = (HeardPosition::kMaxAheadNs / 1000000 + 30) * 48;
    while (clock.elapsed() < c.startDelayMs + std::max(0, c.stallAfterMs) + c.stallMs + 300) {
      const qint64 heard = output.heardSamples();
      if (heard >= 0) {
        ASSERT_GE(heard, last) << "the clock stepped back at " << clock.elapsed() << " ms";
        ASSERT_LE(heard, played() + slack) << "the clock ran ahead of the device at " << clock.elapsed() << " ms";
        last = heard;
      } else {
        ASSERT_LT(last, 0) << "the clock was lost while the device played";
      }
      QTest::qWait(2);
    }
    EXPECT_GT(last, 48000);
    output.stop();
    setAudioBackend(nullptr);
  }
}

// The GUI thread reads the heard clock while the audio thread moves it: every reading must be one
// written pair, never a new time with the old sample (the clock would step back by one update).
TEST(HeardPosition, EveryReadingIsOneWrittenPair) {
  HeardPosition position;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (qint64 k = 1; k <= 400000; ++k) position.set(k, k * 7);
    done = true;
  });
  qint64 readings = 0, torn = 0, last = -1, backwards = 0;
  while (!done.load()) {
    const HeardPosition::Reading r = position.read();
    ++readings;
    if (r.sample >= 0 && r.atNs != r.sample * 7) ++torn;
    if (r.sample < last) ++backwards;
    last = r.sample;
  }
  writer.join();
  EXPECT_GT(readings, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(backwards, 0);
  position.clear();
  EXPECT_LT(position.read().sample, 0);
}

}  // namespace
}  // namespace kd::test
