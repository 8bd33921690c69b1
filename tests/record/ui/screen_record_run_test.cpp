// The Record Screen window's run, offscreen, recording the test's own Xvfb with the painter, with
// sound from the "virtmic" input of a PulseAudio null sink into which the tests play tones, and a
// lavfi or mpegts camera.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <thread>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "record/capture_kit.h"
#include "record/capture_source.h"
#include "record/ui/screen_record_dialog.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// Drives the Record Screen window through its own buttons against an X server started for each
// test, then checks the status line, the take list, the recordingFinished signal and the files
// written. The sink and its tone files are shared by the suite, while the server, painter, folder
// and window belong to one test. A test sets up source, sound and camera, presses Start, lets time
// pass, presses the same button again and probes the result. Conditions that keep a machine from
// running a test at all, such as a missing sound server, skip it instead of failing it.
void idleFor(int ms) {
  // The condition never holds, so the wait lasts its whole time.
  test::waitFor([] { return false; }, ms);
}

// The date part of a recording's name as the tests expect it: eight digits, year first.
QString today() {
  return QDate::currentDate().toString("yyyyMMdd");
}

// The recording's left channel as floats at 48 kHz.
std::vector<float> soundOf(const QString& path) {
  QProcess ffmpeg;
  // The pan filter takes channel 0 as it is instead of mixing the channels, and f32le writes bare
  // samples without a header, so standard output can be read as an array of floats.
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-vn", "-af", "pan=mono|c0=c0", "-ar", "48000", "-f",
                          "f32le", "-"});
  ffmpeg.waitForFinished(60000);
  const QByteArray bytes = ffmpeg.readAllStandardOutput();
  // Integer division drops an incomplete sample at the end, and the copy below is sized by the
  // vector, so it never reads past the bytes received.
  std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
  std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
  return samples;
}

// Root mean square of the samples between two times in seconds, cut to the samples there are. From
// 2 to 8 covers indexes 96000 up to 384000, and an end of 100 on a 5 s recording means its last
// sample.
double rmsBetween(const std::vector<float>& samples, double from, double to) {
  const size_t a = size_t(std::max(0.0, from) * 48000);
  const size_t b = std::min(samples.size(), size_t(to * 48000));
  // Must come before the division: the indexes are unsigned, so b - a would wrap if the range
  // began past the end, and an empty range would divide by zero.
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(b - a));
}

