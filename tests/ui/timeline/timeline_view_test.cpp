// The timeline view's geometry on the real widget: fit, frames and pixels, lanes, the hit test,
// wheel zoom, playhead repaints, tooltips and the track commands.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPaintEvent>
#include <QSettings>
#include <QToolTip>
#include <QWheelEvent>

#include "tests/ui/timeline/timeline_fixture.h"

namespace kd {
namespace {

using test::makeClip;
using test::TimelineHost;

// An empty sequence counts as 900 frames, 30 s at 30 fps. The headers take 168 px and the fit
// leaves 40 px free, so 1108 px gives 900 / 900 = 1 and 1808 px gives 1600 / 900. Frame 30 is then
// drawn at 168 + 30 = 198.
TEST(TimelineView, EmptySequenceFitsThirtySecondsIntoTheLaneArea) {
  TimelineHost host;
  EXPECT_EQ(host.viewport()->size(), QSize(1108, 400));
  host.view->zoomToFit();
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 1.0);
  EXPECT_EQ(host.view->xForFrame(30), 198);
  EXPECT_EQ(host.view->frameAtX(198), 30);
  EXPECT_EQ(host.view->snapThreshold(), 8);
  // Until the user zooms, resizing refits.
  host.resizeViewport(QSize(1808, 400));
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 1600.0 / 900.0);
  // One step in multiplies the scale by 1.5 and counts as the user's own zoom, so the resize that
  // follows must leave the scale alone.
  host.view->zoomIn();
  host.resizeViewport(QSize(1108, 400));
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 1600.0 / 900.0 * 1.5);
}

// A point taken where a frame is drawn maps back to that frame at every zoom, so a drop or a click at
// a frame's mark lands on that frame and not one before it.
TEST(TimelineView, TheXOfAFrameMapsBackToThatFrameAtEveryZoom) {
  TimelineHost host;
  // Scales such as 1600 / 900 have no exact binary value, which is where rounding could slip to
  // the frame before. At 0.01 a hundred frames share one column.
  for (const double scale : {1.0, 1600.0 / 900.0, 1600.0 / 900.0 * 1.5, 2.7, 0.3, 7.1, 0.01}) {
    host.view->setZoomAroundPlayhead(scale);
    const double shown = host.view->pixelsPerFrame();
    for (qint64 frame = 0; frame < 2000; ++frame) {
      const int x = host.view->xForFrame(frame);
      // Where several frames share a pixel column, the column stands for the first of them.
      if (frame > 0 && host.view->xForFrame(frame - 1) == x) continue;
      // An assertion that ends the test, since one wrong scale could otherwise report up to 2000
      // frames.
      ASSERT_EQ(host.view->frameAtX(x), frame) << "scale " << shown;
    }
  }
}

// 30000 / 1001 is about 29.97 and is rounded to 30 before the fit, which gives 900 frames again;
// unrounded it would be about 899.1 and the scale slightly above 1. The threshold is 8 pixels'
// worth of frames: 8 at scale 1, but at scale 16 that is half a frame, and it must stay at least
// 1.
TEST(TimelineView, NtscFitAndSnapThresholdAtHighZoom) {
  TimelineHost host;
  host.setSequence([](Sequence& s) { s.frameRate = {30000, 1001}; });
  host.view->zoomToFit();
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 1.0);  // 30 rounded fps x 30 s
  host.setScale(16.0);
  EXPECT_EQ(host.view->snapThreshold(), 1);
  host.setScale(1.0);
  EXPECT_EQ(host.view->snapThreshold(), 8);
}

// Lane 0 is the video track and lane 1 the audio track, which is lower at both sizes tested. Sizes
// run from 0 to 3, and a larger number such as 9 is taken as 3.
TEST(TimelineView, TrackSizeSetsLaneHeightsAndIsStored) {
  TimelineHost host;
  host.view->setTrackSize(0);
  EXPECT_EQ(host.view->laneLayout()[0].height, 51);
  EXPECT_EQ(host.view->laneLayout()[1].height, 38);
  host.view->setTrackSize(9);
  EXPECT_EQ(host.view->currentTrackSize(), 3);
  EXPECT_EQ(host.view->laneLayout()[0].height, 122);
  EXPECT_EQ(host.view->laneLayout()[1].height, 91);
  // A stored 9 is clamped when a new view reads it.
  QSettings().setValue(QStringLiteral("timeline/trackSize"), 9);
  TimelineView again(&host.document, &host.transport, &host.pictures);
  EXPECT_EQ(again.currentTrackSize(), 3);
  // Settings outlive this test, so an ordinary size is put back for the views that later tests
  // build.
  QSettings().setValue(QStringLiteral("timeline/trackSize"), 1);
}

