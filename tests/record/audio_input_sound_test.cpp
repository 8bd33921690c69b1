// The inputs against a real sound server: a PulseAudio null sink whose monitor feeds "virtmic" and
// "sysout.monitor", and tones played into it.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

#include "playback/null_sink.h"
#include "record/audio_input.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// One server for the whole program: Qt keeps its connection to the first server it met.
class AudioInputSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sink = new test::NullSink();
    dir = new QTemporaryDir();
    // If the server does not start, the reason stays in why and SetUp skips each test with it.
    if (!sink->start(&why)) return;
    toneMade = test::NullSink::makeTone(dir->filePath("tone.wav"), 440, 0.25, 6);
  }
  static void TearDownTestSuite() {
    delete sink;
    delete dir;
  }
  void SetUp() override {
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // A missing server skips the test, but a tone that could not be made on a running server is a
    // failure.
    ASSERT_TRUE(toneMade);
  }
  static QString tone() { return dir->filePath("tone.wav"); }
  static inline test::NullSink* sink = nullptr;
  static inline QTemporaryDir* dir = nullptr;
  static inline QString why;
  static inline bool toneMade = false;
};

TEST_F(AudioInputSound, ListsTheInputsAndTheMonitors) {
  const QList<AudioInputDevice> inputs = audioInputDevices();
  const auto find = [&](const QByteArray& id) {
    for (const AudioInputDevice& d : inputs)
      if (d.id == id) return d;
    // An unknown id gives an empty device, so the checks below fail on its fields.
    return AudioInputDevice{};
  };
  EXPECT_EQ(find("virtmic").name, "VirtualMic");
  EXPECT_TRUE(find("virtmic").isDefault);
  EXPECT_FALSE(find("sysout.monitor").id.isEmpty());
  const QList<AudioInputDevice> system = systemSoundSources();
  ASSERT_EQ(system.size(), 1);
  EXPECT_EQ(system[0].id, "sysout.monitor");
  EXPECT_TRUE(system[0].isDefault);
}

TEST_F(AudioInputSound, SystemSoundTakesOnlyAListedMonitor) {
  SystemSoundCapture capture;
  qint64 frames = 0;
  int rate = 0;
  QString error;
  // An empty id leaves the choice of the monitor to the capture.
  ASSERT_TRUE(capture.start({}, [&](const float*, int count, int sampleRate) {
    frames += count;
    rate = sampleRate;
  }, &error)) << error.toStdString();
  EXPECT_TRUE(capture.isRunning());
  ASSERT_TRUE(sink->play(tone()));
  // At 48000 frames a second this is a tenth of a second of sound.
  ASSERT_TRUE(test::waitFor([&] { return frames > 4800; }, 20000));
  EXPECT_EQ(rate, 48000);
  capture.stop();
  EXPECT_FALSE(capture.isRunning());

  // A monitor that has gone, or the id of a microphone, never falls back to the default input.
  for (const QByteArray& id : {QByteArray("gone.monitor"), QByteArray("virtmic")}) {
    // Without clearing, the second pass could succeed on the message left by the first.
    error.clear();
    EXPECT_FALSE(capture.start(id, [](const float*, int, int) {}, &error)) << id.constData();
    EXPECT_EQ(error, "This computer offers no way to record its own sound.");
  }
}

TEST_F(AudioInputSound, DeliversWhatIsPlayedAndReportsAVanishedServerOnce) {
  AudioInput input;
  QString error;
  ASSERT_TRUE(input.start("virtmic", &error)) << error.toStdString();
  EXPECT_EQ(input.deviceName(), "VirtualMic");
  EXPECT_EQ(input.format().sampleRate, 48000);
  std::vector<float> heard;
  QObject::connect(&input, &AudioInput::pcmAvailable, [&](const QByteArray& data) {
    // The result is interleaved stereo, two floats a frame, which is why the loops below step by 2
    // and look at the first channel.
    const std::vector<float> frames = toStereoFloat(data.constData(), data.size(), input.format());
    heard.insert(heard.end(), frames.begin(), frames.end());
  });
  ASSERT_TRUE(sink->play(tone()));
  // The tone's middle: past its start, measured over a second.
  const auto loudFrames = [&] {
    qint64 count = 0;
    for (size_t i = 0; i + 1 < heard.size(); i += 2) count += std::abs(heard[i]) > 0.05f ? 1 : 0;
    return count;
  };
  // More than two seconds of sound, as samples near the zero crossings are not counted. The
  // measurement below reads 72000 frames from the first loud one, so it stays inside the vector.
  ASSERT_TRUE(test::waitFor([&] { return loudFrames() > 96000; }, 20000));
  size_t first = 0;
  while (first < heard.size() && std::abs(heard[first]) < 0.05f) first += 2;
  double sum = 0;
  // Skips half a second, 24000 frames of two floats, to leave out the start of the tone.
  const size_t from = first + 2 * 24000;
  for (size_t i = from; i < from + 2 * 48000; i += 2) sum += double(heard[i]) * heard[i];
  // A sine with a peak of 0.25 has an RMS of 0.25 / sqrt(2), about 0.177, so the level must arrive
  // unchanged.
  EXPECT_NEAR(std::sqrt(sum / 48000), 0.177, 0.005);

  QSignalSpy failed(&input, &AudioInput::failed);
  // The server is shared by the whole suite and is gone after this, so tests that need it have to
  // run earlier.
  sink->kill();
  ASSERT_TRUE(test::waitFor([&] { return failed.count() > 0; }, 10000));
  // Half a second more gives a repeated report time to arrive.
  test::waitFor([] { return false; }, 500);
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed[0][0].toString(), "The microphone stopped delivering audio (was it unplugged?).");
}

}  // namespace
}  // namespace kd
