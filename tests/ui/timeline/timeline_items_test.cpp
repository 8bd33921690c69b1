// Items on the timeline: transition length drags, subtitle drags and double clicks, keyframe column
// drags, the context menus and the marker editor.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "tests/ui/timeline/timeline_fixture.h"

namespace kd {
namespace {

using test::makeClip;
using test::TimelineHost;

void moveTo(QWidget* viewport, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // A move with the left button held, which is what makes it part of a drag. It is handled before
  // the call returns, so a test can look at the preview straight away.
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::NoButton, Qt::LeftButton, mods);
  QApplication::sendEvent(viewport, &move);
}

// Opens the context menu at a point and hands the menu that pops up to `look` before closing it.
// Returns false when no menu opened.
bool withContextMenu(QWidget* viewport, QPoint pos, const std::function<void(QMenu*)>& look) {
  bool opened = false;
  QTimer shot;  // dies with the call: a shot that never ran must not run in a later one
  shot.setSingleShot(true);
  QObject::connect(&shot, &QTimer::timeout, [&] {
    // A menu that runs its own event loop keeps the sendEvent call below from returning, so this
    // has to run from the timer, inside that loop. Closing the menu is what lets the loop end.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    opened = true;
    // A failed ASSERT inside `look` returns only from that function, so the menu is still closed
    // afterwards.
    look(menu);
    menu->close();
  });
  // Started before the event goes out; afterwards would be too late for a menu that blocks.
  shot.start(0);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
  QApplication::sendEvent(viewport, &event);
  // Lets the shot run when the menu did not block or did not open at all.
  QApplication::processEvents();
  return opened;
}

// Gives the menu's texts in order, with separators as "-", so one comparison covers both the
// entries and their grouping.
QStringList entries(const QMenu* menu) {
  QStringList out;
  for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

// Compares the raw text, so a mnemonic or a doubled ampersand must be spelled as it is in the
// menu. Gives null when there is no such entry.
QAction* entry(const QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Clips 0-60 and 60-120 on V1 with a centred 30-frame crossfade on the cut; scale 2, so the
// transition covers x 258..317.
struct TransitionFixture : TimelineHost {
  TransitionFixture() {
    setSequence([](Sequence& s) {
      s.videoTracks[0].clips = {makeClip(QStringLiteral("a"), 0, 60), makeClip(QStringLiteral("b"), 60, 60)};
      Transition t;
      t.id = QStringLiteral("t");
      t.from = QStringLiteral("a");
      t.to = QStringLiteral("b");
      // Half lies on each side of the cut at 60, so it spans frames 45 to 75.
      t.duration = 30;
      s.videoTracks[0].transitions = {t};
    });
    setScale(2.0);
  }
  // Reads the document and not the preview, so it keeps the old value while a drag is running.
  qint64 duration() const { return document.sequence().videoTracks[0].transitions[0].duration; }
};

// Drags the end of the transition and follows the length through the preview, the document and the
// history.
TEST(TimelineItems, TransitionEdgeDragChangesItsDuration) {
  TransitionFixture host;
  // The end of the transition is at x 318, so 315 is inside its edge band. Zone 7 is a transition
  // and edge 2 its end.
  EXPECT_EQ(host.view->hitTest({315, 60}).zone, 7);
  EXPECT_EQ(host.view->hitTest({315, 60}).edge, 2);
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, {315, 60});
  EXPECT_EQ(host.document.selection(), QSet<QString>{QStringLiteral("t")});
  moveTo(host.viewport(), {300, 60});
  // The transition stays centred on the cut, so an end 10 frames after it means 10 frames before
  // it as well: 20 in all.
  moveTo(host.viewport(), {168 + 2 * 70, 60});  // 10 frames after the cut
  ASSERT_TRUE(host.view->hasPreview());
  EXPECT_EQ(host.view->shownSequence().videoTracks[0].transitions[0].duration, 20);
  // The document must not change before the release; up to then only the preview has the new
  // length.
  EXPECT_EQ(host.duration(), 30);
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, {168 + 2 * 70, 60});
  EXPECT_EQ(host.duration(), 20);
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Change Transition Duration")});
  // Back where it was at the press: no step.
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, {168 + 2 * 70 - 2, 60});
  // The transition now ends at frame 70. The drag goes out to 80, which would be 40 frames long,
  // and comes back to 70, so the length at the release equals the one at the press.
  moveTo(host.viewport(), {168 + 2 * 80, 60});
  moveTo(host.viewport(), {168 + 2 * 70, 60});
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, {168 + 2 * 70, 60});
  EXPECT_EQ(host.steps(), 1);
}