// The host starts with one video and one audio lane, so the subtitle track makes three. V1 becomes
// lanes[1], and its y of 40 leaves room for the subtitle lane and the gap above it.
TEST(TimelineView, SubtitleLaneComesFirstWithAGap) {
  TimelineHost host;
  host.setSequence([](Sequence& s) { s.subtitleTracks.push_back(SubtitleTrack::makeNew()); });
  const auto& lanes = host.view->laneLayout();
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_TRUE(lanes[0].subtitle);
  EXPECT_EQ(lanes[1].y, 40);
}

// V1 and A1; a clip on V1 at 100 for 50 frames; scale 2, so the clip covers x 368..467.
struct HitFixture : TimelineHost {
  // Lane heights depend on the track size, which a new view reads from the settings. Fixing it at
  // 1 keeps the y values in the tests valid.
  HitFixture() {
    setSequence([](Sequence& s) { s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("c"), 100, 50)); });
    setScale(2.0);
    view->setTrackSize(1);
  }
};

TEST(TimelineView, HitTestZones) {
  HitFixture host;
  host.transport.seek(120);  // x 408, inside the clip: the split button shows
  // An edge of 0 is the body, 1 the start and 2 the end; a button of -1 means none. Edge is
  // compared only in rows of zone 5 and button only in rows of zone 3, so elsewhere these columns
  // are fillers.
  struct Row {
    QPoint p;
    int zone;
    int edge;
    int button;
    const char* what;
  };
  // The clip's pixels are 368 to 467. A point slightly outside still takes the edge: 362 is 6 px
  // before the start and 472 is 5 px after the last pixel, while 474, 7 px after it, falls on the
  // empty lane.
  const Row rows[] = {
      {{100, 10}, 0, 0, -1, "corner above the headers"},
      {{300, 20}, 1, 0, -1, "ruler"},
      {{300, 5}, 1, 0, -1, "zoom band of the ruler"},
      {{50, 40}, 2, 0, -1, "video header"},
      {{120, 60}, 3, 0, 0, "visibility button"},
      {{140, 60}, 3, 0, 1, "lock button"},
      {{50, 120}, 2, 0, -1, "audio header"},
      {{96, 110}, 3, 0, 0, "mute button"},
      {{100, 140}, 4, 0, -1, "volume strip"},
      {{430, 60}, 5, 0, -1, "clip body"},
      {{370, 60}, 5, 1, -1, "start edge"},
      {{462, 60}, 5, 2, -1, "end edge"},
      {{472, 60}, 5, 2, -1, "near miss after the end"},
      {{362, 60}, 5, 1, -1, "near miss before the start"},
      {{474, 60}, 6, 0, -1, "7 px after the end is empty lane"},
      {{408, 40}, 10, 0, -1, "split button"},
      {{700, 120}, 6, 0, -1, "empty audio lane"},
      {{700, 300}, 0, 0, -1, "below the last lane"},
  };
  for (const Row& row : rows) {
    const TimelineView::HitResult hit = host.view->hitTest(row.p);
    EXPECT_EQ(hit.zone, row.zone) << row.what;
    if (row.zone == 5) {
      EXPECT_EQ(hit.edge, row.edge) << row.what;
      EXPECT_EQ(hit.clipId, QStringLiteral("c")) << row.what;
    }
    if (row.zone == 3) {
      EXPECT_EQ(hit.button, row.button) << row.what;
    }
  }
  // Below the last lane there is no lane to point to, so users of a hit have to check for null.
  EXPECT_EQ(host.view->hitTest({700, 300}).lane, nullptr);
  // (430 - 168) / 2 = 131, a frame of the sequence and not one counted from the clip's start.
  EXPECT_EQ(host.view->hitTest({430, 60}).frame, 131);
  // With the playhead outside every clip there is no split button.
  host.transport.seek(10);
  // Frame 10 lies before the clip's first frame, 100, so the point that was the button a moment
  // ago is plain clip again.
  EXPECT_EQ(host.view->hitTest({408, 40}).zone, 5);
}

