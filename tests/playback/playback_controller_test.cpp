#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/audio_output.h"
#include "playback/playback_controller.h"
#include "playback/playback_fixtures.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace kd::test {
namespace {

// A document whose timeline holds a generated 2-second H.264 clip on V1 and its sound on A1 (60
// frames at 30 fps), a controller on it with the stand-in sound device and a clock the test moves.
class ControllerTest : public ::testing::Test {
 protected:
  // The backend and the sound delay are set through free functions and outlive a test, so each
  // test starts from known values and TearDown puts them back. A missing clip stops the test here,
  // before a controller exists.
  void SetUp() override {
    setAudioBackend(makeStandInAudioBackend({}));
    setSoundDelayMsSetting(0);
    media = videoMedia(QStringLiteral("clip-a"));
    ASSERT_FALSE(media.path.isEmpty());
    Project project = emptyProject(1, 1);
    project.media = {media};
    project.sequence.videoTracks[0].clips.push_back(soundClip(QStringLiteral("v"), media, 0, 60));
    project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("a"), media, 0, 60));
    document.replaceProject(project, QString());
    controller = std::make_unique<PlaybackController>(&document);
    controller->setClock([this] { return nowNs; });
  }
  void TearDown() override {
    // The controller goes while its backend is still installed.
    controller.reset();
    setAudioBackend(nullptr);
    setSoundDelayMsSetting(0);
  }

  // Waits until no request is in flight (the answer was handled).
  bool settle(int timeoutMs = 5000) {
    return QTest::qWaitFor([this] { return !controller->requestInFlight(); }, timeoutMs);
  }
  // Changes just the number the clock lambda returns; call tick afterwards to make the controller
  // look at it.
  void advance(double seconds) { nowNs += qint64(seconds * 1e9); }

  MediaItem media;
  ProjectDocument document;
  // Declared after the document it points to, so it is also destroyed before it.
  std::unique_ptr<PlaybackController> controller;
  qint64 nowNs = 1000000000;
};

// The first seek sends a request for frame 1. The other nine run before the event loop can handle
// its answer, so they collapse into a single request for the latest target, frame 10. In each
// signal, argument 0 is the picture and argument 1 the frame number.
TEST_F(ControllerTest, ManySeeksDuringOneRequestMakeOneMoreRequest) {
  QSignalSpy frames(controller.get(), &PlaybackController::frameReady);
  for (int frame = 1; frame <= 10; ++frame) controller->seek(frame);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() == 2; }, 5000));
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->requestCount(), 2);
  EXPECT_EQ(frames[0][1].toLongLong(), 1);
  EXPECT_EQ(frames[1][1].toLongLong(), 10);
  EXPECT_EQ(frames[1][0].value<QImage>().size(), QSize(320, 180));
}

TEST_F(ControllerTest, SeekClampsAtZeroOnlyAndTheSameFrameComesFromTheCache) {
  controller->seek(-5);
  EXPECT_EQ(controller->currentFrame, 0);
  controller->seek(500);
  EXPECT_EQ(controller->currentFrame, 500);  // no upper clamp while paused
  ASSERT_TRUE(settle());
  controller->seek(3);
  ASSERT_TRUE(settle());
  // Read after settle, so that composing frame 3 is already included and any increase must come
  // from refresh.
  const int composed = controller->composedFrameCount();
  controller->refresh();  // the same frame, size and flags
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->composedFrameCount(), composed);
}

// A seek delivers a quick picture first and, if the position rests, a second one of the same
// frame. The 100 ms wait shows that the second does not come too early.
TEST_F(ControllerTest, PausedFrameIsRefinedAfterAQuarterSecond) {
  QSignalSpy frames(controller.get(), &PlaybackController::frameReady);
  controller->seek(7);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() == 1; }, 5000));
  const int composed = controller->composedFrameCount();
  QTest::qWait(100);
  EXPECT_EQ(frames.count(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() == 2; }, 5000));
  EXPECT_EQ(frames[1][1].toLongLong(), 7);
  EXPECT_EQ(controller->composedFrameCount(), composed + 1);  // rendered again, at full quality
  // Longer than the quarter second, so a repeating refinement would show up as a third picture.
  QTest::qWait(400);
  EXPECT_EQ(frames.count(), 2);  // refined once
}

TEST_F(ControllerTest, PlayOnTheLastFrameStartsAtZeroAndAnEmptyTimelineDoesNotPlay) {
  // The clip covers frames 0 to 59, so 59 is the last one and playing on from it would have
  // nothing to show.
  controller->seek(59);
  controller->play();
  EXPECT_TRUE(controller->playing);
  EXPECT_EQ(controller->currentFrame, 0);
  controller->pause();

  ProjectDocument empty;
  PlaybackController idle(&empty);
  QSignalSpy playing(&idle, &PlaybackController::playingChanged);
  idle.play();
  EXPECT_FALSE(idle.playing);
  EXPECT_EQ(playing.count(), 0);
}