// One sound server for the whole program: Qt keeps its connection to the first server it met.
class ScreenRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sink = new test::NullSink();
    tones = new QTemporaryDir();
    // A server that does not start leaves its reason in why, which makes SetUp skip each test, and
    // leaves made false.
    if (!sink->start(&why)) return;
    // Stays false if one of the three files cannot be written. The 40 s tone outlasts the tests
    // that play it, the 2 s one fits inside a pause, and the silent one serves to end a tone.
    made = test::NullSink::makeTone(tones->filePath("tone.wav"), 440, 0.25, 40) &&
           test::NullSink::makeTone(tones->filePath("short.wav"), 440, 0.25, 2) &&
           test::NullSink::makeTone(tones->filePath("none.wav"), 440, 0.0, 0.05);
  }
  static void TearDownTestSuite() {
    delete sink;
    delete tones;
  }
  // A missing sound server, X server or x11grab skips the test, while tones or a painter that fail
  // on a working machine count as failures.
  void SetUp() override {
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(made);
    QString failed;
    if (!xvfb.start(QSize(1280, 720), &failed)) GTEST_SKIP() << failed.toStdString();
    if (!canCaptureScreen()) GTEST_SKIP() << "no x11grab";
    ASSERT_TRUE(painter.start(xvfb.display()));
    // Set before the window exists, so that its recordings go to this test's own empty folder.
    setFolderSetting(FolderKind::Recordings, folder.path());
    // A playhead position other than zero, so that a test can recognise it when recordingFinished
    // hands it on.
    playback.seek(42);
    window = std::make_unique<ScreenRecordDialog>(&document, &playback);
    window->setDisplay(xvfb.display());
    // The tests go on clicking in the window while it records, so it must not minimize itself.
    window->setMinimizeWhileRecording(false);
    // Without a countdown a press on Start records at once, which lets the tests check isRecording
    // right after the click.
    window->setCountdownSeconds(0);
    // Both sounds start off, so a test gets a sound track only if it asks for one.
    window->setMicrophoneOn(false);
    window->setSystemSoundOn(false);
    window->show();
  }
  // GoogleTest calls this even when SetUp skipped or failed, so the window may not exist and the
  // tone files may not have been written. The window goes first, while its X server and folder are
  // still there.
  void TearDown() override {
    window.reset();
    if (sink && made) sink->play(tones->filePath("none.wav"));  // ends a tone still playing
    // The list is set outside the window and would otherwise last into the next test after a
    // camera test.
    setCaptureInputFormatsForTesting({});
  }
  // This and the lookups below go by object name: findChild returns null if the dialog names its
  // widgets differently.
  QString status() const { return window->findChild<QLabel*>("recordStatus")->text(); }
  // One button does three jobs: it reads Cancel during a countdown and Stop Recording during a
  // take, so the tests press this same one for all of them.
  QPushButton* start() const { return window->findChild<QPushButton*>("recordStart"); }
  QListWidget* takes() const { return window->findChild<QListWidget*>("screenTakes"); }
  QString timeText() const { return window->findChild<QLabel*>("recordTime")->text(); }
  // Records for that long from the press on Start to the press on Stop.
  void record(int ms) {
    QTest::mouseClick(start(), Qt::LeftButton);
    // A failed ASSERT leaves only this helper, not the test that called it, so callers check the
    // outcome themselves.
    ASSERT_TRUE(window->isRecording()) << status().toStdString();
    idleFor(ms);
    QTest::mouseClick(start(), Qt::LeftButton);
    ASSERT_FALSE(window->isRecording());
  }
  // The number is 001 because each test has a folder of its own, where the first take of a prefix
  // is the one looked for.
  QString file(const char* prefix) const {
    return QDir(folder.path()).filePath(QStringLiteral("%1-%2-001.mp4").arg(prefix, today()));
  }

  static inline test::NullSink* sink = nullptr;
  static inline QTemporaryDir* tones = nullptr;
  static inline QString why;
  static inline bool made = false;
  // Members are destroyed in reverse order, which matters here: the playback goes before the
  // document it points to, and the painter before the X server it draws on.
  test::Xvfb xvfb;
  test::Painter painter;
  QTemporaryDir folder;
  ProjectDocument document;
  PlaybackController playback{&document};
  std::unique_ptr<ScreenRecordDialog> window;
};