// The edge bands reach 6 px into a clip but shrink on a narrow one, or the two would meet and
// leave no body to grab. With d as the last pixel's offset, the 8 px clip has bands of 2, so its
// end band starts at 7 - 2 = 5; the 30 px clip has bands of 6, and its end band starts at 29 - 6 =
// 23.
TEST(TimelineView, NarrowClipsHaveNarrowEdgeBands) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("n"), 100, 4));  // 8 px: d = 7
    s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("w"), 200, 15));  // 30 px: d = 29
  });
  host.setScale(2.0);
  const int n = host.view->xForFrame(100);
  EXPECT_EQ(host.view->hitTest({n + 2, 60}).edge, 1);
  EXPECT_EQ(host.view->hitTest({n + 3, 60}).edge, 0);
  EXPECT_EQ(host.view->hitTest({n + 5, 60}).edge, 2);
  const int w = host.view->xForFrame(200);
  EXPECT_EQ(host.view->hitTest({w + 6, 60}).edge, 1);
  EXPECT_EQ(host.view->hitTest({w + 7, 60}).edge, 0);
  EXPECT_EQ(host.view->hitTest({w + 23, 60}).edge, 2);
}

TEST(TimelineView, WheelZoomKeepsTheFrameUnderThePointer) {
  HitFixture host;
  // 3000 frames at scale 2 are 6000 px, far wider than the viewport, so the scroll bar has a range
  // to move in.
  host.setSequence([](Sequence& s) { s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("long"), 0, 3000)); });
  host.setScale(2.0);
  // With this offset the pointer at x 600 is over frame (600 + 100 - 168) / 2 = 266.
  host.view->horizontalScrollBar()->setValue(100);
  const QPoint at(600, 60);
  const qint64 before = host.view->frameAtX(at.x());
  QWheelEvent wheel(at, host.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(host.viewport(), &wheel);
  // Each unit of wheel angle multiplies the scale by 1.0015, so one notch of 120 gives about 1.197
  // and the scale becomes about 2.39.
  EXPECT_NEAR(host.view->pixelsPerFrame(), 2.0 * std::pow(1.0015, 120), 1e-9);
  // One frame of slack, because the scroll bar holds whole pixels and cannot always put the frame
  // back exactly.
  EXPECT_NEAR(double(host.view->frameAtX(at.x())), double(before), 1.0);
  EXPECT_TRUE(host.view->zoomedByUser());
  // About 16 more notches reach the upper limit of 40; the rest show that the scale stays there,
  // as does the step by zoomIn.
  for (int i = 0; i < 60; ++i) QApplication::sendEvent(host.viewport(), &wheel);
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 40.0);
  host.view->zoomIn();
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 40.0);
  QWheelEvent out(at, host.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                  Qt::NoScrollPhase, false);
  // From 40 down to 0.01 takes about 47 notches, so 200 run well into the lower limit.
  for (int i = 0; i < 200; ++i) QApplication::sendEvent(host.viewport(), &out);
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 0.01);
}

TEST(TimelineView, WheelWithoutModifiersScrollsExceptOverTheRuler) {
  HitFixture host;
  host.setSequence([](Sequence& s) { s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("long"), 0, 3000)); });
  host.setScale(2.0);
  const QPoint lane(600, 60);
  // A negative sideways angle moves the view towards later frames, one pixel for each unit: -120
  // becomes a scroll value of 120, and the scale does not change.
  QWheelEvent horizontal(lane, host.viewport()->mapToGlobal(lane), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
  QApplication::sendEvent(host.viewport(), &horizontal);
  EXPECT_EQ(host.view->horizontalScrollBar()->value(), 120);
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 2.0);
  // At y 10 the pointer is on the ruler, where the vertical wheel zooms without Ctrl.
  const QPoint ruler(600, 10);
  QWheelEvent overRuler(ruler, host.viewport()->mapToGlobal(ruler), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
  QApplication::sendEvent(host.viewport(), &overRuler);
  EXPECT_GT(host.view->pixelsPerFrame(), 2.0);
}

// Records the regions of the viewport's paint events.
struct PaintRecorder : QObject {
  QRegion painted;
  int paints = 0;
  // Returning false passes the event on, so the viewport still paints as usual while its regions
  // are collected.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      painted += static_cast<QPaintEvent*>(event)->region();
      ++paints;
    }
    return false;
  }
};

