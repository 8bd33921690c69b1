// Every built-in kind draws as itself: through the renderer on pictures made by ffmpeg, and through
// the compositor between two clips.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "model/ops/transition_kinds.h"
#include "model/project.h"
#include "render/compositor_fixtures.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "render/transitions/transition_renderer.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Converts both pictures to premultiplied ARGB32 first, so two draws that differ only in storage
// format still count as equal. The sizes must match before the rows are compared, since memcmp
// reads x's width from both.
bool samePicture(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int row = 0; row < x.height(); ++row)
    if (std::memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0) return false;
  return true;
}

TEST(TransitionKinds, EveryKindDiffersFromTheCrossfade) {
  const QString dir = test::scratchDir();
  const QString a = QDir(dir).filePath("kinds_a.png");
  const QString b = QDir(dir).filePath("kinds_b.png");
  // Both patterns are made at 320x180, so there is no size to adjust and a difference in the
  // output comes from the kind itself.
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25", "-frames:v", "1", a}));
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "smptehdbars=s=320x180:r=25", "-frames:v", "1", b}));
  const QImage from(a), to(b);
  ASSERT_FALSE(from.isNull());
  ASSERT_FALSE(to.isNull());
  Transition crossfade;
  crossfade.type = "crossfade";
  const QImage plain = renderTransition(from, to, crossfade, 0, 0.5);
  // Pins the size of the table: adding or removing a kind fails here until the number is changed
  // with it.
  ASSERT_EQ(transitionTable().size(), 70u);
  for (const TransitionKind& kind : transitionTable()) {
    if (QLatin1String(kind.id) == QLatin1String("crossfade")) continue;
    Transition transition;
    transition.type = QString::fromLatin1(kind.id);
    const QImage out = renderTransition(from, to, transition, 0, 0.5);
    EXPECT_EQ(out.size(), from.size()) << kind.id;
    // A type that no drawer claims is drawn as a crossfade, so a kind missing from the renderer
    // would give exactly these bytes. One differing pixel is enough to pass.
    EXPECT_FALSE(samePicture(out, plain)) << kind.id << " is drawn as a crossfade";
  }
}

TEST(TransitionKinds, EveryKindRendersBetweenTwoClips) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("red", Qt::red);
  const MediaItem blue = test::splitStill("blue", Qt::blue, Qt::yellow);
  project.media = {red, blue};
  Track& track = project.sequence.videoTracks[0];
  track.clips = {test::mediaClip("a", red, 0, 30), test::mediaClip("b", blue, 30, 30)};
  DecoderPool pool;
  RenderContext context(&pool);
  for (const TransitionKind& kind : transitionTable()) {
    Transition transition;
    transition.id = "t";
    transition.type = QString::fromLatin1(kind.id);
    transition.from = "a";
    transition.to = "b";
    transition.duration = 10;  // frames 25..34; 30 is its middle
    // Replaces the whole list, so each pass has one transition on the track. Its from and to must
    // name the ids of the two clips above.
    track.transitions = {transition};
    for (int quality : {0, 1}) {
      // The frame must come back at the requested canvas size at both quality levels.
      const QImage frame = renderFrame(context, project, 30, QSize(64, 36), quality, nullptr, RenderOptions{});
      EXPECT_EQ(frame.size(), QSize(64, 36)) << kind.id << " " << quality;
    }
  }
}

}  // namespace
}  // namespace kd
