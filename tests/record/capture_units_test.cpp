// The conversions, lists, mixer and device options that need no device.

#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <cstring>

#include "record/audio_input.h"
#include "record/capture_mixer.h"
#include "record/capture_source.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Copies the values in the machine's own byte order, as raw sample memory for the converter under
// test.
template <typename T>
QByteArray bytesOf(std::initializer_list<T> values) {
  QByteArray out;
  for (T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof(T));
  return out;
}

// Integer samples are scaled by their type's full range, so 16384 / 32768 becomes 0.5. Mono is
// doubled to both sides, and of six channels only the first two are kept. Float samples pass
// through even above 1.0, and a format with no channels gives an empty result.
TEST(ToStereoFloat, Table) {
  struct Case {
    const char* name;
    QByteArray bytes;
    PcmFormat format;
    std::vector<float> expected;
  };
  // One whole frame of 4 bytes plus 3 stray bytes, which must not turn into a second frame.
  const QByteArray int16Stereo = bytesOf<qint16>({16384, -8192}) + QByteArray("\x01\x02\x03", 3);
  const Case cases[] = {
      {"7 bytes of Int16 stereo", int16Stereo, {48000, 2, PcmSampleFormat::Int16}, {0.5f, -0.25f}},
      {"mono", bytesOf<qint16>({8192, -16384}), {48000, 1, PcmSampleFormat::Int16}, {0.25f, 0.25f, -0.5f, -0.5f}},
      {"6 channels", bytesOf<qint16>({16384, 8192, 1, 2, 3, 4}), {48000, 6, PcmSampleFormat::Int16}, {0.5f, 0.25f}},
      {"Int32", bytesOf<qint32>({1073741824, -2147483647 - 1}), {48000, 2, PcmSampleFormat::Int32}, {0.5f, -1.0f}},
      {"Float unclamped", bytesOf<float>({1.5f, -0.125f}), {48000, 2, PcmSampleFormat::Float}, {1.5f, -0.125f}},
      {"no channels", bytesOf<float>({1.0f, 1.0f}), {48000, 0, PcmSampleFormat::Float}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toStereoFloat(c.bytes.constData(), c.bytes.size(), c.format), c.expected);
  }
}

// Either mark makes a source: "hdmi.monitor" qualifies by its id alone and "odd" by its name
// alone, while the microphone drops out. The first source found comes back as the default,
// although its own entry was listed with false.
TEST(SystemSoundSources, MonitorsOnlyWithoutTheirPrefix) {
  const QList<AudioInputDevice> inputs = {
      {"alsa_input.usb-mic", "USB Microphone", true},
      {"alsa_output.pci.analog-stereo.monitor", "Monitor of Built-in Audio", false},
      {"hdmi.monitor", "HDMI", false},
      {"odd", "Monitor of", false},
  };
  const QList<AudioInputDevice> sources = systemSoundSources(inputs);
  ASSERT_EQ(sources.size(), 3);
  EXPECT_EQ(sources[0].name, "Built-in Audio");
  EXPECT_TRUE(sources[0].isDefault);
  EXPECT_EQ(sources[1].name, "HDMI");
  EXPECT_FALSE(sources[1].isDefault);
  EXPECT_EQ(sources[2].name, "Monitor of");  // no blank after it: kept as it is
}

// Interleaved stereo, so each frame takes two equal floats.
std::vector<float> constant(int frames, float value) { return std::vector<float>(size_t(frames) * 2, value); }

TEST(CaptureAudioMixer, ResamplesToTheOutputRate) {
  CaptureAudioMixer mixer(48000, 2);
  // A tenth of a second: 4410 frames at 44100 Hz correspond to 4800 at 48000 Hz. The last input
  // frame is held back until a following one arrives, so about 4799 come out.
  const std::vector<float> in = constant(4410, 0.5f);
  mixer.push(0, in.data(), 4410, 44100);
  const std::vector<float> out = mixer.take(6000);
  // take() returns the full number of frames asked for, two floats each, and fills what it lacks
  // with silence.
  ASSERT_EQ(out.size(), 12000u);
  int sounding = 0;
  while (sounding < 6000 && std::abs(out[size_t(2 * sounding)] - 0.5f) < 1e-5f) ++sounding;
  EXPECT_NEAR(sounding, 4799, 1);
  // Starts one frame late, leaving the frame at the border between sound and silence unchecked.
  for (int i = sounding + 1; i < 6000; ++i) ASSERT_EQ(out[size_t(2 * i)], 0.0f) << i;
  EXPECT_TRUE(mixer.take(-1).empty());
}