TEST(TimelineView, PlayheadMovesRepaintOnlyItsStrips) {
  HitFixture host;
  // Rendering once beforehand gets the first layout done, so that it is not recorded as a repaint
  // caused by the playhead.
  host.grab();
  PaintRecorder recorder;
  host.viewport()->installEventFilter(&recorder);
  recorder.painted = QRegion();
  host.transport.seek(60);  // x 288
  // A widget's update only queues a paint event, so nothing is recorded until the events run.
  QApplication::processEvents();
  ASSERT_FALSE(recorder.painted.isEmpty());
  const int w = host.viewport()->width();
  const int h = host.viewport()->height();
  // The playhead goes from frame 0 at x 168 to frame 60 at x 288. Each place may repaint 14 px to
  // either side over the full height, because the old line must be erased and the new one drawn.
  // The corner above the headers and a band 30 px high under the ruler may repaint as well.
  QRegion allowed(QRect(168 - 14, 0, 28, h));
  allowed += QRect(288 - 14, 0, 28, h);
  allowed += QRect(0, 0, 168, 30);
  allowed += QRect(168, 30, w - 168, 30);
  // Subtracting the allowed areas leaves just what was painted elsewhere, so an empty rest proves
  // that the move stayed cheap.
  EXPECT_TRUE((recorder.painted - allowed).isEmpty()) << "painted outside the playhead strips";
  EXPECT_FALSE(recorder.painted.contains(QPoint(700, 200)));
  EXPECT_TRUE(recorder.painted.contains(QPoint(288, 200)));
  EXPECT_TRUE(recorder.painted.contains(QPoint(168, 200)));
  // Detached while both objects exist; the recorder is declared after the host and so is destroyed
  // first.
  host.viewport()->removeEventFilter(&recorder);
}

// Following the playhead is tied to playing: the same kind of seek leaves the view alone while
// paused, so that a user can look elsewhere. When it follows, the playhead lands 40 px right of
// the headers with most of the width ahead of it. Frame 701 is at 1402 px, hence the scroll value
// of 1362.
TEST(TimelineView, WhilePlayingTheViewScrollsToKeepThePlayheadInside) {
  HitFixture host;
  host.setSequence([](Sequence& s) { s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("long"), 0, 3000)); });
  host.setScale(2.0);
  host.transport.seek(700);  // paused: x 1568 is off the right edge, nothing scrolls
  EXPECT_EQ(host.view->horizontalScrollBar()->value(), 0);
  host.transport.setPlaying(true);
  host.transport.seek(701);
  EXPECT_EQ(host.view->horizontalScrollBar()->value(), 1402 - 40);
  EXPECT_EQ(host.view->xForFrame(701), 168 + 40);
}

TEST(TimelineView, ClipToolTipIsPlainText) {
  TimelineHost host;
  Project project = host.document.project();
  MediaItem media = test::makeMedia(QStringLiteral("m"), 10'000'000);
  // Missing media and a disabled clip each add a line of their own to the tooltip, and this clip
  // has both.
  media.missing = true;
  project.media.push_back(media);
  Clip a = makeClip(QStringLiteral("a"), 0, 30, QStringLiteral("m"));
  a.name = QStringLiteral("A");
  a.enabled = false;
  project.sequence.videoTracks[0].clips.push_back(a);
  Clip b = makeClip(QStringLiteral("b"), 100, 30);
  b.name = QStringLiteral("<b>x</b>");
  project.sequence.videoTracks[0].clips.push_back(b);
  host.setProject(project);
  host.setScale(2.0);
  // x 180 is frame 6, inside clip a. Its 30 frames at 30 fps read as one second.
  EXPECT_EQ(host.view->toolTipText({180, 60}),
            QStringLiteral("A\nStart 00:00:00:00  Duration 00:00:01:00\nSource in 0:00.00\nDisabled\nMEDIA OFFLINE"));
  const QPoint onB(host.view->xForFrame(110), 60);
  QHelpEvent help(QEvent::ToolTip, onB, host.viewport()->mapToGlobal(onB));
  // toolTipText returns raw text, while Qt shows a tooltip that looks like markup as rich text.
  // The event therefore goes through the widget, where the name has to be escaped on its way to
  // the screen.
  QApplication::sendEvent(host.viewport(), &help);
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;"))) << QToolTip::text().toStdString();
  EXPECT_FALSE(QToolTip::text().contains(QStringLiteral("<b>x")));
  // The tooltip belongs to the whole application, so it is hidden before the next test can find
  // it.
  QToolTip::hideText();
}

