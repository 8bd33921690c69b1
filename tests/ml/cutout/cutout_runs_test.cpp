// The cut-out runs on the stand-ins and on media made by the ffmpeg tool: an object followed through a
// clip, the people of each frame kept, and the mattes an export or the compositor needs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

#include "export/export_run.h"
#include "media/media_probe.h"
#include "ml/cutout/matte_store.h"
#include "model/export_settings.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "render/render_options.h"
#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/cutout_runs.h"
#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_fixtures.h"
#include "ml/cutout/person_finder.h"
#include "model/clip.h"
#include "model/clip_parts.h"
#include "model/media_item.h"
#include "model/project.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"

namespace kd {
namespace {

// One folder of media and models for the whole program: the shared model and finder load once.
class CutoutRuns : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Mattes are keyed by file and settings, so tests
  // that use the same clip with equal settings share stored frames; tests that count missing
  // frames pick a click of their own.
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    ASSERT_TRUE(test::installObjectStandIns(root_->path(), QStringLiteral("finder-bright.onnx")));
    const QString dir = root_->path();
    // Four seconds at 25 fps give 100 frames. The red 80 pixel square moves 100 pixels a second,
    // which is 4 a frame, and covers y 100 to 180; the expected positions in the tests follow from
    // this. FFV1 is lossless, so the colours are not smeared by compression.
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=black:s=640x360:r=25:d=4", "-f", "lavfi", "-i",
                                 "color=red:s=80x80", "-filter_complex", "[0][1]overlay=x='t*100':y=100:shortest=1",
                                 "-c:v", "ffv1", dir + "/square.mkv"}));
    // Twice 0.2 seconds at 25 fps: frames 0 to 4 are white and frames 5 to 9 are black.
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=white:s=160x90:r=25:d=0.2", "-f", "lavfi", "-i",
                                 "color=black:s=160x90:r=25:d=0.2", "-filter_complex", "[0][1]concat=n=2:v=1",
                                 "-c:v", "ffv1", dir + "/bright.mkv"}));
  }
  static void TearDownTestSuite() {
    test::uninstallObjectStandIns();
    delete root_;
  }
  // The file name serves as the id too, so clips can refer to media by it. The probe fills in the
  // frame rate and size that the frame arithmetic needs. A failed probe is only an EXPECT, because
  // a fatal assertion cannot be used in a function that returns a value.
  static MediaItem media(const QString& name) {
    MediaItem item;
    item.id = name;
    item.name = name;
    item.path = QDir(root_->path()).filePath(name);
    const ProbeResult probe = probeMedia(item.path);
    EXPECT_TRUE(probe.ok) << probe.error.toStdString();
    item.info = probe.info;
    return item;
  }
  // The point is given as fractions of the picture's width and height, so callers divide pixel
  // positions by 640 and 360.
  static CutoutSettings object(int clickedFrame, double x, double y) {
    CutoutSettings settings;
    settings.enabled = true;
    settings.subject = CutoutSubject::Object;
    settings.objectAt = clickedFrame;
    settings.points.push_back({x, y, true});
    return settings;
  }
  // Subject and points keep their defaults, which mean people.
  static CutoutSettings people() {
    CutoutSettings settings;
    settings.enabled = true;
    return settings;
  }
  // A 640 x 360, 25 fps project holding one clip of square.mkv from frame 0.
  static Project squareProject(qint64 duration, const CutoutSettings& cutout) {
    Project project = makeNewProject();
    project.sequence.width = 640;
    project.sequence.height = 360;
    project.sequence.frameRate = {25, 1};
    project.media.push_back(media(QStringLiteral("square.mkv")));
    Clip clip;
    clip.id = QStringLiteral("clip");
    clip.mediaId = project.media[0].id;
    // Counted in frames of the sequence: a duration of 50 uses source frames 0 to 49, as both run
    // at 25 fps.
    clip.duration = duration;
    clip.cutout = cutout;
    project.sequence.videoTracks[0].clips.push_back(clip);
    return project;
  }

  static QTemporaryDir* root_;
};
QTemporaryDir* CutoutRuns::root_ = nullptr;

