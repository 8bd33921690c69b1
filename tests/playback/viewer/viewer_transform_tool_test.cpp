/*
 * Passes mouse events straight to the transform tool's event filter and reads the outcome from the
 * document: the clip's transform or keys, the selection and the undo history. The playhead stands
 * at frame 30 throughout, inside the clip's 60 frames. The chosen layout makes frame and widget
 * distances equal, so drag lengths can be compared with position changes directly, except where
 * snapping, axis locking or the scale limit steps in.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "model/document/project_document.h"
#include "model/ops/keyframe_edits.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_transform_tool.h"

namespace kd::test {
namespace {

// A 320 x 180 sequence shown on a 336 x 196 canvas, so one frame pixel is one widget pixel (the
// frame starts at widget (8, 8)). V1 holds a 320 x 180 picture at half size whose centre lies at
// frame (80, 50): it covers frame (0, 5) .. (160, 95).
class TransformToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAudioBackend(makeStandInAudioBackend({}));
    Project project;
    project.sequence.width = 320;
    project.sequence.height = 180;
    project.sequence.videoTracks.emplace_back(TrackKind::Video, 0);
    project.sequence.videoTracks.emplace_back(TrackKind::Video, 1);
    MediaItem media;
    media.id = QStringLiteral("m");
    // No such file is needed: the clip's outline follows from the width and height given here.
    media.path = QStringLiteral("/nowhere/picture.png");
    media.info.type = MediaType::Image;
    media.info.hasVideo = true;
    media.info.width = 320;
    media.info.height = 180;
    project.media = {media};
    Clip clip;
    clip.id = QStringLiteral("v");
    clip.mediaId = media.id;
    clip.duration = 60;
    clip.transform.scaleX = clip.transform.scaleY = 0.5;
    // Positions are offsets from the sequence centre (160, 90): 160 - 80 = 80 and 90 - 40 = 50.
    clip.transform.positionX = -80;
    clip.transform.positionY = -40;
    project.sequence.videoTracks[0].clips.push_back(clip);
    document.replaceProject(project, QString());
    controller = std::make_unique<PlaybackController>(&document);
    controller->seek(30);
    canvas.resize(336, 196);
    canvas.setFrameSize(QSize(320, 180));
    tool = new ViewerTransformTool(&document, controller.get(), &canvas);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  }
  void TearDown() override {
    controller.reset();
    setAudioBackend(nullptr);
  }

  // Looked up anew on each call, so it shows the clip as the latest edit left it. Don't hold the
  // reference across an edit.
  const Clip& clip() const { return *document.sequence().findClip(QStringLiteral("v")); }
  static QPoint widget(double frameX, double frameY) { return QPoint(int(frameX) + 8, int(frameY) + 8); }

  // Returns whether the tool consumed the event. False means the filter would let it pass on to
  // the canvas.
  bool send(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    // Follows Qt's convention: a move has no changed button but reports the left one as held,
    // while a release names the left button and reports none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), canvas.mapToGlobal(QPointF(at)), button, held, modifiers);
    return tool->eventFilter(&canvas, &event);
  }
  // Press, moves in `steps` equal steps by (dx, dy) widget pixels, release.
  void drag(QPoint from, int dx, int dy, int steps = 4, Qt::KeyboardModifiers modifiers = {}) {
    EXPECT_TRUE(send(QEvent::MouseButtonPress, from, modifiers));
    for (int i = 1; i <= steps; ++i) {
      // Multiplying before dividing makes the last step land exactly on (dx, dy). With dx = 79 and
      // four steps the moves are at 19, 39, 59 and 79.
      send(QEvent::MouseMove, from + QPoint(dx * i / steps, dy * i / steps), modifiers);
    }
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, from + QPoint(dx, dy), modifiers));
  }

  ProjectDocument document;
  std::unique_ptr<PlaybackController> controller;
  ViewerCanvas canvas;
  ViewerTransformTool* tool = nullptr;
};

TEST_F(TransformToolTest, EachDragIsOneUndoStepAndSelectsTheClip) {
  // Counted relative to this start, since only the growth per drag matters: four moves must still
  // add a single step.
  const int steps = document.history().count();
  drag(widget(80, 50), 100, 0);
  EXPECT_TRUE(document.selection().contains(QStringLiteral("v")));
  EXPECT_EQ(clip().transform.positionX, 20.0);
  EXPECT_EQ(clip().transform.positionY, -40.0);
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Move in Preview"));
  // The centre is now at frame x 160 + 20 = 180, so the second drag has to start there. It ends at
  // (180, 70), 20 pixels from both centre lines, too far to snap.
  drag(widget(180, 50), 0, 20);
  EXPECT_EQ(document.history().count(), steps + 2);
  EXPECT_EQ(clip().transform.positionY, -20.0);
}

TEST_F(TransformToolTest, ShiftLocksTheAxis) {
  // The horizontal part, 30, outweighs the vertical 10, so x moves from -80 to -50 and y is held.
  drag(widget(80, 50), 30, 10, 3, Qt::ShiftModifier);
  EXPECT_EQ(clip().transform.positionX, -50.0);
  EXPECT_EQ(clip().transform.positionY, -40.0);
}

TEST_F(TransformToolTest, TheCentreSnapsToTheCentreLineAndShowsItsGuide) {
  EXPECT_TRUE(send(QEvent::MouseButtonPress, widget(80, 50)));
  send(QEvent::MouseMove, widget(80 + 74, 50));  // centre at 154: 6 px from the line
  EXPECT_TRUE(tool->snappedX());
  EXPECT_FALSE(tool->snappedY());
  // Without the snap this would be -80 + 74 = -6.
  EXPECT_EQ(clip().transform.positionX, 0.0);
  // The dashed pink line runs down the middle column (167) below the clip.
  const QImage shot = canvas.grab().toImage();
  int pink = 0;
  // The clip's lower edge is at widget y 95 + 8 = 103, so rows from 110 on hold the guide without
  // the clip or its outline. A solid line would colour all 70 rows.
  for (int y = 110; y < 180; ++y) {
    const QColor c = shot.pixelColor(167, y);
    if (c.red() > 200 && c.green() < 140 && c.blue() > 120) ++pink;
  }
  EXPECT_GT(pink, 30);
  EXPECT_LT(pink, 70);  // dashed, not solid
  // The guide belongs to the drag and must go away with it.
  send(QEvent::MouseButtonRelease, widget(154, 50));
  EXPECT_FALSE(tool->snappedX());
}

TEST_F(TransformToolTest, ACornerDragScalesUniformlyDownToTheLimit) {
  document.setSelection({QStringLiteral("v")});
  // From (1, 6) to (80, 50), the clip's centre, where the scale would shrink to nothing; it stops
  // at 0.02 on both axes instead.
  drag(widget(1, 6), 79, 44);  // from near the top-left corner onto the centre
  EXPECT_EQ(clip().transform.scaleX, 0.02);
  EXPECT_EQ(clip().transform.scaleY, 0.02);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Resize in Preview"));
}

TEST_F(TransformToolTest, WithPositionKeysOnlyTheKeyAtThePlayheadMoves) {
  ASSERT_TRUE(document.edit(QStringLiteral("Keys"), [](Sequence& sequence) {
    Clip& clip = sequence.videoTracks[0].clips[0];
    // Equal keys on both sides of the playhead keep the clip at its usual place at frame 30, so
    // the drag can start from the same point as in the other tests.
    for (qint64 frame : {0, 59}) {
      setKeyframe(clip, QStringLiteral("transform.positionX"), frame, Easing::Linear, -80);
      setKeyframe(clip, QStringLiteral("transform.positionY"), frame, Easing::Linear, -40);
    }
    return true;
  }));
  drag(widget(80, 50), 100, 0);
  const KeyframeTrack& xs = clip().keyframes.at(QStringLiteral("transform.positionX"));
  // The drag adds a key at frame 30 with -80 + 100 = 20 and leaves its neighbours alone.
  ASSERT_EQ(xs.keys.size(), 3u);
  EXPECT_EQ(xs.keys[0].value, -80.0);
  EXPECT_EQ(xs.keys[1].frame, 30);
  EXPECT_EQ(xs.keys[1].value, 20.0);
  EXPECT_EQ(xs.keys[2].value, -80.0);
  EXPECT_EQ(clip().transform.positionX, -80.0);  // the static value stays
}

TEST_F(TransformToolTest, HiddenOrLockedTracksAndEmptyPictureAreNotHit) {
  EXPECT_FALSE(send(QEvent::MouseButtonPress, widget(250, 150)));  // empty picture
  EXPECT_TRUE(document.selection().isEmpty());
  for (int which = 0; which < 2; ++which) {
    ASSERT_TRUE(document.edit(QStringLiteral("Track"), [which](Sequence& sequence) {
      Track& track = sequence.videoTracks[0];
      // Both flags are written in each pass, so the second one shows the track again and tests the
      // lock by itself.
      track.hidden = which == 0;
      track.locked = which == 1;
      return true;
    }));
    EXPECT_FALSE(send(QEvent::MouseButtonPress, widget(80, 50))) << which;
    send(QEvent::MouseButtonRelease, widget(80, 50));
    EXPECT_TRUE(document.selection().isEmpty()) << which;
    EXPECT_EQ(clip().transform.positionX, -80.0);
  }
}

}  // namespace
}  // namespace kd::test
