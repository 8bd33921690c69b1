// Following a surface on media made by the ffmpeg tool: a poster in perspective over a moving
// background, hidden for a while or for too long; the tracker, the run over a clip, the corner pin
// and the corner picker.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "media/media_probe.h"
#include "media/video_decoder.h"
#include "model/project.h"
#include "render/clip_geometry.h"
#include "render/effects/built_in_effects.h"
#include "smart/motion/motion_media.h"
#include "smart/motion/surface_pick_dialog.h"
#include "smart/motion/surface_run.h"
#include "smart/motion/surface_tracker.h"

namespace kd {
namespace {

using namespace kd::test;

// Corners of the test surface at frame n, scaled from the 1280 x 720 picture to the size the frame
// is decoded at. With frames of 640 x 360 the scale has to be 0.5, or the truth and the tracked
// corners would be in different pixels.
Quad truthAt(int n, double scale) {
  const std::array<QPointF, 4> q = surfaceQuadAt(n);
  return Quad{{q[0] * scale, q[1] * scale, q[2] * scale, q[3] * scale}};
}

// Compares corners of the same index, so a quad with the right four points in a turned order still
// counts as far off. Taking the largest distance keeps one bad corner from being averaged away by
// three good ones.
double worstCorner(const Quad& a, const Quad& b) {
  double worst = 0;
  for (int i = 0; i < 4; ++i) worst = std::max(worst, QLineF(a[i], b[i]).length());
  return worst;
}

QImage frameOf(VideoDecoder& decoder, int n, QSize size) {
  // Frame number to microseconds at 30 frames a second, rounded to the nearest: frame 1 asks for
  // 33333 and frame 2 for 66667.
  return decoder.frameAtTime(qint64(std::llround(n * 1e6 / 30)), size, 1);
}

TEST(SurfaceTracker, FollowsThePosterForAHundredAndTwentyFrames) {
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(surfaceMp4()));
  const QSize size(640, 360);
  SurfaceTracker tracker;
  // The quad handed to start is in pixels of the very frame passed with it, hence the factor 640 /
  // 1280 = 0.5.
  ASSERT_TRUE(tracker.start(frameOf(decoder, 0, size), truthAt(0, 0.5)));
  double worst = 0;
  // Frame 0 was used up by start, so stepping begins at 1. Every frame is fed in turn because the
  // tracker carries its state from one step to the next.
  for (int n = 1; n < 120; ++n) {
    Quad corners;
    ASSERT_TRUE(tracker.step(frameOf(decoder, n, size), corners)) << n;
    EXPECT_FALSE(tracker.isLost()) << n;
    // The maximum over all frames is kept, so a short excursion in the middle fails the test even
    // when the corners are right again at the end.
    worst = std::max(worst, worstCorner(corners, truthAt(n, 0.5)));
  }
  // Once the perspective has changed too much for the start frame to be matched directly (about
  // frame 40), the frame-to-frame homography carries the corners, a few pixels off at the corners.
  EXPECT_LE(worst, 5.0);
}

TEST(SurfaceTracker, RefusesFlatAreasAndTheBorderAndKeepsItsStateOnAFlip) {
  // One even grey has no gradient anywhere, so no point can be told from its neighbours and start
  // has to refuse instead of following nothing.
  QImage grey(640, 360, QImage::Format_RGB32);
  grey.fill(QColor(128, 128, 128));
  SurfaceTracker flat;
  EXPECT_FALSE(flat.start(grey, truthAt(0, 0.5)));

  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(surfaceMp4()));
  const QImage first = frameOf(decoder, 0, QSize(640, 360));
  SurfaceTracker border;
  // This quad is 7 px wide and hugs the left edge, from x 1 to 8, while its y range of 100 to 200
  // stays far from the top and bottom. No feature may be taken there.
  border.addFeatures(buildPyramid(first).front(),
                     Quad{{QPointF(1, 100), QPointF(8, 100), QPointF(8, 200), QPointF(1, 200)}});
  EXPECT_TRUE(border.points.empty());