TEST(TimelineItems, LockedTrackTransitionsOnlySelect) {
  TransitionFixture host;
  // Replacing the sequence clears the history, so the lock is not counted below.
  host.setSequence([](Sequence& s) { s.videoTracks[0].locked = true; });
  host.setScale(2.0);
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, {315, 60});
  moveTo(host.viewport(), {340, 60});
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, {340, 60});
  EXPECT_EQ(host.duration(), 30);
  EXPECT_EQ(host.steps(), 0);
  // x 288 is the cut at frame 60, the middle of the transition. The menu still opens on a locked
  // track, but the delete entry is disabled.
  EXPECT_TRUE(withContextMenu(host.viewport(), {288, 60}, [](QMenu* menu) {
    EXPECT_FALSE(entry(menu, QStringLiteral("Delete Transition"))->isEnabled());
  }));
}

TEST(TimelineItems, TransitionMenuOnAudioOffersOnlyCrossfade) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.audioTracks[0].clips = {makeClip(QStringLiteral("a"), 0, 60), makeClip(QStringLiteral("b"), 60, 60)};
    Transition t;
    t.id = QStringLiteral("t");
    t.from = QStringLiteral("a");
    t.to = QStringLiteral("b");
    s.audioTracks[0].transitions = {t};
  });
  host.setScale(2.0);
  // The height of the lane is asked from the view, so the test does not depend on the video lane
  // above it.
  const int y = host.view->lanePoint(1, 0, 0).y();
  EXPECT_TRUE(withContextMenu(host.viewport(), {288, y}, [](QMenu* menu) {
    const QStringList items = entries(menu);
    // The first entry has to be the type submenu, since the next line opens it. If it is not, the
    // function stops here and the menu is still closed.
    ASSERT_EQ(items.first(), QStringLiteral("Transition Type"));
    EXPECT_EQ(menu->actions().first()->menu()->actions().size(), 1);
    EXPECT_TRUE(items.contains(QStringLiteral("Delete Transition")));
  }));
}

struct SubtitleFixture : TimelineHost {
  explicit SubtitleFixture(bool locked = false) {
    // The one subtitle runs from frame 30 to 60, which is x 228 to 288 at scale 2.
    setSequence([locked](Sequence& s) {
      SubtitleTrack t = SubtitleTrack::makeNew();
      t.locked = locked;
      t.items = {{QStringLiteral("s1"), 30, 60, QStringLiteral("One")}};
      s.subtitleTracks = {t};
    });
    setScale(2.0);
  }
  // The middle of the top lane: 30 px of ruler and half of the 34 px subtitle lane.
  int laneY() const { return 30 + 17; }
};

TEST(TimelineItems, DoubleClickOnASubtitleLaneAddsASubtitle) {
  SubtitleFixture host;
  QTest::mouseDClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {168 + 2 * 90, host.laneY()});
  const auto& items = host.document.sequence().subtitleTracks[0].items;
  // Asserted because the checks that follow read the second item.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].start, 90);
  // A new subtitle starts at the clicked frame and lasts 60 frames.
  EXPECT_EQ(items[1].end, 150);
  EXPECT_EQ(items[1].text, QStringLiteral("New subtitle"));
  // The id is made during the edit, so it is read from the item. The new subtitle becomes the
  // whole selection.
  EXPECT_EQ(host.document.selection(), QSet<QString>{items[1].id});
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Add Subtitle")});

  // On a locked lane the double click adds nothing, and the menu shows the same action disabled.
  SubtitleFixture locked(true);
  QTest::mouseDClick(locked.viewport(), Qt::LeftButton, Qt::NoModifier, {168 + 2 * 90, locked.laneY()});
  EXPECT_EQ(locked.document.sequence().subtitleTracks[0].items.size(), 1u);
  EXPECT_EQ(locked.steps(), 0);
  EXPECT_TRUE(withContextMenu(locked.viewport(), {168 + 2 * 90, locked.laneY()}, [](QMenu* menu) {
    EXPECT_FALSE(entry(menu, QStringLiteral("Add Subtitle Here"))->isEnabled());
  }));
}

