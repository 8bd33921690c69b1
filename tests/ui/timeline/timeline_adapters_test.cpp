// The view over the program's own parts: the playback controller's playhead, and filmstrips and
// waveforms of a real file made by the ffmpeg tool, delivered later by the caches.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "media/thumbnail_cache.h"
#include "media/waveform_cache.h"
#include "playback/playback_controller.h"
#include "support/test_support.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "ui/timeline/timeline_adapters.h"

namespace kd {
namespace {

// Connects the timeline to a real playback controller and to real media caches and checks what
// comes through. A seek on the transport must reach the controller's current frame and be
// announced by a signal; with no controller, a seek is ignored and the position stays 0. For the
// caches, the view is grabbed once before their answers are delivered and once after, and the two
// pictures are compared pixel by pixel inside the video and the sound clip. Between the grabs the
// workers must finish and the event loop must run.
TEST(TimelineAdapters, TransportFollowsThePlaybackController) {
  ProjectDocument document;
  PlaybackController controller(&document);
  PlaybackTransport transport(&controller);
  QSignalSpy moved(&transport, &TimelineTransport::positionChanged);
  transport.seek(42);
  EXPECT_EQ(transport.position(), 42);
  EXPECT_EQ(controller.currentFrame, 42);
  EXPECT_GE(moved.count(), 1);
  EXPECT_FALSE(transport.isPlaying());
  PlaybackTransport none(nullptr);
  none.seek(5);
  EXPECT_EQ(none.position(), 0);
}

TEST(TimelineAdapters, FilmstripAndWaveformArriveFromTheCaches) {
  const QString file = test::scratchDir() + QStringLiteral("/tone.mp4");
  // Two seconds at 30 frames a second give the 60 frames that both clips below cover. The sine has
  // amplitude 0.9, well above the 0.5 peak asked of the waveform, which leaves room for encoding
  // loss.
  ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=160x90:rate=30:duration=2"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("aevalsrc=0.9*sin(440*2*PI*t):s=48000:d=2"),
                               QStringLiteral("-shortest"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file}));
  ProjectDocument document;
  PlaybackController controller(&document);
  ThumbnailCache thumbnails(test::scratchDir() + QStringLiteral("/cache"));
  WaveformCache waveforms(test::scratchDir() + QStringLiteral("/cache"));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(12);
  QApplication::setFont(f);
  // The view is given pointers to the document, controller and caches, so it is declared after
  // them and destroyed first.
  TimelineView view(&document, &controller, &thumbnails);
  view.setWaveformCache(&waveforms);
  view.show();
  view.resize(1000, 400);
  QApplication::processEvents();

  MediaItem media = test::makeMedia(QStringLiteral("m"), 2'000'000);
  media.path = file;
  media.info.width = 160;
  media.info.height = 90;
  Project project = document.project();
  project.media.push_back(media);
  Clip picture = test::makeClip(QStringLiteral("v"), 0, 60, QStringLiteral("m"), QStringLiteral("L"));
  Clip sound = test::makeClip(QStringLiteral("a"), 0, 60, QStringLiteral("m"), QStringLiteral("L"));
  project.sequence.videoTracks[0].clips = {picture};
  project.sequence.audioTracks[0].clips = {sound};
  document.replaceProject(project, QString());
  view.setZoomAroundPlayhead(10.0);
  // The first paint asks the caches; their answers are delivered by queued calls, so none can have
  // arrived before this picture.
  const QImage before = view.viewport()->grab().toImage();

  thumbnails.waitForDone();
  waveforms.waitForDone();
  // The finished results still wait in the event queue, and handling them can queue further work
  // such as repaints, hence several rounds.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  // Asks the cache directly, so that a failure to make the waveform is told apart from a failure
  // to draw it.
  const auto wave = waveforms.waveform(document.project().media[0]);
  ASSERT_NE(wave, nullptr) << "the waveform cache made no waveform";
  EXPECT_GT(wave->peakBetween(0, 2'000'000), 0.5f);
  const QImage after = view.viewport()->grab().toImage();
  const QRect videoContent(QPoint(view.xForFrame(0) + 20, view.lanePoint(0, 0, 0).y()), QSize(200, 10));
  // Starts 6 pixels above the lane point and is 12 high, so it lies on both sides of that point.
  const QRect soundContent(QPoint(view.xForFrame(0) + 20, view.lanePoint(1, 0, 0).y() - 6), QSize(200, 12));
  if (qEnvironmentVariableIsSet("KD_KEEP_PICTURES")) {
    before.save(QStringLiteral("/tmp/tl_before.png"));
    after.save(QStringLiteral("/tmp/tl_after.png"));
  }
  // Counts differing pixels, each comparison adding 0 or 1. QRect's right() and bottom() are the
  // last pixels inside, hence the <= bounds.
  auto changed = [&](const QRect& r) {
    int n = 0;
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) n += before.pixelColor(x, y) != after.pixelColor(x, y);
    return n;
  };
  // The area holds 200 * 10 = 2000 pixels, so over a quarter must change; for the sound it is 300
  // of 2400, an eighth.
  EXPECT_GT(changed(videoContent), 500) << "the filmstrip pictures were not drawn";
  EXPECT_GT(changed(soundContent), 300) << "the waveform was not drawn";
}

}  // namespace
}  // namespace kd