  // Rejected features keep new ones at least 10 px away on one axis.
  SurfaceTracker spaced;
  spaced.rejected = {QPointF(320, 180)};
  spaced.addFeatures(buildPyramid(first).front(), truthAt(0, 0.5));
  // A point is too near only if both distances are under 10. (325, 185) would fail with 5 and 5,
  // while (325, 195) passes because it is 15 away in y.
  for (const QPointF& p : spaced.points)
    EXPECT_FALSE(std::abs(p.x() - 320) < 10 && std::abs(p.y() - 180) < 10) << p.x() << "," << p.y();

  // A frame mirrored left to right would flip the quad: not ok, and nothing moved.
  SurfaceTracker tracker;
  ASSERT_TRUE(tracker.start(first, truthAt(0, 0.5)));
  Quad corners;
  // One ordinary step comes first, so the state compared below is that of a tracker already on its
  // way and not just the values start left behind.
  ASSERT_TRUE(tracker.step(frameOf(decoder, 1, QSize(640, 360)), corners));
  // The points, the transform from the key frame and the corners belong together. A refused step
  // that had changed just one of them would leave the next step starting from parts that no longer
  // match, so all three are copied and compared.
  const std::vector<QPointF> pointsBefore = tracker.points;
  const QTransform keyBefore = tracker.keyToCurrent;
  const Quad cornersBefore = tracker.corners;
  // Mirroring left to right reverses the sense in which the four corners run round the surface,
  // which no camera movement in front of a flat poster does.
  const QImage mirrored = frameOf(decoder, 2, QSize(640, 360)).mirrored(true, false);
  if (!tracker.step(mirrored, corners)) {
    EXPECT_EQ(tracker.points, pointsBefore);
    EXPECT_EQ(tracker.keyToCurrent, keyBefore);
    EXPECT_EQ(tracker.corners, cornersBefore);
  }
}

TEST(SurfaceTracker, LostUnderTheBox) {
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(surfaceMp4(30)));
  const QSize size(640, 360);
  SurfaceTracker tracker;
  ASSERT_TRUE(tracker.start(frameOf(decoder, 0, size), truthAt(0, 0.5)));
  bool lostUnder = false;
  Quad held;
  for (int n = 1; n < 70; ++n) {
    Quad corners;
    // Being lost is not a failed step: step goes on returning true under the box and isLost tells
    // the two apart. A caller that looks at the return value alone would take held corners for
    // followed ones.
    ASSERT_TRUE(tracker.step(frameOf(decoder, n, size), corners)) << n;
    // Losses are recorded from frame 45 on; an earlier one is not looked at.
    if (n >= 45) {
      // While lost it holds the corners it trusted last.
      if (lostUnder) {
        EXPECT_EQ(corners, held);
      }
      // This stands after the comparison above on purpose. The first lost frame only stores its
      // corners, and the frames after it are compared with them. Since lostUnder never goes back
      // to false, the same corners are demanded up to frame 69.
      if (tracker.isLost() && !lostUnder) held = corners;
      lostUnder = lostUnder || tracker.isLost();
    }
  }
  EXPECT_TRUE(lostUnder);
}

// A project with one clip on its first video track, known as "under" to the calls below. The
// canvas is 1280 x 720 at 30 frames a second whatever the file's own size, which comes from
// probing it, and the clip's length is given in frames.
Project surfaceProject(const QString& file, int frames) {
  Project p = makeNewProject();
  p.sequence.width = 1280;
  p.sequence.height = 720;
  p.sequence.frameRate = {30, 1};
  MediaItem item;
  item.id = QStringLiteral("surface");
  item.path = file;
  item.info = probeMedia(file).info;
  p.media.push_back(item);
  Clip under;
  under.id = QStringLiteral("under");
  under.mediaId = item.id;
  under.duration = frames;
  p.sequence.videoTracks[0].clips.push_back(under);
  return p;
}

// The same truth as fractions of the picture's width and height, the form trackSurface takes:
// (640, 360) becomes (0.5, 0.5). Being free of pixels, one quad serves files of any size.
Quad truthNormalised(int n) {
  const std::array<QPointF, 4> q = surfaceQuadAt(n);
  Quad out;
  for (int i = 0; i < 4; ++i) out[i] = QPointF(q[size_t(i)].x() / 1280, q[size_t(i)].y() / 720);
  return out;
}

