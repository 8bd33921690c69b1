// The viewer as a person uses it, in a real X server (run under xvfb-run) with sound going to a
// PulseAudio null sink: a click on the play button, made by xdotool, changes the picture, moves the
// level meter and sends the clips' tone to the sink, whose monitor is recorded. A screenshot of the
// screen is kept beside the test binary as viewer_x11.png.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/audio_output.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "playback/playback_fixtures.h"
#include "playback/viewer/audio_meter.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "ui/kit/theme.h"

namespace kd::test {
namespace {

// Needs a real display, xdotool and a sound server. Where one is lacking the test is skipped, not
// failed, so the suite still runs on plain machines.
TEST(ViewerX11, ClickingPlayShowsPicturesMovesTheMeterAndPlaysTheTone) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
  NullSink sink;
  QString why;
  if (!sink.start(&why)) GTEST_SKIP() << why.toStdString();
  setAudioBackend(nullptr);
  ASSERT_TRUE(hasAudioOutput());
  applyTheme(qobject_cast<QApplication*>(QCoreApplication::instance()));

  // Both clips carry the same 440 Hz tone, so the measured frequency does not depend on which of
  // them was recorded. Three seconds fill 90 frames each.
  const MediaItem first = videoMedia(QStringLiteral("x11-a"), 640, 360, 3.0, 440);
  const MediaItem second = videoMedia(QStringLiteral("x11-b"), 640, 360, 3.0, 440);
  ASSERT_FALSE(first.path.isEmpty());
  ASSERT_FALSE(second.path.isEmpty());
  Project project = emptyProject(1, 1);
  project.sequence.width = 1280;
  project.sequence.height = 720;
  project.media = {first, second};
  project.sequence.videoTracks[0].clips = {soundClip(QStringLiteral("va"), first, 0, 90),
                                           soundClip(QStringLiteral("vb"), second, 90, 90)};
  project.sequence.audioTracks[0].clips = {soundClip(QStringLiteral("aa"), first, 0, 90),
                                           soundClip(QStringLiteral("ab"), second, 90, 90)};
  ProjectDocument document;
  document.replaceProject(project, QString());
  PlaybackController controller(&document);
  ViewerPanel panel(&document, &controller);
  panel.resize(1000, 640);
  panel.move(40, 40);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  QSignalSpy frames(&controller, &PlaybackController::frameReady);
  QSignalSpy levels(&controller, &PlaybackController::audioLevels);
  // The first picture may have been delivered before the spies were attached, so another one is
  // requested.
  controller.refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 10000));
  // A copy of its own, which stays as it is when the canvas moves on to later frames.
  const QImage before = panel.canvas()->image();

  auto* play = panel.findChild<QToolButton*>(QStringLiteral("viewerPlay"));
  ASSERT_NE(play, nullptr);
  // xdotool moves the pointer in screen coordinates, hence the global position.
  const QPoint centre = play->mapToGlobal(play->rect().center());
  // Recording starts ahead of the click so that the beginning of the tone is captured; the silence
  // in front is skipped later.
  ASSERT_TRUE(sink.startRecording());
  QTest::qWait(200);
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), {"mousemove", QString::number(centre.x()), QString::number(centre.y()),
                                            "click", "1"});
  // This wait does not run Qt's event loop. The click is handled in the next wait, where playback
  // can start.
  ASSERT_TRUE(xdotool.waitForFinished(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller.playing; }, 5000)) << "the click did not start playback";
  // Two seconds at 48000 samples per second, well beyond the 0.6 seconds the frequency check
  // needs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller.heardSamples() > 48000 * 2; }, 15000));
  bool meterMoved = false;
  // One level above the threshold at any moment is enough, since levels rise and fall.
  for (const QList<QVariant>& args : levels) meterMoved = meterMoved || args[0].toFloat() > 0.05f;
  EXPECT_TRUE(meterMoved);
  // Read before the pause, while sound is still driving the meter.
  EXPECT_GT(panel.meter()->level(0), 0.0f);
  EXPECT_NE(panel.canvas()->image(), before);

  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  // The result is ignored: without the `import` program there is no screenshot, but the test goes
  // on.
  QProcess::execute(QStringLiteral("import"), {"-window", "root", folder + QStringLiteral("/viewer_x11.png")});
  controller.pause();
  const std::vector<float> recording = sink.stopRecording();
  const qint64 onset = firstSoundFrame(recording, 0.01f);
  // Has to come before the casts below, where a negative onset would turn into a huge unsigned
  // number.
  ASSERT_GE(onset, 0) << "the sink recorded silence";
  // The recording interleaves two channels, so half its size is the number of frames. The first
  // 4800 after the onset, 0.1 seconds, are passed over to keep the start of the sound out, and
  // 24000, half a second, are measured.
  ASSERT_GT(recording.size() / 2, size_t(onset) + 4800 + 24000);
  EXPECT_NEAR(frequencyOf(recording, size_t(onset) + 4800, 24000), 440.0, 4.0);
}

}  // namespace
}  // namespace kd::test
