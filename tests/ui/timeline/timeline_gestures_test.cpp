// Clip gestures with real mouse events on the offscreen view: selection, moves, trims, rolls,
// slips, slides, snapping, the rubber band, the ruler and the track-volume drag. Each edit must be
// one named undo step, and a refused or undone gesture none.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "tests/ui/timeline/timeline_fixture.h"

namespace kd {
namespace {

using test::makeClip;
using test::makeMedia;
using test::TimelineHost;

// A move of the pointer with the left button held and the given keys.
void moveTo(QWidget* viewport, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // No button changes state in a move, so the event's own button is NoButton and the held one goes
  // into the buttons mask. It is built by hand because QTest::mouseMove takes no modifiers.
  // sendEvent delivers it before returning, so a check can follow on the next line.
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::NoButton, Qt::LeftButton, mods);
  QApplication::sendEvent(viewport, &move);
}

// Presses, moves to the halfway point, moves to the end and releases there. The keys of the press
// are separate from those of the moves and the release, so a caller can let a key go in the middle
// of the gesture. Positions are in viewport pixels.
void drag(QWidget* viewport, QPoint from, QPoint to, Qt::KeyboardModifiers pressMods, Qt::KeyboardModifiers mods) {
  QTest::mousePress(viewport, Qt::LeftButton, pressMods, from);
  moveTo(viewport, (from + to) / 2, mods);
  moveTo(viewport, to, mods);
  QTest::mouseRelease(viewport, Qt::LeftButton, mods, to);
}

// A missing id gives the shared empty clip, so a check has something to compare and does not read
// through a null pointer.
const Clip& clipOf(const ProjectDocument& doc, const char* id) {
  static const Clip none;
  const Clip* c = doc.sequence().findClip(QString::fromLatin1(id));
  return c ? *c : none;
}

// Covers both ends of a move: one that lands elsewhere is pushed as a step, one that returns to
// its origin is dropped.
TEST(TimelineGestures, DraggingAClipMovesItAsOneStep) {
  TimelineHost host;
  host.setSequence([](Sequence& s) { s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("c"), 100, 50)); });
  // Besides the zoom this puts the scroll bar at 0. The pixel positions below depend on both:
  // frame 100 is at 168 + 2 x 100 = 368.
  host.setScale(2.0);
  // The press is 40 px into the clip, clear of its edges, so it moves and does not trim. 40 px to
  // the right at scale 2 is 20 frames, from 100 to 120.
  drag(host.viewport(), {408, 60}, {448, 60}, Qt::NoModifier, Qt::NoModifier);
  EXPECT_EQ(clipOf(host.document, "c").start, 120);
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Move Clip")});
  EXPECT_FALSE(host.view->hasPreview());
  // Taken back to where it started before the release: nothing is pushed.
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, {448, 60});
  moveTo(host.viewport(), {500, 60});
  // The preview has to be up here, or the return to the origin below would prove nothing about
  // dropping a running drag.
  EXPECT_TRUE(host.view->hasPreview());
  moveTo(host.viewport(), {448, 60});
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, {448, 60});
  EXPECT_EQ(clipOf(host.document, "c").start, 120);
  // The one step is the move from the first drag.
  EXPECT_EQ(host.steps(), 1);
}

// V1: a 0..100 (linked to a' on A1), b 100..200 (linked to b'), c 200..240 alone; the media is 10 s
// long, b starts 5 s into it and c 2 s, so every trim, roll, slip and slide has room. A marker at
// 400 is a snap target. Scale 2: x = 168 + 2 x frame; V1 is at y 30..93, A1 at y 100..147.
struct EditFixture : TimelineHost {
  // Edits a copy of the project and hands it back in one go, which leaves the history empty, so a
  // test counts only the steps of its own gestures.
  EditFixture() {
    Project p = document.project();
    p.media.push_back(makeMedia(QStringLiteral("m"), 10'000'000));
    Sequence& s = p.sequence;
    const QString m = QStringLiteral("m");
    Clip b = makeClip(QStringLiteral("b"), 100, 100, m, QStringLiteral("L2"));
    b.sourceInUs = 5'000'000;
    Clip c = makeClip(QStringLiteral("c"), 200, 40, m);
    c.sourceInUs = 2'000'000;
    s.videoTracks[0].clips = {makeClip(QStringLiteral("a"), 0, 100, m, QStringLiteral("L1")), b, c};
    Clip a2 = makeClip(QStringLiteral("a'"), 0, 100, m, QStringLiteral("L1"));
    // Copied after the source offset is set, so b' has the same link, place and source offset as b
    // and only its id differs.
    Clip b2 = b;
    b2.id = QStringLiteral("b'");
    s.audioTracks[0].clips = {a2, b2};
    s.markers.push_back({QStringLiteral("mk"), 400, QStringLiteral("M"), QString(), QStringLiteral("#e0a33a")});
    setProject(p);
    setScale(2.0);
  }
  // Holds only at scale 2 with the view scrolled to the left end, as the constructor leaves it. A
  // test that changes the zoom can't use it afterwards.
  static int x(qint64 frame) { return 168 + 2 * int(frame); }
};

