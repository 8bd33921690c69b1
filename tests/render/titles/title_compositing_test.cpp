// A title in a built-in look over real video, through the frame compositor.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "../compositor_fixtures.h"
#include "media/media_probe.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "render/titles/title_catalogue.h"
#include "support/test_support.h"

namespace kd {
namespace {

TEST(TitleCompositingTest, GoldBlockDepthShowsBelowAndRightOfTheLetters) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("testsrc2.mp4"));
  // The source clip is made once and found again in the scratch folder by later runs, so ffmpeg
  // runs only when the file is missing.
  if (!QFile::exists(path)) {
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30", "-t", "1", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", path}));
  }
  const ProbeResult probe = probeMedia(path);
  ASSERT_TRUE(probe.ok) << probe.error.toStdString();
  MediaItem item;
  item.id = item.name = QStringLiteral("src");
  item.path = path;
  item.info = probe.info;

  Project project = test::makeProject(2, QSize(1280, 720));
  project.media = {item};
  Clip video = test::mediaClip(QStringLiteral("v"), item, 0, 30);
  // 640x360 doubled is 1280x720, the size of the project and of the frames drawn below.
  video.transform.scaleX = video.transform.scaleY = 2;
  project.sequence.videoTracks[0].clips = {video};

  const TitleTemplate* look = findTitleStyle(QStringLiteral("title_gold_block"));
  ASSERT_NE(look, nullptr);
  ASSERT_EQ(look->style.depth, 16);
  ASSERT_TRUE(look->style.gradient);
  Clip title;
  title.id = QStringLiteral("t");
  title.kind = ClipKind::Text;
  title.start = 0;
  title.duration = 30;
  title.text = look->style;
  // project keeps its second track without the title, which gives the frame to compare against.
  Project withTitle = project;
  withTitle.sequence.videoTracks[1].clips = {title};

  DecoderPool pool;
  RenderContext context{&pool};
  QStringList problems;
  // The renders share frame 10, which lies inside both 30-frame clips, so a pixel that differs
  // between them comes from the title alone.
  const QImage plain = renderFrame(context, project, 10, QSize(1280, 720), 1, &problems, RenderOptions{});
  const QImage titled = renderFrame(context, withTitle, 10, QSize(1280, 720), 1, &problems, RenderOptions{});
  ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
  titled.save(qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath()) +
              QStringLiteral("/gold_block_frame.png"));

  Project flat = withTitle;
  flat.sequence.videoTracks[1].clips[0].text.depth = 0;
  const QImage noDepth = renderFrame(context, flat, 10, QSize(1280, 720), 1, &problems, RenderOptions{});

  // The letters are what the flat title changed; the depth is what the depth added, in brown.
  QRect fill, brown;
  int depthPixels = 0, brownPixels = 0;
  for (int y = 0; y < titled.height(); ++y) {
    for (int x = 0; x < titled.width(); ++x) {
      // Uniting one-pixel rectangles grows the bounding box of the changed pixels; a still empty
      // box simply becomes the first pixel.
      if (noDepth.pixel(x, y) != plain.pixel(x, y)) fill |= QRect(x, y, 1, 1);
      const QRgb a = titled.pixel(x, y);
      if (a == noDepth.pixel(x, y)) continue;
      ++depthPixels;
      // Brown here means dark, with almost no blue and red clearly above green: (100, 60, 10)
      // passes, since 1.4 x 60 is 84, while (100, 80, 10) fails at 112.
      if (qRed(a) <= 125 && qBlue(a) <= 25 && qRed(a) > 1.4 * qGreen(a)) {
        ++brownPixels;
        brown |= QRect(x, y, 1, 1);
      }
    }
  }
  // Over half, not all: edge pixels blended with the picture behind them can miss the brown
  // limits.
  EXPECT_GT(brownPixels, depthPixels / 2);
  ASSERT_FALSE(fill.isEmpty());
  ASSERT_FALSE(brown.isEmpty());
  EXPECT_NEAR(fill.center().x(), 640, 40);
  // 16 units of depth run 11 pixels right and down at 45 degrees.
  EXPECT_GE(brown.right() - fill.right(), 8);
  EXPECT_GE(brown.bottom() - fill.bottom(), 8);
  // Up and to the left the depth may pass the letters by 4 pixels at most.
  EXPECT_LE(fill.left() - brown.left(), 4);
  EXPECT_LE(fill.top() - brown.top(), 4);
}

}  // namespace
}  // namespace kd
