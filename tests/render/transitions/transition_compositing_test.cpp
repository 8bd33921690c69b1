// Transitions as the compositor draws them: on an upper track they leave the tracks below visible
// wherever their pictures do not reach.

#include <gtest/gtest.h>

#include <QRect>

#include <set>
#include <string>

#include "model/ops/transition_kinds.h"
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

// Two clips of the pictures on V2 with a transition between them over a green V1; frame(p) renders
// the frame at progress 0.25, 0.5 or 0.75 (a 2-frame transition at the cut gives 0.25 and 0.75, a
// 1-frame one 0.5).
struct UpperTrackTransition {
  static constexpr QSize kSize{128, 72};

  UpperTrackTransition(const QColor& from, const QColor& to, double scale) {
    project = test::makeProject(2, kSize);
    const MediaItem green = test::solidStill("green", Qt::green, kSize);
    const MediaItem a = test::splitStill("from", from, from.alpha() ? Qt::white : from, kSize);
    const MediaItem b = test::splitStill("to", to, to.alpha() ? Qt::black : to, kSize);
    project.media = {green, a, b};
    project.sequence.videoTracks[0].clips = {test::mediaClip("ground", green, 0, 60)};
    Clip outgoing = test::mediaClip("a", a, 0, 30);
    Clip incoming = test::mediaClip("b", b, 30, 30);
    for (Clip* clip : {&outgoing, &incoming}) {
      clip->transform.scaleX = scale;
      clip->transform.scaleY = scale;
    }
    project.sequence.videoTracks[1].clips = {outgoing, incoming};
  }

  QImage frame(const char* type, double p, int quality) {
    Transition transition;
    transition.id = "t";
    transition.type = type;
    transition.from = "a";
    transition.to = "b";
    transition.duration = p == 0.5 ? 1 : 2;
    project.sequence.videoTracks[1].transitions = {transition};
    const qint64 at = p == 0.25 ? 29 : 30;
    return renderFrame(context, project, at, kSize, quality, nullptr, RenderOptions{});
  }

  // Pixels of the rectangle that differ from the green ground by more than the tolerance.
  static int changedGround(const QImage& frame, const QRect& area, int tolerance) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (!test::near(test::pixel(frame, x, y), 0xff00ff00u, tolerance)) ++changed;
    return changed;
  }

  Project project;
  DecoderPool pool;
  RenderContext context{&pool};
};

// Kinds that paint a light or a shape of their own over the whole frame by design, whatever their
// pictures hold.
const std::set<std::string>& kindsWithTheirOwnPaint() {
  static const std::set<std::string> kinds{
      "dip",          // the colour it dips through
      "flash",        // the white flash
      "flash_stack",  // its white flash
      "lightning",    // the dark sky, the bolt and the flash
      "light_leak",   // warm light patches
      "fog_wipe",     // the fog bank
      "feed_scroll",  // the cards' shadows
      "poof",         // the cloud and its speed lines
      "comic_slam",   // the panel's frame and the ray burst
      "portal",       // the ring's sparks
      "tv",           // the tube's glow line
  };
  return kinds;
}

// Where both pictures are transparent a kind adds nothing of theirs (rims, shadows, seams, tints), so
// the track below shows unchanged.
TEST(TransitionCompositing, TransparentPicturesLeaveTheLowerTrackUnchanged) {
  UpperTrackTransition scene(QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), 1.0);
  const QRect all(QPoint(0, 0), UpperTrackTransition::kSize);
  for (const TransitionKind& kind : transitionTable()) {
    if (kindsWithTheirOwnPaint().count(kind.id)) continue;
    for (double p : {0.25, 0.5, 0.75})
      for (int quality : {0, 1})
        EXPECT_EQ(UpperTrackTransition::changedGround(scene.frame(kind.id, p, quality), all, 2), 0)
            << kind.id << " at " << p << ", quality " << quality;
  }
}

// Beside quarter-size clips the ground stays as it is: the burn's rim, the falling pieces' shadows and
// outlines and the glass tint lie within the pictures. The band at the top is out of reach of every
// picture of these kinds (the glass bends by at most 8 px, the pieces fall downwards).
TEST(TransitionCompositing, DecoratedKindsKeepTheGroundBesideQuarterSizeClips) {
  UpperTrackTransition scene(Qt::red, Qt::blue, 0.5);
  const QRect top(0, 0, 128, 9);
  for (const char* type : {"burn", "puzzle_fall", "glass_blob"})
    for (double p : {0.25, 0.5, 0.75})
      for (int quality : {0, 1})
        EXPECT_EQ(UpperTrackTransition::changedGround(scene.frame(type, p, quality), top, 2), 0)
            << type << " at " << p << ", quality " << quality;
  // The comic panel has landed at 0.75 (scale 0.85, turned 5 degrees): inside its rectangle but
  // beside the clip the ground shows, under nothing but the last faint rays; its frame stays.
  for (int quality : {0, 1}) {
    const QImage frame = scene.frame("comic_slam", 0.75, quality);
    EXPECT_EQ(UpperTrackTransition::changedGround(frame, QRect(16, 30, 10, 12), 20), 0) << quality;
    EXPECT_GT(UpperTrackTransition::changedGround(frame, QRect(2, 30, 10, 12), 20), 0) << quality;
  }
}

}  // namespace
}  // namespace kd
