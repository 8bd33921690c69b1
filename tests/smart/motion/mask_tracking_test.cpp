// Mask tracking with the real object model on its stand-ins (the matte is the red part of the
// picture): a mask round the red square of object.mp4 followed one way, its refusals, a file cut
// short, stopping, and the two key writers.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "media/media_probe.h"
#include "ml/cutout/object_model_fixtures.h"
#include "model/keyframes.h"
#include "model/project.h"
#include "smart/motion/mask_tracking.h"
#include "smart/motion/motion_media.h"

namespace kd {
namespace {

const QString kMask = QStringLiteral("m");

QString offsetX() { return maskParamId(kMask, QStringLiteral("offsetX")); }
QString offsetY() { return maskParamId(kMask, QStringLiteral("offsetY")); }

class MaskTracking : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    ASSERT_TRUE(test::installObjectStandIns(root_->path()));
  }
  static void TearDownTestSuite() {
    test::uninstallObjectStandIns();
    delete root_;
  }

  // The file on V1 over [0, frames) with a rectangle mask of `side` pixels of the 1280 x 720 picture
  // round the square's centre at frame n.
  static Project project(const QString& file, qint64 frames, int n, double side = 110) {
    Project p = makeNewProject();
    p.sequence.frameRate = {30, 1};
    MediaItem item;
    item.id = QStringLiteral("media");
    item.path = file;
    item.info = probeMedia(file).info;
    p.media.push_back(item);
    Clip clip;
    clip.id = QStringLiteral("clip");
    clip.mediaId = item.id;
    clip.duration = frames;
    const QPointF c = test::objectCentreAt(n);
    Mask mask;
    mask.id = kMask;
    mask.x = (c.x() - side / 2) / 1280;
    mask.y = (c.y() - side / 2) / 720;
    mask.w = side / 1280;
    mask.h = side / 720;
    clip.masks.push_back(mask);
    p.sequence.videoTracks[0].clips.push_back(clip);
    return p;
  }
  static QTemporaryDir* root_;
};
QTemporaryDir* MaskTracking::root_ = nullptr;

TEST_F(MaskTracking, FollowsTheSquareOneWayFromTheStart) {
  const Project p = project(test::objectMp4(), 40, 10);
  int calls = 0;
  const ObjectTrack forward = trackMask(p, QStringLiteral("clip"), kMask, 10, 30, [&calls](int done, int total) {
    EXPECT_EQ(total, 20);
    EXPECT_EQ(done, ++calls);
    return true;
  });
  ASSERT_EQ(forward.samples.size(), 21u) << forward.message.toStdString();
  EXPECT_EQ(forward.message, QStringLiteral("Reached the end of the clip."));
  for (size_t i = 0; i < forward.samples.size(); ++i) {
    SCOPED_TRACE(i);
    const ObjectTrackSample& s = forward.samples[i];
    EXPECT_EQ(s.frame, 10 + qint64(i));
    EXPECT_NEAR(s.x, test::objectCentreAt(int(s.frame)).x() / 1280, 3.0 / 480);
    EXPECT_NEAR(s.y, test::objectCentreAt(int(s.frame)).y() / 720, 3.0 / 270);
  }
  // Backward from the clip's first frame: only the start.
  const ObjectTrack none = trackMask(project(test::objectMp4(), 40, 0), QStringLiteral("clip"), kMask, 0, 0, {});
  ASSERT_EQ(none.samples.size(), 1u);
  EXPECT_EQ(none.message, QStringLiteral("Reached the end of the clip."));
  // Stopping keeps what was followed.
  const ObjectTrack stopped =
      trackMask(p, QStringLiteral("clip"), kMask, 30, 10, [](int done, int) { return done < 4; });
  EXPECT_EQ(stopped.samples.size(), 4u);
  EXPECT_EQ(stopped.samples.back().frame, 27);
  EXPECT_EQ(stopped.message, QStringLiteral("Tracking stopped by user."));
}

TEST_F(MaskTracking, AMaskKeyedByItsOffsetStartsWhereItIsThen) {
  // The mask sits 200 px left of the square; a key at frame 10 moves it onto the square there.
  Project p = project(test::objectMp4(), 40, 10);
  Clip& clip = p.sequence.videoTracks[0].clips[0];
  clip.masks[0].x -= 200.0 / 1280;
  clip.keyframes[offsetX()].setKey(0, 0.0);
  clip.keyframes[offsetX()].setKey(10, 200.0 / 1280);
  const ObjectTrack track = trackMask(p, QStringLiteral("clip"), kMask, 10, 14, {});
  ASSERT_EQ(track.samples.size(), 5u) << track.message.toStdString();
  EXPECT_NEAR(track.samples[0].x, test::objectCentreAt(10).x() / 1280, 2.0 / 480);
  EXPECT_NEAR(track.samples[4].x, test::objectCentreAt(14).x() / 1280, 3.0 / 480);
}

