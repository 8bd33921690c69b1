// The Keyframe Curves window: the parameter chooser, key fields, easing presets, delete, zoom and fit,
// following undo and outside edits.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "editors_fixture.h"
#include "model/keyframes.h"
#include "ui/editors/curve_editor.h"
#include "ui/editors/curve_view.h"

namespace kd {
namespace {

using test::trackOf;

// Puts a curve editor over a fixture document whose single clip has two keyframe tracks, Position
// X and Opacity. The tests act on the editor's widgets and view, then check the tracks and undo
// steps in the document, or change the document and check that the editor follows. The member
// order matters: id and window are initialised from f, and the editor is destroyed before the
// document and playback it points to.
struct Window {
  test::EditorsFixture f{{60}};
  QString id = f.clips[0];
  CurveEditor window{f.document.get(), f.playback.get(), nullptr};
  Window() {
    f.change(id, [](Clip& c) {
      c.keyframes[param::PositionX] = trackOf({{0, 0}, {12, 100}, {24, 50}});
      // The long fraction is there to be compared exactly later: a field that wrote back a rounded
      // percentage would change it.
      c.keyframes[param::Opacity] = trackOf({{0, 0.123456}, {30, 1}});
    });
    window.show();
  }
  // Gives null when no child has both this name and this type; callers use the result unchecked.
  template <typename T>
  T* find(const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
  }
  // Needs the track to exist, since at() does not create a missing one.
  const KeyframeTrack& track(const QString& param) const { return f.clip(id).keyframes.at(param); }
};

TEST(CurveEditorTest, ChooserKeyFieldsAndEasing) {
  Window w;
  w.window.showClip(w.id, 24, true);
  auto* chooser = w.find<QComboBox>("curveParam");
  ASSERT_EQ(chooser->count(), 2);
  EXPECT_EQ(chooser->itemText(0), "Position X");
  EXPECT_EQ(chooser->itemText(1), "Opacity");
  EXPECT_EQ(chooser->currentIndex(), 0);
  EXPECT_EQ(w.window.view()->selectedKeys(), std::set<qint64>({24}));

  w.window.view()->selectKey(12, true);
  // The label is found by its role property; with several matches the last one wins.
  const QLabel* label = nullptr;
  for (QLabel* l : w.window.findChildren<QLabel*>())
    if (l->property("role").toString() == "fieldLabel") label = l;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Easing after this key");
  const int before = w.f.steps();
  QTest::mouseClick(w.find<QToolButton>("curvePreset_smooth"), Qt::LeftButton);
  EXPECT_EQ(w.f.steps(), before + 1);
  EXPECT_EQ(w.f.lastStep(), "Set Easing: Smooth");
  // A key's easing shapes the stretch after it, so only the key at frame 12 changes and the one at
  // 0 stays linear.
  EXPECT_EQ(w.track(param::PositionX).keys[1].easing, Easing::EaseInOut);
  EXPECT_EQ(w.track(param::PositionX).keys[0].easing, Easing::Linear);

  // A frame typed beyond the next key stops one frame before it.
  auto* frame = w.find<QSpinBox>("curveKeyFrame");
  frame->setFocus();
  frame->selectAll();
  QTest::keyClicks(frame, "40");
  QTest::keyClick(frame, Qt::Key_Return);
  EXPECT_EQ(w.f.lastStep(), "Move Keyframe");
  // The next key is at 24, so the typed 40 becomes 23 and the key keeps its index in the track.
  EXPECT_EQ(w.track(param::PositionX).keys[1].frame, 23);
  EXPECT_EQ(frame->value(), 23);

  // Opacity: the value field shows percent and stores a fraction; focus in and out writes nothing.
  chooser->setCurrentIndex(1);
  // Setting the index in code does not emit the combo box's activated signal, so the parameter is
  // also chosen directly.
  w.window.chooseParameter(1);
  w.window.view()->selectKey(0, true);
  auto* value = w.find<QDoubleSpinBox>("curveKeyValue");
  EXPECT_EQ(value->suffix(), " %");
  const int steps = w.f.steps();
  value->setFocus();
  frame->setFocus();
  // Emitted by hand so that the commit path runs even if the focus change alone did not cause it.
  Q_EMIT value->editingFinished();
  EXPECT_EQ(w.f.steps(), steps) << "leaving a field untouched writes nothing";
  EXPECT_EQ(w.track(param::Opacity).keys[0].value, 0.123456);
  value->setFocus();
  value->selectAll();
  QTest::keyClicks(value, "50");
  QTest::keyClick(value, Qt::Key_Return);
  // The typed 50 percent is stored as 50 / 100 = 0.5.
  EXPECT_DOUBLE_EQ(w.track(param::Opacity).keys[0].value, 0.5);
}

TEST(CurveEditorTest, DeleteZoomFitAndRefresh) {
  Window w;
  w.window.showClip(w.id, 0, false);
  auto* fit = w.find<QToolButton>("curveFit");
  EXPECT_FALSE(fit->isEnabled());
  for (int i = 0; i < 3; ++i) QTest::mouseClick(w.find<QToolButton>("curveZoomIn"), Qt::LeftButton);
  EXPECT_TRUE(fit->isEnabled());
  const auto [f0, span] = w.window.view()->visibleFrameRange();
  // Each click keeps 0.6 of the span: 59 * 0.216 = 12.744 frames, still above the floor of 4.
  EXPECT_NEAR(span, std::max(59 * 0.6 * 0.6 * 0.6, 4.0), 1e-9);
  (void)f0;
  QTest::mouseClick(fit, Qt::LeftButton);
  EXPECT_FALSE(fit->isEnabled());

  w.window.view()->setSelection({0, 12}, 0, true);
  // The first button is only a starting value, so the pointer is not null; the loop then picks the
  // one with the danger role.
  auto* remove = w.window.findChildren<QPushButton*>().front();
  for (QPushButton* b : w.window.findChildren<QPushButton*>())
    if (b->property("role").toString() == "danger") remove = b;
  EXPECT_EQ(remove->text(), "Delete 2 keys");
  const int before = w.f.steps();
  QTest::mouseClick(remove, Qt::LeftButton);
  // Both keys go in one undo step, so the single undo below brings both back.
  EXPECT_EQ(w.f.steps(), before + 1);
  EXPECT_EQ(w.f.lastStep(), "Delete Keyframes");
  EXPECT_TRUE(w.window.view()->selectedKeys().empty());
  // Of the keys at 0, 12 and 24 only the last is left.
  EXPECT_EQ(w.track(param::PositionX).size(), 1u);

  // Undo and an outside edit show at once; a locked track disables the view.
  w.f.undo();
  EXPECT_TRUE(w.window.view()->keyPoint(12).has_value());
  // This edit bypasses the editor, which must drop the erased parameter from its chooser by
  // itself.
  w.f.change(w.id, [](Clip& c) { c.keyframes.erase(param::PositionX); });
  auto* chooser = w.find<QComboBox>("curveParam");
  ASSERT_EQ(chooser->count(), 1);
  EXPECT_EQ(chooser->itemText(0), "Opacity");
  w.f.setLocked(true);
  EXPECT_FALSE(w.window.view()->isEnabled());
  w.f.change(w.id, [](Clip& c) { c.keyframes.clear(); });
  // With no keyframes left there is nothing to choose.
  EXPECT_FALSE(chooser->isEnabled());
}

}  // namespace
}  // namespace kd
