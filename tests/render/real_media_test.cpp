// The compositor on real H.264 files made by the ffmpeg tool, decoded by the real decoders: a
// transform and a mask, a cut between two clips, a file that comes back after it went missing, and
// the cut-out seam.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "compositor_fixtures.h"
#include "media/media_probe.h"
#include "render/clip_geometry.h"
#include "render/cutout_mattes.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/point_operations.h"
#include "render/render_context.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::pixel;

// A 2-second 160 x 90 H.264 file at 30 fps of the lavfi source, made once per name.
QString h264(const QString& name, const QString& source) {
  const QString path = QDir(test::scratchDir()).filePath(name + QStringLiteral(".mp4"));
  if (QFile::exists(path)) return path;
  if (!test::runFfmpeg(
          {"-f", "lavfi", "-i", source, "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", path})) {
    return QString();
  }
  return path;
}

MediaItem probed(const QString& id, const QString& path) {
  const ProbeResult probe = probeMedia(path);
  EXPECT_TRUE(probe.ok) << probe.error.toStdString();
  MediaItem item;
  item.id = id;
  item.name = id;
  item.path = path;
  item.info = probe.info;
  return item;
}

class RealMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    background = h264("red", "color=c=red:s=160x90:r=30");
    // Green on the left half, blue on the right.
    overlay = h264("split", "color=c=green:s=160x90:r=30,drawbox=x=80:y=0:w=80:h=90:color=blue:t=fill");
    ASSERT_FALSE(background.isEmpty());
    ASSERT_FALSE(overlay.isEmpty());
  }

  QString background;
  QString overlay;
  DecoderPool pool;
  RenderContext context{&pool};
};

bool close(QRgb actual, QColor expected, int tolerance = 14) {
  return test::near(actual, expected.rgb(), tolerance);
}

TEST_F(RealMedia, TransformAndMaskOnTwoH264Clips) {
  Project project = test::makeProject(2, QSize(320, 180));
  project.media = {probed("bg", background), probed("fg", overlay)};
  project.sequence.videoTracks[0].clips = {test::mediaClip("bg", project.media[0], 0, 60)};
  // Half size, 40 right of centre: x 120..280, y 45..135; the mask keeps the picture's left half.
  Clip top = test::mediaClip("fg", project.media[1], 0, 60);
  top.transform.scaleX = top.transform.scaleY = 0.5;
  top.transform.positionX = 40;
  Mask left;
  left.id = "left";
  left.x = 0;
  left.y = 0;
  left.w = 0.5;
  left.h = 1;
  top.masks = {left};
  project.sequence.videoTracks[1].clips = {top};

  for (const qint64 frame : {0, 31, 59}) {
    for (const int quality : {0, 1}) {
      QStringList problems;
      const QImage image =
          renderFrame(context, project, frame, QSize(320, 180), quality, &problems, RenderOptions{});
      ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
      SCOPED_TRACE(testing::Message() << "frame " << frame << " quality " << quality);
      EXPECT_TRUE(close(pixel(image, 150, 90), QColor(0, 128, 0))) << test::describe(pixel(image, 150, 90));
      EXPECT_TRUE(close(pixel(image, 250, 90), Qt::red))
          << "masked out: " << test::describe(pixel(image, 250, 90));
      EXPECT_TRUE(close(pixel(image, 150, 30), Qt::red)) << "above the clip";
      EXPECT_TRUE(close(pixel(image, 20, 170), Qt::red));
    }
  }

  // At half output size the same places halve.
  const QImage half = renderFrame(context, project, 10, QSize(160, 90), 1, nullptr, RenderOptions{});
  EXPECT_TRUE(close(pixel(half, 75, 45), QColor(0, 128, 0))) << test::describe(pixel(half, 75, 45));
  EXPECT_TRUE(close(pixel(half, 125, 45), Qt::red));

  // A cut on one track: the second clip shows from its start, from its own source in-point.
  Project cut = test::makeProject(1, QSize(160, 90));
  cut.media = project.media;
  Clip second = test::mediaClip("fg", cut.media[1], 30, 30);
  second.sourceInUs = 500000;
  cut.sequence.videoTracks[0].clips = {test::mediaClip("bg", cut.media[0], 0, 30), second};
  EXPECT_TRUE(close(
      pixel(renderFrame(context, cut, 29, QSize(160, 90), 1, nullptr, RenderOptions{}), 120, 45), Qt::red));
  const QImage after = renderFrame(context, cut, 30, QSize(160, 90), 1, nullptr, RenderOptions{});
  EXPECT_TRUE(close(pixel(after, 120, 45), Qt::blue)) << test::describe(pixel(after, 120, 45));
  EXPECT_TRUE(close(pixel(after, 40, 45), QColor(0, 128, 0)));
}

TEST_F(RealMedia, AFileThatComesBackIsTriedAgainOnceTheLibraryChanges) {
  const QString path = QDir(test::scratchDir()).filePath("comes-back.mp4");
  QFile::remove(path);
  Project project = test::makeProject(1, QSize(160, 90));
  MediaItem item = probed("back", background);
  item.path = path;
  project.media = {item};
  project.sequence.videoTracks[0].clips = {test::mediaClip("c", item, 0, 60)};

  QStringList problems;
  renderFrame(context, project, 0, QSize(160, 90), 0, &problems, RenderOptions{});
  ASSERT_EQ(problems.size(), 1) << "the open failed";
  ASSERT_TRUE(QFile::copy(background, path));
  problems.clear();
  QImage image = renderFrame(context, project, 1, QSize(160, 90), 0, &problems, RenderOptions{});
  EXPECT_EQ(problems.size(), 1) << "the same library: the failure is still remembered";
  EXPECT_EQ(pixel(image, 80, 45), 0xff000000u);

  // The library changes (here the item gets its fingerprint again): the file is tried and opens.
  project.media[0].fingerprint = QStringLiteral("fp1:0001");
  problems.clear();
  image = renderFrame(context, project, 2, QSize(160, 90), 0, &problems, RenderOptions{});
  EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
  EXPECT_TRUE(close(pixel(image, 80, 45), Qt::red));
}

