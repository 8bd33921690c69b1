// Pin to a Moving Surface in the real window: from the menu and the inspector's button, the corners
// dragged in the picker, the surface followed behind its progress dialog and one step that puts a red
// picture on the poster of a made-up video; its refusals, Stop, a lost surface, a locked track and a
// project replaced during the run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/built_in_parts.h"
#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "playback/playback_controller.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "smart/motion/motion_media.h"
#include "smart/motion/surface_pick_dialog.h"
#include "support/test_support.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "window_test_support.h"

namespace kd {
namespace {

using namespace kd::test;

// The picture is made once per scratch directory and reused by later calls. The result of ffmpeg
// is dropped here, so a failed run shows up only when a caller uses the path.
QString redPng() {
  const QString path = scratchDir() + QStringLiteral("/red.png");
  if (!QFileInfo::exists(path))
    (void)runFfmpeg({"-f", "lavfi", "-i", "color=red:s=640x360", "-frames:v", "1", path});
  return path;
}

// Presses at a canvas point, moves to another and lets go, with exact fractional positions.
void dragOn(QWidget* view, QPointF from, QPointF to) {
  // sendEvent delivers synchronously, so the view has finished with each event before the next is
  // built, and the event can live on the stack. The buttons argument is the state after the event,
  // which is why the release passes NoButton.
  const auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

enum class Answer { FrameZeroCorners, Cancel };

// Answers the next picker: drags its default corners onto the poster's frame-0 corners and follows,
// or cancels. Records whether one came.
struct PickerAnswer {
  // Create this before the command is triggered. The picker is modal, so trigger() doesn't return
  // until the dialog closes, and the answer has to come from a timer that fires in the dialog's
  // own event loop. The timers capture this, so the object must outlive them.
  explicit PickerAnswer(Answer answer) {
    QTimer::singleShot(0, [this, answer]() { answerNow(answer); });
  }
  void answerNow(Answer answer) {
    // The active modal widget may still be null or some other dialog when the timer fires. In that
    // case the look is repeated 10 ms later, and nothing is clicked until the cast succeeds.
    auto* dialog = qobject_cast<SurfacePickDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, [this, answer]() { answerNow(answer); });
      if (++tries > 500) return;
      return;
    }
    seen = true;
    if (answer == Answer::Cancel) {
      dialog->reject();
      return;
    }
    QWidget* view = dialog->findChild<QWidget*>(QStringLiteral("surfacePickView"));
    // surfaceQuadAt gives corners in the 1280 x 720 picture, while mouse events need view
    // coordinates. In a view 640 wide sx is 0.5, so a corner at x = 400 is dropped at x = 200.
    const double sx = view->width() / 1280.0;
    const double sy = view->height() / 720.0;
    const std::array<QPointF, 4> truth = surfaceQuadAt(0);
    // Fractions of the view where the picker's corners start, clockwise from the top left. They
    // must agree with the dialog's own defaults, or the press misses the corner, and their order
    // must match surfaceQuadAt, because index i pairs a start with its target. In a view 640 wide
    // the first press is at x = 192.
    const QPointF defaults[4] = {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
    for (int i = 0; i < 4; ++i)
      dragOn(view, QPointF(defaults[i].x() * view->width(), defaults[i].y() * view->height()),
             QPointF(truth[size_t(i)].x() * sx, truth[size_t(i)].y() * sy));
    dialog->findChild<QPushButton*>(QStringLiteral("surfacePickFollow"))->click();
  }
  bool seen = false;
  int tries = 0;
};

// Each test gets a fresh window. The tests share one pattern: place() builds the project, a
// PickerAnswer or BoxAnswerer is set up in advance, the command is triggered and runs to its end,
// and then the undo steps and the status text are checked.
class Pin : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The built-in parts are installed before the window is constructed, so they are already there
    // while it builds itself.
    installBuiltInParts();
    window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
  }
  ProjectDocument* document() { return window->document(); }
  // The surface video (or another) on V1 for `frames` frames, the red picture on V2, in a 1280 x 720
  // project; the picture is selected.
  QString place(const QString& under, qint64 frames, qint64 topStart = 0, qint64 topFrames = -1) {
    Project project = document()->project();
    project.sequence.width = 1280;
    project.sequence.height = 720;
    project.sequence.frameRate = {30, 1};
    // The ids given here are used again by tests that build further clips of the same media, and
    // the order in project.media matters too: index 0 is the video.
    const MediaItem video = probed(QStringLiteral("surface"), under);
    const MediaItem red = probed(QStringLiteral("red"), redPng());
    project.media = {video, red};
    project.sequence.videoTracks.clear();
    project.sequence.addTrack(0);
    project.sequence.addTrack(0);
    Clip below = mediaClip(video.id, 0, frames);
    Clip top = mediaClip(red.id, topStart, topFrames < 0 ? frames : topFrames);
    project.sequence.videoTracks[0].clips.push_back(below);
    project.sequence.videoTracks[1].clips.push_back(top);
    // Replacing the project leaves no undo step, which the tests rely on when they expect a count
    // of 0 or 1 after the command. The selection is set afterwards, since it refers to a clip of
    // the new project.
    document()->replaceProject(project, QString());
    document()->setSelection({top.id});
    return top.id;
  }
  // The id must exist in the sequence, as the result of findClip is dereferenced without a check.
  // The reference points into the document, so fetch it again after an edit.
  const Clip& clip(const QString& id) { return *document()->sequence().findClip(id); }
  std::unique_ptr<MainWindow> window;
};

