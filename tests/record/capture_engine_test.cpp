// The capture engine on a real X server (the test's own Xvfb with the painter), on a lavfi camera and
// on an mpegts camera served from the loopback address.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "media/media_probe.h"
#include "record/capture_engine.h"
#include "record/capture_kit.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "support/wait_for.h"

namespace kd {
namespace {

void sleepMs(int ms) { test::waitFor([] { return false; }, ms); }

// Pushes the silence a 48 kHz microphone has delivered since the clock started, as a device would:
// a busy machine delays the pushes but never shortens the sound.
void pushSoundDue(CaptureEngine& engine, const QElapsedTimer& clock, qint64* pushed) {
  static const std::vector<float> silence(960 * 2, 0.0f);
  const qint64 due = clock.elapsed() * 48;
  while (*pushed + 960 <= due) {
    engine.pushAudio(silence.data(), 960);
    *pushed += 960;
  }
}

class CaptureEngineScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    if (!xvfb.start(QSize(1280, 720), &why)) GTEST_SKIP() << why.toStdString();
    if (!canCaptureScreen()) GTEST_SKIP() << "no x11grab";
    ASSERT_TRUE(painter.start(xvfb.display()));
  }
  CaptureSettings screen(const QString& name) const {
    CaptureSettings s;
    s.display = xvfb.display();
    s.outputPath = dir.filePath(name);
    return s;
  }
  test::Xvfb xvfb;
  test::Painter painter;
  QTemporaryDir dir;
};

TEST_F(CaptureEngineScreen, RecordsTheWholeScreenWithPushedSound) {
  CaptureSettings settings = screen("screen.mp4");
  settings.withAudio = true;
  CaptureEngine engine;
  QString error;
  ASSERT_TRUE(engine.start(settings, &error)) << error.toStdString();
  EXPECT_EQ(engine.encoderName(), "libx264");
  EXPECT_EQ(engine.sourceName(), "X11");
  EXPECT_EQ(engine.videoSize(), QSize(1280, 720));
  EXPECT_FALSE(engine.start(settings, &error));
  EXPECT_EQ(error, "A recording is already running.");

  QElapsedTimer clock;
  clock.start();
  qint64 pushed = 0;
  while (clock.elapsed() < 5000) {
    pushSoundDue(engine, clock, &pushed);
    sleepMs(20);
  }
  // Pictures arrive; how many per second depends on the machine's load, which the benchmark measures.
  EXPECT_GT(engine.capturedFps(), 0);
  EXPECT_FALSE(engine.preview().isNull());
  EXPECT_LE(engine.preview().width(), 320);
  // Thirty frames for every second of the clock, however many pictures the grabber managed; on a busy
  // machine the clock is a little past the 5 s of the loop.
  const double seconds = engine.recordedSeconds();
  EXPECT_GE(seconds, 5.0);
  ASSERT_TRUE(engine.stop(&error)) << error.toStdString();
  EXPECT_TRUE(engine.encoderName().isEmpty());
  EXPECT_NEAR(double(engine.framesWritten()), seconds * 30, 3);

  const test::VideoFacts video = test::probeVideo(settings.outputPath);
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.size, QSize(1280, 720));
  EXPECT_EQ(video.frames, engine.framesWritten());
  const test::AudioFacts audio = test::probeAudio(settings.outputPath);
  EXPECT_EQ(audio.codec, "aac");
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_GE(audio.seconds + 0.03, double(video.frames) / 30.0);
  // Picture and sound start together: a reorder delay left in the file would show the picture late.
  EXPECT_DOUBLE_EQ(video.start, 0.0);
  EXPECT_DOUBLE_EQ(audio.start, 0.0);
  // A finished file imports like any other, with its length within a frame.
  const ProbeResult probed = probeMedia(settings.outputPath);
  ASSERT_TRUE(probed.ok) << probed.error.toStdString();
  EXPECT_NEAR(test::probeDuration(settings.outputPath), double(video.frames - 1) / 30.0, 1.0 / 30.0);
  // The sound may run a little past the last picture (it is pushed as it comes), never short of it.
  EXPECT_NEAR(double(probed.info.durationUs) / 1e6, double(video.frames) / 30.0, 0.1);
}