// A frame with no stored matte gives -1, so it cannot pass for background, which is 0.
int greyAtMatte(MatteStore* store, int frame, int x, int y) {
  const QImage matte = store->read(frame);
  return matte.isNull() ? -1 : test::greyAt(matte, x, y);
}

TEST_F(CutoutRuns, AnObjectIsFollowedFromItsClickedFrameBothWays) {
  const MediaItem square = media(QStringLiteral("square.mkv"));
  // The square's left edge is at 4 x frame; clicked on frame 50 (x 200..280).
  const CutoutSettings settings = object(50, 240.0 / 640, 140.0 / 360);
  std::vector<std::pair<int, int>> progress;
  QString error;
  // The range reaches ten frames to either side of the clicked one, so the object has to be
  // followed backwards as well as forwards.
  ASSERT_TRUE(runCutout(square, settings, 40, 60, [&](int done, int total) { progress.emplace_back(done, total); },
                        nullptr, &error))
      << error.toStdString();
  MatteStore* store = matteFilePath(square, settings);
  EXPECT_EQ(store->missingFrames(40, 60), 0);
  // One report for each of the 21 frames from 40 to 60, both ends included.
  ASSERT_EQ(progress.size(), 21u);
  EXPECT_EQ(progress.front(), std::make_pair(1, 21));
  EXPECT_EQ(progress.back(), std::make_pair(21, 21));
  // The clicked frame is segmented from frame 50 itself, not from a time taken for a frame.
  EXPECT_EQ(greyAtMatte(store, 50, 240, 140), 255);
  EXPECT_EQ(greyAtMatte(store, 50, 150, 140), 0);
  // The first point is the square's centre, the second lies 30 pixels left of its edge and the
  // third is below it. For frame 40 these are x 200 and x 130 at height 140, and x 200 at height
  // 300.
  for (const int frame : {40, 45, 55, 60}) {
    EXPECT_EQ(greyAtMatte(store, frame, 4 * frame + 40, 140), 255) << frame;
    EXPECT_EQ(greyAtMatte(store, frame, 4 * frame - 30, 140), 0) << frame;
    EXPECT_EQ(greyAtMatte(store, frame, 4 * frame + 40, 300), 0) << frame;
  }

  // A stop during the forward pass: false, no message, and the next run writes only what is missing.
  std::atomic<bool> cancel{false};
  int written = 0;
  // The stop is set from inside the third report, so exactly three frames are written before the
  // run notices it.
  EXPECT_FALSE(runCutout(square, settings, 30, 70, [&](int, int) { if (++written == 3) cancel = true; }, &cancel, &error));
  EXPECT_EQ(error, QString());
  const int missing = store->missingFrames(30, 70);
  // Frames 30 to 70 are 41, of which 21 were stored by the first run; that leaves 20, less the
  // three just written.
  EXPECT_EQ(missing, 20 - 3);
  int total = 0;
  ASSERT_TRUE(runCutout(square, settings, 30, 70, [&](int, int t) { total = t; }, nullptr, &error)) << error.toStdString();
  EXPECT_EQ(total, missing);
  // On frame 70 the square spans x 280 to 360, and on frame 30 it spans 120 to 200, so both points
  // are centres at the far ends of the range.
  EXPECT_EQ(greyAtMatte(store, 70, 320, 140), 255);
  EXPECT_EQ(greyAtMatte(store, 30, 160, 140), 255);
}

