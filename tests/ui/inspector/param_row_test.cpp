// Parameter rows in a real document: gestures become single undo steps, keys follow the playhead and
// the model's animation mapping, and nothing that is not a number reaches the model.

#include <gtest/gtest.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "inspector_fixture.h"
#include "ui/inspector/param_row.h"
#include "ui/inspector/playhead.h"

namespace kd {
namespace {

using test::Fixture;

// Drives parameter rows against a real document and counts undo steps around each gesture. A spec
// ties a row to a clip id, a getter, a setter and a display factor: opacity is stored as 0 to 1
// and shown times 100, so 0.55 reads 55 %. Drags, typing, the slider and key commands go through
// the row into the document, and RowHost refreshes the row after document changes and playhead
// moves. Tests take the step count after their setup, so that only the gesture is measured.
ParamRow::Spec opacitySpec(const QString& clipId) {
  return makeParamSpec(clipId, QStringLiteral("Opacity"), param::Opacity, QStringLiteral("%"),
                       [](const Clip& c) { return c.transform.opacity; }, 0, 1, 0.01, 100,
                       [](Clip& c, double v) { c.transform.opacity = v; });
}

ParamRow::Spec scaleSpec(const QString& clipId) {
  // The getter reads the X scale alone while the setter writes X and Y, so the shown value stands
  // for both. The stored range 0 to 10 appears as 0 to 1000 %.
  ParamRow::Spec spec = makeParamSpec(
      clipId, QStringLiteral("Scale"), param::ScaleX, QStringLiteral("%"), [](const Clip& c) { return c.transform.scaleX; },
      0, 10, 0.01, 100, [](Clip& c, double v) { c.transform.scaleX = c.transform.scaleY = v; });
  // The setter covers static values only; naming the Y track here is what makes key commands write
  // to it as well.
  spec.linkedParamIds = {param::ScaleY};
  return spec;
}

// A row that refreshes after every change of the project and every playhead move, as pages do.
struct RowHost {
  QWidget window;
  ParamRow* row;
  RowHost(Fixture& f, ParamRow::Spec spec) {
    // The window is the row's parent and deletes it, so the raw pointer needs no cleanup.
    row = new ParamRow(f.document.get(), f.playback.get(), std::move(spec), &window);
    // The row is also the connection's context object, so the connection ends with the row and no
    // later signal can reach a deleted one.
    QObject::connect(f.document.get(), &ProjectDocument::sequenceChanged, row, [r = row] { r->refresh(); });
    onPlayheadMoved(f.playback.get(), row, [r = row] { r->refresh(); });
    window.resize(400, 40);
    window.show();
  }
};

// Sends the event straight to the widget, past any hit testing, so x may lie outside the label as
// it does in a real drag that has left it.
void sendMouse(QWidget* w, QEvent::Type type, double x, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  const QPointF local(x, 5);
  // In Qt a move has no button of its own; the held ones are given in buttons. A release names the
  // left button while buttons is already empty.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, mods);
  QCoreApplication::sendEvent(w, &event);
}

// Press at fromX, move in unit steps to toX, release.
void drag(QLabel* label, double fromX, double toX, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  sendMouse(label, QEvent::MouseButtonPress, fromX, Qt::LeftButton, mods);
  const double dir = toX > fromX ? 1 : -1;
  // From 100 to 110 this sends ten moves, at 101 up to 110. When both ends are equal the loop
  // sends none, leaving a plain press and release.
  for (double x = fromX + dir; dir > 0 ? x <= toX : x >= toX; x += dir)
    sendMouse(label, QEvent::MouseMove, x, Qt::LeftButton, mods);
  sendMouse(label, QEvent::MouseButtonRelease, toX, Qt::NoButton, mods);
}

TEST(ParamRowTest, OneDragIsOneStepAndASecondDragASecond) {
  Fixture f;
  f.outsideEdit(f.ids.still, [](Clip& c) { c.transform.opacity = 0.5; });
  const int start = f.steps();
  RowHost host(f, opacitySpec(f.ids.still));
  EXPECT_DOUBLE_EQ(host.row->spinBox()->value(), 50);
  // 10 px at 0.5 shown units per pixel add 5, so 50 becomes 55 and the model stores 0.55. The ten
  // moves must still leave a single undo step.
  drag(host.row->labelWidget(), 100, 110);
  EXPECT_DOUBLE_EQ(host.row->spinBox()->value(), 55);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.opacity, 0.55);
  EXPECT_EQ(f.steps(), start + 1);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Change Opacity"));
  // The press is at another x, as only the distance counts: 6 px x 0.5 = 3, from 55 to 58.
  drag(host.row->labelWidget(), 200, 206);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.opacity, 0.58);
  EXPECT_EQ(f.steps(), start + 2);
}

