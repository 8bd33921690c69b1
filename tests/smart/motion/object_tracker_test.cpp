// Following an object with the real object model on its stand-ins (the matte is the red part of the
// picture): a red square moving over black, the request's checks, both passes, out of sight, a file
// cut short, and writing the path as keys.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "media/media_probe.h"
#include "ml/cutout/object_model_fixtures.h"
#include "model/keyframes.h"
#include "model/project.h"
#include "smart/motion/object_tracker.h"
#include "support/test_support.h"

namespace kd {
namespace {

// The square's centre at frame n of object.mp4, in its 1280 x 720 picture.
QPointF squareAt(int n) { return QPointF(248 + 8 * n, 348 + 120 * std::sin(n / 15.0)); }

class FollowObject : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    ASSERT_TRUE(test::installObjectStandIns(root_->path()));
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=black:s=1280x720:r=30:d=5", "-f", "lavfi", "-i",
                                 "color=red:s=96x96", "-filter_complex",
                                 "[0][1]overlay=x='200+8*n':y='300+120*sin(n/15)':eval=frame:shortest=1", "-c:v",
                                 "libx264", "-preset", "veryfast", "-crf", "10", "-pix_fmt", "yuv420p",
                                 path(QStringLiteral("object.mp4"))}));
  }
  static void TearDownTestSuite() {
    test::uninstallObjectStandIns();
    delete root_;
  }
  static QString path(const QString& name) { return QDir(root_->path()).filePath(name); }

  // A 1920 x 1080 project: object.mp4 on V1 and a title on V2, both over the frames [first, end).
  static Project project(qint64 first, qint64 end, const QString& file = QStringLiteral("object.mp4")) {
    Project p = makeNewProject();
    p.sequence.width = 1920;
    p.sequence.height = 1080;
    p.sequence.frameRate = {30, 1};
    MediaItem item;
    item.id = QStringLiteral("object");
    item.name = file;
    item.path = path(file);
    item.info = probeMedia(item.path).info;
    p.media.push_back(item);
    Clip video;
    video.id = QStringLiteral("video");
    video.mediaId = item.id;
    video.start = first;
    video.duration = end - first;
    video.sourceInUs = first * 1000000 / 30;
    p.sequence.videoTracks[0].clips.push_back(video);
    if (p.sequence.videoTracks.size() < 2) p.sequence.addTrack(0);
    Clip title;
    title.id = QStringLiteral("title");
    title.kind = ClipKind::Text;
    title.text.text = QStringLiteral("Look");
    title.start = first;
    title.duration = end - first;
    p.sequence.videoTracks[1].clips.push_back(title);
    return p;
  }
  // A box of w x h canvas pixels round the square at frame n (the picture is 1.5 times larger).
  static QRectF boxAt(int n, double w = 150, double h = 150) {
    const QPointF c = squareAt(n) * 1.5;
    return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
  }

  static QTemporaryDir* root_;
};
QTemporaryDir* FollowObject::root_ = nullptr;

TEST_F(FollowObject, RequestChecksTheClipThePlayheadAndTheBox) {
  const Project p = project(0, 150);
  QString error;
  FollowRequest request = prepareFollowRequest(p, QStringLiteral("title"), 10, &error, boxAt(10));
  ASSERT_TRUE(request.valid) << error.toStdString();
  EXPECT_EQ(request.videoClipId, QStringLiteral("video"));
  EXPECT_EQ(request.firstFrame, 0);
  EXPECT_EQ(request.lastFrame, 149);
  EXPECT_DOUBLE_EQ(request.videoWidth, 1920);
  EXPECT_DOUBLE_EQ(request.videoHeight, 1080);
  EXPECT_NEAR(request.box.center().x(), squareAt(10).x() / 1280, 1e-9);

  struct Case {
    QRectF box;
    double width;
  } sizes[] = {{QRectF(200, 200, 1920 * 0.8, 100), 0.6}, {QRectF(900, 500, 4, 4), 0.03}};
  for (const Case& c : sizes) {
    request = prepareFollowRequest(p, QStringLiteral("title"), 10, &error, c.box);
    ASSERT_TRUE(request.valid);
    EXPECT_NEAR(request.box.width(), c.width, 1e-9);
  }
  const struct {
    QString clip;
    qint64 playhead;
    QRectF box;
    const char* message;
  } refusals[] = {
      {QStringLiteral("nothing"), 10, boxAt(10), "Select a title, sticker or picture-in-picture clip to follow an object."},
      {QStringLiteral("title"), 150, boxAt(10), "Put the playhead on the clip, over the object it should follow."},
      {QStringLiteral("title"), 10, QRectF(-900, -900, 100, 100),
       "There is no video under that box at the playhead. Draw it round the object in a video on a track below."},
  };
  for (const auto& r : refusals) {
    error.clear();
    EXPECT_FALSE(prepareFollowRequest(p, r.clip, r.playhead, &error, r.box).valid);
    EXPECT_EQ(error, QString::fromLatin1(r.message));
  }
}