TEST(TimelineView, HeaderAndRulerToolTips) {
  TimelineHost host;
  // 100.6 % has to show as 101 and 99.4 % further down as 99. Together they pin rounding to the
  // nearest; cutting off the decimals would turn the first into 100.
  host.setSequence([](Sequence& s) { s.audioTracks[0].volume = 1.006; });
  host.setScale(2.0);
  EXPECT_EQ(host.view->toolTipText({100, 140}),
            QStringLiteral("Track volume: 101 %. Drag to make every clip on this track louder or quieter; double-click for 100 %."));
  host.setSequence([](Sequence& s) { s.audioTracks[0].volume = 0.994; });
  host.setScale(2.0);
  EXPECT_TRUE(host.view->toolTipText({100, 140}).startsWith(QStringLiteral("Track volume: 99 %.")));
  EXPECT_EQ(host.view->toolTipText({96, 110}), QStringLiteral("Mute track"));
  EXPECT_EQ(host.view->toolTipText({120, 60}), QStringLiteral("Show / hide track output"));
  host.view->setRenderedRanges({{0, 100, true}, {50, 200, false}});
  const QString ruler = host.view->toolTipText({168 + 120, 8});  // frame 60, in both ranges
  EXPECT_EQ(ruler.count(QLatin1Char('\n')), 2);
  EXPECT_TRUE(host.view->toolTipText({300, 20}).isEmpty());  // lower half of the ruler
  // The playhead stands at frame 0, x 168, only 2 px away, and there the range text gives way.
  EXPECT_TRUE(host.view->toolTipText({170, 8}).isEmpty());   // near the playhead
}

TEST(TimelineView, TrackButtonsAreOneNamedStepEach) {
  TimelineHost host;
  const auto& lanes = host.view->laneLayout();
  // Button 1 is the lock, and button 0 of an audio lane is mute, the same numbers that the hit
  // test returns.
  host.view->toggleTrackButton(lanes[0], 1);
  EXPECT_TRUE(host.document.sequence().videoTracks[0].locked);
  host.view->toggleTrackButton(lanes[0], 1);
  host.view->toggleTrackButton(lanes[1], 0);
  EXPECT_FALSE(host.document.sequence().videoTracks[0].locked);
  EXPECT_TRUE(host.document.sequence().audioTracks[0].muted);
  // Locking and unlocking the same track stay two steps; unlike the volume changes below, they are
  // not merged.
  EXPECT_EQ(host.document.history().texts(),
            QStringList({QStringLiteral("Change Track State"), QStringLiteral("Change Track State"), QStringLiteral("Change Track State")}));
}

TEST(TimelineView, TrackVolumeStepsMergePerTrackAndSkipNoChange) {
  TimelineHost host;
  // The track is at 1.0 already, so setting that value must not leave an empty step in the
  // history.
  host.view->setTrackVolume(0, 1.0);
  EXPECT_EQ(host.steps(), 0);
  host.view->setTrackVolume(0, 1.2);
  host.view->setTrackVolume(0, 1.3);
  // The second change joins the first one's step, so a drag over many values is undone at once.
  EXPECT_EQ(host.steps(), 1);
  EXPECT_EQ(host.document.history().undoText(), QStringLiteral("Track Volume"));
  EXPECT_DOUBLE_EQ(host.document.sequence().audioTracks[0].volume, 1.3);
}

TEST(TimelineView, DeletingAnEmptyTrackRenumbersTheOthers) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.addTrack(0);
    s.addTrack(0);
    s.addTrack(1);
    s.audioTracks[1].name = QStringLiteral("Music & FX");
    s.videoTracks[2].clips.push_back(makeClip(QStringLiteral("c"), 0, 10));
  });
  // The first argument is the kind, 0 for video and 1 for audio, the second the index within that
  // kind. Removing the empty V2 moves V3 to index 1, and its default name follows its new place.
  EXPECT_TRUE(host.view->deleteTrack(0, 1));
  const auto& v = host.document.sequence().videoTracks;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].name, QStringLiteral("V1"));
  EXPECT_EQ(v[1].name, QStringLiteral("V2"));
  EXPECT_EQ(v[1].clips.size(), 1u);  // the former V3 keeps its clip
  EXPECT_EQ(host.document.history().undoText(), QStringLiteral("Delete Track"));
  // Index 1 is now the former V3, whose clip makes the view refuse the deletion.
  EXPECT_FALSE(host.view->deleteTrack(0, 1));  // holds a clip
  EXPECT_TRUE(host.view->deleteTrack(1, 0));
  EXPECT_EQ(host.document.sequence().audioTracks[0].name, QStringLiteral("Music & FX"));  // own name kept
  // The track left over is empty, so it is being the last one of its kind that keeps it.
  EXPECT_FALSE(host.view->deleteTrack(1, 0));  // the last audio track stays
}

}  // namespace
}  // namespace kd