// Runs each drag on its own fixture and compares the edited clips, the history and the preview. To
// add a gesture, add a row; the keys, the lock and the expected step name are all part of it.
TEST(TimelineGestures, EditDragTable) {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  using X = EditFixture;
  struct Row {
    const char* what;
    QPoint from, to;
    // Keys at the press, then keys during the moves and at the release.
    Qt::KeyboardModifiers pressMods, mods;
    bool lockV1;
    const char* label;  // empty: no step
    std::function<void(const ProjectDocument&)> check;
  };
  // Trims and rolls press 2 px inside a clip's edge, while moves, slips and slides press in its
  // body. The snapping rows drag c by 197 or 157 frames, which would leave its start or its end at
  // 397. That is 3 frames, or 6 px, short of the marker at 400, so the clip is pulled onto it;
  // with Shift it stays at 397.
  const Row rows[] = {
      {"trim the end of c", {X::x(240) - 2, 60}, {X::x(260) - 2, 60}, none, none, false, "Trim Clip",
       [](const ProjectDocument& d) { EXPECT_EQ(clipOf(d, "c").end(), 260); }},
      {"trim the start of b with its sound", {X::x(100) + 2, 60}, {X::x(110) + 2, 60}, none, none, false, "Trim Clip",
       [](const ProjectDocument& d) {
         EXPECT_EQ(clipOf(d, "b").start, 110);
         EXPECT_EQ(clipOf(d, "b'").start, 110);
         // The start moved 10 frames later, so the clip also begins 10 frames later in its media:
         // at 30 fps that is 333,333 microseconds. Without this shift the picture would slide
         // under the cut.
         EXPECT_EQ(clipOf(d, "b").sourceInUs, 5'000'000 + 333'333);
       }},
      {"Alt trims b alone", {X::x(100) + 2, 60}, {X::x(110) + 2, 60}, alt, alt, false, "Trim Clip",
       [](const ProjectDocument& d) {
         EXPECT_EQ(clipOf(d, "b").start, 110);
         // With Alt the linked sound keeps its old start.
         EXPECT_EQ(clipOf(d, "b'").start, 100);
       }},
      {"Ctrl rolls the cut between a and b", {X::x(100) + 2, 60}, {X::x(110) + 2, 60}, ctrl, ctrl, false, "Roll Cut",
       [](const ProjectDocument& d) {
         // A roll moves both sides of the cut together, so no gap opens, and the outer end of b
         // stays where it was. The linked sound follows.
         EXPECT_EQ(clipOf(d, "a").end(), 110);
         EXPECT_EQ(clipOf(d, "b").start, 110);
         EXPECT_EQ(clipOf(d, "b").end(), 200);
         EXPECT_EQ(clipOf(d, "a'").end(), 110);
       }},
      {"Ctrl let go before the release trims", {X::x(100) + 2, 60}, {X::x(110) + 2, 60}, ctrl, none, false, "Trim Clip",
       [](const ProjectDocument& d) {
         // The keys held at the end decide, not those of the press: a keeps its end at 100, and
         // the trimmed b leaves a gap from 100 to 110.
         EXPECT_EQ(clipOf(d, "a").end(), 100);
         EXPECT_EQ(clipOf(d, "b").start, 110);
       }},
      {"Ctrl+Alt slips c", {X::x(220), 60}, {X::x(230), 60}, ctrl | alt, ctrl | alt, false, "Slip Clip",
       [](const ProjectDocument& d) {
         // A slip changes only which part of the media is shown; the place and the length on the
         // track stay.
         EXPECT_EQ(clipOf(d, "c").start, 200);
         EXPECT_EQ(clipOf(d, "c").duration, 40);
         EXPECT_EQ(clipOf(d, "c").sourceInUs, 2'000'000 - 333'333);  // dragged right: an earlier part
       }},
      {"Ctrl+Alt+Shift slides b", {X::x(150), 60}, {X::x(160), 60}, ctrl | alt | shift, ctrl | alt | shift, false,
       "Slide Clip",
       [](const ProjectDocument& d) {
         // A slide moves b and lets its neighbours absorb the change: a grows by 10 frames at its
         // end, c loses 10 at its start, and the end of c stays at 240.
         EXPECT_EQ(clipOf(d, "b").start, 110);
         EXPECT_EQ(clipOf(d, "a").end(), 110);
         EXPECT_EQ(clipOf(d, "c").start, 210);
         EXPECT_EQ(clipOf(d, "c").end(), 240);
       }},
      {"into the ruler: onto a new track", {X::x(150), 60}, {X::x(150), 20}, none, none, false, "Move Clips",
       [](const ProjectDocument& d) {
         // The drop at y 20 is above V1, which starts at y 30, so a second video track appears for
         // b. The sizes are asserted first because the next checks index into them.
         ASSERT_EQ(d.sequence().videoTracks.size(), 2u);
         ASSERT_EQ(d.sequence().videoTracks[1].clips.size(), 1u);
         EXPECT_EQ(d.sequence().videoTracks[1].clips[0].id, QStringLiteral("b"));
         EXPECT_EQ(clipOf(d, "b").start, 100);
       }},
      {"the start snaps to the marker", {X::x(220), 60}, {X::x(220 + 197), 60}, none, none, false, "Move Clip",
       [](const ProjectDocument& d) { EXPECT_EQ(clipOf(d, "c").start, 400); }},
      {"the end snaps to the marker", {X::x(220), 60}, {X::x(220 + 157), 60}, none, none, false, "Move Clip",
       [](const ProjectDocument& d) { EXPECT_EQ(clipOf(d, "c").end(), 400); }},
      {"Shift turns snapping off", {X::x(220), 60}, {X::x(220 + 197), 60}, shift, shift, false, "Move Clip",
       [](const ProjectDocument& d) { EXPECT_EQ(clipOf(d, "c").start, 397); }},
      {"a clip on a locked track does not move", {X::x(220), 60}, {X::x(260), 60}, none, none, true, "",
       [](const ProjectDocument& d) { EXPECT_EQ(clipOf(d, "c").start, 200); }},
      {"a clip on a locked track is not trimmed", {X::x(240) - 2, 60}, {X::x(260) - 2, 60}, none, none, true, "",
       [](const ProjectDocument& d) { EXPECT_EQ(clipOf(d, "c").end(), 240); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new fixture for each row, so no row sees the edits or the history of the one before.
    EditFixture host;
    if (row.lockV1) {
      // Locking through setSequence also clears the history, so the lock itself does not count as
      // a step.
      host.setSequence([](Sequence& s) { s.videoTracks[0].locked = true; });
      host.setScale(2.0);
    }
    drag(host.viewport(), row.from, row.to, row.pressMods, row.mods);
    row.check(host.document);
    const QString label = QString::fromLatin1(row.label);
    // An empty label must become an empty list; a list holding one empty string would stand for a
    // step without a name.
    EXPECT_EQ(host.document.history().texts(), label.isEmpty() ? QStringList() : QStringList{label});
    EXPECT_FALSE(host.view->hasPreview());
  }
}

TEST(TimelineGestures, MoveStatusTellsWhatHappens) {
  EditFixture host;
  QStringList messages;
  QObject::connect(host.view.get(), &TimelineView::statusMessage, [&](const QString& m) { messages << m; });
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, {EditFixture::x(220), 60});
  moveTo(host.viewport(), {EditFixture::x(230), 60});
  // The start goes from frame 200 to 210, which is 7 seconds at 30 fps.
  EXPECT_EQ(messages.last(), QStringLiteral("Move +10 frames  (start 00:00:07:00)"));
  // The pointer stays where it is and only the key changes, so the message must follow the
  // modifiers of each move and not just the distance.
  moveTo(host.viewport(), {EditFixture::x(230), 60}, Qt::ControlModifier);
  EXPECT_TRUE(messages.last().endsWith(QStringLiteral("  -  overwrites what lies there")));
  moveTo(host.viewport(), {EditFixture::x(220), 20});
  EXPECT_EQ(messages.last(), QStringLiteral("Let go to put it on a new track"));
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, {EditFixture::x(220), 20});
  // The release sends an empty message, which clears the status line.
  EXPECT_EQ(messages.last(), QString());
}

TEST(TimelineGestures, ClickSelection) {
  EditFixture host;
  auto click = [&](QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::mouseClick(host.viewport(), Qt::LeftButton, mods, p); };
  const QPoint onB(EditFixture::x(150), 60);
  const QPoint onC(EditFixture::x(220), 60);
  click(onB);
  // A plain click takes the linked partner along; the Alt click that follows picks the one clip.
  EXPECT_EQ(host.document.selection(), (QSet<QString>{QStringLiteral("b"), QStringLiteral("b'")}));
  click(onB, Qt::AltModifier);
  EXPECT_EQ(host.document.selection(), QSet<QString>{QStringLiteral("b")});
  click(onC, Qt::ShiftModifier);
  EXPECT_EQ(host.document.selection(), (QSet<QString>{QStringLiteral("b"), QStringLiteral("c")}));
  // c is already selected here, so Ctrl takes it out again.
  click(onC, Qt::ControlModifier);
  EXPECT_EQ(host.document.selection(), QSet<QString>{QStringLiteral("b")});
  // A click on a clip of a larger selection narrows it to that clip's group on release.
  click(onC, Qt::ShiftModifier);
  // The press must leave the selection of b and c whole, because it could be the start of a drag
  // that moves both. Only a release without a drag narrows it.
  click(onC);
  EXPECT_EQ(host.document.selection(), QSet<QString>{QStringLiteral("c")});
  click({EditFixture::x(600), 60});
  EXPECT_TRUE(host.document.selection().isEmpty());
  // Selecting is not an edit, so none of these clicks adds a step.
  EXPECT_EQ(host.steps(), 0);
}

TEST(TimelineGestures, DraggingFromASelectionMovesItAll) {
  EditFixture host;
  host.document.setSelection({QStringLiteral("b"), QStringLiteral("b'"), QStringLiteral("c")});
  drag(host.viewport(), {EditFixture::x(220), 60}, {EditFixture::x(250), 60}, Qt::NoModifier, Qt::NoModifier);
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Move Clips")});
  // The distance is read from c and not fixed at 30 frames, since snapping may shift the drop by a
  // little. What matters is that b and b' move by the same amount as c.
  const qint64 moved = clipOf(host.document, "c").start - 200;
  EXPECT_GT(moved, 0);
  EXPECT_EQ(clipOf(host.document, "b").start, 100 + moved);
  EXPECT_EQ(clipOf(host.document, "b'").start, 100 + moved);
}

TEST(TimelineGestures, RubberBandSkipsLockedTracksAndAddsPartners) {
  EditFixture host;
  host.setSequence([](Sequence& s) {
    s.addTrack(0);
    s.videoTracks[1].locked = true;
    s.videoTracks[1].clips.push_back(makeClip(QStringLiteral("locked"), 200, 100));
  });
  host.setScale(2.0);
  // V2 is on top now (y 30..93), V1 below it. From empty V2 space over the locked clip and V1.
  const int v1 = host.view->lanePoint(0, 0, 0).y();
  // The band runs over frames 20 to 250 and from V2 down into V1. It crosses the locked clip,
  // which starts at 200, yet that one is left out. The audio partners a' and b' lie below the band
  // and come in through their links.
  drag(host.viewport(), {EditFixture::x(20), 40}, {EditFixture::x(250), v1}, Qt::NoModifier, Qt::NoModifier);
  EXPECT_EQ(host.document.selection(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("a'"), QStringLiteral("b"),
                                                      QStringLiteral("b'"), QStringLiteral("c")}));
  // With Shift the earlier selection stays.
  host.document.setSelection({QStringLiteral("c")});
  // Frames 20 to 40 lie inside a alone, so a and its partner join c. The history check below also
  // shows that this drag moved no clip.
  drag(host.viewport(), {EditFixture::x(20), v1}, {EditFixture::x(40), v1 + 5}, Qt::ShiftModifier, Qt::ShiftModifier);
  EXPECT_EQ(host.document.selection(),
            (QSet<QString>{QStringLiteral("a"), QStringLiteral("a'"), QStringLiteral("c")}));
  EXPECT_EQ(host.steps(), 0);
}

TEST(TimelineGestures, RulerScrubSnapsAndZoomDragScales) {
  EditFixture host;
  // Frame 98 is 4 px from the cut at 100, near enough to snap; with Shift the same click gives the
  // exact frame.
  QTest::mouseClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {EditFixture::x(98), 25});
  EXPECT_EQ(host.transport.position(), 100);  // snapped to the cut
  QTest::mouseClick(host.viewport(), Qt::LeftButton, Qt::ShiftModifier, {EditFixture::x(98), 25});
  EXPECT_EQ(host.transport.position(), 98);
  // A click in the zoom band seeks too.
  QTest::mouseClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {EditFixture::x(300), 8});
  EXPECT_EQ(host.transport.position(), 300);
  // A drag there of 120 px to the right doubles the zoom around the press.
  const QPoint press(EditFixture::x(50), 8);
  // Read before the zoom changes, to compare with the frame at the same x afterwards.
  const qint64 frameUnder = host.view->frameAtX(press.x());
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, press);
  moveTo(host.viewport(), press + QPoint(60, 0));
  moveTo(host.viewport(), press + QPoint(120, 0));
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, press + QPoint(120, 0));
  EXPECT_DOUBLE_EQ(host.view->pixelsPerFrame(), 4.0);
  // The frame under the press stays put while the scale goes from 2 to 4, so the view has to
  // scroll: frame 50 was at x 268 and would now be at 368. One frame of slack allows for rounding.
  EXPECT_NEAR(double(host.view->frameAtX(press.x())), double(frameUnder), 1.0);
  // Unlike a click, a zoom drag must leave the playhead alone.
  EXPECT_EQ(host.transport.position(), 300);
}