TEST_F(ControllerTest, ForwardStopsOnTheLastFrameAndReverseOnZero) {
  QSignalSpy playing(controller.get(), &PlaybackController::playingChanged);
  // A negative position means that nothing has been heard yet.
  controller->setAudioPosition([] { return qint64(-1); });
  StandInAudioDevice none;
  none.present = false;
  setAudioBackend(makeStandInAudioBackend(none));  // the wall clock runs at once

  controller->seek(50);
  controller->play();
  // One second at 30 fps would lead from 50 to 80; the position stops at 59 and playback ends.
  advance(1.0);
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 59);
  EXPECT_FALSE(controller->playing);

  controller->seek(10);
  controller->shuttleReverse();
  EXPECT_EQ(controller->playbackSpeed(), -1.0);
  EXPECT_TRUE(controller->playing);
  // A quarter second backwards is 7.5 frames: 10 - 7.5 = 2.5, shown as frame 2. The next full
  // second would pass zero and stops there.
  advance(0.25);
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 2);
  advance(1.0);
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 0);
  EXPECT_FALSE(controller->playing);
  // Two runs, each with a start and a stop, give at least four signals.
  ASSERT_GE(playing.count(), 4);
  EXPECT_FALSE(playing.last()[0].toBool());
}

TEST_F(ControllerTest, OtherSpeedsPlayWithoutSoundOnTheWallClock) {
  // A heard position that would hold the picture at the start if it were followed.
  controller->setAudioPosition([] { return qint64(0); });
  controller->setSpeed(2.0);
  controller->play();
  advance(1.0);
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 59);  // 60 frames a second, stopped at the end
  // Starts as true so that the check fails if the call below does not run.
  bool mixing = true;
  // The audio output lives on another thread, so its mixer device is read there. The blocking call
  // waits for the result, which keeps the captured local valid; on the same thread it would
  // deadlock.
  QMetaObject::invokeMethod(
      controller->audioOutput(), [&] { mixing = controller->audioOutput()->mixerDevice() != nullptr; },
      Qt::BlockingQueuedConnection);
  EXPECT_FALSE(mixing);
}

TEST_F(ControllerTest, ADeviceThatFailsToStartHoldsTheStartFrameThreeSecondsPlusTheDelay) {
  StandInAudioDevice failing;
  failing.failToStart = true;
  setAudioBackend(makeStandInAudioBackend(failing));
  setSoundDelayMsSetting(200);
  QSignalSpy status(controller.get(), &PlaybackController::audioStatus);
  controller->seek(5);
  controller->play();
  // The wait is 3 s plus the 0.2 s delay. At 3.15 s it has not run out, so the picture holds.
  advance(3.15);
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 5);
  advance(0.2);  // 3.35 s: 0.15 s past the wait
  controller->tick();
  // 0.15 s at 30 fps is 4.5 frames, so frame 5 has moved on by 4 whole frames to 9.
  EXPECT_EQ(controller->currentFrame, 9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return status.count() == 1; }, 3000));
  controller->pause();
}

TEST_F(ControllerTest, ThePictureFollowsTheSoundWithoutSteppingBack) {
  // Counted in samples from the start of the timeline; at 48000 a second and 30 fps one frame is
  // 1600 samples.
  qint64 heard = -1;
  controller->setAudioPosition([&] { return heard; });
  setSoundDelayMsSetting(500);
  QSignalSpy positions(controller.get(), &PlaybackController::positionChanged);
  controller->seek(30);
  controller->play();
  // The first reading: the sound started at frame 30 and the delayed clock is still half a second
  // behind it; the start frame holds instead of jumping back 15 frames.
  heard = 30 * 1600;
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 30);
  heard = 48000 + 48000 * 6 / 10;  // 1.6 s heard: (1.6 - 0.5) x 30 = 33
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 33);
  // 67200 samples are 1.4 s, and (1.4 - 0.5) x 30 = 27; the picture stays at 33 rather than
  // following.
  heard -= 9600;  // the sound clock goes back 0.2 s
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 33);
  for (int i = 1; i < positions.count(); ++i) {
    EXPECT_GE(positions[i][0].toLongLong(), positions[i - 1][0].toLongLong());
  }
  controller->pause();
}

TEST_F(ControllerTest, EditsInOneEventLoopTurnRenewTheSnapshotOnce) {
  ASSERT_TRUE(settle());
  // Taken once the controller is idle, so that setting up the document is not counted.
  const int before = controller->snapshotRenewals();
  // The loop never returns to the event loop, so the three edits are pending together and one
  // renewal covers them.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(document.edit(QStringLiteral("Nudge"), [i](Sequence& sequence) {
      sequence.videoTracks[0].clips[0].transform.positionX = 10.0 * (i + 1);
      return true;
    }));
  }
  QTest::qWait(20);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->snapshotRenewals(), before + 1);
  const std::shared_ptr<const Project> shown = controller->snapshotBlock()->read();
  // The edits set 10, 20 and 30; the single renewal must carry the last.
  EXPECT_EQ(shown->sequence.videoTracks[0].clips[0].transform.positionX, 30.0);
}