TEST_F(FollowObject, FollowsTheSquareForwardAndBackward) {
  const Project p = project(0, 60);
  QString error;
  // From the first frame: forward only, the centre moving 8 px of 1280 per frame.
  const FollowRequest fromFirst = prepareFollowRequest(p, QStringLiteral("title"), 0, &error, boxAt(0));
  ASSERT_TRUE(fromFirst.valid) << error.toStdString();
  int calls = 0;
  const ObjectTrack forward = trackObject(p, fromFirst, [&calls](int done, int total) {
    ++calls;
    EXPECT_EQ(total, 59);
    EXPECT_EQ(done, calls);
    return true;
  });
  ASSERT_EQ(forward.samples.size(), 60u) << forward.message.toStdString();
  EXPECT_EQ(forward.message, QStringLiteral("Following the object for its whole time."));
  for (size_t i = 0; i < forward.samples.size(); ++i) {
    EXPECT_EQ(forward.samples[i].frame, qint64(i));
    if (i == 0) continue;
    EXPECT_NEAR(forward.samples[i].x - forward.samples[i - 1].x, 8.0 / 1280, 1.0 / 480) << i;
  }
  // From the last frame: backward only.
  const FollowRequest fromLast = prepareFollowRequest(p, QStringLiteral("title"), 59, &error, boxAt(59));
  ASSERT_TRUE(fromLast.valid);
  const ObjectTrack backward = trackObject(p, fromLast, {});
  ASSERT_EQ(backward.samples.size(), 60u);
  EXPECT_EQ(backward.samples.front().frame, 0);
  EXPECT_EQ(backward.samples.back().frame, 59);
  EXPECT_NEAR(backward.samples.front().x, squareAt(0).x() / 1280, 2.0 / 480);
}

TEST_F(FollowObject, OutOfSightHoldsTheLastPointAndAFileCutShortSaysWhere) {
  const Project p = project(120, 150);
  QString error;
  const FollowRequest request = prepareFollowRequest(p, QStringLiteral("title"), 120, &error, boxAt(120));
  ASSERT_TRUE(request.valid) << error.toStdString();
  const ObjectTrack track = trackObject(p, request, {});
  ASSERT_EQ(track.samples.size(), 30u) << track.message.toStdString();
  // From frame 135 the square is out of the picture; a few frames before, only a sliver of it shows,
  // too little for the matte.
  int hidden = 0;
  size_t lastSeen = 0;
  for (size_t i = 0; i < track.samples.size(); ++i)
    if (track.samples[i].visible > 0) lastSeen = i;
  for (const ObjectTrackSample& s : track.samples)
    if (s.visible == 0) {
      EXPECT_GE(s.frame, 130);
      EXPECT_DOUBLE_EQ(s.x, track.samples[lastSeen].x);
      ++hidden;
    }
  for (const ObjectTrackSample& s : track.samples) {
    if (s.frame >= 135) {
      EXPECT_EQ(s.visible, 0.0) << s.frame;
    }
  }
  EXPECT_GE(hidden, 15);
  EXPECT_EQ(track.message, QStringLiteral("Following the object for its whole time. Where it was out of sight (%1 "
                                          "frames), the clip waits where it was last seen.")
                               .arg(hidden));

  // The second half of the file is gone.
  ASSERT_TRUE(test::runFfmpeg({"-i", path(QStringLiteral("object.mp4")), "-c", "copy", "-movflags", "+faststart",
                               path(QStringLiteral("object-cut.mp4"))}));
  QFile cut(path(QStringLiteral("object-cut.mp4")));
  ASSERT_TRUE(cut.resize(cut.size() / 3));
  const Project short_ = project(0, 150, QStringLiteral("object-cut.mp4"));
  const FollowRequest fromStart = prepareFollowRequest(short_, QStringLiteral("title"), 0, &error, boxAt(0));
  ASSERT_TRUE(fromStart.valid);
  const ObjectTrack partial = trackObject(short_, fromStart, {});
  EXPECT_GE(partial.samples.size(), 2u);
  EXPECT_LT(partial.samples.size(), 150u);
  EXPECT_TRUE(partial.message.startsWith(QStringLiteral("Kadrelino could not read frame ")))
      << partial.message.toStdString();
  EXPECT_TRUE(partial.message.endsWith(QStringLiteral("; the clip follows the object up to there.")));
}

TEST(ApplyObjectTrack, KeysTheSpanAndKeepsTheRest) {
  Clip clip;
  clip.start = 100;
  clip.duration = 20;
  clip.transform.positionX = 50;
  clip.keyframes[param::Opacity].set({0, 1.0});
  clip.keyframes[param::PositionX].set({0, 40});  // outside the samples: stays
  clip.keyframes[param::PositionX].set({5, 70});  // inside: replaced
  const std::vector<ObjectTrackSample> one = {{105, 0.5, 0.5, 1}};
  Clip untouched = clip;
  EXPECT_EQ(applyObjectTrack(clip, one, 105, 2, 1920, 1080), 0);
  EXPECT_EQ(clip, untouched);
  std::vector<ObjectTrackSample> samples;
  for (int f = 104; f <= 125; ++f) samples.push_back({f, 0.5 + 0.01 * (f - 104), 0.5, 1});
  // Frames 120..125 lie after the clip: not keyed.
  EXPECT_EQ(applyObjectTrack(clip, samples, 104, 2, 1000, 1000), 16);
  EXPECT_TRUE(clip.followsObject);
  EXPECT_EQ(clip.keyframes.at(param::Opacity).size(), 1u);
  ASSERT_NE(clip.keyframes.at(param::PositionX).find(0), nullptr);
  EXPECT_DOUBLE_EQ(clip.keyframes.at(param::PositionX).find(0)->value, 40);
  // The anchor frame keeps the clip's position there (between the old keys at 0 and 5: 64); later keys
  // move with the object, 0.01 of 1000 per frame.
  const KeyframeTrack& x = clip.keyframes.at(param::PositionX);
  EXPECT_DOUBLE_EQ(x.find(4)->value, 64);
  EXPECT_NEAR(x.find(10)->value - x.find(9)->value, 10.0, 1e-9);
  EXPECT_NEAR(x.find(5)->value, x.find(4)->value + 10.0, 1e-9);
}

}  // namespace
}  // namespace kd