TEST_F(CutoutRuns, WhatAReadAheadThrowsEndsTheRunWithAMessage) {
  const MediaItem square = media(QStringLiteral("square.mkv"));
  // On frame 10 the square spans x 40 to 120, so the click is at its centre.
  const CutoutSettings settings = object(10, 80.0 / 640, 140.0 / 360);
  for (const bool outOfMemory : {true, false}) {
    // The hook throws in place of a read-ahead. Running out of memory must give a message written
    // for users, while any other exception passes on its own text.
    setReadAheadFailureForTesting([outOfMemory] {
      if (outOfMemory) throw std::bad_alloc();
      throw std::runtime_error("the runtime gave up");
    });
    QString error;
    EXPECT_FALSE(runCutout(square, settings, 0, 20, {}, nullptr, &error));
    EXPECT_EQ(error, outOfMemory ? QStringLiteral("There is not enough memory for this. Try a shorter clip or close "
                                                  "other programs.")
                                 : QStringLiteral("the runtime gave up"));
    // Removing the background has to end the same way as following an object.
    EXPECT_FALSE(runCutout(square, people(), 0, 20, {}, nullptr, &error));
  }
  // The hook is global to the program, so leaving it set would make later tests fail.
  setReadAheadFailureForTesting(nullptr);
}

TEST_F(CutoutRuns, BackgroundRemovalKeepsThePeopleOfEachFrame) {
  const MediaItem bright = media(QStringLiteral("bright.mkv"));
  const CutoutSettings settings = people();
  std::atomic<bool> cancel{false};
  QString error;
  std::vector<std::pair<int, int>> first;
  // The stop comes with the third report, and the exact list below shows that nothing is reported
  // after it.
  EXPECT_FALSE(runCutout(bright, settings, 0, 9, [&](int d, int t) {
    first.emplace_back(d, t);
    if (d == 3) cancel = true;
  }, &cancel, &error));
  EXPECT_EQ(error, QString());
  EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{1, 10}, {2, 10}, {3, 10}}));
  std::vector<std::pair<int, int>> progress;
  ASSERT_TRUE(runCutout(bright, settings, 0, 9, [&](int d, int t) { progress.emplace_back(d, t); }, nullptr, &error))
      << error.toStdString();
  ASSERT_FALSE(progress.empty());
  // Three of the ten frames are already stored, so the second run counts only the other seven.
  EXPECT_EQ(progress.front(), std::make_pair(1, 7));
  EXPECT_EQ(progress.back(), std::make_pair(7, 7));

  MatteStore* store = matteFilePath(bright, settings);
  const ObjectModel* model = ObjectModel::shared(&error);
  ASSERT_NE(model, nullptr) << error.toStdString();
  // The dark frames hold nobody; the bright ones the union of the two boxes' masks.
  for (int frame = 5; frame < 10; ++frame) {
    const QImage matte = store->read(frame);
    // A frame with nobody in it still gets a matte. It has to be stored as empty, otherwise it
    // would count as missing and be worked out again.
    ASSERT_FALSE(matte.isNull()) << frame;
    int lit = 0;
    for (int y = 0; y < matte.height(); ++y)
      for (int x = 0; x < matte.width(); ++x) lit += test::greyAt(matte, x, y) > 0;
    EXPECT_EQ(lit, 0) << frame;
  }
  // The expected matte is made from a plain white picture of the clip's size, which matches the
  // first five frames because the clip is lossless.
  QImage white(160, 90, QImage::Format_RGB32);
  white.fill(Qt::white);
  const ImageFeatures features = model->encodeImage(white, &error);
  QImage expected(160, 90, QImage::Format_Grayscale8);
  expected.fill(0);
  // The boxes overlap: one spans 0.1 to 0.5 of the width and the other 0.3 to 0.7. Taking the
  // larger value at each pixel joins their masks without adding up the shared part.
  for (const QRectF box : {QRectF(0.1, 0.2, 0.4, 0.6), QRectF(0.3, 0.2, 0.4, 0.6)}) {
    ObjectPrompt prompt;
    prompt.hasBox = true;
    prompt.boxX = box.x();
    prompt.boxY = box.y();
    prompt.boxWidth = box.width();
    prompt.boxHeight = box.height();
    const QImage mask = model->maskForPrompt(features, prompt, &error);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 160; ++x) expected.scanLine(y)[x] = std::max(expected.scanLine(y)[x], mask.constScanLine(y)[x]);
  }
  // Whole images are compared, so size and format have to agree along with each grey value.
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(store->read(frame), expected) << frame;
}

