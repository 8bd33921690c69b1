// Follow Object Under It in the real window, on the object model stand-ins (the matte is the red part
// of the picture) and object.mp4, a red square moving over black: the refusals, a box dragged round
// the square on the viewer, the background job with its progress on the viewer while the window
// stays responsive, the one step, undo, a second box, the title deleted or its track locked
// meanwhile, Esc, and closing the window mid-job.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#include <iostream>

#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "ml/cutout/object_model_fixtures.h"
#include "model/keyframes.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "smart/motion/motion_media.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using namespace kd::test;

class FollowCommand : public WindowTest {
 protected:
  static void SetUpTestSuite() { models_ = new QTemporaryDir; }
  static void TearDownTestSuite() { delete models_; }

  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(installObjectStandIns(models_->path()));
    window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    window.reset();
    uninstallObjectStandIns();
  }

  // object.mp4 on V1 and the title "Look" on V2 over frames [0, frames), 1920 x 1080 at 30 fps; the
  // title selected, the playhead at `playhead`.
  void placeTitleOverObject(qint64 frames, qint64 playhead, bool withVideo = true) {
    Project project = makeNewProject();
    project.sequence.width = 1920;
    project.sequence.height = 1080;
    project.sequence.frameRate = {30, 1};
    MediaItem item;
    item.id = QStringLiteral("object");
    item.name = QStringLiteral("object.mp4");
    item.path = objectMp4();
    item.info = probeMedia(item.path).info;
    ASSERT_TRUE(item.info.hasVideo);
    project.media.push_back(item);
    while (project.sequence.videoTracks.size() < 2) project.sequence.addTrack(0);
    if (withVideo) project.sequence.videoTracks[0].clips.push_back(mediaClip(item.id, 0, frames));
    Clip title;
    title.id = QStringLiteral("title");
    title.kind = ClipKind::Text;
    title.name = QStringLiteral("Look");
    title.text.text = QStringLiteral("Look");
    title.duration = frames;
    project.sequence.videoTracks[1].clips.push_back(title);
    window->document()->replaceProject(project, QString());
    window->document()->setSelection({title.id});
    window->seek(playhead);
  }
  ViewerCanvas* canvas() { return window->viewerPanel()->canvas(); }
  const Clip& title() { return *window->document()->sequence().findClip(QStringLiteral("title")); }
  // A person's drag of a 150-pixel box round the square at frame n (the picture shows the video 1.5
  // times larger). Under an X server the viewer is kept as a picture before the button goes up.
  void dragRoundSquare(int n, const QString& picture = {}) {
    const QPointF c = objectCentreAt(n) * 1.5;
    const QPoint from = canvas()->mapFromFrame(c - QPointF(75, 75)).toPoint();
    const QPoint to = canvas()->mapFromFrame(c + QPointF(75, 75)).toPoint();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas(), (from + to) / 2);
    QTest::mouseMove(canvas(), to);
    keepPicture(picture);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
  }
  void keepPicture(const QString& name) {
    if (name.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QTest::qWait(300);
    const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
    EXPECT_TRUE(window->viewerPanel()->grab().save(QDir(folder).filePath(name)));
  }
  bool running() { return window->followProgress().second > 0; }

  static QTemporaryDir* models_;
  std::unique_ptr<MainWindow> window;
};
QTemporaryDir* FollowCommand::models_ = nullptr;