TEST_F(ScreenRun, ARegionWithTheMicrophoneIsSavedListedAndHandedOn) {
  window->setSource(int(CaptureSource::Region));
  // A QRect built from two corners includes both: 739 - 100 + 1 = 640 and 409 - 50 + 1 = 360, the
  // size expected in the status and in the file.
  window->setRegion(QRect(QPoint(100, 50), QPoint(739, 409)));
  window->setFrameRate(30);
  window->setMicrophoneOn(true);
  ASSERT_TRUE(sink->play(tones->filePath("tone.wav")));
  // Monitoring runs while idle: the meter moves before anything is recorded.
  ASSERT_TRUE(test::waitFor([&] { return window->microphone()->isRunning(); }, 5000));
  QSignalSpy finished(window.get(), &ScreenRecordDialog::recordingFinished);
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(window->isRecording()) << status().toStdString();
  const QString name = QStringLiteral("screen-%1-001.mp4").arg(today());
  EXPECT_TRUE(status().startsWith("Recording 640 x 360 to " + name)) << status().toStdString();
  EXPECT_EQ(start()->text(), "Stop Recording");
  EXPECT_EQ(window->lastFrameRect(), QRect(100, 50, 640, 360));
  // The frame lies 3 pixels outside the region on each side, 100 - 3 = 97 and 640 + 6 = 646, so
  // its line does not get into the picture.
  EXPECT_EQ(window->regionFrame()->geometry(), QRect(97, 47, 646, 366));
  EXPECT_TRUE(window->regionFrame()->isVisible());
  EXPECT_TRUE(window->controlBar()->isVisible());
  // Toggle 0 is the microphone and toggle 1 the system sound, which is hidden because that source
  // is off.
  EXPECT_EQ(window->controlBarSoundToggle(0)->text(), "Microphone on");
  EXPECT_FALSE(window->controlBarSoundToggle(0)->isHidden());
  EXPECT_TRUE(window->controlBarSoundToggle(1)->isHidden());
  ASSERT_TRUE(test::waitFor([&] { return status().contains("Captured with X11, encoded with"); }, 3000));
  // Together with the wait above this makes a take of about 10 s, or 300 frames at 30 a second.
  // The tolerance of 12 frames below is 0.4 s.
  idleFor(9700);
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_FALSE(window->isRecording());
  EXPECT_FALSE(window->regionFrame()->isVisible());
  EXPECT_FALSE(window->controlBar()->isVisible());
  EXPECT_EQ(timeText(), "00:00");

  ASSERT_TRUE(status().startsWith("Saved " + name + " (")) << status().toStdString();
  // Takes the first word after the opening bracket, so "(298 ..." gives 298. Text that is no
  // number gives 0, which fails the next check.
  const qint64 frames = status().section('(', 1).section(' ', 0, 0).toLongLong();
  EXPECT_NEAR(double(frames), 300.0, 12.0);
  ASSERT_EQ(takes()->count(), 1);
  // The frame count becomes microseconds, multiplied before it is divided so that nothing is lost
  // early: 300 frames give 10000000.
  EXPECT_EQ(takes()->item(0)->text(),
            name + QStringLiteral("  \u00b7  ") + formatDuration(frames * 1000000 / 30));
  EXPECT_EQ(takes()->item(0)->toolTip(), QDir::toNativeSeparators(file("screen")));
  ASSERT_EQ(finished.count(), 1);
  const QList<QVariant> args = finished.front();
  EXPECT_EQ(args[0].toString(), file("screen"));
  // Without a camera its path is empty and the number that goes with it is 0.
  EXPECT_EQ(args[1].toString(), "");
  EXPECT_EQ(args[2].toLongLong(), 0);
  // The position set by seek in SetUp.
  EXPECT_EQ(args[3].toLongLong(), 42);
  EXPECT_TRUE(args[4].toBool());

  const test::VideoFacts video = test::probeVideo(file("screen"));
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.size, QSize(640, 360));
  EXPECT_EQ(video.frames, frames);
  const test::AudioFacts audio = test::probeAudio(file("screen"));
  EXPECT_EQ(audio.codec, "aac");
  // The sound may end at most a tenth of a second before the pictures do.
  EXPECT_GE(audio.seconds, double(frames) / 30.0 - 0.1);
  // The tone is in it.
  EXPECT_NEAR(rmsBetween(soundOf(file("screen")), 2, 8), 0.177, 0.03);
}

TEST_F(ScreenRun, ACountdownCountsAndCanBeCancelled) {
  window->setCountdownSeconds(3);
  QTest::mouseClick(start(), Qt::LeftButton);
  EXPECT_EQ(status(), "Recording starts in 3...");
  EXPECT_EQ(start()->text(), "Cancel (3)");
  // Each step takes a second, and the limit leaves half a second for a busy machine.
  ASSERT_TRUE(test::waitFor([&] { return start()->text() == "Cancel (2)"; }, 1500));
  EXPECT_EQ(status(), "Recording starts in 2...");
  ASSERT_TRUE(test::waitFor([&] { return start()->text() == "Cancel (1)"; }, 1500));
  EXPECT_EQ(status(), "Recording starts in 1...");
  QTest::mouseClick(start(), Qt::LeftButton);
  EXPECT_EQ(status(), "Countdown cancelled.");
  EXPECT_EQ(start()->text(), "Start Recording");
  // Longer than the one second that was left, so a countdown still running after the cancel would
  // have started a recording by now.
  idleFor(1500);
  EXPECT_FALSE(window->isRecording());
  EXPECT_FALSE(playback.playing);
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

  // Run out: recording starts by itself; no sound source gives no sound track.
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return window->isRecording(); }, 4500));
  // The clock counts recorded frames, so a slow first frame on a busy machine shortens nothing.
  ASSERT_TRUE(test::waitFor([&] { return timeText() >= QStringLiteral("00:03"); }, 10000)) << timeText().toStdString();
  QTest::mouseClick(start(), Qt::LeftButton);
  EXPECT_TRUE(test::probeAudio(file("screen")).codec.isEmpty());
  EXPECT_GT(test::probeVideo(file("screen")).frames, 30);
}