TEST(TimelineGestures, TrackVolumeDragIsOneStepPerDrag) {
  EditFixture host;
  const int y = 140;
  // Zone 4 is the volume strip in the track header. Asserting it first tells a changed header
  // layout apart from a broken drag.
  ASSERT_EQ(host.view->hitTest({99, y}).zone, 4);
  drag(host.viewport(), {99, y}, {130, y}, Qt::NoModifier, Qt::NoModifier);
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Track Volume")});
  EXPECT_DOUBLE_EQ(host.document.sequence().audioTracks[0].volume, volumeAtX(130));
  // A second drag on the same track must not merge with the first, so that each can be undone by
  // itself.
  drag(host.viewport(), {130, y}, {60, y}, Qt::NoModifier, Qt::NoModifier);
  EXPECT_EQ(host.steps(), 2);
  EXPECT_DOUBLE_EQ(host.document.sequence().audioTracks[0].volume, volumeAtX(60));
  // A press that changes nothing pushes nothing.
  QTest::mouseClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {60, y});
  EXPECT_EQ(host.steps(), 2);
}

TEST(TimelineGestures, HeaderButtonsToggleWithAClick) {
  EditFixture host;
  // Both points lie left of x 168, in the track headers: the lock button of V1, then the mute
  // button of A1. Each toggle is a step of its own.
  QTest::mouseClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {146, 60});
  EXPECT_TRUE(host.document.sequence().videoTracks[0].locked);
  QTest::mouseClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {102, 116});
  EXPECT_TRUE(host.document.sequence().audioTracks[0].muted);
  EXPECT_EQ(host.steps(), 2);
}