TEST_F(Pin, TheMenuHoldsItAfterFollow) {
  QStringList ids;
  // Separators are written as "-", so the comparison pins down the grouping and the order of the
  // commands as well as their presence.
  for (QAction* action : window->motionMenu()->actions())
    ids << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
  EXPECT_EQ(ids, (QStringList{"clip.stabilize", "clip.followObject", "clip.pinToSurface", "clip.unstabilize", "-",
                              "clip.curveEditor"}));
  EXPECT_EQ(window->action("clip.pinToSurface")->text(), QStringLiteral("&Pin to a Moving Surface..."));
}

TEST_F(Pin, PutsThePictureOnThePosterInOneStep) {
  const QString top = place(surfaceMp4(), 120);
  PickerAnswer answer(Answer::FrameZeroCorners);
  window->action("clip.pinToSurface")->trigger();
  EXPECT_TRUE(answer.seen);
  ASSERT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Pin to a Moving Surface"));
  EXPECT_EQ(statusText(*window),
            QStringLiteral("\"red\" sits on the surface for 120 frames. Its corners are on the Effects page (Corner Pin)."));
  EXPECT_EQ(statusTimeMs(*window), 8000);

  DecoderPool pool;
  RenderContext context{&pool};
  // Renders through the compositor at project size, so pixel positions in the frame can be
  // compared directly with surfaceQuadAt. Frame 60 is well away from frame 0, where the corners
  // were set by hand, so it tests the following too.
  const QImage frame = renderFrame(context, document()->project(), 60, QSize(1280, 720), 1, nullptr, RenderOptions{});
  const std::array<QPointF, 4> q = surfaceQuadAt(60);
  const QPointF centre = (q[0] + q[1] + q[2] + q[3]) / 4;
  // The limits are loose so that small colour shifts from decoding and scaling still count as red.
  const auto isRed = [&frame](QPointF p) {
    const QColor c = frame.pixelColor(p.toPoint());
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
  };
  EXPECT_TRUE(isRed(centre));
  // The followed corners are within a few pixels of the truth by frame 60 (see the tracker's test).
  for (int k = 0; k < 4; ++k) {
    const QPointF towards = centre - q[size_t(k)];
    // A unit vector from the corner to the centre lets both probes be given in pixels. With a
    // corner at (300, 200) and the centre at (600, 600), it is (0.6, 0.8): the inner probe lands
    // at (305.4, 207.2) and the outer one at (292.8, 190.4). The gap between them is the tracking
    // error the test accepts.
    const QPointF unit = towards / std::hypot(towards.x(), towards.y());
    EXPECT_TRUE(isRed(q[size_t(k)] + unit * 9)) << "9 px inside corner " << k;
    EXPECT_FALSE(isRed(q[size_t(k)] - unit * 12)) << "12 px outside corner " << k;
  }
  // A single undo has to remove the effect completely, which confirms that the command was one
  // step.
  document()->undo();
  EXPECT_TRUE(clip(top).effects.empty());
}