TEST_F(ScreenRun, APauseStandsStillDropsItsSoundAndLeavesNoGap) {
  window->setMicrophoneOn(true);
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(window->isRecording()) << status().toStdString();
  idleFor(3000);
  QTest::mouseClick(window->findChild<QPushButton*>("recordPause"), Qt::LeftButton);
  ASSERT_TRUE(window->isPaused());
  const QString pausedAt = timeText();
  EXPECT_EQ(pausedAt, "00:03 paused");
  // A tone plays only during the pause.
  ASSERT_TRUE(sink->play(tones->filePath("short.wav")));
  for (int i = 0; i < 6; ++i) {
    idleFor(500);
    EXPECT_EQ(timeText(), pausedAt);
  }
  // The tone must be over before recording resumes, or its tail would rightly be in the file.
  sink->waitForPlayed(5000);
  QTest::mouseClick(window->findChild<QPushButton*>("recordPause"), Qt::LeftButton);
  EXPECT_FALSE(window->isPaused());
  idleFor(2000);
  QTest::mouseClick(start(), Qt::LeftButton);
  const std::vector<float> sound = soundOf(file("screen"));
  // The range is cut to the file, so this covers all of it. If the 2 s tone had got into a take of
  // 5 s, the value would be about 0.177 * sqrt(2 / 5) = 0.11.
  EXPECT_LT(rmsBetween(sound, 0, 100), 0.02);
  const test::VideoFacts video = test::probeVideo(file("screen"));
  // About 5 s of pictures, not the 8 s with the pause; a loaded machine may write a little less.
  EXPECT_LT(double(video.frames) / 30.0, 5.6);
  EXPECT_GT(double(video.frames) / 30.0, 2.5);
}

TEST_F(ScreenRun, MutingTheMicrophoneOnTheBarSilencesItInTheFile) {
  window->setMicrophoneOn(true);
  ASSERT_TRUE(sink->play(tones->filePath("tone.wav")));
  // Gives the tone time to reach the input before the take begins.
  idleFor(500);
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(window->isRecording()) << status().toStdString();
  QAbstractButton* mute = window->controlBarSoundToggle(0);
  idleFor(3000);
  mute->click();
  EXPECT_EQ(mute->text(), "Microphone off");
  idleFor(3000);
  mute->click();
  EXPECT_EQ(mute->text(), "Microphone on");
  idleFor(3000);
  QTest::mouseClick(start(), Qt::LeftButton);
  const std::vector<float> sound = soundOf(file("screen"));
  // The microphone is on for 0 to 3 s, off for 3 to 6 s and on again for 6 to 9 s. Each range
  // measured starts at least 0.8 s after a change and ends 0.5 s before the next, so delay in the
  // sound path does not blur the result.
  EXPECT_GT(rmsBetween(sound, 1, 2.5), 0.1);
  EXPECT_LT(rmsBetween(sound, 3.8, 5.5), 0.02);
  EXPECT_GT(rmsBetween(sound, 6.8, 8.5), 0.1);
}

TEST_F(ScreenRun, TheIdleWindowMonitorsTheChosenMicrophoneUntilHidden) {
  EXPECT_FALSE(window->microphone()->isRunning());
  window->setMicrophoneOn(true);
  EXPECT_TRUE(window->microphone()->isRunning());
  // Hiding ends the monitoring but keeps the choice of microphone, so showing the window again is
  // enough to resume it.
  window->hide();
  EXPECT_FALSE(window->microphone()->isRunning());
  window->show();
  EXPECT_TRUE(window->microphone()->isRunning());
}