TEST_F(CaptureEngineScreen, StopWithoutAFrameLeavesNoFile) {
  CaptureSettings settings = screen("none.mp4");
  settings.fps = 1;  // the grabber waits a whole second for its first picture
  CaptureEngine engine;
  QString error;
  QElapsedTimer sinceStart;
  sinceStart.start();
  ASSERT_TRUE(engine.start(settings, &error)) << error.toStdString();
  const bool stopped = engine.stop(&error);
  // A machine that stalls this thread for most of a second lets the first picture in: then there is
  // nothing to see here.
  if (stopped && sinceStart.elapsed() > 800) GTEST_SKIP() << "stalled " << sinceStart.elapsed() << " ms";
  EXPECT_FALSE(stopped);
  EXPECT_EQ(error, "No frames were captured.");
  EXPECT_FALSE(QFileInfo::exists(settings.outputPath));
  error = "untouched";
  EXPECT_FALSE(engine.stop(&error));  // idle
  EXPECT_EQ(error, "untouched");
}

TEST_F(CaptureEngineScreen, APauseLeavesNoGapAndNoRepeatedStretch) {
  CaptureSettings settings = screen("paused.mp4");
  settings.withAudio = true;  // nothing pushed: the sound is padded to the picture's length
  settings.rect = QRect(0, 0, 640, 360);
  settings.source = CaptureSource::Region;
  CaptureEngine engine;
  QString error;
  ASSERT_TRUE(engine.start(settings, &error)) << error.toStdString();
  // By the engine's own clock, so a busy machine that starts late shortens nothing.
  ASSERT_TRUE(test::waitFor([&] { return engine.recordedSeconds() >= 1.5; }, 10000));
  engine.setPaused(true);
  engine.setPaused(true);  // the first pause start holds
  EXPECT_TRUE(engine.isPaused());
  const double atPause = engine.recordedSeconds();
  // Pictures owed to the time before the pause may still be on their way out of a starved thread.
  sleepMs(200);
  const qint64 framesAtPause = engine.framesWritten();
  const QImage previewAtPause = engine.preview();
  sleepMs(2000);
  EXPECT_DOUBLE_EQ(engine.recordedSeconds(), atPause);
  EXPECT_LE(engine.framesWritten(), framesAtPause + 1);
  EXPECT_NE(engine.preview(), previewAtPause);  // the preview goes on
  engine.setPaused(false);
  ASSERT_TRUE(test::waitFor([&] { return engine.recordedSeconds() >= 3.0; }, 10000));
  EXPECT_NEAR(engine.recordedSeconds(), 3.0, 0.3);
  ASSERT_TRUE(engine.stop(&error)) << error.toStdString();

  const std::vector<QColor> colours = test::frameColours(settings.outputPath);
  ASSERT_NEAR(double(colours.size()), 90.0, 9.0);
  // Every run of one painter colour lasts at most a second (30 frames and a few for timing): a pause
  // written into the file would show as a long run of one colour.
  int run = 0;
  int longest = 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    ASSERT_GE(test::nearestPainterColour(colours[i]), 0) << i;
    run = i > 0 && test::nearestPainterColour(colours[i]) == test::nearestPainterColour(colours[i - 1]) ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest, 34);
  const test::AudioFacts audio = test::probeAudio(settings.outputPath);
  EXPECT_NEAR(audio.seconds, double(colours.size()) / 30.0, 0.05);
}

TEST_F(CaptureEngineScreen, AreasBelowSixteenPixelsAreRefused) {
  struct Case {
    int width;
    int recorded;  // 0: refused
  };
  for (const Case c : {Case{15, 0}, Case{16, 16}, Case{17, 16}}) {
    CaptureSettings settings = screen(QStringLiteral("w%1.mp4").arg(c.width));
    settings.source = CaptureSource::Region;
    settings.rect = QRect(0, 0, c.width, 64);
    CaptureEngine engine;
    QString error;
    const bool started = engine.start(settings, &error);
    EXPECT_EQ(started, c.recorded > 0) << c.width;
    if (!started) {
      EXPECT_EQ(error, "The capture area is too small.");
      continue;
    }
    EXPECT_EQ(engine.videoSize().width(), c.recorded);
    sleepMs(300);
    EXPECT_TRUE(engine.stop(&error));
  }
}

