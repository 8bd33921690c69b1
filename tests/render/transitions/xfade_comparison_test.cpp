// "crossfade" against the ffmpeg tool's xfade fade on two 1080p frames made by ffmpeg.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "model/transition.h"
#include "render/transitions/transition_renderer.h"
#include "support/test_support.h"

namespace kd {
namespace {

TEST(XfadeComparison, CrossfadeMatchesFade) {
  const QString dir = test::scratchDir();
  const QString a = QDir(dir).filePath("xfade_a.png");
  const QString b = QDir(dir).filePath("xfade_b.png");
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25", "-frames:v", "1", a}));
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "smptehdbars=s=1920x1080:r=25", "-frames:v", "1", b}));
  // Both stills looped at 25 fps, faded over one second from the start, in planar RGB so no colour
  // conversion enters the comparison. At frame k xfade shows T with weight k / 25.
  const QString pattern = QDir(dir).filePath("xfade_%02d.png");
  ASSERT_TRUE(test::runFfmpeg({"-framerate", "25", "-loop", "1", "-t", "2", "-i", a, "-framerate", "25", "-loop",
                               "1", "-t", "2", "-i", b, "-filter_complex",
                               "[0:v]format=gbrp[x];[1:v]format=gbrp[y];"
                               "[x][y]xfade=transition=fade:duration=1:offset=0,"
                               "select='eq(n\\,5)+eq(n\\,10)',format=rgb24",
                               "-fps_mode", "passthrough", "-frames:v", "2", pattern}));
  const QImage from(a), to(b);
  ASSERT_FALSE(from.isNull());
  ASSERT_FALSE(to.isNull());
  Transition crossfade;
  const int frames[2] = {5, 10};
  for (int i = 0; i < 2; ++i) {
    const int k = frames[i];
    const QImage reference(QDir(dir).filePath(QString::asprintf("xfade_%02d.png", i + 1)));
    ASSERT_EQ(reference.size(), QSize(1920, 1080));
    const QImage ours = renderTransition(from, to, crossfade, 0, k / 25.0).convertToFormat(QImage::Format_RGB32);
    const QImage theirs = reference.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < 1080; ++y) {
      const auto* o = reinterpret_cast<const quint32*>(ours.constScanLine(y));
      const auto* t = reinterpret_cast<const quint32*>(theirs.constScanLine(y));
      for (int x = 0; x < 1920; ++x)
        for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs(int((o[x] >> s) & 255) - int((t[x] >> s) & 255)));
    }
    EXPECT_LE(worst, 2) << "frame " << k;
  }
}

}  // namespace
}  // namespace kd