TEST(TimelineGestures, SplitButtonAsksForASplit) {
  EditFixture host;
  // The split button sits on the clip at the playhead, so the playhead is put inside b first.
  // Without that the click would land on the plain clip body.
  host.transport.seek(150);
  int splits = 0;
  QObject::connect(host.view.get(), &TimelineView::splitRequested, [&] { ++splits; });
  QTest::mouseClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {EditFixture::x(150), 44});
  EXPECT_EQ(splits, 1);
  // The view only sends the request; it does not cut the clip itself.
  EXPECT_EQ(host.steps(), 0);
}

TEST(TimelineGestures, SlipShowsItsPreviewAndPutsThePlayheadBack) {
  EditFixture host;
  host.transport.seek(50);  // outside c: the slip seeks to c's start while it runs
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, {EditFixture::x(220), 60});
  // The press alone already seeks, before any move, because frame 50 would not show the clip being
  // slipped.
  EXPECT_EQ(host.transport.position(), 200);
  moveTo(host.viewport(), {EditFixture::x(230), 60}, Qt::ControlModifier | Qt::AltModifier);
  // While the drag runs, the changed project goes to the transport as a preview. Asserted because
  // the next line reads through it.
  ASSERT_TRUE(host.transport.previewProject());
  EXPECT_EQ(host.transport.previewProject()->sequence.findClip(QStringLiteral("c"))->sourceInUs, 2'000'000 - 333'333);
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, {EditFixture::x(230), 60});
  // The release has to withdraw the preview and also restore the playhead to where it was before
  // the press.
  EXPECT_FALSE(host.transport.previewProject());
  EXPECT_EQ(host.transport.position(), 50);
}

}  // namespace
}  // namespace kd
