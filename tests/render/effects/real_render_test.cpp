// A real H.264 clip carrying colour correction, vignette and a LUT renders through the compositor
// exactly as the rows' callables do on the decoded frame; a hidden row on a clip still renders; a
// LUT file that goes missing is named in the render's problems.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "compositor_fixtures.h"
#include "effect_fixtures.h"
#include "media/media_probe.h"
#include "render/decoder_pool.h"
#include "render/effect_values.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "support/test_support.h"

namespace kd {
namespace {

QString h264Clip() {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("graded.mp4"));
  if (!QFile::exists(path)) {
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30", "-t", "2", "-c:v", "libx264", "-pix_fmt",
                     "yuv420p", path});
  }
  return path;
}

QString lutFile() {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("grade.cube"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("LUT_3D_SIZE 2\n0.1 0 0\n1 0.1 0\n0 0.9 0.1\n0.9 1 0\n0 0 1\n1 0 0.8\n0 1 1\n1 0.95 0.9\n");
  return path;
}

class RealRender : public ::testing::Test {
 protected:
  void SetUp() override {
    test::builtInEffects();
    const QString path = h264Clip();
    ASSERT_FALSE(path.isEmpty());
    const ProbeResult probe = probeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    MediaItem item;
    item.id = item.name = QStringLiteral("src");
    item.path = path;
    item.info = probe.info;
    project = test::makeProject(1, QSize(160, 90));
    project.media = {item};
    project.sequence.videoTracks[0].clips = {test::mediaClip("src", item, 0, 60)};
  }

  QImage render(qint64 frame, QStringList* problems) {
    return renderFrame(context, project, frame, QSize(160, 90), 1, problems, RenderOptions{});
  }

  Project project;
  DecoderPool pool;
  RenderContext context{&pool};
};

TEST_F(RealRender, EffectStackRendersAsItsCallablesDo) {
  QStringList problems;
  const QImage plain = render(20, &problems);
  ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();

  Clip& clip = project.sequence.videoTracks[0].clips[0];
  EffectInstance lut = test::effect("lut", {{"mix", 0.8}});
  lut.strings[QStringLiteral("file")] = lutFile();
  clip.effects = {test::effect("color_correction", {{"temperature", 0.3}, {"contrast", 0.2}, {"saturation", -0.3}}),
                  test::effect("vignette", {{"amount", 0.6}}), lut};
  for (size_t i = 0; i < clip.effects.size(); ++i) clip.effects[i].id = QStringLiteral("fx%1").arg(i);
  const QImage graded = render(20, &problems);
  ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();

  QImage expected = plain.copy();
  for (const EffectInstance& instance : clip.effects) {
    const EffectValues values = effectValuesAt(effectCatalogue(), clip, instance, 20);
    test::row(instance.type).apply(expected, values, test::contextAt());
  }
  EXPECT_EQ(graded, expected);
  EXPECT_NE(graded, plain);

  // A hidden row on a clip renders like any other.
  clip.effects = {test::effect("brightness", {{"amount", 0.2}})};
  EXPECT_EQ(render(20, &problems),
            test::applied("brightness", plain, test::valuesOf("brightness", {{"amount", 0.2}})));

  // Without its file the LUT is a problem of the render, so an export stops instead of losing the grade.
  const QString path = lut.strings[QStringLiteral("file")];
  ASSERT_TRUE(QFile::remove(path));
  clip.effects = {lut};
  const QImage missing = render(21, &problems);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("grade.cube"))) << problems[0].toStdString();
  EXPECT_FALSE(missing.isNull());
}

}  // namespace
}  // namespace kd
