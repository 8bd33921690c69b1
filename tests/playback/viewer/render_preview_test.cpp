/*
 * Checks that heavy parts of the timeline are rendered into video files and played back from them.
 * The SegmentWriter tests call renderPreviewSegments directly on a cache folder of their own; the
 * fixture tests run RenderPreview as a job beside a document and a playback controller, and wait
 * in the event loop for its finished signal. That signal carries success, cancelled and a message,
 * in this order. The fixture tests share the one RenderCache instance, so it is emptied before and
 * after each of them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"
#include "playback/playback_fixtures.h"
#include "playback/render_cache.h"
#include "playback/viewer/render_preview.h"
#include "playback/viewer/segment_writer.h"
#include "render/decoder_pool.h"
#include "render/effect_catalogue.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// An effect that darkens the picture a little: enough to make a clip heavy.
void registerDarken() {
  // The catalogue outlives a single test and SetUp calls this before each one, so the flag keeps
  // the effect from being registered twice.
  static bool done = false;
  if (done) return;
  done = true;
  EffectDefinition darken;
  darken.id = QStringLiteral("test_darken");
  darken.name = QStringLiteral("Darken");
  darken.apply = [](QImage& picture, const EffectValues&, const EffectContext&) {
    for (int y = 0; y < picture.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) {
        // Integer arithmetic takes 255 to 765 / 4 = 191. Alpha is kept, so the effect darkens
        // without changing what shows through.
        line[x] = qRgba(qRed(line[x]) * 3 / 4, qGreen(line[x]) * 3 / 4, qBlue(line[x]) * 3 / 4, qAlpha(line[x]));
      }
    }
  };
  registerEffect(mutableEffectCatalogue(), std::move(darken));
}

// 320 x 180 at 30 fps; V1 holds `frames` frames of a generated clip, with the darkening effect
// (heavy) or without (light).
Project previewProject(qint64 frames, bool heavy, const QString& effect = QStringLiteral("test_darken")) {
  const MediaItem media = videoMedia(QStringLiteral("preview-src"), 320, 180, 6.0);
  Project project = emptyProject(1, 0);
  project.media = {media};
  Clip clip = soundClip(QStringLiteral("v"), media, 0, frames);
  // The effect need not be registered: one test passes an unknown id to provoke a render problem.
  if (heavy) clip.addEffect(effect, {});
  project.sequence.videoTracks[0].clips.push_back(clip);
  return project;
}

// Removes what an earlier run left, since an old file with the same key would pass for a fresh
// render. The folder is not created again here.
QString freshCache(const QString& name) {
  const QString path = scratchDir() + QStringLiteral("/render-") + name;
  QDir(path).removeRecursively();
  return path;
}

// Mean absolute difference per colour channel, from 0 to 255; if every channel is off by 2 the
// result is 2.0. The loops follow the size of `a`, so `b` must be at least as large and `a` must
// not be empty.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row);
      const QRgb q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * x.width() * x.height());
}

TEST(SegmentWriter, WritesAnH264FileTheReaderShowsLikeTheCompositor) {
  registerDarken();
  const Project project = previewProject(30, true);
  ASSERT_FALSE(project.media[0].path.isEmpty());
  RenderCache cache(freshCache(QStringLiteral("writer")), qint64(1) << 30);
  const std::vector<RenderSegment> segments = renderSegments(project, project.sequence);
  // 30 frames fit into a single five-second segment of 150.
  ASSERT_EQ(segments.size(), 1u);
  ASSERT_TRUE(segments[0].heavy);
  int lastDone = -1;
  QString error;
  ASSERT_TRUE(renderPreviewSegments(project, segments, &cache, [&](int done, int) {
    lastDone = done;
    return true;
  }, &error)) << error.toStdString();
  // Progress counts frames, not segments: the one segment ends at 30.
  EXPECT_EQ(lastDone, 30);
  const QString file = cache.segmentPath(segments[0].key);
  ASSERT_TRUE(cache.contains(segments[0].key));

  QProcess probe;
  // With -count_frames ffprobe reads the whole stream, so the 30 expected below is the number of
  // frames really found in the file. The program must be on the search path.
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-show_entries",
                                          "stream=codec_type,codec_name,width,height,nb_read_frames", "-of",
                                          "csv=p=0", file});
  ASSERT_TRUE(probe.waitForFinished(30000));
  const QStringList streams = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(streams.size(), 1) << "no sound stream expected";
  EXPECT_EQ(streams[0].trimmed(), QStringLiteral("h264,video,320,180,30"));

  RenderedSegmentReader reader(&cache);
  DecoderPool pool;
  RenderContext context(&pool);
  // The first, a middle and the last frame of the segment, to catch a shift at either end.
  for (qint64 frame : {0, 14, 29}) {
    const QImage shown = reader.frame(project, 1, frame, QSize(320, 180));
    ASSERT_FALSE(shown.isNull()) << frame;
    const QImage composed = renderFrame(context, project, frame, QSize(320, 180), 1, nullptr, RenderOptions{});
    // H.264 is lossy here, so the pictures are compared with a tolerance and not for equality.
    EXPECT_LT(meanDifference(shown, composed), 4.0) << frame;
  }
  EXPECT_TRUE(reader.frame(project, 1, 30, QSize(320, 180)).isNull());  // outside every segment
  // Lets go of the open segment file first; some platforms refuse to delete a file that is in use.
  reader.closeDecoders();
  EXPECT_GT(cache.deleteAll(), 0);
  // Frame 10 lies inside the segment, so this null picture is due to the deleted file and not to
  // the range.
  EXPECT_TRUE(reader.frame(project, 1, 10, QSize(320, 180)).isNull());
}

TEST(SegmentWriter, ASegmentWithRenderProblemsIsNotKept) {
  const Project project = previewProject(30, true, QStringLiteral("no_such_effect"));
  RenderCache cache(freshCache(QStringLiteral("problems")), qint64(1) << 30);
  const std::vector<RenderSegment> segments = renderSegments(project, project.sequence);
  QString error;
  EXPECT_FALSE(renderPreviewSegments(project, segments, &cache, {}, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(cache.contains(segments[0].key));
  // The key is unknown to the cache, and no partly written file may stay behind under another name
  // either.
  EXPECT_TRUE(QDir(cache.folder()).entryList(QDir::Files).isEmpty());
}

class RenderPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDarken();
    setAudioBackend(makeStandInAudioBackend({}));
    RenderCache::instance()->deleteAll();
  }
  void TearDown() override {
    // The preview holds a plain pointer to the controller, so it goes first. The cache is emptied
    // and the backend taken away only when neither is left to use them.
    preview.reset();
    controller.reset();
    RenderCache::instance()->deleteAll();
    setAudioBackend(nullptr);
  }
  void build(qint64 frames, bool heavy) {
    document.replaceProject(previewProject(frames, heavy), QString());
    controller = std::make_unique<PlaybackController>(&document);
    preview = std::make_unique<RenderPreview>(&document, controller.get(), RenderCache::instance());
    preview->setTimings(10, 20, 150);
  }
  // A name is not part of the picture, so this edits the document while the segment keys stay the
  // same. Rendered files remain valid, and a cancelled job can only be due to the edit itself.
  void rename(const QString& name) {
    ASSERT_TRUE(document.edit(QStringLiteral("Rename"), [name](Sequence& sequence) {
      sequence.videoTracks[0].clips[0].name = name;
      return true;
    }));
  }

  // Declared first and so destroyed last, because the controller and the preview keep pointers to
  // it.
  ProjectDocument document;
  std::unique_ptr<PlaybackController> controller;
  std::unique_ptr<RenderPreview> preview;
};

TEST_F(RenderPreviewTest, NothingHeavyIsNothingToRender) {
  build(30, false);
  QString message;
  EXPECT_FALSE(preview->start(false, &message));
  EXPECT_EQ(message, QStringLiteral("Nothing to render: every heavy part of the timeline is already rendered."));
  // Light parts are not listed at all, not even as ranges still to be rendered.
  EXPECT_TRUE(preview->renderedRanges().empty());
}

TEST_F(RenderPreviewTest, AHeavyClipRendersAndThenPlaysFromTheFile) {
  build(30, true);
  ASSERT_EQ(preview->renderedRanges(), (std::vector<RenderedRange>{{0, 30, false}}));
  // Connected before the start, so that the signal cannot be missed.
  QSignalSpy finished(preview.get(), &RenderPreview::finished);
  QString message;
  ASSERT_TRUE(preview->start(false, &message));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
  EXPECT_TRUE(finished[0][0].toBool());
  EXPECT_FALSE(finished[0][1].toBool());
  EXPECT_EQ(finished[0][2].toString(), QStringLiteral("Render preview ready: those parts now play smoothly."));
  EXPECT_EQ(preview->renderedRanges(), (std::vector<RenderedRange>{{0, 30, true}}));

  const int composed = controller->composedFrameCount();
  QSignalSpy frames(controller.get(), &PlaybackController::frameReady);
  controller->seek(12);
  // Pictures of other frames may arrive first, so the wait is for the latest one to be frame 12.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty() && frames.last()[1].toLongLong() == 12; }, 5000));
  EXPECT_EQ(controller->composedFrameCount(), composed);  // read from the segment file
  EXPECT_FALSE(preview->start(false, &message));          // everything is rendered
}

TEST_F(RenderPreviewTest, EditsCancelAnAutomaticJobButNotAManualOne) {
  build(150, true);
  QSignalSpy finished(preview.get(), &RenderPreview::finished);
  preview->setAutoRender(true);
  ASSERT_TRUE(preview->start(true, nullptr));
  rename(QStringLiteral("edited"));
  // At least one, because the job started again by the edit may have finished as well by the time
  // this is checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 1; }, 30000));
  EXPECT_TRUE(finished[0][1].toBool()) << "the automatic job was cancelled";
  // The edit armed the automatic start again; it renders what is left.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 2; }, 60000));
  EXPECT_TRUE(finished.last()[0].toBool());
  // Switched off before the manual part; otherwise the next edit could start an automatic job and
  // upset the count of exactly one.
  preview->setAutoRender(false);

  // The rename left the keys alone, so without deleting the files the manual start would find
  // nothing to render.
  preview->deleteRenderFiles();
  // Drops the signals of the automatic jobs, so that entry 0 below is the manual one.
  finished.clear();
  ASSERT_TRUE(preview->start(false, nullptr));
  rename(QStringLiteral("edited again"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000));
  EXPECT_TRUE(finished[0][0].toBool()) << finished[0][2].toString().toStdString();
}

TEST_F(RenderPreviewTest, DeletingDuringAJobStopsItFirst) {
  build(150, true);
  QSignalSpy finished(preview.get(), &RenderPreview::finished);
  ASSERT_TRUE(preview->start(false, nullptr));
  QTest::qWait(100);
  // The job has stopped by the time this returns. It may not have completed a segment yet, so 0
  // bytes freed is a valid result.
  const qint64 freed = preview->deleteRenderFiles();
  EXPECT_FALSE(preview->isRunning());
  EXPECT_GE(freed, 0);
  EXPECT_EQ(RenderCache::instance()->totalBytes(), 0);
  // The job is already over, but its signal may still need the event loop to be delivered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));
  EXPECT_TRUE(finished[0][1].toBool());
  EXPECT_EQ(preview->renderedRanges().front().ready, false);
}

}  // namespace
}  // namespace kd::test

namespace kd::test {
namespace {

// setupRenderPreviewActions makes its own RenderPreview, so build is not used and the fixture's
// `preview` stays null.
TEST_F(RenderPreviewTest, TheRenderCommandStartsAndStopsAJob) {
  document.replaceProject(previewProject(150, true), QString());
  controller = std::make_unique<PlaybackController>(&document);
  QObject owner;
  std::map<QString, QAction*> actions;
  QStringList status;
  std::vector<RenderedRange> shownRanges;
  RenderPreviewWindow window;
  // Plays the part of the main window: each action is kept under its id so that the test can
  // trigger it, and `owner` deletes them all at the end.
  window.addAction = [&](const QString& id, const QString& text, const QKeySequence& shortcut,
                         std::function<void()> handler, const QString& tip) {
    auto* action = new QAction(text, &owner);
    action->setObjectName(id);
    action->setShortcut(shortcut);
    action->setStatusTip(tip);
    QObject::connect(action, &QAction::triggered, &owner, handler);
    actions[id] = action;
    return action;
  };
  window.showStatus = [&](const QString& text, int) { status << text; };
  window.setRenderedRanges = [&](const std::vector<RenderedRange>& ranges) { shownRanges = ranges; };
  RenderPreview* made = setupRenderPreviewActions(&document, controller.get(), &owner, window);
  ASSERT_EQ(actions.size(), 3u);
  QAction* render = actions[QStringLiteral("timeline.renderPreview")];
  EXPECT_EQ(render->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
  QSignalSpy finished(made, &RenderPreview::finished);
  render->trigger();
  EXPECT_TRUE(made->isRunning());
  // The same command stops a running job, so the second trigger must end in a cancelled signal and
  // not in a second job.
  render->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
  EXPECT_TRUE(finished[0][1].toBool());
  EXPECT_EQ(status.last(), QStringLiteral("Render preview stopped; what was rendered so far is kept."));
  EXPECT_EQ(render->text(), QStringLiteral("&Render Preview"));

  actions[QStringLiteral("timeline.deleteRenderFiles")]->trigger();
  EXPECT_TRUE(status.last().startsWith(QStringLiteral("Render files deleted (")));
}

}  // namespace
}  // namespace kd::test