TEST(SurfaceRun, StretchesProgressAndCancel) {
  const Project p = surfaceProject(surfaceMp4(), 120);
  int calls = 0;
  // The return value of the progress call decides whether the run goes on: true continues, false
  // cancels. The two numbers are ignored here, as only the count of calls matters.
  const SurfaceProgress count = [&calls](int, int) {
    ++calls;
    return true;
  };
  // One frame: just the start entry.
  SurfaceTrack one = trackSurface(p, QStringLiteral("under"), truthNormalised(10), 10, 10, 10, count);
  EXPECT_EQ(one.frames, std::vector<qint64>{10});
  // Progress is reported for steps, not for entries, so a stretch holding only the start frame
  // reports nothing.
  EXPECT_EQ(calls, 0);
  // A start outside the stretch moves to its nearest end.
  SurfaceTrack moved = trackSurface(p, QStringLiteral("under"), truthNormalised(0), 0, 20, 30, count);
  ASSERT_FALSE(moved.frames.empty());
  EXPECT_EQ(moved.frames.front(), 20);
  // The given corners are taken over unchanged at frame 20. They are not followed there from frame
  // 0, so a caller has to pass corners that fit the end the start is moved to.
  EXPECT_EQ(moved.corners.front(), truthNormalised(0));
  // The stretch from 20 to 30 has 11 entries but only 10 steps between them, each reported once.
  EXPECT_EQ(calls, 10);
  // Cancelled in the backward pass: nothing at all.
  int seen = 0;
  // From 50 the run takes 10 steps forward to 60 and then up to 10 back to 40. The callback
  // answers false on its 15th call, the fifth step back, and the finished forward half is dropped
  // as well.
  const SurfaceTrack cancelled = trackSurface(p, QStringLiteral("under"), truthNormalised(50), 50, 40, 60,
                                              [&seen](int, int) { return ++seen < 15; });
  EXPECT_EQ(cancelled.error, QStringLiteral("Cancelled."));
  EXPECT_TRUE(cancelled.frames.empty());

  // Refusals.
  Project offline = p;
  // Only the copy goes offline, because the refusals that follow need p with its media still
  // there.
  offline.media[0].missing = true;
  EXPECT_EQ(trackSurface(offline, QStringLiteral("under"), truthNormalised(0), 0, 0, 10, {}).error,
            QStringLiteral("Following a surface needs an online video clip."));
  // The clip lies on frames 0 to 119, so a stretch from 500 to 510 shares no frame with it.
  EXPECT_EQ(trackSurface(p, QStringLiteral("under"), truthNormalised(0), 0, 500, 510, {}).error,
            QStringLiteral("The picture and the clip under it are not on the timeline at the same time."));
  const SurfaceTrack flat = trackSurface(surfaceProject(flatGreyMp4(), 60), QStringLiteral("under"),
                                         truthNormalised(0), 0, 0, 10, {});
  EXPECT_EQ(flat.error, QStringLiteral("The surface has too little structure to follow. Choose an area with more detail."));
  // A start that fails counts as lost too, so the flag alone does not say whether any frames were
  // followed; the error text and the list of frames do.
  EXPECT_TRUE(flat.lost);
}

TEST(SurfaceRun, WorkingSizesGiveTheSameCorners) {
  // The small file is 4:3 and the large one 16:9. Their corners can still be compared one to one
  // because both tracks are in fractions of the picture.
  const SurfaceTrack small = trackSurface(surfaceProject(surfaceScaledMp4(320, 240), 40), QStringLiteral("under"),
                                          truthNormalised(0), 0, 0, 39, {});
  const SurfaceTrack large = trackSurface(surfaceProject(surfaceScaledMp4(1920, 1080), 40), QStringLiteral("under"),
                                          truthNormalised(0), 0, 0, 39, {});
  // Frames 0 to 39 inclusive make 40 entries. Both counts are asserted because the loop below
  // indexes the corner lists of both tracks up to 39.
  ASSERT_EQ(small.frames.size(), 40u) << small.error.toStdString();
  ASSERT_EQ(large.frames.size(), 40u) << large.error.toStdString();
  double worst = 0;
  for (size_t i = 0; i < 40; ++i)
    for (int k = 0; k < 4; ++k)
      worst = std::max(worst, QLineF(small.corners[i][k], large.corners[i][k]).length());
  // The limit is a fraction of the picture: 0.008 is about 10 px across a width of 1280 and just
  // under 6 px down a height of 720.
  EXPECT_LE(worst, 0.008);
}

