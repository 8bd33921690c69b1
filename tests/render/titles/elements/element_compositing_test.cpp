// An element clip drawn by the compositor for real: a "burst" sticker over an H.264 clip of the
// testsrc2 pattern made by the ffmpeg tool.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "../../compositor_fixtures.h"
#include "media/media_probe.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "support/test_support.h"

namespace kd {
namespace {

TEST(ElementCompositing, BurstOverTestPattern) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("pattern.mp4"));
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30", "-t", "2", "-c:v", "libx264",
                               "-pix_fmt", "yuv420p", path}));
  const ProbeResult probe = probeMedia(path);
  ASSERT_TRUE(probe.ok) << probe.error.toStdString();
  Project project = test::makeProject(2, QSize(640, 360));
  MediaItem item;
  item.id = item.name = QStringLiteral("pattern");
  item.path = path;
  item.info = probe.info;
  project.media = {item};
  project.sequence.videoTracks[0].clips = {test::mediaClip(QStringLiteral("bg"), item, 0, 60)};
  Clip sticker;
  sticker.id = sticker.name = QStringLiteral("wow");
  sticker.kind = ClipKind::Element;
  sticker.element.id = QStringLiteral("burst");
  sticker.element.text = QStringLiteral("WOW!");
  sticker.start = 0;
  sticker.duration = 60;
  project.sequence.videoTracks[1].clips = {sticker};

  DecoderPool pool;
  RenderContext context{&pool};
  QStringList problems;
  const QImage frame = renderFrame(context, project, 30, QSize(640, 360), 1, &problems, RenderOptions{});
  ASSERT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString();
  project.sequence.videoTracks[1].clips.clear();
  const QImage plain = renderFrame(context, project, 30, QSize(640, 360), 1, nullptr, RenderOptions{});

  // The burst is 320 units across, a third of that on a 360-line picture, centred. Below the words,
  // inside the star: its orange; well outside it: the pattern untouched.
  const QColor star = QColor::fromRgba(test::pixel(frame, 320, 208));
  EXPECT_GT(star.red(), 220) << test::describe(star.rgba());
  EXPECT_GT(star.green(), 150);
  EXPECT_LT(star.blue(), 150);
  EXPECT_NE(test::pixel(frame, 320, 208), test::pixel(plain, 320, 208));
  // The words are white with a dark outline: somewhere near the middle a white pixel.
  bool white = false;
  for (int x = 290; x < 350 && !white; ++x) {
    const QColor c = QColor::fromRgba(test::pixel(frame, x, 180));
    white = c.red() > 235 && c.green() > 235 && c.blue() > 235;
  }
  EXPECT_TRUE(white);
  for (const QPoint p : {QPoint(40, 40), QPoint(600, 320), QPoint(320 + 80, 180 - 80)})
    EXPECT_TRUE(test::near(test::pixel(frame, p.x(), p.y()), test::pixel(plain, p.x(), p.y()), 0)) << p.x();
}

}  // namespace
}  // namespace kd