TEST_F(CutoutRuns, AStoredRangeNeedsNoModel) {
  const MediaItem bright = media(QStringLiteral("bright.mkv"));
  QString error;
  // An earlier test may have stored these frames already. Running the range here as well keeps
  // this test independent of the order.
  ASSERT_TRUE(runCutout(bright, people(), 0, 9, {}, nullptr, &error)) << error.toStdString();
  // With no model files at all the stored range and a stored frame still come back.
  qputenv("KADRELINO_MODELS", QFile::encodeName(QDir(root_->path()).filePath(QStringLiteral("nothing"))));
  // Frames 2 to 8 lie inside the stored 0 to 9, so the run must succeed before it looks for any
  // model.
  EXPECT_TRUE(runCutout(bright, people(), 2, 8, {}, nullptr, &error));
  EXPECT_FALSE(workOutMatteAt(bright, people(), 4, &error).isNull());
  qputenv("KADRELINO_MODELS", QFile::encodeName(root_->path()));
}

TEST_F(CutoutRuns, AnExportWorksOutWholeClipsItTouchesAndSkipsTheRest) {
  Project project = makeNewProject();
  project.media.push_back(media(QStringLiteral("square.mkv")));
  // The same file under another id and marked missing, so only the mark can be the reason for
  // skipping it.
  MediaItem missing = media(QStringLiteral("square.mkv"));
  missing.id = QStringLiteral("gone");
  missing.missing = true;
  project.media.push_back(missing);
  auto clipOf = [](const QString& id, const QString& mediaId, qint64 start, qint64 duration, CutoutSettings cutout) {
    Clip clip;
    clip.id = id;
    clip.mediaId = mediaId;
    clip.start = start;
    clip.duration = duration;
    clip.sourceInUs = 2000000;  // source frames 50.. at 25 fps
    clip.cutout = cutout;
    return clip;
  };
  // Its own click gives it a store that no other clip writes to, so the check for 100 missing
  // frames below is not disturbed.
  CutoutSettings disabled = object(60, 0.4, 0.4);
  disabled.enabled = false;
  CutoutSettings clicked = object(55, 260.0 / 640, 140.0 / 360);
  project.sequence.videoTracks[0].clips.push_back(clipOf("a", "square.mkv", 0, 10, clicked));
  project.sequence.videoTracks[0].clips.push_back(clipOf("b", "square.mkv", 10, 10, disabled));
  project.sequence.videoTracks[0].clips.push_back(clipOf("c", "gone", 20, 10, clicked));
  QString error;
  // The range starts in the middle of clip a, covers b and ends in the middle of c. It succeeds
  // although c has no media to work from.
  ASSERT_TRUE(workOutMattesInRange(project, 5, 25, nullptr, &error)) << error.toStdString();
  const MediaItem& square = project.media[0];
  const auto range = clipSourceFrameRange(project.sequence, project.sequence.videoTracks[0].clips[0], square);
  // Clip a is touched only from frame 5 on, yet its whole source range has to be there.
  EXPECT_EQ(matteFilePath(square, clicked)->missingFrames(range.first, range.second), 0);
  EXPECT_EQ(matteFilePath(square, disabled)->missingFrames(0, 99), 100);

  // The status under the playhead: the later busy clip in track order.
  project.sequence.addTrack(0);
  // Another click, so another key: this clip starts with no mattes although it shows the same
  // source frames as clip a.
  CutoutSettings later = object(70, 300.0 / 640, 140.0 / 360);
  project.sequence.videoTracks[1].clips.push_back(clipOf("d", "square.mkv", 0, 10, later));
  // The callback says which media is being worked on; here it says so for all of them, so both
  // clips at frame 3 qualify.
  const CutoutStatus status = cutoutStatusAt(project, 3, [](const MediaItem&) { return true; });
  EXPECT_TRUE(status.found);
  EXPECT_TRUE(status.object);
  EXPECT_EQ(status.total, range.second - range.first + 1);
  // Zero tells that clip d was chosen, since the frames of clip a are all stored by now.
  EXPECT_EQ(status.done, 0);
  EXPECT_FALSE(status.frameReady);
  // Any stored picture will do, as readiness depends on the frame being present. Its number is
  // found by the same steps from sequence frame to source time to source frame that the look-up
  // has to follow.
  ASSERT_TRUE(matteFilePath(square, later)->write(square.sourceFrameAt(project.sequence.videoTracks[1].clips[0].sourceTimeAt(3, project.sequence.frameRate)),
                                                  QImage(4, 4, QImage::Format_Grayscale8), nullptr));
  EXPECT_TRUE(cutoutStatusAt(project, 3, [](const MediaItem&) { return true; }).frameReady);
  // With nothing being worked on there is no status to show, even though frames of clip d are
  // still missing.
  EXPECT_FALSE(cutoutStatusAt(project, 3, [](const MediaItem&) { return false; }).found);
}