TEST_F(CaptureEngineScreen, AServerThatDiesKeepsWhatWasRecorded) {
  CaptureSettings settings = screen("died.mp4");
  CaptureEngine engine;
  QString error;
  ASSERT_TRUE(engine.start(settings, &error)) << error.toStdString();
  // Three seconds by the engine's own count, however late a busy machine let the grabber start.
  ASSERT_TRUE(test::waitFor([&] { return engine.framesWritten() >= 90; }, 15000));
  const qint64 framesBefore = engine.framesWritten();
  painter.stop();
  xvfb.kill();
  ASSERT_TRUE(test::waitFor([&] { return !engine.lastError().isEmpty(); }, 5000));
  EXPECT_TRUE(engine.lastError().startsWith("Screen capture stopped: ")) << engine.lastError().toStdString();
  EXPECT_TRUE(engine.isRunning());
  ASSERT_TRUE(engine.stop(&error));
  EXPECT_FALSE(engine.lastError().isEmpty());
  // Everything handed to the encoder before the server died is in the file.
  const qint64 kept = test::probeVideo(settings.outputPath).frames;
  EXPECT_EQ(kept, engine.framesWritten());
  EXPECT_GE(kept, framesBefore);
}

// Run by the test below in a child process that is killed mid-recording; the parent owns the display.
TEST(CaptureEngineChild, RecordsUntilKilled) {
  const QString out = QString::fromLocal8Bit(qgetenv("KD_CAPTURE_CHILD_OUT"));
  if (out.isEmpty()) GTEST_SKIP() << "only as the child of KilledRecordingStaysReadable";
  CaptureSettings settings;
  settings.display = QString::fromLocal8Bit(qgetenv("KD_CAPTURE_CHILD_DISPLAY"));
  settings.outputPath = out;
  settings.withAudio = true;
  const bool microphoneStalls = qEnvironmentVariableIsSet("KD_CAPTURE_CHILD_STALLED");
  CaptureEngine engine;
  ASSERT_TRUE(engine.start(settings, nullptr));
  QElapsedTimer clock;
  clock.start();
  qint64 pushed = 0;
  for (int i = 0;; ++i) {
    if (!microphoneStalls) pushSoundDue(engine, clock, &pushed);
    sleepMs(20);
    if (i % 10 == 0) {
      std::printf("frames %lld\n", static_cast<long long>(engine.framesWritten()));
      std::fflush(stdout);
    }
  }
}

// With the sound on time, and with a microphone that delivers nothing: the pictures do not wait
// in memory for sound that is not coming.
TEST_F(CaptureEngineScreen, KilledRecordingStaysReadable) {
  for (const bool stalled : {false, true}) {
    SCOPED_TRACE(stalled ? "stalled microphone" : "sound on time");
    const QString out = dir.filePath(stalled ? "killed-stalled.mp4" : "killed.mp4");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KD_CAPTURE_CHILD_OUT", out);
    environment.insert("KD_CAPTURE_CHILD_DISPLAY", xvfb.display());
    if (stalled) environment.insert("KD_CAPTURE_CHILD_STALLED", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CaptureEngineChild.RecordsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(5000));
    // Killed once it has handed 10 s of pictures to the encoder (by its own count, so a busy machine
    // does not shorten the recording).
    qint64 frames = 0;
    QByteArray said;
    ASSERT_TRUE(test::waitFor([&] {
      said += child.readAllStandardOutput();
      const int at = said.lastIndexOf("frames ");
      if (at >= 0) frames = said.mid(at + 7, said.indexOf('\n', at) - at - 7).toLongLong();
      return frames >= 300;
    }, 60000)) << "the child recorded " << frames << " frames";
    child.kill();  // SIGKILL: no trailer, no clean-up
    child.waitForFinished(5000);
    // Every fragment closed before the kill: the encoder holds back up to about 1.4 s of pictures,
    // a fragment lasts up to 1 s (it ends at a keyframe, which a change of colour may bring early)
    // and sound may hold them 0.25 s more.
    EXPECT_GE(test::probeDuration(out), 6.0);
  }
}