TEST_F(FollowCommand, FollowsTheSquareInTheBackgroundAndWritesOneStep) {
  placeTitleOverObject(60, 20);
  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(canvas()->isDrawing());
  EXPECT_EQ(statusText(*window), QStringLiteral("Draw a box round the person or thing \"Look\" should follow. Esc cancels."));
  EXPECT_EQ(statusTimeMs(*window), 0);

  // The window stays responsive while the job runs, and the viewer counts the frames.
  qint64 longestGap = 0;
  QStringList seen;
  QElapsedTimer clock;
  bool picturing = false;  // the test's own grab of the viewer is not the window's stall
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // Only while the job runs: its finish makes the step and refreshes the panels.
    if (clock.isValid() && running() && !picturing) longestGap = std::max(longestGap, clock.elapsed());
    clock.restart();
    if (!seen.contains(canvas()->jobProgressText())) seen.append(canvas()->jobProgressText());
  });
  dragRoundSquare(20, QStringLiteral("follow_viewer_box.png"));
  EXPECT_FALSE(canvas()->isDrawing());
  ASSERT_TRUE(running()) << statusText(*window).toStdString();
  EXPECT_EQ(statusText(*window), QStringLiteral("Following the object in the background; you can go on editing."));
  EXPECT_EQ(window->followProgress().second, 59);
  clock.start();
  probe.start();
  // The picture of the progress once a good part is done, so its bar shows.
  if (waitFor([&] { return window->followProgress().first >= 20; }, 120000)) {
    picturing = true;
    keepPicture(QStringLiteral("follow_viewer_progress.png"));
    picturing = false;
    clock.restart();
  }
  ASSERT_TRUE(waitFor([&] { return !running(); }, 120000));
  probe.stop();
  // The goal is no gap over 100 ms; on a loaded machine the scheduler alone can miss that, while a
  // job on the GUI thread would stall it for seconds.
  EXPECT_LE(longestGap, 1000);
  std::cout << "longest gap between probe ticks while following: " << longestGap << " ms\n";
  // Several counts were shown on the way.
  const auto counts = std::count_if(seen.begin(), seen.end(), [](const QString& text) {
    return text.startsWith(QStringLiteral("Following the object: ")) && text.endsWith(QStringLiteral(" of 59 frames."));
  });
  EXPECT_GE(counts, 2) << seen.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(canvas()->jobProgressText(), QString());

  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Follow Object"));
  EXPECT_EQ(statusText(*window), QStringLiteral("Following the object for its whole time. Drag it in the viewer to "
                                                "change its distance to the object."));
  EXPECT_TRUE(title().followsObject);
  // The title moves with the square's centre, 1.5 canvas pixels per video pixel.
  const KeyframeTrack& x = title().keyframes.at(param::PositionX);
  const KeyframeTrack& y = title().keyframes.at(param::PositionY);
  ASSERT_EQ(x.size(), 60u);
  for (int f = 0; f < 60; ++f) {
    SCOPED_TRACE(f);
    const QPointF moved = (objectCentreAt(f) - objectCentreAt(20)) * 1.5;
    ASSERT_NE(x.find(f), nullptr);
    EXPECT_NEAR(x.find(f)->value, moved.x(), 4.0);
    EXPECT_NEAR(y.find(f)->value, moved.y(), 4.0);
  }
  // Dragging the title in the viewer, as the status suggests, moves its whole path.
  const KeyframeTrack followedX = x;
  const KeyframeTrack followedY = y;
  const QPoint from = canvas()->mapFromFrame(QPointF(960, 540)).toPoint();
  const QPoint to = canvas()->mapFromFrame(QPointF(1060, 590)).toPoint();
  QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas(), (from + to) / 2);
  QTest::mouseMove(canvas(), to);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
  ASSERT_EQ(steps(*window), 2);
  const KeyframeTrack& shiftedX = title().keyframes.at(param::PositionX);
  const KeyframeTrack& shiftedY = title().keyframes.at(param::PositionY);
  ASSERT_EQ(shiftedX.size(), 60u);
  const double dx = shiftedX.find(0)->value - followedX.find(0)->value;
  const double dy = shiftedY.find(0)->value - followedY.find(0)->value;
  EXPECT_NEAR(dx, 100, 6);
  EXPECT_NEAR(dy, 50, 6);
  for (int f = 0; f < 60; ++f) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(shiftedX.find(f)->value - followedX.find(f)->value, dx, 1e-9);
    EXPECT_NEAR(shiftedY.find(f)->value - followedY.find(f)->value, dy, 1e-9);
  }
  window->document()->undo();
  // Undo takes the whole path back in one step.
  window->document()->undo();
  EXPECT_EQ(steps(*window), 0);
  EXPECT_TRUE(title().keyframes.empty());
  EXPECT_FALSE(title().followsObject);
}

