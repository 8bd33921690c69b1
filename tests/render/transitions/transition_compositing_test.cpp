// Transitions as the compositor draws them: on an upper track they leave the tracks below visible
// wherever their pictures do not reach.

#include <gtest/gtest.h>

#include "model/project.h"
#include "render/compositor_fixtures.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace kd {
namespace {

// An upper-track transition between two clips that fill the middle quarter of the frame, over a
// green ground; renders the transition's middle frame.
QImage middleFrame(const char* type, int quality) {
  Project project = test::makeProject(2);
  const MediaItem green = test::solidStill("green", Qt::green);
  const MediaItem red = test::solidStill("red", Qt::red);
  const MediaItem blue = test::solidStill("blue", Qt::blue);
  project.media = {green, red, blue};
  project.sequence.videoTracks[0].clips = {test::mediaClip("ground", green, 0, 60)};
  Track& upper = project.sequence.videoTracks[1];
  Clip a = test::mediaClip("a", red, 0, 30);
  Clip b = test::mediaClip("b", blue, 30, 30);
  for (Clip* clip : {&a, &b}) {
    clip->transform.scaleX = 0.5;
    clip->transform.scaleY = 0.5;
  }
  upper.clips = {a, b};
  Transition transition;
  transition.id = "t";
  transition.type = type;
  transition.from = "a";
  transition.to = "b";
  transition.duration = 10;
  upper.transitions.push_back(transition);
  DecoderPool pool;
  RenderContext context(&pool);
  return renderFrame(context, project, 30, QSize(64, 36), quality, nullptr, RenderOptions{});
}

// These kinds used to fill their ground opaque and so hid the lower track for their whole length.
TEST(TransitionCompositing, ShutterAndEchoSlideKeepTheLowerTrackInTheCorners) {
  for (const char* type : {"shutter", "echo_slide"}) {
    for (int quality : {0, 1}) {
      const QImage frame = middleFrame(type, quality);
      for (QPoint corner : {QPoint(1, 1), QPoint(62, 1), QPoint(1, 34), QPoint(62, 34)})
        EXPECT_TRUE(test::near(test::pixel(frame, corner.x(), corner.y()), 0xff00ff00u)) << type << " " << quality;
    }
  }
}

TEST(TransitionCompositing, SpinOnAnUpperTrackKeepsTheLowerTrackInTheCorners) {
  for (int quality : {0, 1}) {
    const QImage frame = middleFrame("spin", quality);
    for (QPoint corner : {QPoint(1, 1), QPoint(62, 1), QPoint(1, 34), QPoint(62, 34)})
      EXPECT_TRUE(test::near(test::pixel(frame, corner.x(), corner.y()), 0xff00ff00u)) << quality;
    // The middle shows the turning clips, not the ground.
    EXPECT_FALSE(test::near(test::pixel(frame, 32, 18), 0xff00ff00u, 40)) << quality;
  }
}

}  // namespace
}  // namespace kd