TEST(CaptureEngineCamera, ATwentyFrameCameraGivesThirtyFramesASecond) {
  setCaptureInputFormatsForTesting({"lavfi", "mpegts"});
  QTemporaryDir dir;
  CaptureSettings settings;
  settings.source = CaptureSource::Camera;
  settings.cameraFormat = "lavfi";
  settings.cameraDevice = "testsrc2=size=640x480:rate=20,realtime";
  settings.outputPath = dir.filePath("camera.mp4");
  CaptureEngine engine;
  QString error;
  ASSERT_TRUE(engine.start(settings, &error)) << error.toStdString();
  EXPECT_EQ(engine.sourceName(), "Camera");
  sleepMs(3000);
  // Pictures of the last second: 20 while the camera delivers steadily. A busy machine can hold it
  // back for a moment (and then let the held pictures through at once), so the rate is watched a
  // little longer.
  EXPECT_TRUE(test::waitFor([&] { return std::abs(engine.capturedFps() - 20) <= 3; }, 5000))
      << "the camera was counted at " << engine.capturedFps() << " pictures a second";
  engine.pushAudio(std::vector<float>(200, 0.1f).data(), 100);  // no sound asked: ignored
  const double seconds = engine.recordedSeconds();
  ASSERT_TRUE(engine.stop(&error)) << error.toStdString();
  const test::VideoFacts video = test::probeVideo(settings.outputPath);
  EXPECT_EQ(video.size, QSize(640, 480));
  EXPECT_NEAR(video.fps, 30.0, 0.01);
  // Thirty a second of the clock: the 20 pictures a second are repeated to fill them.
  EXPECT_NEAR(double(video.frames), seconds * 30, 4.0);
  EXPECT_TRUE(test::probeAudio(settings.outputPath).codec.isEmpty());
  setCaptureInputFormatsForTesting({});
}

TEST(CaptureEngineCamera, RefusesWhatTheSystemDoesNotOffer) {
  QTemporaryDir dir;
  CaptureSettings settings;
  settings.source = CaptureSource::Camera;
  settings.outputPath = dir.filePath("c.mp4");
  settings.cameraDevice = "/dev/video0";
  CaptureEngine engine;
  QString error;
  EXPECT_FALSE(engine.start(settings, &error));
  EXPECT_EQ(error, "The camera could not start: No such file or directory");
  settings.cameraFormat = "lavfi";  // not admitted outside the tests that admit it
  settings.cameraDevice = "testsrc2";
  EXPECT_FALSE(engine.start(settings, &error));
  EXPECT_EQ(error, "This copy of Kadrelino cannot read cameras.");
  EXPECT_FALSE(QFileInfo::exists(settings.outputPath));

  CaptureSettings screen;
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  EXPECT_FALSE(engine.start(screen, &error));
  EXPECT_EQ(error, "No X display is available to record (DISPLAY is not set).");
  if (!display.isEmpty()) qputenv("DISPLAY", display);
}

// A camera that delivers two seconds and then nothing: Stop must not wait for it.
TEST(CaptureEngineCamera, AStalledCameraDoesNotHoldStop) {
  QTemporaryDir dir;
  const QString stream = dir.filePath("two.ts");
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=20", "-t", "2", "-c:v", "libx264",
                               "-g", "10", "-f", "mpegts", stream}));
  QFile file(stream);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::atomic<bool> release{false};
  std::thread server([&] {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    (void)::write(client, bytes.constData(), size_t(bytes.size()));
    while (!release.load()) ::usleep(10000);  // stalls with the connection open
    ::close(client);
  });

  setCaptureInputFormatsForTesting({"lavfi", "mpegts"});
  CaptureSettings settings;
  settings.source = CaptureSource::Camera;
  settings.cameraFormat = "mpegts";
  settings.cameraDevice = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port));
  settings.outputPath = dir.filePath("stalled.mp4");
  CaptureEngine engine;
  QString error;
  const bool started = engine.start(settings, &error);
  if (started) {
    sleepMs(3000);
    QElapsedTimer stopping;
    stopping.start();
    EXPECT_TRUE(engine.stop(&error)) << error.toStdString();
    // The device never answers again, so a Stop that waited for it would not come back at all. The
    // bound leaves room for closing the file on a loaded machine (0.7 s seen with every processor
    // busy), not for a wait on the device.
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_GT(test::probeVideo(settings.outputPath).frames, 0);
  }
  release = true;
  server.join();
  ::close(listener);
  setCaptureInputFormatsForTesting({});
  ASSERT_TRUE(started) << error.toStdString();
}

}  // namespace
}  // namespace kd