TEST_F(CutoutRuns, AnExportWithATransparentBackgroundWorksOutEveryMatteFirst) {
  installCutoutMatteService();
  const Project project = squareProject(50, object(5, 60.0 / 640, 140.0 / 360));
  const Clip& clip = project.sequence.videoTracks[0].clips[0];
  // Makes sure that no other test has filled this store, so the mattes found afterwards come from
  // the export.
  ASSERT_EQ(matteFilePath(project.media[0], clip.cutout)->missingFrames(0, 49), 50);

  const QString out = QDir(root_->path()).filePath(QStringLiteral("cut.mov"));
  ExportSettings settings;
  settings.outputPath = out;
  settings.width = 640;
  settings.height = 360;
  settings.preferHardware = false;
  settings.container = QStringLiteral("mov");
  settings.videoCodec = QStringLiteral("prores");
  settings.audioCodec = QStringLiteral("pcm_s16le");
  settings.transparent = true;
  ExportRun run(std::make_shared<const Project>(project), settings);
  const ExportResult result = runExport(run, {});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(matteFilePath(project.media[0], clip.cutout)->missingFrames(0, 49), 0);
  const QString still = QDir(root_->path()).filePath(QStringLiteral("frame10.png"));
  // The filter counts frames from 0, and the rgba format keeps the alpha channel in the still.
  ASSERT_TRUE(test::runFfmpeg({"-i", result.outputPath, "-vf", "select=eq(n\\,10)", "-frames:v", "1", "-pix_fmt",
                               "rgba", still}));
  const QImage frame(still);
  ASSERT_FALSE(frame.isNull());
  // Frame 10: the square spans x 40..120, y 100..180.
  EXPECT_EQ(qAlpha(frame.pixel(80, 140)), 255);
  // This point is far from the square, and the next is 20 pixels left of its edge; both must be
  // fully transparent.
  EXPECT_EQ(qAlpha(frame.pixel(400, 300)), 0);
  EXPECT_EQ(qAlpha(frame.pixel(20, 140)), 0);
}

TEST_F(CutoutRuns, TheCompositorWorksOutAMissingFrameWhenAsked) {
  installCutoutMatteService();
  // On frame 80 the square spans x 320 to 400, so the click is at its centre. The rendered frame
  // 84 is another one, which means the object must be followed for four frames.
  const Project project = squareProject(100, object(80, 360.0 / 640, 140.0 / 360));
  const Clip& clip = project.sequence.videoTracks[0].clips[0];
  MatteStore* store = matteFilePath(project.media[0], clip.cutout);
  DecoderPool pool;
  RenderContext context(&pool);
  RenderOptions options;
  options.transparentBackground = true;
  QStringList problems;
  // Drawn with computeMissingMattes left at its default, to show that a transparent background
  // alone does not start any work.
  renderFrame(context, project, 84, {640, 360}, 1, &problems, options);
  EXPECT_FALSE(store->contains(84)) << "the viewer never works a matte out";
  options.computeMissingMattes = true;
  const QImage picture = renderFrame(context, project, 84, {640, 360}, 1, &problems, options);
  EXPECT_TRUE(store->contains(84));
  // On frame 84 the square spans x 336 to 416, so 376 is its centre, while the other point is
  // plain background.
  EXPECT_EQ(qAlpha(picture.pixel(376, 140)), 255);
  EXPECT_EQ(qAlpha(picture.pixel(100, 300)), 0);
}