TEST_F(Pin, TheInspectorsButtonAndALostSurface) {
  const QString top = place(surfaceMp4(91), 180);
  // The rebuild makes the inspector show the newly selected picture, so that its button exists
  // before it is looked up.
  window->inspector()->rebuild(true);
  auto* button = window->inspector()->page()->findChild<QPushButton*>(QStringLiteral("pinToSurfaceButton"));
  ASSERT_NE(button, nullptr);
  PickerAnswer answer(Answer::FrameZeroCorners);
  button->click();
  ASSERT_EQ(steps(*window), 1);
  EXPECT_EQ(statusText(*window), QStringLiteral("The surface was lost at frame 40 (hidden, out of the picture or too "
                                                "blurred). The frames up to there are pinned."));
  const Clip& pinned = clip(top);
  ASSERT_EQ(pinned.effects.size(), 1u);
  const KeyframeTrack& keys = pinned.keyframes.at(QStringLiteral("fx.%1.tlX").arg(pinned.effects[0].id));
  // Frame 40 is the first one without the surface, so the last key is at 39. The picture starts at
  // frame 0, so clip frames and timeline frames are the same here.
  EXPECT_EQ(keys.back().frame, 39);
}

TEST_F(Pin, RefusalsAndWhereItLooks) {
  {
    document()->setSelection({});
    BoxAnswerer ok(QStringLiteral("OK"));
    window->action("clip.pinToSurface")->trigger();
    EXPECT_EQ(PromptScript::instance().seen.detail,
              QStringLiteral("Select the picture or video that should sit on a surface in the video under it. Click "
                             "it on the timeline, then choose the command again."));
  }
  // The playhead outside the picture: it moves to the picture's middle; with no video there, the status.
  const QString top = place(surfaceMp4(), 30, 60, 40);
  Project project = document()->project();
  project.sequence.videoTracks[0].clips.clear();
  document()->replaceProject(project, QString());
  document()->setSelection({top});
  window->action("clip.pinToSurface")->trigger();
  // The picture covers frames 60 to 99, so its middle is 60 + 40 / 2 = 80. The playhead moves even
  // though the command then finds no video and stops.
  EXPECT_EQ(window->playheadFrame(), 80);
  EXPECT_EQ(statusText(*window), QStringLiteral("There is no video under \"red\" at the playhead. Put it on a track "
                                                "above the video with the surface."));
  EXPECT_EQ(statusTimeMs(*window), 8000);

  // A top clip on V2 over video on V1 and V3 uses V1; cancelled in the picker: nothing.
  place(surfaceMp4(), 60);
  project = document()->project();
  project.sequence.addTrack(0);
  Clip above = mediaClip(QStringLiteral("surface"), 0, 60);
  project.sequence.videoTracks[2].clips.push_back(above);
  document()->replaceProject(project, QString());
  const QString middle = project.sequence.videoTracks[1].clips[0].id;
  // The search goes downwards only: the video on V3 covers the same frames but lies above the
  // picture, so V1 is the answer.
  EXPECT_EQ(videoClipBelow(*window, middle), project.sequence.videoTracks[0].clips[0].id);
  document()->setSelection({middle});
  {
    PickerAnswer cancel(Answer::Cancel);
    window->action("clip.pinToSurface")->trigger();
    EXPECT_TRUE(cancel.seen);
  }
  EXPECT_EQ(steps(*window), 0);

  // Stop in the progress dialog: nothing.
  {
    PickerAnswer answer(Answer::FrameZeroCorners);
    // A repeating timer is needed because the progress dialog appears only after the picker has
    // been answered. Ticks before that find no dialog and do nothing. The timer dies with this
    // block, so it can't cancel a later run.
    QTimer stopper;
    stopper.setInterval(20);
    QObject::connect(&stopper, &QTimer::timeout, [this]() {
      if (auto* progress = window->findChild<QProgressDialog*>()) progress->cancel();
    });
    stopper.start();
    window->action("clip.pinToSurface")->trigger();
  }
  EXPECT_EQ(steps(*window), 0);

  // A one-frame overlap.
  const QString brief = place(surfaceMp4(), 60, 59, 20);
  // The video ends after frame 59 and the picture starts there, so 59 is the only frame they
  // share. Without the seek, a playhead outside the picture would go to its middle, 69, where
  // there is no video, and the test would get the other refusal.
  window->playback()->seek(59);
  {
    PickerAnswer answer(Answer::FrameZeroCorners);
    // Both helpers wait at once: the picker comes first, then the message box, and both open
    // inside the one trigger() call.
    BoxAnswerer ok(QStringLiteral("OK"));
    window->action("clip.pinToSurface")->trigger();
    EXPECT_EQ(PromptScript::instance().seen.headline, QStringLiteral("The surface could not be followed"));
    EXPECT_EQ(PromptScript::instance().seen.detail,
              QStringLiteral("Try again from a frame where the surface is clearly in the picture."));
  }
  EXPECT_EQ(steps(*window), 0);
  (void)brief;

  // An unreadable file.
  const QString broken = scratchDir() + QStringLiteral("/broken.mp4");
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video at all");
  }
  place(surfaceMp4(), 60);
  project = document()->project();
  // Only the path changes. The probed details of the real video stay in the project, so the
  // failure comes from reading the file and not from missing media data.
  project.media[0].path = broken;
  document()->replaceProject(project, QString());
  document()->setSelection({project.sequence.videoTracks[1].clips[0].id});
  {
    // No PickerAnswer is set up here, so the refusal has to come before the picker opens.
    BoxAnswerer ok(QStringLiteral("OK"));
    window->action("clip.pinToSurface")->trigger();
    EXPECT_EQ(PromptScript::instance().seen.headline, QStringLiteral("The clip could not be read"));
  }
  EXPECT_EQ(steps(*window), 0);
}