TEST(TimelineItems, SubtitleDragsMoveAndTrimAsOneStep) {
  SubtitleFixture host;
  // Body: 30..60 is x 228..288; drag it 20 frames right.
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, {258, host.laneY()});
  // Shift keeps snapping off, so the pixels translate exactly: 40 px in all is 20 frames, from
  // 30..60 to 50..80.
  moveTo(host.viewport(), {278, host.laneY()}, Qt::ShiftModifier);
  moveTo(host.viewport(), {298, host.laneY()}, Qt::ShiftModifier);
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::ShiftModifier, {298, host.laneY()});
  const SubtitleItem& item = host.document.sequence().subtitleTracks[0].items[0];
  EXPECT_EQ(item.start, 50);
  EXPECT_EQ(item.end, 80);
  // The start edge past the end leaves one frame.
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, {268 + 1, host.laneY()});
  moveTo(host.viewport(), {400, host.laneY()}, Qt::ShiftModifier);
  moveTo(host.viewport(), {500, host.laneY()}, Qt::ShiftModifier);
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::ShiftModifier, {500, host.laneY()});
  // x 500 is frame 166, far beyond the end at 80. The start stops one frame before the end, so the
  // subtitle can neither vanish nor turn around.
  EXPECT_EQ(host.document.sequence().subtitleTracks[0].items[0].start, 79);
  // Two drags of the same item give two steps, even though they share a name.
  EXPECT_EQ(host.document.history().texts(),
            QStringList({QStringLiteral("Change Subtitle Timing"), QStringLiteral("Change Subtitle Timing")}));
}

struct KeyframeFixture : TimelineHost {
  explicit KeyframeFixture(bool locked = false) {
    setSequence([locked](Sequence& s) {
      Clip c = makeClip(QStringLiteral("c"), 100, 60);
      // Key frames count from the start of the clip, so 10 and 40 are frames 110 and 140 of the
      // sequence. Both properties have a key at 10 and share one column there; only opacity has
      // one at 40.
      c.keyframes[QStringLiteral("transform.opacity")].keys = {{10, 0.0}, {40, 1.0}};
      c.keyframes[QStringLiteral("transform.scaleX")].keys = {{10, 1.0}};
      s.videoTracks[0].clips = {c};
      s.videoTracks[0].locked = locked;
    });
    document.setSelection({QStringLiteral("c")});
    setScale(2.0);
  }
  // Finds where the view draws the column at a clip-local frame, so the tests press on the real
  // mark. Lane 0 is V1 here, as there are no subtitle tracks. Without a mark at that frame it
  // gives the point (0, 0).
  QPoint mark(qint64 local) const {
    const Clip& c = document.sequence().videoTracks[0].clips[0];
    for (const auto& m : view->keyframeMarks(c, view->laneLayout()[0]))
      if (m.localFrame == local) return {m.x, m.y};
    return {};
  }
};

TEST(TimelineItems, KeyframeColumnDragMovesEveryKeyAtThatFrame) {
  KeyframeFixture host;
  const QPoint at = host.mark(10);
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(host.transport.position(), 110);  // the press seeks to the mark
  moveTo(host.viewport(), at + QPoint(10, 0));
  // 20 px at scale 2 is 10 frames, so the keys go from 10 to 20.
  moveTo(host.viewport(), at + QPoint(20, 0));
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(20, 0));
  const Clip& c = host.document.sequence().videoTracks[0].clips[0];
  EXPECT_EQ(c.keyframes.at(QStringLiteral("transform.opacity")).keys[0].frame, 20);
  // The scale key was in the same column and has to move along, in the same single step.
  EXPECT_EQ(c.keyframes.at(QStringLiteral("transform.scaleX")).keys[0].frame, 20);
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Move Keyframes")});
}