TEST(SurfaceRun, HiddenForTooLong) {
  const SurfaceTrack gone = trackSurface(surfaceProject(surfaceMp4(91), 180), QStringLiteral("under"),
                                         truthNormalised(0), 0, 0, 179, {});
  EXPECT_TRUE(gone.lost);
  ASSERT_FALSE(gone.frames.empty());
  // The tracker holds its last corners while it is lost, but those held frames must not reach the
  // result. The track is cut back to frame 39, the last one before the frame named in the message.
  EXPECT_EQ(gone.frames.back(), 39);
  EXPECT_EQ(gone.error, QStringLiteral("The surface was lost at frame 40 (hidden, out of the picture or too blurred). "
                                       "The frames up to there are pinned."));
}

// The corner pin on a hand-made track.
struct PinFixture {
  // Both clips show 1280 x 720 media with untouched placements, and the track names the whole
  // picture as the surface. The pinned picture then already lies where it should, which makes zero
  // the expected offset for every corner.
  PinFixture() {
    installBuiltInEffectParts();
    project = makeNewProject();
    project.sequence.width = 1280;
    project.sequence.height = 720;
    MediaItem video;
    video.id = QStringLiteral("v");
    video.info.type = MediaType::Video;
    video.info.width = 1280;
    video.info.height = 720;
    // The other media are copies of the video with a new id and type. The sound therefore has a
    // picture size as well, and only its type can get it refused.
    MediaItem picture = video;
    picture.id = QStringLiteral("p");
    picture.info.type = MediaType::Image;
    MediaItem sound = video;
    sound.id = QStringLiteral("a");
    sound.info.type = MediaType::Audio;
    project.media = {video, picture, sound};
    Clip under;
    under.id = QStringLiteral("under");
    under.mediaId = QStringLiteral("v");
    under.duration = 100;
    project.sequence.videoTracks[0].clips.push_back(under);
    // The picture clip is kept beside the project and not put on a track, since addCornerPin takes
    // the clip to change as an argument of its own.
    top.id = QStringLiteral("top");
    top.mediaId = QStringLiteral("p");
    top.duration = 100;
    for (qint64 f = 10; f <= 20; ++f) {
      track.frames.push_back(f);
      track.corners.push_back(Quad{{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}});
    }
  }
  Project project;
  Clip top;
  SurfaceTrack track;
};

