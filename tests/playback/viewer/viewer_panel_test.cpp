/*
 * Operates the viewer panel through its child widgets and compares the controller's frame, the
 * stored settings and the monitor volume with what the controls show. The fixture keeps building
 * apart from SetUp, so a test can store settings first and see how a new panel reads them.
 * Settings and monitor volume outlive a panel, which is why they are reset around each fixture
 * test. The last test uses a real clip and also writes two images for people to look at.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/audio_output.h"
#include "playback/playback_controller.h"
#include "playback/viewer/audio_meter.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "playback/playback_fixtures.h"
#include "playback/video_scopes.h"
#include "ui/kit/theme.h"

namespace kd::test {
namespace {

// A panel over a document with clips at [0, 30), [30, 75) on V1 and [10, 40) on A1 (a still that
// does not exist: the picture shows the offline card).
class PanelTest : public ::testing::Test {
 protected:
  // Runs before build(), so stored values put in by a test are still there when the panel is
  // created.
  void SetUp() override {
    setAudioBackend(makeStandInAudioBackend({}));
    QSettings().clear();
  }
  // The panel goes first because it was given a pointer to the controller; the controller goes
  // before the audio backend is taken away. The document is a member and outlives both.
  void TearDown() override {
    panel.reset();
    controller.reset();
    setAudioBackend(nullptr);
    setMonitorVolume(1.0f);
    QSettings().clear();
  }
  // Call it once per test, after any settings are written. The ASSERT at its end returns from this
  // method alone, so the test body carries on after a failure there.
  void build() {
    Project project;
    project.sequence.videoTracks.emplace_back(TrackKind::Video, 0);
    project.sequence.audioTracks.emplace_back(TrackKind::Audio, 0);
    // The media id matches nothing in the project, whose media list stays empty.
    const auto clip = [](const char* id, qint64 start, qint64 duration) {
      Clip c;
      c.id = QString::fromLatin1(id);
      c.mediaId = QStringLiteral("missing");
      c.start = start;
      c.duration = duration;
      return c;
    };
    // Together with the audio clip these give edit points at 0, 10, 30, 40 and 75, which the cut
    // button test steps through.
    project.sequence.videoTracks[0].clips = {clip("a", 0, 30), clip("b", 30, 45)};
    project.sequence.audioTracks[0].clips = {clip("c", 10, 30)};
    document.replaceProject(project, QString());
    controller = std::make_unique<PlaybackController>(&document);
    panel = std::make_unique<ViewerPanel>(&document, controller.get());
    panel->resize(1000, 560);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }
  template <typename T>
  T* child(const char* name) const {
    return panel->findChild<T*>(QString::fromLatin1(name));
  }
  // The transport buttons are found by their exact tooltip, so rewording one, shortcut included,
  // makes this return null.
  QToolButton* button(const char* tip) const {
    for (QToolButton* b : panel->findChildren<QToolButton*>()) {
      if (b->toolTip() == QString::fromLatin1(tip)) return b;
    }
    return nullptr;
  }

  ProjectDocument document;
  std::unique_ptr<PlaybackController> controller;
  std::unique_ptr<ViewerPanel> panel;
};

TEST_F(PanelTest, StoredVolumeIsClampedAndWrittenBack) {
  QSettings().setValue(QStringLiteral("playback/monitorVolume"), 250);
  build();
  EXPECT_EQ(child<QSlider>("viewerVolume")->value(), 100);
  // The corrected value replaces 250 in the settings, so the next start reads a valid one.
  EXPECT_EQ(QSettings().value(QStringLiteral("playback/monitorVolume")).toInt(), 100);
  EXPECT_EQ(monitorVolume(), 1.0f);
}

TEST_F(PanelTest, RaisingTheSliderReleasesMute) {
  QSettings().setValue(QStringLiteral("playback/monitorVolume"), 0);
  QSettings().setValue(QStringLiteral("playback/monitorMuted"), true);
  build();
  auto* mute = child<QToolButton>("viewerVolumeButton");
  auto* slider = child<QSlider>("viewerVolume");
  EXPECT_TRUE(mute->isChecked());
  // Mute and a slider at 0 each silence the output on their own, so the next steps take them
  // apart.
  EXPECT_EQ(monitorVolume(), 0.0f);
  mute->click();  // released with the slider at 0: still silent
  EXPECT_FALSE(mute->isChecked());
  EXPECT_EQ(monitorVolume(), 0.0f);
  // Muted again, so that the slider move alone has to release it.
  mute->click();
  slider->setValue(30);
  EXPECT_FALSE(mute->isChecked());
  // The slider is not linear: 30 % becomes a gain of 0.3 * 0.3 = 0.09, while 0 and 100 % stay 0
  // and 1.
  EXPECT_NEAR(monitorVolume(), 0.09f, 1e-6f);
  EXPECT_EQ(QSettings().value(QStringLiteral("playback/monitorVolume")).toInt(), 30);
  EXPECT_FALSE(QSettings().value(QStringLiteral("playback/monitorMuted")).toBool());
  EXPECT_EQ(mute->toolTip(), QStringLiteral("Mute the preview (30 %)"));
}

TEST_F(PanelTest, TypedTimecodeJumpsOrMovesNothing) {
  build();
  auto* timecode = child<QLineEdit>("viewerTimecode");
  timecode->setFocus();
  QTest::keyClicks(timecode, QStringLiteral("abc"));
  QTest::keyClick(timecode, Qt::Key_Return);
  EXPECT_EQ(controller->currentFrame, 0);
  // Return gives up the focus even for unreadable text, and the field goes back to the current
  // position.
  EXPECT_FALSE(timecode->hasFocus());
  EXPECT_EQ(timecode->text(), QStringLiteral("00:00:00:00"));
  timecode->setFocus();
  // Selecting the old text first makes the typed timecode replace it.
  timecode->selectAll();
  QTest::keyClicks(timecode, QStringLiteral("00:00:01:05"));
  QTest::keyClick(timecode, Qt::Key_Return);
  // One second and five frames at 30 frames per second: 30 + 5 = 35.
  EXPECT_EQ(controller->currentFrame, 35);
  EXPECT_EQ(child<QSlider>("viewerScrubber")->value(), 35);
}

TEST_F(PanelTest, CutButtonsFollowTheEditPoints) {
  build();
  QToolButton* previous = button("Previous Cut (Up)");
  QToolButton* next = button("Next Cut (Down)");
  ASSERT_TRUE(previous && next);
  // Cuts of both tracks count. The repeated 75 checks that a further click at the last cut stays
  // put; the repeated 0 below does the same at the front.
  const qint64 forward[] = {10, 30, 40, 75, 75};
  for (qint64 expected : forward) {
    next->click();
    EXPECT_EQ(controller->currentFrame, expected);
  }
  const qint64 backward[] = {40, 30, 10, 0, 0};
  for (qint64 expected : backward) {
    previous->click();
    EXPECT_EQ(controller->currentFrame, expected);
  }
  button("Jump to End (End)")->click();
  // The end button goes to the last frame that has a picture, 74, whereas the last cut is the
  // exclusive end, 75.
  EXPECT_EQ(controller->currentFrame, 74);
}

TEST_F(PanelTest, NarrowingHidesStopFirst) {
  build();
  QToolButton* stop = button("Stop (return to playback start)");
  QToolButton* start = button("Jump to Start (Home)");
  ASSERT_TRUE(stop && start);
  EXPECT_TRUE(stop->isVisible());
  panel->resize(560, 560);
  // Lets the event loop run so that the new width has reached the layout before visibility is
  // read.
  QTest::qWait(20);
  EXPECT_FALSE(stop->isVisible());
  panel->resize(340, 560);
  QTest::qWait(20);
  EXPECT_FALSE(start->isVisible());
  EXPECT_TRUE(child<QToolButton>("viewerPlay")->isVisible());
  EXPECT_TRUE(child<QLineEdit>("viewerTimecode")->isVisible());
  panel->resize(1000, 560);
  QTest::qWait(20);
  EXPECT_TRUE(stop->isVisible());
}

TEST_F(PanelTest, ReverseSpeedShowsItsMagnitude) {
  build();
  // value(0) yields null on an empty list, which the next line catches; indexing would not.
  auto* speed = panel->findChildren<QComboBox*>().value(0);
  ASSERT_NE(speed, nullptr);
  // The sign appears in the tooltip alone, so the box can keep its list of positive speeds.
  controller->setSpeed(-2.0);
  EXPECT_EQ(speed->currentText(), QStringLiteral("2x"));
  EXPECT_EQ(speed->toolTip(), QStringLiteral("Playing in reverse at 2x"));
  controller->setSpeed(1.0);
  EXPECT_EQ(speed->currentText(), QStringLiteral("1x"));
  EXPECT_EQ(speed->toolTip(), QStringLiteral("Playback speed. Audio plays at 1x only."));
}

TEST_F(PanelTest, ShowsTheControllersFrames) {
  build();
  controller->seek(5);
  // The picture arrives some time after the seek, so it is awaited rather than read at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->canvas()->image().isNull(); }, 5000));
  // The picture is made at the size it is shown, not at the sequence's size.
  EXPECT_EQ(panel->canvas()->image().width(), panel->canvas()->frameRect().width());
}

}  // namespace
}  // namespace kd::test

namespace kd::test {
namespace {

// The panel as the user sees it, styled, with a real clip's picture: saved as viewer_panel.png in
// the test's binary folder for people to look at.
TEST(ViewerPanelLook, ShowsThePictureAndTheControls) {
  setAudioBackend(makeStandInAudioBackend({}));
  applyTheme(qobject_cast<QApplication*>(QCoreApplication::instance()));
  const MediaItem media = videoMedia(QStringLiteral("look"), 640, 360, 2.0);
  ASSERT_FALSE(media.path.isEmpty());
  Project project = emptyProject(1, 1);
  project.sequence.width = 1920;
  project.sequence.height = 1080;
  project.media = {media};
  project.sequence.videoTracks[0].clips.push_back(soundClip(QStringLiteral("v"), media, 0, 60));
  project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("a"), media, 0, 60));
  ProjectDocument document;
  document.replaceProject(project, QString());
  PlaybackController controller(&document);
  ViewerPanel panel(&document, &controller);
  panel.resize(900, 600);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  QSignalSpy frames(&controller, &PlaybackController::frameReady);
  controller.seek(20);
  // The signal's second argument is the frame number. A frame for the start position may come
  // first, so waiting for just any frame could capture the wrong picture.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !frames.isEmpty() && frames.last()[1].toLongLong() == 20; }, 5000));
  // A short turn of the event loop lets the panel handle what is still queued before it is
  // grabbed.
  QTest::qWait(10);
  // Nothing is playing, so the meter gets levels by hand to look alive in the image.
  panel.meter()->setLevels(0.4f, 0.7f, false);
  const QImage shot = panel.grab().toImage();
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  shot.save(folder + QStringLiteral("/viewer_panel.png"));
  // The frame's middle shows the clip's picture, not the black of an empty frame.
  const QRect frame = panel.canvas()->frameRect().translated(panel.canvas()->pos());
  const QColor middle = shot.pixelColor(frame.center());
  EXPECT_GT(middle.red() + middle.green() + middle.blue(), 60);

  // The four scopes of the same picture, side by side, as scopes.png.
  QImage scopes(QSize(4 * 324, 200), QImage::Format_RGB32);
  scopes.fill(Qt::black);
  QPainter painter(&scopes);
  for (int kind = 0; kind < 4; ++kind) {
    painter.drawImage(QPoint(kind * 324, 0), renderScope(panel.canvas()->image(), kind, QSize(320, 200)));
  }
  // Painting has to end before the image is saved.
  painter.end();
  scopes.save(folder + QStringLiteral("/scopes.png"));
  setAudioBackend(nullptr);
}

}  // namespace
}  // namespace kd::test