TEST_F(FollowCommand, RefusalsStartNothing) {
  // No video under the title.
  placeTitleOverObject(60, 10, false);
  window->startFollowObject({});
  EXPECT_EQ(statusText(*window), QStringLiteral("There is no video under \"Look\" at the playhead to follow."));
  EXPECT_EQ(statusTimeMs(*window), 8000);
  EXPECT_FALSE(canvas()->isDrawing());
  // Nothing selected: the selection prompt.
  placeTitleOverObject(60, 10);
  window->document()->setSelection({});
  {
    ScriptedPrompts prompts;
    EXPECT_FALSE(window->startFollowObject({}));
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_TRUE(prompts.prompts()[0].detail.startsWith(QStringLiteral("Select the title or sticker that should follow "
                                                                      "something.")));
  }
  // A locked track: the status says so.
  window->document()->setSelection({QStringLiteral("title")});
  Project locked = window->document()->project();
  locked.sequence.videoTracks[1].locked = true;
  window->document()->replaceProject(locked, QString());
  EXPECT_FALSE(window->startFollowObject(QStringLiteral("title")));
  EXPECT_EQ(statusText(*window), QStringLiteral("Track V2 is locked."));
  EXPECT_FALSE(canvas()->isDrawing());
  // Without the model, Not Now starts nothing.
  placeTitleOverObject(60, 10);
  uninstallObjectStandIns();
  QTemporaryDir empty;
  qputenv("KADRELINO_MODELS", QFile::encodeName(empty.path()));
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Not Now"));
    EXPECT_FALSE(window->startFollowObject({}));
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("Download the object model?"));
  }
  EXPECT_FALSE(canvas()->isDrawing());
  EXPECT_FALSE(running());
  EXPECT_EQ(steps(*window), 0);
  ASSERT_TRUE(installObjectStandIns(models_->path()));
  // Esc while drawing clears the prompt and starts nothing; the playhead before the title moved
  // to its middle first.
  placeTitleOverObject(60, 10);
  Project later = window->document()->project();
  for (Track& track : later.sequence.videoTracks)
    for (Clip& clip : track.clips) clip.start = 100;
  window->document()->replaceProject(later, QString());
  window->document()->setSelection({QStringLiteral("title")});
  ASSERT_TRUE(window->startFollowObject({}));
  EXPECT_EQ(window->playheadFrame(), 130);
  ASSERT_TRUE(canvas()->isDrawing());
  QTest::keyClick(canvas(), Qt::Key_Escape);
  EXPECT_FALSE(canvas()->isDrawing());
  EXPECT_EQ(statusText(*window), QString());
  EXPECT_FALSE(running());
  EXPECT_EQ(steps(*window), 0);
}