TEST_F(RealMedia, SlowMotionBlendsNeighbouringFramesOnTheirOwnDecoders) {
  // Red for the first second, blue after: at a quarter speed the frames around the change blend.
  const QString change =
      h264("change", "color=c=red:s=160x90:r=30:d=1[a];color=c=blue:s=160x90:r=30:d=1[b];[a][b]concat");
  ASSERT_FALSE(change.isEmpty());
  Project project = test::makeProject(1, QSize(160, 90));
  project.media = {probed("change", change)};
  Clip slow = test::mediaClip("slow", project.media[0], 0, 60);
  slow.speed = 0.25;
  slow.sourceInUs = 1000000 - 3 * 33333 - 16667;  // ends up between the last red and first blue frame
  slow.slowMotion = SlowMotion::Blend;
  project.sequence.videoTracks[0].clips = {slow};
  QImage image;
  bool sawBlend = false;
  for (qint64 frame = 0; frame < 24 && !sawBlend; ++frame) {
    image = renderFrame(context, project, frame, QSize(160, 90), 0, nullptr, RenderOptions{});
    const QRgb p = pixel(image, 80, 45);
    sawBlend = qRed(p) > 40 && qBlue(p) > 40;
  }
  EXPECT_TRUE(sawBlend) << "a mix of red and blue: " << test::describe(pixel(image, 80, 45));
  EXPECT_GE(pool.videoDecoderCount(), 2) << "the second frame comes from the clip's partner decoder";
}

TEST_F(RealMedia, CutoutSeamReportsWhatItCannotComputeAndAppliesStoredMattes) {
  Project project = test::makeProject(1, QSize(160, 90));
  project.media = {probed("bg", background)};
  Clip clip = test::mediaClip("c", project.media[0], 0, 60);
  clip.cutout.enabled = true;
  clip.cutout.edgeSoftness = 0;
  project.sequence.videoTracks[0].clips = {clip};
  RenderOptions exportOptions;
  exportOptions.computeMissingMattes = true;

  // Nothing installed: the preview draws the picture whole, an export is told why there is no cut-out.
  QStringList problems;
  EXPECT_TRUE(
      close(pixel(renderFrame(context, project, 0, QSize(160, 90), 0, &problems, RenderOptions{}), 80, 45),
            Qt::red));
  EXPECT_TRUE(problems.isEmpty());
  renderFrame(context, project, 0, QSize(160, 90), 0, &problems, exportOptions);
  EXPECT_EQ(problems.size(), 1);

  // A service whose store has a matte for even frames only: left half kept.
  int computeCalls = 0;
  CutoutMatteService service;
  service.hasMatte = [](const MediaItem&, const CutoutSettings&, int frame) { return frame % 2 == 0; };
  service.readSmoothedMatte = [](const MediaItem&, const CutoutSettings&, int frame, int) {
    if (frame % 2) return QImage();
    QImage matte(16, 9, QImage::Format_Grayscale8);
    matte.fill(0);
    for (int y = 0; y < 9; ++y) std::fill_n(matte.scanLine(y), 8, uchar(255));
    return matte;
  };
  service.computeMatte = [&computeCalls](const MediaItem&, const CutoutSettings&, int, QString* error) {
    ++computeCalls;
    *error = QStringLiteral("no model");
    return QImage();
  };
  service.applyMatte = [](QImage& picture, const QImage& matte, const CutoutSettings&, double) {
    QImage alpha(picture.size(), QImage::Format_ARGB32_Premultiplied);
    const QImage scaled = matte.scaled(picture.size());
    for (int y = 0; y < alpha.height(); ++y) {
      for (int x = 0; x < alpha.width(); ++x)
        alpha.setPixel(x, y, qRgba(0, 0, 0, scaled.constScanLine(y)[x]));
    }
    applyAlphaMatte(picture, alpha);
  };
  setCutoutMatteService(service);
  problems.clear();
  QImage image = renderFrame(context, project, 0, QSize(160, 90), 0, &problems, exportOptions);
  EXPECT_TRUE(close(pixel(image, 20, 45), Qt::red));
  EXPECT_EQ(pixel(image, 140, 45), 0xff000000u) << "cut away";
  EXPECT_EQ(computeCalls, 0) << "a stored matte is not computed again";
  image = renderFrame(context, project, 1, QSize(160, 90), 0, &problems, RenderOptions{});
  EXPECT_TRUE(close(pixel(image, 140, 45), Qt::red)) << "the preview never computes: picture whole";
  EXPECT_EQ(computeCalls, 0);
  EXPECT_TRUE(problems.isEmpty());
  renderFrame(context, project, 1, QSize(160, 90), 0, &problems, exportOptions);
  EXPECT_EQ(computeCalls, 1);
  EXPECT_EQ(problems, QStringList{"no model"});
  setCutoutMatteService(CutoutMatteService{});

  EXPECT_EQ(mediaFrameIndexAt(project.media[0], 1000000), 30);
  EXPECT_EQ(mediaFrameIndexAt(project.media[0], -5), 0);
  MediaItem still = project.media[0];
  still.info.type = MediaType::Image;
  EXPECT_EQ(mediaFrameIndexAt(still, 1000000), 0);
}

}  // namespace
}  // namespace kd
