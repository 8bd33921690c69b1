// Tracking a mask from the playhead in the real window, on the object model stand-ins and object.mp4
// (a red square moving over black): one step, another clip following the tracked motion, a project
// replaced while the tracker lets events run, and a still picture refused.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>

#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "ml/cutout/object_model_fixtures.h"
#include "model/keyframes.h"
#include "smart/motion/motion_media.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using namespace kd::test;

const QString kTrackedMask = QStringLiteral("mask-1");

class MaskTrackingCommands : public WindowTest {
 protected:
  static void SetUpTestSuite() { models_ = new QTemporaryDir; }
  static void TearDownTestSuite() { delete models_; }
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(installObjectStandIns(models_->path()));
    window = std::make_unique<MainWindow>();
    video = probed(QStringLiteral("object"), objectMp4());
    clip = mediaClip(video.id, 0, 40);
    Mask mask;
    mask.id = kTrackedMask;
    const QPointF c = objectCentreAt(10);
    mask.x = (c.x() - 55) / 1280;
    mask.y = (c.y() - 55) / 720;
    mask.w = 110.0 / 1280;
    mask.h = 110.0 / 720;
    clip.masks.push_back(mask);
    sticker = mediaClip(video.id, 20, 40);
    sticker.name = QStringLiteral("Sticker");
    placeClips(window->document(), {{0, 0, clip}, {0, 1, sticker}}, {video});
  }
  void TearDown() override {
    window.reset();
    uninstallObjectStandIns();
  }
  const Clip& liveClip() { return *window->document()->sequence().findClip(clip.id); }

  static QTemporaryDir* models_;
  std::unique_ptr<MainWindow> window;
  MediaItem video;
  Clip clip;
  Clip sticker;
};
QTemporaryDir* MaskTrackingCommands::models_ = nullptr;

TEST_F(MaskTrackingCommands, TrackingWritesOneStepAndAnotherClipFollowsIt) {
  ScriptedPrompts prompts;
  prompts.answer(QStringLiteral("Track Forward"));
  window->seek(10);
  // The mask section's Track button, as a person would.
  window->document()->setSelection({clip.id});
  QPushButton* track = nullptr;
  ASSERT_TRUE(waitFor([&] {
    track = window->inspector()->findChild<QPushButton*>(QStringLiteral("maskTrack"));
    return track != nullptr;
  }, 5000));
  track->click();
  ASSERT_GE(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().front().headline, QStringLiteral("Track the mask from the playhead"));
  EXPECT_EQ(steps(*window), 1) << (prompts.prompts().size() > 1 ? prompts.prompts().back().detail.toStdString() : "");
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Track Mask"));
  EXPECT_EQ(statusText(*window), QStringLiteral("Tracked 30 frames. Reached the end of the clip."));
  const KeyframeTrack& x = liveClip().keyframes.at(maskParamId(kTrackedMask, QStringLiteral("offsetX")));
  ASSERT_EQ(x.size(), 30u);
  EXPECT_DOUBLE_EQ(x.find(10)->value, 0.0);
  EXPECT_NEAR(x.find(39)->value, (objectCentreAt(39).x() - objectCentreAt(10).x()) / 1280, 3.0 / 480);

  // The sticker on V2 follows at the tracked frames inside it (20..39), by the mask's movement times
  // the picture's size on the canvas.
  prompts.answer(QStringLiteral("Sticker  (V2, 00:00:00:20)"));
  EXPECT_EQ(window->followTrackedMotion(clip.id, kTrackedMask), 20);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Follow Tracked Motion"));
  const KeyframeTrack& px = window->document()->sequence().findClip(sticker.id)->keyframes.at(param::PositionX);
  ASSERT_EQ(px.size(), 20u);
  EXPECT_NEAR(px.find(19)->value - px.find(0)->value, (x.find(39)->value - x.find(20)->value) * 1920, 1e-6);
}

// The tracker lets events run; one of them replaces the project. The run goes on on its snapshot, and
// nothing is written into the new project, whether or not it holds a clip of that id with the mask.
TEST_F(MaskTrackingCommands, AProjectReplacedWhileTrackingIsNotWrittenInto) {
  for (const bool newProjectHasTheMask : {true, false}) {
    SCOPED_TRACE(newProjectHasTheMask);
    placeClips(window->document(), {{0, 0, clip}}, {video});
    Project replacement;
    replacement.media.push_back(video);
    replacement.sequence.addTrack(TrackKind::Video);
    Clip same = clip;
    if (!newProjectHasTheMask) same.masks.clear();
    replacement.sequence.videoTracks.front().clips.push_back(same);
    ProjectDocument* document = window->document();
    QTimer::singleShot(0, window.get(), [document, replacement]() { document->replaceProject(replacement, QString()); });
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Track Forward"));
    window->seek(10);
    window->trackMaskFromPlayhead(clip.id, kTrackedMask);
    EXPECT_EQ(prompts.prompts().size(), 1) << "no warning: the snapshot kept its mask";
    EXPECT_EQ(steps(*window), 0);
    EXPECT_TRUE(liveClip().keyframes.empty());
    EXPECT_EQ(statusText(*window), QStringLiteral("The clip or its mask changed while it was tracked, so the tracked "
                                                  "motion was not kept."));
  }
}

TEST_F(MaskTrackingCommands, AStillPictureIsRefused) {
  const MediaItem still = probed(QStringLiteral("plate"), platePng());
  Clip picture = clip;
  picture.id = newId();
  picture.mediaId = still.id;
  placeClips(window->document(), {{0, 2, picture}}, {still});
  ScriptedPrompts prompts;
  prompts.answer(QStringLiteral("Track Forward"));
  window->seek(10);
  window->trackMaskFromPlayhead(picture.id, kTrackedMask);
  ASSERT_EQ(prompts.prompts().size(), 2);
  EXPECT_EQ(prompts.prompts().back().headline, QStringLiteral("The mask could not be tracked"));
  EXPECT_EQ(prompts.prompts().back().detail, QStringLiteral("Tracking needs an online video clip."));
  EXPECT_EQ(steps(*window), 0);
}

}  // namespace
}  // namespace kd