TEST_F(ScreenRun, AScreenThatCannotStartLeavesNoCameraFile) {
  setCaptureInputFormatsForTesting({"lavfi", "mpegts"});
  // The realtime filter holds the generated pictures to their own pace; lavfi would otherwise
  // deliver them as fast as they can be made.
  window->setCamera("testsrc2=size=640x480:rate=20,realtime", "lavfi");
  window->setDisplay(":4999");  // no server there
  QTest::mouseClick(start(), Qt::LeftButton);
  EXPECT_FALSE(window->isRecording());
  EXPECT_TRUE(status().startsWith("Screen capture could not start")) << status().toStdString();
  // The camera itself is good here, so a file begun for it has to be gone again once the screen
  // fails.
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ScreenRun, ACameraIsRecordedBesideTheScreen) {
  setCaptureInputFormatsForTesting({"lavfi", "mpegts"});
  window->setCamera("testsrc2=size=640x480:rate=20,realtime", "lavfi");
  // Choosing a camera also ticks its box; the test never clicks it.
  ASSERT_TRUE(window->findChild<QCheckBox*>("recordCameraOn")->isChecked());
  QSignalSpy finished(window.get(), &ScreenRecordDialog::recordingFinished);
  record(3000);
  ASSERT_EQ(finished.count(), 1) << status().toStdString();
  const QString camera = QStringLiteral("camera-%1-001.mp4").arg(today());
  EXPECT_TRUE(status().endsWith(" The camera is in " + camera + ".")) << status().toStdString();
  ASSERT_EQ(takes()->count(), 2);
  EXPECT_TRUE(takes()->item(0)->text().startsWith("screen-"));
  EXPECT_TRUE(takes()->item(1)->text().startsWith(camera));
  EXPECT_EQ(finished.front()[1].toString(), file("camera"));
  const qint64 skip = finished.front()[2].toLongLong();
  EXPECT_GE(skip, 0);
  EXPECT_LT(skip, 2000000);
  EXPECT_EQ(skip % 1000, 0);
  const test::VideoFacts video = test::probeVideo(file("camera"));
  // The source delivers 20 pictures a second, yet the camera's file runs at 30.
  EXPECT_NEAR(video.fps, 30.0, 0.01);
  EXPECT_TRUE(test::probeAudio(file("camera")).codec.isEmpty());
}

TEST_F(ScreenRun, ACameraThatCannotOpenRecordsNothing) {
  setCaptureInputFormatsForTesting({"lavfi", "mpegts"});
  // Listening lets the system pick a free port. Once it is closed nobody answers there, so the
  // camera's connection is refused. The port is read before closing, because a closed server no
  // longer reports it.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  window->setCamera(QStringLiteral("tcp://127.0.0.1:%1").arg(port), "mpegts");
  QTest::mouseClick(start(), Qt::LeftButton);
  EXPECT_FALSE(window->isRecording());
  EXPECT_TRUE(status().startsWith("The camera could not start")) << status().toStdString();
  EXPECT_EQ(start()->text(), "Start Recording");
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(takes()->count(), 0);
}

TEST_F(ScreenRun, ACameraThatStopsEarlyKeepsWhatItRecorded) {
  QTemporaryDir dir;
  const QString stream = dir.filePath("two.ts");
  // Two seconds of video with a key frame every 10 pictures, so a reader finds a place to start
  // decoding within half a second.
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=20", "-t", "2", "-c:v",
                               "libx264", "-g", "10", "-f", "mpegts", stream}));
  QFile streamFile(stream);
  ASSERT_TRUE(streamFile.open(QIODevice::ReadOnly));
  // The server thread holds this by reference, so it must outlive the thread: it is declared
  // before the guard that joins it.
  const QByteArray bytes = streamFile.readAll();
  // On a thread of its own: the camera opens on the GUI thread and reads the stream's head there.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  // The port stays 0, which makes bind choose a free one; getsockname then reads the choice back
  // into the same structure.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connections are queued from here on, so the camera can connect even before the thread reaches
  // accept.
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread server([listener, &bytes] {
    const int client = ::accept(listener, nullptr, nullptr);
    // Reached without a client when the guard below shuts the listener down.
    if (client < 0) return;
    // Two seconds of pictures at their pace, then the line closes.
    const qsizetype chunk = bytes.size() / 20 + 1;
    for (qsizetype sent = 0; sent < bytes.size(); sent += chunk) {
      (void)::write(client, bytes.constData() + sent, size_t(std::min(chunk, bytes.size() - sent)));
      ::usleep(100000);
    }
    ::close(client);
  });
  // Also when an assertion below ends the test early: a camera that never connected leaves accept
  // waiting, which the shutdown ends.
  struct Ending {
    int listener;
    std::thread& server;
    // The order matters: the shutdown wakes a waiting accept, only then can the join return, and
    // the socket is closed once the thread no longer uses it. A std::thread destroyed while still
    // joinable would end the whole program.
    ~Ending() {
      ::shutdown(listener, SHUT_RDWR);
      if (server.joinable()) server.join();
      ::close(listener);
    }
  } ending{listener, server};
  setCaptureInputFormatsForTesting({"lavfi", "mpegts"});
  window->setCamera(QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port)), "mpegts");
  QSignalSpy finished(window.get(), &ScreenRecordDialog::recordingFinished);
  // Longer than the 2 s stream, so the camera ends in the middle of the take while the screen goes
  // on.
  record(5000);
  ASSERT_EQ(finished.count(), 1) << status().toStdString();
  EXPECT_EQ(finished.front()[1].toString(), file("camera"));
  EXPECT_TRUE(status().contains("\nThe camera stopped early: ")) << status().toStdString();
  EXPECT_TRUE(status().contains(". Its recording up to ")) << status().toStdString();
  EXPECT_GT(test::probeVideo(file("camera")).frames, 10);
  EXPECT_EQ(takes()->count(), 2);
}