TEST(TimelineItems, KeyframesOnALockedTrackStayPut) {
  KeyframeFixture host(true);
  QStringList messages;
  QObject::connect(host.view.get(), &TimelineView::statusMessage, [&](const QString& m) { messages << m; });
  const QPoint at = host.mark(10);
  QTest::mousePress(host.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  moveTo(host.viewport(), at + QPoint(20, 0));
  QTest::mouseRelease(host.viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(20, 0));
  EXPECT_EQ(host.steps(), 0);
  // The refused drag tells the user why, naming the track.
  EXPECT_TRUE(messages.contains(QStringLiteral("Track V1 is locked.")));
  EXPECT_TRUE(withContextMenu(host.viewport(), at, [](QMenu* menu) {
    EXPECT_FALSE(entry(menu, QStringLiteral("Delete Keyframes"))->isEnabled());
  }));
}

TEST(TimelineItems, KeyframeMenuCopiesAndPastesAtThePlayhead) {
  KeyframeFixture host;
  // The column at 40 holds just the opacity key with value 1.0, so that is all that gets copied.
  const QPoint at = host.mark(40);
  EXPECT_TRUE(withContextMenu(host.viewport(), at, [](QMenu* menu) {
    // Nothing has been copied yet, so there is nothing to paste.
    EXPECT_FALSE(entry(menu, QStringLiteral("Paste Keyframes at Playhead"))->isEnabled());
    entry(menu, QStringLiteral("Copy Keyframes"))->trigger();
  }));
  // Frame 110 is frame 10 of the clip, where opacity already has a key with value 0.0.
  host.transport.seek(110);
  EXPECT_TRUE(withContextMenu(host.viewport(), at, [](QMenu* menu) {
    QAction* paste = entry(menu, QStringLiteral("Paste Keyframes at Playhead"));
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
  }));
  const auto& opacity = host.document.sequence().videoTracks[0].clips[0].keyframes.at(QStringLiteral("transform.opacity")).keys;
  // Still two keys: pasting onto an occupied frame replaces the key there and does not add a
  // second one.
  ASSERT_EQ(opacity.size(), 2u);
  EXPECT_EQ(opacity[0].frame, 10);
  EXPECT_DOUBLE_EQ(opacity[0].value, 1.0);  // the copied key replaced the one at frame 10
  // Copying leaves no step; only the paste does.
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Paste Keyframes")});
}

TEST(TimelineItems, LaneMenusOfferPasteAndTracks) {
  TimelineHost host;
  // The view is given the action and shows it in its lane menus. Its text and enabled state carry
  // over, which the checks below rely on.
  QAction paste(QStringLiteral("&Paste"));
  paste.setShortcut(QKeySequence::Paste);
  paste.setEnabled(false);
  host.view->setPasteAction(&paste);
  qint64 pastedAt = -1;
  QObject::connect(host.view.get(), &TimelineView::pasteRequested, [&](qint64 f) { pastedAt = f; });
  host.setScale(2.0);
  // Below the last lane: paste and the two add entries, no delete entry.
  EXPECT_TRUE(withContextMenu(host.viewport(), {400, 300}, [](QMenu* menu) {
    EXPECT_EQ(entries(menu), QStringList({QStringLiteral("&Paste"), QStringLiteral("-"), QStringLiteral("Add Video Track"),
                                          QStringLiteral("Add Audio Track")}));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
  }));
  paste.setEnabled(true);
  EXPECT_TRUE(withContextMenu(host.viewport(), {400, 60}, [](QMenu* menu) {
    EXPECT_EQ(entries(menu).last(), QStringLiteral("Delete Track V1"));
    EXPECT_FALSE(menu->actions().last()->isEnabled());  // the only video track stays
    // Triggering the entry makes the view send pasteRequested; it does not paste by itself.
    menu->actions().first()->trigger();
  }));
  // The frame under the menu's position, not the playhead: (400 - 168) / 2 = 116.
  EXPECT_EQ(pastedAt, 116);
  // A track name with "&" stays readable in the menu.
  host.setSequence([](Sequence& s) {
    // With a second audio track, deleting one is allowed, unlike the only video track above.
    s.addTrack(1);
    s.audioTracks[1].name = QStringLiteral("Music & FX");
  });
  const int y = host.view->lanePoint(1, 1, 0).y();
  EXPECT_TRUE(withContextMenu(host.viewport(), {50, y}, [](QMenu* menu) {
    // The ampersand is doubled in the entry, because Qt would take a single one as a mnemonic and
    // hide it.
    QAction* remove = entry(menu, QStringLiteral("Delete Track Music && FX"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
  }));
  EXPECT_EQ(host.document.sequence().audioTracks.size(), 1u);
}

TEST(TimelineItems, ClipMenuSelectsTheLinkedGroup) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.videoTracks[0].clips = {makeClip(QStringLiteral("v"), 0, 60, {}, QStringLiteral("L"))};
    s.audioTracks[0].clips = {makeClip(QStringLiteral("a"), 0, 60, {}, QStringLiteral("L"))};
  });
  host.setScale(2.0);
  QAction del(QStringLiteral("Delete"));
  // For clips the menu holds the actions given here and nothing else.
  host.view->setClipMenuActions({&del});
  EXPECT_TRUE(withContextMenu(host.viewport(), {250, 60}, [](QMenu* menu) {
    EXPECT_EQ(entries(menu), QStringList{QStringLiteral("Delete")});
  }));
  // Nothing was selected before, so the right click itself selected the clip together with its
  // linked sound.
  EXPECT_EQ(host.document.selection(), (QSet<QString>{QStringLiteral("v"), QStringLiteral("a")}));
}