TEST_F(MaskTracking, RefusalsAndAFileCutShort) {
  const QString still = test::platePng();
  struct Case {
    Project project;
    const char* message;
  } cases[] = {
      {project(still, 40, 10), "Tracking needs an online video clip."},
      {project(test::objectMp4(), 40, 10, 7 * 1280.0 / 480), "The mask area is too small to track. Make it cover a "
                                                            "textured part of the image."},
  };
  cases[0].project.media[0].info.type = MediaType::Image;
  for (const Case& c : cases) {
    const ObjectTrack track = trackMask(c.project, QStringLiteral("clip"), kMask, 10, 20, {});
    EXPECT_TRUE(track.samples.empty());
    EXPECT_EQ(track.message, QString::fromLatin1(c.message));
  }
  EXPECT_EQ(trackMask(project(test::objectMp4(), 40, 10), QStringLiteral("clip"), QStringLiteral("other"), 10, 20, {})
                .message,
            QStringLiteral("Mask not found."));

  // Two thirds of the file are gone: the mask follows up to there and says where it stopped.
  const ObjectTrack cut = trackMask(project(test::truncatedObjectMp4(), 140, 0), QStringLiteral("clip"), kMask, 0, 139, {});
  ASSERT_GE(cut.samples.size(), 2u) << cut.message.toStdString();
  ASSERT_LT(cut.samples.size(), 140u);
  EXPECT_EQ(cut.message, QStringLiteral("Kadrelino could not read frame %1 of the video; the mask follows the object "
                                        "up to there.")
                             .arg(cut.samples.back().frame + 1));
}

// Without the model files both passes refuse before any frame. In a fresh process, since a loaded
// model stays loaded.
TEST(TrackingDeathTest, WithoutTheModelNothingIsFollowed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QTemporaryDir empty;
        test::uninstallObjectStandIns();
        qputenv("KADRELINO_MODELS", QFile::encodeName(empty.path()));
        Project p = makeNewProject();
        MediaItem item;
        item.id = QStringLiteral("media");
        item.path = empty.filePath(QStringLiteral("video.mp4"));
        item.info.type = MediaType::Video;
        p.media.push_back(item);
        Clip clip;
        clip.id = QStringLiteral("clip");
        clip.mediaId = item.id;
        clip.duration = 30;
        Mask mask;
        mask.id = kMask;
        clip.masks.push_back(mask);
        p.sequence.videoTracks[0].clips.push_back(clip);
        FollowRequest request;
        request.videoClipId = clip.id;
        request.lastFrame = 29;
        request.valid = true;
        const QString expected = QStringLiteral("The object model is not downloaded yet.");
        const ObjectTrack followed = trackObject(p, request, {});
        const ObjectTrack masked = trackMask(p, clip.id, kMask, 0, 29, {});
        std::exit(followed.samples.empty() && followed.message == expected && masked.samples.empty() &&
                          masked.message == expected
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MaskKeys, TheTrackMovesTheOffsetAndAFollowerMovesWithIt) {
  Clip masked;
  masked.start = 100;
  masked.duration = 50;
  Mask mask;
  mask.id = kMask;
  mask.offsetX = 0.1;
  masked.masks.push_back(mask);
  masked.keyframes[maskParamId(kMask, QStringLiteral("feather"))].setKey(0, 4.0);
  // Keys outside the samples stay.
  masked.keyframes[offsetX()].setKey(0, 0.1);
  masked.keyframes[offsetX()].setKey(40, 0.1);
  Clip follower;
  follower.start = 110;
  follower.duration = 10;
  follower.transform.positionX = 30;
  EXPECT_EQ(followMaskWithClip(masked, kMask, follower, 1000, 1000), 0) << "no key inside the follower";
  EXPECT_FALSE(applyMaskTrack(masked, kMask, {}));
  EXPECT_FALSE(applyMaskTrack(masked, QStringLiteral("other"), {{105, 0.5, 0.5, 1}}));

  std::vector<ObjectTrackSample> samples;
  for (int f = 105; f <= 125; ++f) samples.push_back({f, 0.5 + 0.01 * (f - 105), 0.5 - 0.02 * (f - 105), 1});
  ASSERT_TRUE(applyMaskTrack(masked, kMask, samples));
  const KeyframeTrack& x = masked.keyframes.at(offsetX());
  EXPECT_DOUBLE_EQ(x.find(5)->value, 0.1);
  EXPECT_NEAR(x.find(25)->value, 0.1 + 0.2, 1e-12);
  EXPECT_NEAR(masked.keyframes.at(offsetY()).find(15)->value, -0.2, 1e-12);
  EXPECT_DOUBLE_EQ(x.find(0)->value, 0.1);
  EXPECT_DOUBLE_EQ(x.find(40)->value, 0.1);
  EXPECT_EQ(masked.keyframes.at(maskParamId(kMask, QStringLiteral("feather"))).size(), 1u);

  // The follower is keyed at the mask's key frames that lie inside it (timeline 110..119), from its
  // own position there.
  EXPECT_EQ(followMaskWithClip(masked, kMask, follower, 1000, 500), 10);
  const KeyframeTrack& px = follower.keyframes.at(param::PositionX);
  ASSERT_EQ(px.size(), 10u);
  EXPECT_DOUBLE_EQ(px.find(0)->value, 30);
  EXPECT_NEAR(px.find(9)->value, 30 + 0.09 * 1000, 1e-9);
  EXPECT_NEAR(follower.keyframes.at(param::PositionY).find(9)->value, -0.18 * 500, 1e-9);
  EXPECT_FALSE(follower.followsObject);
}

}  // namespace
}  // namespace kd