TEST(ParamRowTest, SlowShiftMovesAddUpAndCommitWholeSteps) {
  Fixture f;
  RowHost host(f, opacitySpec(f.ids.still));  // 100 %, whole numbers shown
  // This edit comes after the row was built, so the drag starts from 50 only if the row refreshed
  // on the document's signal.
  f.outsideEdit(f.ids.still, [](Clip& c) { c.transform.opacity = 0.5; });
  const int start = f.steps();
  QLabel* label = host.row->labelWidget();
  sendMouse(label, QEvent::MouseButtonPress, 10, Qt::LeftButton, Qt::ShiftModifier);
  // Each move is worth 0.05. Rounding the running value to whole numbers after every move would
  // throw that away and leave the row at 50 for good.
  for (int x = 11; x <= 30; ++x) sendMouse(label, QEvent::MouseMove, x, Qt::LeftButton, Qt::ShiftModifier);
  // 20 px x 0.5 x 1 x 0.1 = 1 whole step, gathered from moves of 0.05 each.
  EXPECT_NEAR(host.row->dragValue(), 51.0, 1e-9);
  EXPECT_DOUBLE_EQ(host.row->spinBox()->value(), 51);
  sendMouse(label, QEvent::MouseButtonRelease, 30, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.opacity, 0.51);
  EXPECT_EQ(f.steps(), start + 1);
}

TEST(ParamRowTest, TypedValueCommitsOnEnterOnly) {
  Fixture f;
  RowHost host(f, opacitySpec(f.ids.still));
  const int start = f.steps();
  QDoubleSpinBox* box = host.row->spinBox();
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, QStringLiteral("42"));
  // Nothing may be stored while typing, or the half-typed "4" would reach the model as 4 %.
  EXPECT_EQ(f.steps(), start);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.opacity, 1.0);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(f.steps(), start + 1);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.opacity, 0.42);
}

TEST(ParamRowTest, AnimatedRowWritesOneKeyPerPlayheadPosition) {
  Fixture f;
  RowHost host(f, opacitySpec(f.ids.still));
  f.seek(10);
  // The first key makes the row animated. From here on commitValue() writes keys and not the
  // static value.
  host.row->toggleKeyframe();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Add Keyframe"));
  const int start = f.steps();
  // The playhead is still on frame 10, so this replaces the key just added there; the commit at 40
  // adds the second one.
  host.row->commitValue(0.2);
  f.seek(40);
  host.row->commitValue(0.8);
  EXPECT_EQ(f.steps(), start + 2);
  const KeyframeTrack& track = f.clip(f.ids.still).keyframes.at(param::Opacity);
  ASSERT_EQ(track.size(), 2u);
  EXPECT_EQ(track.keys[0].frame, 10);
  EXPECT_DOUBLE_EQ(track.keys[0].value, 0.2);
  EXPECT_EQ(track.keys[1].frame, 40);
  EXPECT_DOUBLE_EQ(track.keys[1].value, 0.8);
  // The static value is untouched by key changes.
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.opacity, 1.0);
  // The row follows the playhead between the keys.
  f.seek(25);
  // Frame 25 is halfway from 10 to 40, and halfway from 0.2 to 0.8 is 0.5, shown as 50.
  EXPECT_DOUBLE_EQ(host.row->spinBox()->value(), 50);
}

TEST(ParamRowTest, KeysOutsideTheClipLandOnItsFirstAndLastFrame) {
  Fixture f;
  RowHost host(f, opacitySpec(f.ids.video));  // frames 100..189
  // Keys count from the clip's start. Frame 20 lies before the clip and is held to key frame 0;
  // frame 500 lies after it and is held to 189 - 100 = 89.
  f.seek(20);
  host.row->toggleKeyframe();
  f.seek(500);
  host.row->toggleKeyframe();
  const KeyframeTrack& track = f.clip(f.ids.video).keyframes.at(param::Opacity);
  ASSERT_EQ(track.size(), 2u);
  EXPECT_EQ(track.keys[0].frame, 0);
  EXPECT_EQ(track.keys[1].frame, 89);
}