TEST_F(Pin, LockedTrackAndAProjectReplacedMeanwhile) {
  const QString top = place(surfaceMp4(), 60);
  Project project = document()->project();
  project.sequence.videoTracks[1].locked = true;
  document()->replaceProject(project, QString());
  document()->setSelection({top});
  // The lock is reported in the status bar before any dialog, so nothing is set up to answer one.
  window->action("clip.pinToSurface")->trigger();
  EXPECT_EQ(statusText(*window), QStringLiteral("Track V2 is locked."));
  EXPECT_EQ(steps(*window), 0);

  place(surfaceMp4(), 60);
  const Project other = document()->project();
  PickerAnswer answer(Answer::FrameZeroCorners);
  // Once the run has begun, another project is opened.
  QTimer opener;
  opener.setInterval(20);
  QObject::connect(&opener, &QTimer::timeout, [&]() {
    // The progress dialog is the sign that the picker is done and the run has begun. The timer is
    // stopped first so that the project is replaced only once, even if events are processed during
    // the replacement.
    if (window->findChild<QProgressDialog*>()) {
      opener.stop();
      Project replacement = other;
      // Emptying V2 removes the very picture the run was started for, so its result has no clip
      // left to go to.
      replacement.sequence.videoTracks[1].clips.clear();
      document()->replaceProject(replacement, QString());
    }
  });
  opener.start();
  window->action("clip.pinToSurface")->trigger();
  EXPECT_EQ(statusText(*window),
            QStringLiteral("The project changed while the surface was followed, so nothing was pinned."));
  EXPECT_EQ(statusTimeMs(*window), 8000);
  // The replacement adds no step of its own, so 0 shows that nothing was written into the new
  // project.
  EXPECT_EQ(steps(*window), 0);
}

}  // namespace
}  // namespace kd