TEST_F(FollowCommand, TheSelectionPicksTheClipAndASingleFrameIsNotEnough) {
  // A one-frame title over the video: the tracker has only its start, and says it could not follow.
  placeTitleOverObject(1, 0);
  Clip effect;
  effect.id = QStringLiteral("effect");
  effect.kind = ClipKind::Adjustment;
  effect.duration = 60;
  Clip other = title();
  other.id = QStringLiteral("other");
  other.name = QStringLiteral("Other");
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Add"), [&](Sequence& s) {
    s.addTrack(0);
    s.videoTracks.back().clips.push_back(other);
    s.addTrack(0);
    s.videoTracks.back().clips.push_back(effect);
    return true;
  }));
  // Two titles: the one met last in track order, on V3, is taken.
  window->document()->setSelection({QStringLiteral("title"), other.id});
  ASSERT_TRUE(window->startFollowObject({}));
  EXPECT_EQ(window->document()->selection(), QSet<QString>{other.id});
  QTest::keyClick(canvas(), Qt::Key_Escape);
  ASSERT_FALSE(canvas()->isDrawing());
  // The adjustment clip on V4 is met last but cannot follow anything: the title is taken.
  window->document()->setSelection({QStringLiteral("title"), effect.id});
  ASSERT_TRUE(window->startFollowObject({}));
  EXPECT_EQ(window->document()->selection(), QSet<QString>{QStringLiteral("title")});
  const int before = steps(*window);
  BoxAnswerer answer(QStringLiteral("OK"));
  dragRoundSquare(0);
  ASSERT_TRUE(waitFor([&] { return !running(); }, 60000));
  ASSERT_TRUE(waitFor([&] { return answer.seen().count > 0; }, 5000));
  EXPECT_EQ(answer.seen().headline, QStringLiteral("The object could not be followed."));
  EXPECT_EQ(steps(*window), before);
}

TEST_F(FollowCommand, WhileItRunsASecondBoxWaitsAndADeletedOrLockedTitleGetsNoStep) {
  for (const bool lock : {false, true}) {
    SCOPED_TRACE(lock);
    placeTitleOverObject(60, 0);
    // The inspector's button starts it too.
    auto* button = window->inspector()->findChild<QPushButton*>(QStringLiteral("followButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(canvas()->isDrawing());
    dragRoundSquare(0);
    ASSERT_TRUE(running()) << statusText(*window).toStdString();
    // A second box while the first runs.
    ASSERT_TRUE(window->startFollowObject(QStringLiteral("title")));
    dragRoundSquare(0);
    EXPECT_EQ(statusText(*window), QStringLiteral("An object is still being followed. Wait until it is done."));
    EXPECT_TRUE(running());
    // The title goes, or its track is locked, while it runs.
    if (lock) {
      Project locked = window->document()->project();
      locked.sequence.videoTracks[1].locked = true;
      ASSERT_TRUE(window->document()->edit(QStringLiteral("Lock"), [&](Sequence& s) {
        s = locked.sequence;
        return true;
      }));
    } else {
      ASSERT_TRUE(window->document()->edit(QStringLiteral("Delete"), [](Sequence& s) {
        s.videoTracks[1].clips.clear();
        return true;
      }));
    }
    const int before = steps(*window);
    ASSERT_TRUE(waitFor([&] { return !running(); }, 120000));
    EXPECT_EQ(steps(*window), before);
    EXPECT_EQ(statusText(*window), lock ? QStringLiteral("Track V2 is locked.")
                                        : QStringLiteral("The clip that should follow the object was deleted meanwhile."));
  }
}

TEST_F(FollowCommand, ClosingTheWindowMidJobWaitsAndAppliesNothing) {
  placeTitleOverObject(150, 0);
  ASSERT_TRUE(window->startFollowObject({}));
  dragRoundSquare(0);
  ASSERT_TRUE(running());
  ASSERT_TRUE(waitFor([&] { return window->followProgress().first > 0; }, 60000));
  // Closing: the job stops at its next frame, and its result is dropped.
  {
    BoxAnswerer answer(QStringLiteral("Discard Changes"));
    ASSERT_TRUE(window->close());
  }
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
  QTest::qWait(100);
  EXPECT_EQ(steps(*window), 0);
  EXPECT_TRUE(title().keyframes.empty());

  // Destroying the window while a job runs waits for it.
  window->show();
  ASSERT_TRUE(window->startFollowObject({}));
  dragRoundSquare(0);
  ASSERT_TRUE(running());
  ASSERT_TRUE(waitFor([&] { return window->followProgress().first > 0; }, 60000));
  QElapsedTimer clock;
  clock.start();
  window.reset();
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
  EXPECT_LT(clock.elapsed(), 20000);
}

}  // namespace
}  // namespace kd