// Runs `act` on the modal dialog that opens while `open` runs; false when none opened. The timer dies
// with the call: when no dialog opens, its pending shot must not fire in a later call's dialog.
bool withDialog(const std::function<void()>& open, const std::function<void(QDialog*)>& act) {
  bool opened = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // Runs inside the dialog's own event loop, while `open` is still waiting. `act` therefore has
    // to end the dialog, by accepting, rejecting or a button that closes it, or `open` never
    // returns.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    opened = true;
    act(dialog);
  });
  // Must be pending before `open` is called, which blocks for as long as the dialog is up.
  timer.start(0);
  open();
  return opened;
}

// Checks the reach of the double click on both sides of its limit, then each way out of the
// dialog: save, save unchanged, cancel and delete.
TEST(TimelineItems, MarkerEditorOpensWithinSixPixelsAndSavesOneStep) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.markers = {{QStringLiteral("m"), 100, QStringLiteral("Beat"), QString(), QStringLiteral("#123456")}};
  });
  host.setScale(2.0);
  const int x = host.view->xForFrame(100);
  EXPECT_FALSE(withDialog([&] { QTest::mouseDClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {x + 7, 20}); },
                          [](QDialog* d) { d->reject(); }));
  EXPECT_TRUE(withDialog([&] { QTest::mouseDClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {x + 6, 20}); },
                         [](QDialog* d) {
                           EXPECT_EQ(d->windowTitle(), QStringLiteral("Marker"));
                           auto* colour = d->findChild<QComboBox*>(QStringLiteral("markerColor"));
                           // The marker's colour is not one of the listed choices, so the box
                           // shows "Custom". Saving must then keep the colour as it was.
                           EXPECT_EQ(colour->currentText(), QStringLiteral("Custom"));
                           d->findChild<QLineEdit*>(QStringLiteral("markerName"))->setText(QStringLiteral("Drop"));
                           d->accept();
                         }));
  const Marker& m = host.document.sequence().markers[0];
  EXPECT_EQ(m.name, QStringLiteral("Drop"));
  EXPECT_EQ(m.color, QStringLiteral("#123456"));  // its own colour is kept
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Edit Marker")});
  // Saving unchanged pushes nothing; cancelling changes nothing.
  withDialog([&] { host.view->editMarker(0); }, [](QDialog* d) { d->accept(); });
  withDialog([&] { host.view->editMarker(0); }, [](QDialog* d) {
    d->findChild<QLineEdit*>(QStringLiteral("markerName"))->setText(QStringLiteral("x"));
    d->reject();
  });
  // Still the one step from the rename.
  EXPECT_EQ(host.steps(), 1);
  // The delete button also closes the dialog; otherwise this call would not return.
  withDialog([&] { host.view->editMarker(0); }, [](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("deleteMarker"))->click(); });
  EXPECT_TRUE(host.document.sequence().markers.empty());
  EXPECT_EQ(host.document.history().undoText(), QStringLiteral("Delete Marker"));
  host.document.undo();
  ASSERT_EQ(host.document.sequence().markers.size(), 1u);
  // Undo brings back the same marker with its old id, not a new one like it.
  EXPECT_EQ(host.document.sequence().markers[0].id, QStringLiteral("m"));
}

TEST(TimelineItems, DoubleClicksOnClipsSeekOrOpenCompounds) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    Clip compound = makeClip(QStringLiteral("cc"), 100, 50);
    compound.kind = ClipKind::Compound;
    s.videoTracks[0].clips = {makeClip(QStringLiteral("v"), 0, 60), compound};
    // Starts away from 100 %, so that the reset further down is a visible change.
    s.audioTracks[0].volume = 1.5;
  });
  host.setScale(2.0);
  QString opened;
  QObject::connect(host.view.get(), &TimelineView::compoundOpenRequested, [&](const QString& id) { opened = id; });
  // On an ordinary clip the double click seeks to the clicked frame; on the compound one below it
  // asks for that clip to be opened, by id.
  QTest::mouseDClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {168 + 2 * 30, 60});
  EXPECT_EQ(host.transport.position(), 30);
  QTest::mouseDClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {168 + 2 * 120, 60});
  EXPECT_EQ(opened, QStringLiteral("cc"));
  // A double click on the volume strip is 100 %, a step that a later drag does not merge into.
  QTest::mouseDClick(host.viewport(), Qt::LeftButton, Qt::NoModifier, {60, 140});
  EXPECT_DOUBLE_EQ(host.document.sequence().audioTracks[0].volume, 1.0);
  // Counted after the reset, so the next check measures only the step of the direct call.
  const int after = host.steps();
  host.view->setTrackVolume(0, 1.2);
  EXPECT_EQ(host.steps(), after + 1);
}

}  // namespace
}  // namespace kd