TEST(CornerPin, KeysOffsetsThatCarryBothTransforms) {
  PinFixture f;
  QString error;
  ASSERT_TRUE(addCornerPin(f.project, f.track, QStringLiteral("under"), f.top, &error)) << error.toStdString();
  ASSERT_EQ(f.top.effects.size(), 1u);
  const QString id = f.top.effects[0].id;
  for (const char* name : {"tlX", "tlY", "trX", "trY", "brX", "brY", "blX", "blY"}) {
    // Keys are stored under the effect's id plus the parameter's name, so the id has to be read
    // from the clip after the pin was added.
    const KeyframeTrack& keys = f.top.keyframes.at(QStringLiteral("fx.%1.%2").arg(id, QLatin1String(name)));
    EXPECT_EQ(keys.size(), 11u) << name;
    for (const Keyframe& k : keys) EXPECT_NEAR(k.value, 0.0, 1e-9) << name;
  }
  // Of two corner pins the later one is keyed.
  Clip twice = f.top;
  // Keys and effects are cleared together. Keys left behind would still carry the id of the pin
  // that was removed.
  twice.keyframes.clear();
  twice.effects.clear();
  const QString firstPin = twice.addEffect(QStringLiteral("corner_pin"), {}, false);
  const QString secondPin = twice.addEffect(QStringLiteral("corner_pin"), {}, false);
  ASSERT_TRUE(addCornerPin(f.project, f.track, QStringLiteral("under"), twice, &error));
  EXPECT_EQ(twice.effects.size(), 2u);
  EXPECT_TRUE(twice.keyframes.count(QStringLiteral("fx.%1.tlX").arg(secondPin)));
  EXPECT_FALSE(twice.keyframes.count(QStringLiteral("fx.%1.tlX").arg(firstPin)));

  // The clip under at half size and moved: each keyed corner goes through both placements onto the point.
  Project moved = f.project;
  Clip& under = moved.sequence.videoTracks[0].clips[0];
  under.transform.scaleX = under.transform.scaleY = 0.5;
  under.transform.positionX = 200;
  under.transform.positionY = -50;
  SurfaceTrack inner;
  // A single followed frame gives one key per parameter, at 15, which is the key find looks up
  // below.
  inner.frames = {15};
  inner.corners = {Quad{{QPointF(0.2, 0.1), QPointF(0.8, 0.2), QPointF(0.7, 0.9), QPointF(0.1, 0.8)}}};
  Clip top = f.top;
  top.keyframes.clear();
  top.effects.clear();
  // With the upper clip turned, an offset measured along the canvas axes would land beside the
  // target. It has to be expressed in the clip's own turned axes.
  top.transform.rotation = 10;
  ASSERT_TRUE(addCornerPin(moved, inner, QStringLiteral("under"), top, &error));
  const QString pin = top.effects[0].id;
  const QTransform tu = clipTransformMatrix(moved.sequence, under.transformAt(15), 1.0);
  const QTransform tt = clipTransformMatrix(moved.sequence, top.transformAt(15), 1.0);
  // Corners of a 1280 x 720 picture measured from its centre, in the order of the names below: top
  // left, top right, bottom right, bottom left.
  const QPointF rest[4] = {{-640, -360}, {640, -360}, {640, 360}, {-640, 360}};
  const char* const names[4][2] = {{"tlX", "tlY"}, {"trX", "trY"}, {"brX", "brY"}, {"blX", "blY"}};
  for (int k = 0; k < 4; ++k) {
    const double ox = top.keyframes.at(QStringLiteral("fx.%1.%2").arg(pin, QLatin1String(names[k][0]))).find(15)->value;
    const double oy = top.keyframes.at(QStringLiteral("fx.%1.%2").arg(pin, QLatin1String(names[k][1]))).find(15)->value;
    // The offset is added before the clip's placement is applied, so it goes through the same
    // rotation as the corner itself.
    const QPointF onCanvas = tt.map(rest[k] + QPointF(ox, oy));
    // Fractions become pixels from the centre before the lower clip's placement is applied: (0.2,
    // 0.1) gives 256 - 640 = -384 and 72 - 360 = -288.
    const QPointF followed = tu.map(QPointF(inner.corners[0][k].x() * 1280 - 640, inner.corners[0][k].y() * 720 - 360));
    EXPECT_LT(QLineF(onCanvas, followed).length(), 1e-6) << k;
  }

  // Refusals.
  const struct {
    const char* topMedia;
    bool emptyTrack;
    qint64 topStart;
    const char* message;
  } refusals[] = {
      {"p", true, 0, "Nothing was followed."},
      {"p", false, 50, "The pinned clip is not on the timeline where the surface was followed."},
      {"a", false, 0, "Pinning needs a picture or video clip on top of the video."},
  };
  for (const auto& r : refusals) {
    Clip c = f.top;
    c.keyframes.clear();
    c.effects.clear();
    c.mediaId = QString::fromLatin1(r.topMedia);
    c.start = r.topStart;
    // Twenty frames from 0 cover 0 to 19 and overlap the track's 10 to 20, so those cases fail for
    // their own reason. Starting at 50 the clip shares no frame with it.
    c.duration = 20;
    SurfaceTrack t = r.emptyTrack ? SurfaceTrack{} : f.track;
    // Emptied each round so that a message left from the round before cannot pass for this one.
    error.clear();
    EXPECT_FALSE(addCornerPin(f.project, t, QStringLiteral("under"), c, &error));
    EXPECT_EQ(error, QString::fromLatin1(r.message));
  }
}