TEST(ParamRowTest, JumpsBetweenKeys) {
  Fixture f;
  RowHost host(f, opacitySpec(f.ids.still));
  for (qint64 frame : {5, 30, 60}) {
    f.seek(frame);
    host.row->toggleKeyframe();
  }
  f.seek(40);
  host.row->jumpToKey(-1);
  EXPECT_EQ(f.playback->currentFrame, 30);
  host.row->jumpToKey(+1);
  EXPECT_EQ(f.playback->currentFrame, 60);
  // There is no key after 60, so the playhead stays where it is.
  host.row->jumpToKey(+1);
  EXPECT_EQ(f.playback->currentFrame, 60);
  EXPECT_TRUE(host.row->previousKeyButton()->isVisibleTo(&host.window));
}

TEST(ParamRowTest, EasingMenuSetsTheKeyUnderThePlayheadOrOffersNothing) {
  Fixture f;
  RowHost host(f, opacitySpec(f.ids.still));
  f.seek(10);
  host.row->toggleKeyframe();
  f.seek(50);
  host.row->toggleKeyframe();

  test::ScriptedPrompts prompts;
  // The counts start at -1 so that a menu that was never opened cannot pass for one with 0 enabled
  // entries.
  int enabled = -1, checked = -1, offered = 0;
  prompts.responder.menu = [&](QMenu* menu) -> QAction* {
    enabled = checked = offered = 0;
    QAction* smooth = nullptr;
    for (QAction* a : menu->actions()) {
      // Only entries that carry data are easings; separators and other entries are left out of the
      // counts.
      if (a->isSeparator() || !a->data().isValid()) continue;
      ++offered;
      enabled += a->isEnabled();
      checked += a->isChecked();
      if (a->data().toInt() == static_cast<int>(Easing::EaseInOut)) smooth = a;
    }
    // The action is returned even when it is disabled. At frame 30 the row therefore gets an
    // answer and still must not add a step.
    return smooth;
  };
  f.seek(30);  // no key here
  const int before = f.steps();
  host.row->chooseEasing(QPoint());
  EXPECT_EQ(offered, 7);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(f.steps(), before);

  f.seek(10);
  host.row->chooseEasing(QPoint());
  EXPECT_EQ(enabled, 7);
  EXPECT_EQ(checked, 1);  // linear
  EXPECT_EQ(f.lastStep(), QStringLiteral("Set Keyframe Easing"));
  // Only the key at frame 10, under the playhead, changes; the one at 50 stays linear.
  EXPECT_EQ(f.clip(f.ids.still).keyframes.at(param::Opacity).keys[0].easing, Easing::EaseInOut);
  EXPECT_EQ(f.clip(f.ids.still).keyframes.at(param::Opacity).keys[1].easing, Easing::Linear);
}

TEST(ParamRowTest, KeyOnALinkedTrackOnlyGoesToBothTracks) {
  Fixture f;
  f.outsideEdit(f.ids.still, [](Clip& c) {
    c.transform.scaleX = c.transform.scaleY = 2;
    // Y has a key at frame 20 and X has none. A toggle there has to complete the pair, not remove
    // the Y key, and both keys take the row's own value 2, so Y's 0.5 is replaced.
    c.keyframes[param::ScaleY].setKey(20, 0.5);
  });
  RowHost host(f, scaleSpec(f.ids.still));
  f.seek(20);
  host.row->toggleKeyframe();
  const Clip& c = f.clip(f.ids.still);
  ASSERT_TRUE(c.keyframes.count(param::ScaleX));
  EXPECT_DOUBLE_EQ(c.keyframes.at(param::ScaleX).keys.at(0).value, 2.0);
  EXPECT_EQ(c.keyframes.at(param::ScaleY).size(), 1u);
  EXPECT_DOUBLE_EQ(c.keyframes.at(param::ScaleY).keys.at(0).value, 2.0);
}