TEST(PersonFinder, FindsTheQueriesAboveTheThresholdInsideThePicture) {
  PersonFinder finder;
  QString error;
  // Asking before loading is allowed: it gives no boxes and a message instead of a crash.
  EXPECT_TRUE(finder.findPeople(QImage(8, 8, QImage::Format_RGB32), &error, 0.5f).empty());
  EXPECT_EQ(error, QStringLiteral("The background removal model is not loaded."));
  ASSERT_TRUE(finder.load(test::objectStandInVariant(QStringLiteral("finder-probe.onnx")), &error)) << error.toStdString();
  QImage picture(640, 640, QImage::Format_RGB32);
  picture.fill(Qt::black);
  // The single red pixel sits at a tenth of the width and height, on the corner of the first
  // expected box. One of the two results depends on it, as the black picture further down shows.
  picture.setPixel(64, 64, qRgb(255, 0, 0));
  error.clear();
  std::vector<PersonBox> found = finder.findPeople(picture, &error, 0.5f);
  ASSERT_EQ(found.size(), 2u) << error.toStdString();
  EXPECT_NEAR(found[0].score, 0.99331f, 1e-4);
  // Boxes are fractions of the picture, with the origin at the top left. The second one ends
  // exactly at the right edge, 0.8 + 0.2 = 1.
  for (const auto& [box, expected] : {std::make_pair(found[0].box, QRectF(0.1, 0.1, 0.3, 0.8)),
                                      std::make_pair(found[1].box, QRectF(0.8, 0.4, 0.2, 0.2))}) {
    EXPECT_NEAR(box.x(), expected.x(), 1e-6);
    EXPECT_NEAR(box.y(), expected.y(), 1e-6);
    EXPECT_NEAR(box.width(), expected.width(), 1e-6);
    EXPECT_NEAR(box.height(), expected.height(), 1e-6);
  }
  EXPECT_FLOAT_EQ(found[1].score, 0.5f);  // a score equal to the threshold passes
  picture.fill(Qt::black);
  // Without the red pixel one result falls below the threshold and the other remains.
  EXPECT_EQ(finder.findPeople(picture, &error, 0.5f).size(), 1u);

  struct Broken {
    const char* file;
    bool loads;
    QString message;
  };
  // The first two files load and fail only when they are used, while the cut-off one is refused at
  // loading. Some messages end in text from the runtime, so only their beginnings are compared.
  for (const Broken& b : {Broken{"finder-renamed.onnx", true, QStringLiteral("Background removal failed: ")},
                          Broken{"finder-short.onnx", true, QStringLiteral("Background removal failed: unexpected output shape")},
                          Broken{"finder-truncated.onnx", false, QStringLiteral("The background removal model cannot be loaded: ")}}) {
    SCOPED_TRACE(b.file);
    PersonFinder other;
    error.clear();
    const bool loaded = other.load(test::objectStandInVariant(QLatin1String(b.file)), &error);
    EXPECT_EQ(loaded, b.loads);
    if (loaded) {
      // A model that fails in use must give an empty list and a message, and it still counts as
      // loaded afterwards.
      EXPECT_TRUE(other.findPeople(picture, &error, 0.5f).empty());
    }
    EXPECT_TRUE(error.startsWith(b.message)) << error.toStdString();
    EXPECT_EQ(other.isLoaded(), b.loads);
  }
}

}  // namespace
}  // namespace kd