TEST_F(ScreenRun, AScreenThatFailsMidwayKeepsThePartRecorded) {
  // A server of its own, so that killing it leaves the fixture's server and painter running.
  test::Xvfb second;
  QString failed;
  ASSERT_TRUE(second.start(QSize(640, 480), &failed)) << failed.toStdString();
  window->setDisplay(second.display());
  QSignalSpy finished(window.get(), &ScreenRecordDialog::recordingFinished);
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(window->isRecording()) << status().toStdString();
  idleFor(3000);
  second.kill();
  ASSERT_TRUE(test::waitFor([&] { return !window->isRecording(); }, 5000));
  EXPECT_TRUE(status().startsWith("Recording stopped early: ")) << status().toStdString();
  EXPECT_TRUE(status().contains(". The part up to ")) << status().toStdString();
  ASSERT_EQ(finished.count(), 1);
  ASSERT_EQ(takes()->count(), 1);
  // Three seconds at 30 frames are 90; the tolerance is half a second.
  EXPECT_NEAR(double(test::probeVideo(file("screen")).frames), 90.0, 15.0);
}

TEST_F(ScreenRun, ClosingTheWindowSavesAndHandsOnLikeStop) {
  QSignalSpy finished(window.get(), &ScreenRecordDialog::recordingFinished);
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(window->isRecording());
  // By the window's clock, so a grabber that starts late on a busy machine shortens nothing.
  ASSERT_TRUE(test::waitFor([&] { return timeText() >= QStringLiteral("00:02"); }, 10000)) << timeText().toStdString();
  window->close();
  // No wait stands between close and these checks: the take has to be finished, listed and
  // readable when close returns.
  EXPECT_FALSE(window->isRecording());
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(takes()->count(), 1);
  EXPECT_GT(test::probeVideo(file("screen")).frames, 20);
}

TEST_F(ScreenRun, TheTeleprompterWarnsOnlyWhenItIsInTheArea) {
  // Stored first, because the teleprompter can only be on with a text to show.
  QSettings().setValue("record/prompterText", "Read this aloud, slowly.");
  window->setTeleprompterOn(true);
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(window->isRecording());
  EXPECT_TRUE(status().contains("The teleprompter is inside the recorded area, so it is in the recording."));
  // Long enough for a first picture even on a busy machine: a take without one is not kept.
  idleFor(500);
  QTest::mouseClick(start(), Qt::LeftButton);
  window->setSource(int(CaptureSource::Region));
  // This region covers rows 500 to 699, well below the teleprompter, which sits at the top of the
  // screen.
  window->setRegion(QRect(0, 500, 640, 200));
  QTest::mouseClick(start(), Qt::LeftButton);
  ASSERT_TRUE(window->isRecording()) << status().toStdString();
  EXPECT_FALSE(status().contains("teleprompter")) << status().toStdString();
  idleFor(500);
  QTest::mouseClick(start(), Qt::LeftButton);
  EXPECT_EQ(takes()->count(), 2);
}

}  // namespace
}  // namespace kd