// A repeating, head-trimmed title: keys live in animation frames; the row reads and writes the same
// keys the model plays.
TEST(ParamRowTest, RepeatingAnimationUsesTheModelsMapping) {
  Fixture f;
  f.outsideEdit(f.ids.title, [](Clip& c) {
    // The animation frame is (timeAtStart + clip frame) mod animationRepeat, here (7 + frame) mod
    // 30.
    c.animationRepeat = 30;
    c.timeAtStart = 7;
    c.keyframes[param::Opacity].setKey(0, 0.0, Easing::EaseOut);
    c.keyframes[param::Opacity].setKey(20, 1.0, Easing::Linear);
  });
  RowHost host(f, opacitySpec(f.ids.title));
  // Timeline frame 13 is animation frame (7 + 13) mod 30 = 20: the second key.
  f.seek(13);
  EXPECT_DOUBLE_EQ(host.row->spinBox()->value(), 100);
  // Frame 23 is animation frame 0: the eased key is found, and a change keeps its easing.
  f.seek(23);
  host.row->commitValue(0.3);
  const KeyframeTrack& track = f.clip(f.ids.title).keyframes.at(param::Opacity);
  // Still two keys: the commit changed the key at animation frame 0 and did not add one at frame
  // 23.
  ASSERT_EQ(track.size(), 2u);
  EXPECT_EQ(track.keys[0].frame, 0);
  EXPECT_DOUBLE_EQ(track.keys[0].value, 0.3);
  EXPECT_EQ(track.keys[0].easing, Easing::EaseOut);
  // Toggling there removes that key instead of writing a linear one beside it.
  host.row->toggleKeyframe();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Remove Keyframe"));
  ASSERT_EQ(f.clip(f.ids.title).keyframes.at(param::Opacity).size(), 1u);
  EXPECT_EQ(f.clip(f.ids.title).keyframes.at(param::Opacity).keys[0].frame, 20);
  // Jumping to the next key goes to the next timeline frame that plays it.
  f.seek(5);  // animation frame 12
  // The key at 0 was removed, so 20 is the one left. It is 8 animation frames ahead of 12, which
  // puts it at timeline frame 5 + 8 = 13.
  host.row->jumpToKey(+1);
  EXPECT_EQ(f.playback->currentFrame, 13);
}

TEST(ParamRowTest, EmptyRangesAndNonNumbersNeverReachTheModel) {
  Fixture f;
  ParamRow::Spec spec = makeParamSpec(
      f.ids.still, QStringLiteral("Flat"), QString(), QString(), [](const Clip& c) { return c.transform.rotation; }, 2,
      2, 0.01, 0, [](Clip& c, double v) { c.transform.rotation = v; });
  RowHost host(f, std::move(spec));
  // With min equal to max there is no span to place the value in, and the slider rests at 0.
  EXPECT_EQ(host.row->slider()->value(), 0);
  const int start = f.steps();
  // NaN compares false with every number, so a range check alone could let it through. Infinity
  // has to be refused as well, not pulled back to the maximum.
  host.row->commitValue(std::nan(""));
  host.row->commitValue(std::numeric_limits<double>::infinity());
  EXPECT_EQ(f.steps(), start);
  host.row->slider()->setValue(500);  // min = max: stores 2
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.rotation, 2.0);
  // A clip equal to its copy: the same value again pushes nothing.
  const int after = f.steps();
  host.row->commitValue(2);
  EXPECT_EQ(f.steps(), after);
  // NaN is not equal to itself, so a clip holding one in a compared field would fail this.
  EXPECT_TRUE(f.clip(f.ids.still) == f.clip(f.ids.still));
}

TEST(ParamRowTest, RowsWithoutAParameterIdHaveNoKeysAndAlign) {
  Fixture f;
  ParamRow::Spec plain = makeParamSpec(f.ids.still, QStringLiteral("Anchor"), QString(), QStringLiteral("px"),
                                       [](const Clip& c) { return c.transform.anchorX; }, -8000, 8000, 1, 1,
                                       [](Clip& c, double v) { c.transform.anchorX = v; });
  QWidget window;
  auto* keyed = new ParamRow(f.document.get(), f.playback.get(), opacitySpec(f.ids.still), &window);
  auto* bare = new ParamRow(f.document.get(), f.playback.get(), std::move(plain), &window);
  keyed->setGeometry(0, 0, 400, 30);
  bare->setGeometry(0, 40, 400, 30);
  window.resize(400, 80);
  window.show();
  // Lets the layout settle before the geometry is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(bare->keyButton(), nullptr);
  // The row without key buttons keeps their space free, so the number boxes of both kinds of row
  // line up.
  EXPECT_EQ(bare->spinBox()->geometry().right(), keyed->spinBox()->geometry().right());
}

TEST(ParamRowTest, MissingClipMakesEverythingANoOp) {
  Fixture f;
  RowHost host(f, opacitySpec(QStringLiteral("gone")));
  // The row's clip id matches nothing in the document. Each call has to find that out itself and
  // return without a step.
  const int start = f.steps();
  host.row->commitValue(0.3);
  host.row->toggleKeyframe();
  host.row->jumpToKey(1);
  host.row->refresh();
  EXPECT_EQ(f.steps(), start);
}

}  // namespace
}  // namespace kd