TEST(CaptureAudioMixer, KeepsHalfASecondAndClampsTheSum) {
  CaptureAudioMixer mixer(48000, 2);
  std::vector<float> ramp(44100 * 2);
  // Each frame's value tells its index, so the first value taken shows exactly which frames were
  // dropped. Neighbours differ by about 2.3e-5, well above the 1e-6 tolerance below, so an error
  // of one frame is caught.
  for (size_t i = 0; i < ramp.size() / 2; ++i) ramp[2 * i] = ramp[2 * i + 1] = float(i) / 44100.0f;
  mixer.push(0, ramp.data(), 44100, 48000);
  std::vector<float> out = mixer.take(30000);
  // The newest 24 000 frames are kept: the oldest ones went, the last one waits for its successor.
  EXPECT_NEAR(out[0], float(44099 - 24000) / 44100.0f, 1e-6f);
  EXPECT_EQ(out[2 * 24000], 0.0f);

  // Two inputs at full level add up to 2.0, which has to come out as 1.0.
  const std::vector<float> full = constant(100, 1.0f);
  mixer.push(0, full.data(), 100, 48000);
  mixer.push(1, full.data(), 100, 48000);
  out = mixer.take(50);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  mixer.setGain(1, 0.0f);
  mixer.push(0, full.data(), 100, 48000);
  mixer.push(1, full.data(), 100, 48000);
  (void)mixer.take(49);  // what the first pushes left
  out = mixer.take(10);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
}

TEST(ScreenGrabOptions, Table) {
  // Joins the options in the order they were produced, so the expectations below also fix that
  // order.
  auto options = [](CaptureSettings s) {
    DeviceOptions out;
    EXPECT_TRUE(screenGrabOptions(s, &out, nullptr));
    QStringList text;
    for (const auto& [k, v] : out) text.append(QString::fromUtf8(k + '=' + v));
    return text.join(' ');
  };
  CaptureSettings region;
  region.source = CaptureSource::Region;
  // The odd size comes out as 1280x720: both sides are rounded down to even numbers.
  region.rect = QRect(10, 20, 1281, 721);
  EXPECT_EQ(options(region), "framerate=30 draw_mouse=1 grab_x=10 grab_y=20 video_size=1280x720");
  CaptureSettings screen;
  // The frame rate is held within limits: 0 becomes 1 here, and 500 becomes 120 in the window
  // case.
  screen.fps = 0;
  screen.drawCursor = false;
  EXPECT_EQ(options(screen), "framerate=1 draw_mouse=0");
  CaptureSettings window;
  window.source = CaptureSource::Window;
  // Hexadecimal is accepted and passed on in decimal: 0x2a00005 is 44040192 + 5 = 44040197. The
  // rectangle set below leaves no trace in a window's options.
  window.windowId = "0x2a00005";
  window.rect = QRect(0, 0, 100, 100);
  window.fps = 500;
  EXPECT_EQ(options(window), "framerate=120 draw_mouse=1 window_id=44040197");

  DeviceOptions out;
  QString error;
  // Empty, negative, one past the largest 32-bit number (4294967295), and a number followed by
  // other text: the whole string has to be a valid id, not just its beginning.
  for (const char* bad : {"", "-1", "4294967296", "12; rm"}) {
    window.windowId = bad;
    EXPECT_FALSE(screenGrabOptions(window, &out, &error)) << bad;
  }
}

TEST(CanCaptureScreen, RefusesWayland) {
  const QByteArray session = qgetenv("XDG_SESSION_TYPE");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  // Must be gone before the first check, since this variable alone is enough for a refusal, as the
  // last check shows.
  qunsetenv("WAYLAND_DISPLAY");
  qputenv("XDG_SESSION_TYPE", "x11");
  EXPECT_TRUE(canCaptureScreen());
  qputenv("XDG_SESSION_TYPE", "wayland");
  EXPECT_FALSE(canCaptureScreen());
  // The session type is compared with its exact case, so this spelling does not count as Wayland.
  qputenv("XDG_SESSION_TYPE", "Wayland");
  EXPECT_TRUE(canCaptureScreen());
  qputenv("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_FALSE(canCaptureScreen());
  // The environment belongs to the whole process, so the saved values are written back for the
  // tests that follow.
  qputenv("XDG_SESSION_TYPE", session);
  qputenv("WAYLAND_DISPLAY", wayland);
  EXPECT_TRUE(cameraDevices().isEmpty());  // this machine has no camera
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// No sound server runs for this test program.
TEST(AudioInputWithoutServer, SaysThereIsNoMicrophone) {
  AudioInput input;
  QString error;
  EXPECT_FALSE(input.start("virtmic", &error));
  EXPECT_EQ(error, "No microphone was found. Connect one and check the system's privacy settings for microphone "
                   "access.");
  EXPECT_FALSE(input.isRunning());
  SystemSoundCapture capture;
  // An empty device leaves the choice to the capture; with nothing to choose from it fails with
  // its own message, not the microphone's.
  EXPECT_FALSE(capture.start({}, [](const float*, int, int) {}, &error));
  EXPECT_EQ(error, "This computer offers no way to record its own sound.");
}

}  // namespace
}  // namespace kd