TEST_F(ControllerTest, StopReturnsToWherePlaybackStartedAndDoesNothingWhilePaused) {
  // Without a device the controller does not wait for sound, so half a second moves the picture by
  // exactly 15 frames, from 12 to 27.
  StandInAudioDevice none;
  none.present = false;
  setAudioBackend(makeStandInAudioBackend(none));
  controller->seek(12);
  controller->stop();
  EXPECT_EQ(controller->currentFrame, 12);
  controller->play();
  advance(0.5);
  controller->tick();
  EXPECT_EQ(controller->currentFrame, 27);
  controller->stop();
  EXPECT_FALSE(controller->playing);
  EXPECT_EQ(controller->currentFrame, 12);
}

// Auto fits the 320 x 180 sequence into the viewport: 160 x 160 is limited by its width, giving
// 160 x 90. The fixed qualities divide the sequence size by 1, 2 or 4 and ignore the viewport,
// which is why theirs is too small for two of the expected sizes.
TEST_F(ControllerTest, PreviewSizeFollowsQualityAndViewport) {
  struct Case {
    PreviewQuality quality;
    QSize viewport;
    QSize expected;
  };
  const Case cases[] = {
      {PreviewQuality::Auto, QSize(160, 160), QSize(160, 90)},
      {PreviewQuality::Auto, QSize(4000, 4000), QSize(320, 180)},  // never above the sequence
      {PreviewQuality::Full, QSize(100, 100), QSize(320, 180)},
      {PreviewQuality::Half, QSize(100, 100), QSize(160, 90)},
      {PreviewQuality::Quarter, QSize(100, 100), QSize(80, 45)},
  };
  for (const Case& c : cases) {
    controller->setQuality(c.quality);
    controller->setViewportSize(c.viewport);
    EXPECT_EQ(controller->previewSize(), c.expected) << int(c.quality);
  }
}

}  // namespace
}  // namespace kd::test

namespace kd::test {
namespace {

// The clips differ in size and meet at frame 30, so the run covers a cut and the scaling of the
// smaller clip. With no clock set, the two seconds pass in real time and frames may be dropped, so
// the checks ask for order and spread, not for all 60 frames.
TEST(ControllerPlayback, TwoClipsPlayInFrameOrderWithTheCompositorsPictures) {
  setAudioBackend(makeStandInAudioBackend({}));
  const MediaItem a = videoMedia(QStringLiteral("clip-a1"), 320, 180, 1.0, 440);
  const MediaItem b = videoMedia(QStringLiteral("clip-b1"), 160, 90, 1.0, 660);
  ASSERT_FALSE(a.path.isEmpty());
  ASSERT_FALSE(b.path.isEmpty());
  Project project = emptyProject(1, 1);
  project.media = {a, b};
  project.sequence.videoTracks[0].clips = {soundClip(QStringLiteral("va"), a, 0, 30),
                                           soundClip(QStringLiteral("vb"), b, 30, 30)};
  project.sequence.audioTracks[0].clips = {soundClip(QStringLiteral("aa"), a, 0, 30),
                                           soundClip(QStringLiteral("ab"), b, 30, 30)};
  ProjectDocument document;
  document.replaceProject(project, QString());
  PlaybackController controller(&document);
  controller.setQuality(PreviewQuality::Full);
  QSignalSpy frames(&controller, &PlaybackController::frameReady);
  QSignalSpy playing(&controller, &PlaybackController::playingChanged);
  controller.play();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.playing; }, 15000));
  EXPECT_EQ(controller.currentFrame, 59);
  // The request made by the final pause must be answered before the list of frames is examined.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.requestInFlight(); }, 5000));

  ASSERT_GT(frames.count(), 10);
  // In order while playing; the pause at the end asks for the last frame once more.
  for (int i = 1; i < frames.count(); ++i) {
    ASSERT_GE(frames[i][1].toLongLong(), frames[i - 1][1].toLongLong()) << i;
  }
  // Uses the picture before the last, since the last may be the repeat asked for by the pause. A
  // spread above 20 frames shows that playback really moved on.
  EXPECT_GT(frames[frames.count() - 2][1].toLongLong(), frames[0][1].toLongLong() + 20);
  // Every shown picture is what the compositor makes of that frame.
  DecoderPool pool;
  RenderContext context(&pool);
  RenderOptions options;
  options.showSubtitles = true;
  const std::shared_ptr<const Project> snapshot = document.snapshot();
  // Takes one delivered picture in five, as each comparison decodes and renders a frame again.
  for (int i = 0; i < frames.count(); i += 5) {
    const QImage shown = frames[i][0].value<QImage>();
    const qint64 frame = frames[i][1].toLongLong();
    const QImage expected = renderFrame(context, *snapshot, frame, QSize(320, 180), 0, nullptr, options);
    ASSERT_EQ(shown.size(), expected.size());
    // QImage equality includes the pixel format, so the format is settled first; the pixels must
    // then match exactly.
    EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected) << "frame " << frame;
  }
  setAudioBackend(nullptr);
}

}  // namespace
}  // namespace kd::test