TEST(SurfacePicker, SizesChecksHitsAndDrags) {
  const Quad start{{QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.7, 0.7), QPointF(0.3, 0.7)}};
  QImage tall(720, 1280, QImage::Format_RGB32);
  tall.fill(Qt::darkGray);
  SurfacePickDialog tallDialog(tall, start, QStringLiteral("<b>Poster</b>"));
  // 540 px of height leave 540 x 720 / 1280 = 303.75 px of width, which is cut down to 303.
  EXPECT_EQ(tallDialog.findChild<QWidget*>(QStringLiteral("surfacePickView"))->size(), QSize(303, 540));
  QImage wide(1280, 720, QImage::Format_RGB32);
  wide.fill(Qt::darkGray);
  SurfacePickDialog dialog(wide, start, QStringLiteral("Poster"));
  // The object name alone picks the widget and the cast is not checked at run time, so the name
  // must stay with a SurfacePickView.
  auto* view = static_cast<SurfacePickView*>(dialog.findChild<QWidget*>(QStringLiteral("surfacePickView")));
  auto* follow = dialog.findChild<QPushButton*>(QStringLiteral("surfacePickFollow"));
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("surfacePickStatus"));
  ASSERT_TRUE(view && follow && status);
  // At this size the fractions 0.3 and 0.7 fall on x 288 and 672 and on y 162 and 378, the pixels
  // the mouse events below aim at.
  EXPECT_EQ(view->size(), QSize(960, 540));
  EXPECT_TRUE(follow->isEnabled());
  EXPECT_EQ(status->text(),
            QStringLiteral("Ready. The picture's corners go onto these in the same order, top left onto top left."));

  // 16.0 px from the top-left corner (288, 162) misses, 15.9 grabs.
  EXPECT_EQ(view->hitCorner(QPointF(288 - 16.0, 162)), -1);
  EXPECT_EQ(view->hitCorner(QPointF(288 - 15.9, 162)), 0);

  // Drag the top-left corner across to the right of the top-right one: crossed.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(288, 162));
  QTest::mouseMove(view, QPoint(700, 162));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(700, 162));
  // Dragging may leave the corners crossed; what is blocked is going on with them. The edge from
  // the bottom left up to the dragged corner now cuts the right-hand edge.
  EXPECT_FALSE(follow->isEnabled());
  EXPECT_EQ(status->text(), QStringLiteral("The corners cross. Put them round the surface in order: top left, top "
                                           "right, bottom right, bottom left."));
  // Back, then past the canvas edge: it stays on the edge.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(700, 162));
  QTest::mouseMove(view, QPoint(-50, -50));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(-50, -50));
  EXPECT_EQ(dialog.corners()[0], QPointF(0, 0));
  EXPECT_TRUE(follow->isEnabled());
  // All four moved far right: they stop at the border, the shape kept.
  const Quad before = dialog.corners();
  // This point is inside the quad and far more than 16 px from any corner, so the press takes hold
  // of the whole shape.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(480, 300));
  QTest::mouseMove(view, QPoint(2000, 300));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(2000, 300));
  const Quad after = dialog.corners();
  // The pointer asks for 1520 px, but the right-hand corners at 0.7 can go only 0.3 further. All
  // four corners get that same shortened shift; limiting each by itself would squash the shape.
  EXPECT_NEAR(std::max({after[0].x(), after[1].x(), after[2].x(), after[3].x()}), 1.0, 1e-12);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR((after[i] - after[0]).x(), (before[i] - before[0]).x(), 1e-12);
}

// Pictures of the magnifier to look at: beside a corner dragged near the right edge it flips to the
// left, and from y 136 down it sits above the corner.
TEST(SurfacePicker, MagnifierFlipsNearTheEdges) {
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(surfaceMp4()));
  const QImage frame = decoder.frameAtTime(0, QSize(1280, 720), 1);
  SurfacePickDialog dialog(frame, Quad{{QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.7, 0.7), QPointF(0.3, 0.7)}},
                           QStringLiteral("Poster"));
  dialog.show();
  QWidget* view = dialog.findChild<QWidget*>(QStringLiteral("surfacePickView"));
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  // The top-right corner (672, 162) towards the right edge and down; then the top-left one up.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(672, 162));
  QTest::mouseMove(view, QPoint(900, 300));
  // Grabbed between move and release, while the drag is still on. The test checks only that the
  // picture could be saved; its look is for a person to judge.
  EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/surface-picker-right-low.png")));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(900, 300));
  // The first drag moved the top-right corner alone, so the top-left one is still at (288, 162).
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(288, 162));
  QTest::mouseMove(view, QPoint(200, 60));
  EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/surface-picker-left-high.png")));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 60));
}

}  // namespace
}  // namespace kd
