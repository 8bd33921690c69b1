// Clips carrying the pack effects render through the compositor with no problems reported, in
// preview-sized and full frames, at an animated frame.

#include <gtest/gtest.h>

#include "../effect_fixtures.h"
#include "compositor_fixtures.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace kd {
namespace {

void expectStackRenders(const std::vector<const char*>& ids) {
  test::builtInEffects();
  const MediaItem still = test::splitStill(QStringLiteral("still"), QColor(200, 120, 40), QColor(30, 60, 200),
                                           QSize(160, 90));
  Project project = test::makeProject(1, QSize(160, 90));
  project.media = {still};
  project.sequence.videoTracks[0].clips = {test::mediaClip(QStringLiteral("still"), still, 0, 60)};
  DecoderPool pool;
  RenderContext context{&pool};
  QStringList problems;
  const QImage plain = renderFrame(context, project, 25, QSize(160, 90), 1, &problems, RenderOptions{});
  ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    Clip& clip = project.sequence.videoTracks[0].clips[0];
    clip.effects = {test::effect(QLatin1String(id))};
    clip.effects[0].id = QStringLiteral("fx");
    for (const QSize size : {QSize(160, 90), QSize(80, 45)}) {
      const QImage frame = renderFrame(context, project, 25, size, 1, &problems, RenderOptions{});
      EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
      EXPECT_EQ(frame.size(), size);
    }
    // The split still has one vertical edge at its centre, where lens fringes are nearly nil, and
    // frame 25 falls between two impact bursts.
    if (QLatin1String(id) != QLatin1String("chromatic_aberration") && QLatin1String(id) != QLatin1String("impact_frames")) {
      EXPECT_TRUE(renderFrame(context, project, 25, QSize(160, 90), 1, &problems, RenderOptions{}) != plain);
    }
  }
}

TEST(PackRender, Pack1ClipsRenderWithoutProblems) {
  expectStackRenders({"teal_orange", "cyberpunk", "golden_hour", "moody", "pastel", "matrix", "infrared",
                      "faded_film", "crt", "led_dots", "chromatic_aberration", "god_rays", "sparkles", "fog",
                      "confetti", "dust"});
}

TEST(PackRender, Pack2AndPack3ClipsRenderWithoutProblems) {
  expectStackRenders({"esports_vivid", "frozen", "sodium_night", "horror_green", "hdr_pop", "digicam_flash",
                      "camcorder", "xray", "low_hp", "impact_frames", "liquid_chrome", "holo_foil"});
}

}  // namespace
}  // namespace kd
