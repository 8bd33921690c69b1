// The speed page, the speed-ramp editor and the speed-ramp page: mappings, commands and their undo
// steps, drags as one step that never undo an outside edit, and a locked track.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "app/core/translation.h"
#include "editors_fixture.h"
#include "model/time_base.h"
#include "ui/editors/speed_panel.h"
#include "ui/editors/speed_ramp_editor.h"
#include "ui/kit/toggle_switch.h"

namespace kd {
namespace {

using Shape = std::vector<ops::RampShapePoint>;

// Drives the speed page, the ramp editor and the ramp page the way a user does, and checks clips,
// labels and undo steps after each action. The pages change the document, its sequenceChanged
// signal is wired to refresh, and the controls then show the new state; undo and outside edits
// come back along the same path. Pure mapping functions are checked on their own. Drags are built
// from press, move and release, because a whole gesture has to end up as one undo step.
TEST(SpeedPanelTest, SliderMapping) {
  // The slider is logarithmic from 0.1x at 0 to 16x at 1000: speed 1 lands at 1000 x ln(10) /
  // ln(160) = 453.7, so 454. Speeds outside that range, such as 0.05 and 40, stop at the ends.
  const std::pair<double, int> table[] = {{1, 454}, {2, 590}, {0.5, 317}, {0.25, 181},
                                          {4, 727}, {16, 1000}, {0.1, 0}, {0.05, 0}, {40, 1000}};
  for (auto [speed, position] : table) EXPECT_EQ(speedToSlider(speed), position) << speed;
  // Speeds are rounded to two decimals: the middle of the slider is 0.1 x sqrt(160) = 1.265 before
  // rounding.
  EXPECT_DOUBLE_EQ(sliderToSpeed(500), 1.26);
  EXPECT_DOUBLE_EQ(sliderToSpeed(999), 15.92);
  // Positions close to normal speed snap to exactly 1. Without that, 448 would give about 0.97 and
  // 459 about 1.03, and normal speed would be hard to hit.
  for (int p = 448; p <= 459; ++p) EXPECT_EQ(sliderToSpeed(p), 1.0) << p;
}

// Members are built in this order and destroyed in reverse: the panel needs the document, playback
// and clip id, and must go before them. The English locale is set in the constructor body so that
// the texts compared below do not depend on the machine.
struct SpeedPage {
  test::EditorsFixture f{{100, 50}, FrameRate{25, 1}};
  QString id = f.clips[0];
  SpeedPanel panel{f.document.get(), f.playback.get(), id, nullptr};
  SpeedPage() {
    QLocale::setDefault(QLocale(QLocale::English));
    // The panel is the context object, so the connection ends with it and no refresh reaches a
    // destroyed panel.
    QObject::connect(f.document.get(), &ProjectDocument::sequenceChanged, &panel, [this] { panel.refresh(); });
  }
  // Finds a speed chip by its visible text; null when there is none, which the first test checks
  // for before clicking.
  QPushButton* chip(const QString& text) {
    for (QPushButton* b : panel.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  QSlider* slider() { return panel.findChild<QSlider*>("speedSlider"); }
};

TEST(SpeedPanelTest, ChipsFieldsAndLength) {
  SpeedPage p;
  for (const char* text : {"0.25x", "0.5x", "1x", "2x", "4x"}) EXPECT_NE(p.chip(text), nullptr) << text;
  EXPECT_EQ(p.slider()->value(), 454);
  EXPECT_NE(p.panel.findChild<QComboBox*>("slowMotionMode"), nullptr) << "media with a frame rate";
  const int before = p.f.steps();
  QTest::mouseClick(p.chip("1x"), Qt::LeftButton);
  // Choosing the speed the clip already has must not leave an empty undo step.
  EXPECT_EQ(p.f.steps(), before) << "1x on a 1x clip";
  EXPECT_TRUE(p.panel.errorLabel()->isHidden());
  QTest::mouseClick(p.chip("2x"), Qt::LeftButton);
  EXPECT_EQ(p.f.steps(), before + 1);
  EXPECT_EQ(p.f.lastStep(), "Change Speed");
  // The clip covers 100 frames at 25 fps, or 4 s of source, and at 2x plays for 2 s. The source
  // part is shown once the two lengths differ, and is gone again after the undo.
  EXPECT_EQ(p.panel.lengthLabel()->text(),
            formatDuration(2'000'000) + QStringLiteral("   (source ") + formatDuration(4'000'000) + QStringLiteral(")"));
  EXPECT_EQ(p.slider()->value(), 590);
  p.f.undo();
  EXPECT_EQ(p.slider()->value(), 454) << "undo shows the old speed";
  EXPECT_EQ(p.panel.lengthLabel()->text(), formatDuration(4'000'000));

  auto* reverse = p.panel.findChild<ToggleSwitch*>("reverseSwitch");
  auto* pitch = p.panel.findChild<ToggleSwitch*>("keepPitchSwitch");
  reverse->click();
  EXPECT_EQ(p.f.lastStep(), "Reverse Clip");
  // Keep pitch cannot be switched while the clip is reversed, yet the disabled switch still has to
  // follow the document, as the outside edit below shows.
  EXPECT_FALSE(pitch->isEnabled());
  p.f.change(p.id, [](Clip& c) { c.keepPitch = true; });
  EXPECT_TRUE(pitch->isChecked()) << "an outside edit shows";
}

TEST(SpeedPanelTest, SliderDragIsOneStepAndKeepsOutsideEdits) {
  SpeedPage p;
  // A copy, not a reference, so it still holds the old state when compared after the undo.
  const Clip original = p.f.clip(0);
  const int before = p.f.steps();
  // Setting the slider down and up again emits the pressed and released signals that begin and end
  // a drag. The eight values between them must become one undo step.
  p.slider()->setSliderDown(true);
  for (int v = 480; v <= 727; v += 40) p.slider()->setValue(v);
  p.slider()->setValue(727);
  p.slider()->setSliderDown(false);
  EXPECT_EQ(p.f.steps(), before + 1);
  EXPECT_EQ(p.f.clip(0).speed, 4.0);
  // 100 frames at 4x take 25, so the touching neighbour moves from frame 100 to 25.
  EXPECT_EQ(p.f.clip(1).start, 25) << "the next clip moved along";
  p.f.undo();
  EXPECT_EQ(p.f.clip(0), original);
  EXPECT_EQ(p.f.clip(1).start, 100);

  // Back to 1x before the release: as it was.
  p.slider()->setSliderDown(true);
  p.slider()->setValue(700);
  p.slider()->setValue(454);
  p.slider()->setSliderDown(false);
  EXPECT_EQ(p.f.clip(0), original);
  EXPECT_TRUE(p.panel.errorLabel()->isHidden());

  // An outside rename of another clip during a drag stays.
  p.slider()->setSliderDown(true);
  p.slider()->setValue(600);
  // The rename adds its own undo step in the middle of the drag. If the drag simply undid the
  // latest step to start over from the old clip, the rename would be lost.
  p.f.change(p.f.clips[1], [](Clip& c) { c.name = QStringLiteral("Renamed"); });
  p.slider()->setValue(650);
  p.slider()->setSliderDown(false);
  EXPECT_EQ(p.f.clip(1).name, "Renamed");
  EXPECT_EQ(p.f.clip(0).speed, sliderToSpeed(650));
}

TEST(SpeedPanelTest, FreezeAtPlayhead) {
  SpeedPage p;
  // Frame 120 is in the second clip; the first covers frames 0 to 99, so there is nothing of it to
  // freeze.
  p.f.playback->seek(120);
  QTest::mouseClick(p.panel.findChild<QPushButton*>("freezeFrame"), Qt::LeftButton);
  EXPECT_EQ(p.panel.errorLabel()->text(), "Move the playhead over the clip first.");
  EXPECT_FALSE(p.panel.errorLabel()->isHidden());
  p.f.playback->seek(40);
  QTest::mouseClick(p.panel.findChild<QPushButton*>("freezeFrame"), Qt::LeftButton);
  EXPECT_EQ(p.f.lastStep(), "Freeze Frame");
  // The new freeze clip becomes the selection, which is how the test finds it. The size check
  // comes first because begin() is dereferenced next.
  ASSERT_EQ(p.f.document->selection().size(), 1);
  const Clip* freeze = p.f.document->sequence().findClip(*p.f.document->selection().begin());
  ASSERT_NE(freeze, nullptr);
  EXPECT_LE(freeze->speed, 0);
  EXPECT_TRUE(p.panel.errorLabel()->isHidden());
}

// The event is sent directly, so the widget has handled it when this returns. The button appears
// twice: as the one that caused the event and as the one now held.
void press(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
// A move is caused by no button, but the left one is listed as held so that the widget takes it as
// a drag.
void move(QWidget* w, QPointF at) {
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
// On release the left button is the cause and no longer among those held.
void release(QWidget* w, QPointF at) {
  QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

TEST(SpeedRampEditorTest, AxisAndGestures) {
  // The axis snaps near round speeds: 0.97 and 1.03 become 1, 0.255 becomes 0.25 and 4.85 becomes
  // 5, while 3.33 is far enough from one to stay as it is. The ends stand for 0.1x and 10x.
  EXPECT_EQ(axisToSpeed(speedToAxis(0.97)), 1.0);
  EXPECT_EQ(axisToSpeed(speedToAxis(1.03)), 1.0);
  EXPECT_EQ(axisToSpeed(speedToAxis(0.255)), 0.25);
  EXPECT_EQ(axisToSpeed(speedToAxis(4.85)), 5.0);
  EXPECT_NEAR(axisToSpeed(speedToAxis(3.33)), 3.33, 1e-12);
  EXPECT_EQ(axisToSpeed(0), 0.1);
  EXPECT_EQ(axisToSpeed(1), 10.0);

  SpeedRampEditor editor;
  // The size fixes the pixel positions used below: x 30 is position 0 and x 131 position 0.5, and
  // y 60 is speed 1.
  editor.resize(240, 120);
  QStringList order;
  std::vector<Shape> edits;
  QObject::connect(&editor, &SpeedRampEditor::editStarted, [&] { order << "started"; });
  QObject::connect(&editor, &SpeedRampEditor::shapeEdited, [&](const Shape& s) {
    order << "edited";
    edits.push_back(s);
  });
  QObject::connect(&editor, &SpeedRampEditor::editFinished, [&] { order << "finished"; });
  press(&editor, QPointF(131, 60));
  // A press on a free spot of the line adds a point at once, before any move, between the two end
  // points.
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0], (Shape{{0, 1}, {0.5, 1}, {1, 1}}));
  release(&editor, QPointF(131, 60));
  EXPECT_EQ(order.join(' ').toStdString(), "started edited finished");
  order.clear();
  press(&editor, QPointF(30, 60), Qt::RightButton);
  EXPECT_TRUE(order.isEmpty()) << "the first point cannot be removed";

  // An inner point stops 0.02 short of its neighbour.
  press(&editor, QPointF(131, 60));
  move(&editor, QPointF(240, 40));
  release(&editor, QPointF(240, 40));
  // The pointer goes past the right end, but the point stops at 1 - 0.02 = 0.98, so two points
  // cannot share a position or change order.
  EXPECT_NEAR(editor.shape()[1].position, 0.98, 1e-12);

  Shape twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back({i / 11.0, 1});
  editor.setShape(twelve);
  order.clear();
  // y 20 is well above the twelve points, which lie at speed 1, so this press would add one. At
  // the limit it does not even start an edit.
  press(&editor, QPointF(40, 20));
  EXPECT_TRUE(order.isEmpty()) << "no thirteenth point";
}

struct RampPage {
  test::EditorsFixture f{{200, 50}, FrameRate{25, 1}};
  QString id = f.clips[0];
  SpeedRampPanel panel{f.document.get(), f.playback.get(), id, nullptr};
  RampPage() {
    QObject::connect(f.document.get(), &ProjectDocument::sequenceChanged, &panel, [this] { panel.refresh(); });
  }
};

TEST(SpeedRampPanelTest, PresetsDragsAndLockedTrack) {
  RampPage p;
  auto* bullet = p.panel.findChild<QPushButton*>("ramp_BulletTime");
  ASSERT_NE(bullet, nullptr);
  const int before = p.f.steps();
  QTest::mouseClick(bullet, Qt::LeftButton);
  EXPECT_EQ(p.f.steps(), before + 1);
  EXPECT_EQ(p.f.lastStep(), "Speed Ramp: Bullet Time");
  EXPECT_EQ(p.panel.editor()->shape().size(), 6u);
  // Fetched after the preset was applied, since the length label is compared with the clip as it
  // is now.
  const Clip& ramped = p.f.clip(0);
  EXPECT_EQ(p.panel.lengthLabel()->text(),
            formatTimecode(ramped.duration, FrameRate{25, 1}) + QStringLiteral("   (source ") +
                formatDuration(ramped.sourceRange(FrameRate{25, 1}).length) + QStringLiteral(")"));
  // Applying the same preset again finds an unchanged curve, so there is no second undo step and
  // no error either.
  QTest::mouseClick(bullet, Qt::LeftButton);
  EXPECT_EQ(p.f.steps(), before + 1) << "the same curve again";
  EXPECT_TRUE(p.panel.errorLabel()->isHidden());

  // A drag is one step, and an outside edit during it stays.
  SpeedRampEditor* editor = p.panel.editor();
  editor->resize(240, 120);
  // Turns a speed into the pixel height of its point: the plot is 104 pixels high from y 8, with
  // axis 0 at y 112 and axis 1 at y 8. Speed 1 gives y 60.
  const QPointF first(30, 8 + 104 - 104 * speedToAxis(editor->shape()[0].speed));
  press(editor, first);
  move(editor, first + QPointF(0, -10));
  // This edit refreshes the panel while the point is held. The drag has to carry on afterwards
  // without dropping the rename.
  p.f.change(p.f.clips[1], [](Clip& c) { c.name = QStringLiteral("Renamed"); });
  move(editor, first + QPointF(0, -20));
  release(editor, first + QPointF(0, -20));
  EXPECT_EQ(p.f.clip(1).name, "Renamed");
  EXPECT_EQ(p.f.lastStep(), "Edit Speed Ramp");

  p.f.setLocked(true);
  const int locked = p.f.steps();
  QTest::mouseClick(p.panel.findChild<QPushButton*>("ramp_None"), Qt::LeftButton);
  EXPECT_EQ(p.f.steps(), locked);
  // On a locked track the document stays as it is, and the reason is shown on the page instead.
  EXPECT_EQ(p.panel.errorLabel()->text(), "Track V1 is locked.");
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

TEST(SpeedRampPanelTest, ChipNamesFollowTheLanguage) {
  const QByteArray german = readLanguageFile(QStringLiteral("de"));
  ASSERT_FALSE(german.isEmpty());
  // The language is switched before the page is built, because the chips take their names while it
  // is being made.
  ASSERT_TRUE(setLanguageTable(QStringLiteral("de"), german));
  {
    RampPage p;
    EXPECT_NE(p.panel.findChild<QPushButton*>("ramp_None"), nullptr) << "the first chip keeps its id";
    for (int preset : speedRampPresetIds()) {
      // The chip ids follow the translated preset names with the spaces taken out, as "Bullet
      // Time" gives ramp_BulletTime in English. The chip without a ramp keeps the fixed id
      // ramp_None.
      const QString name = QStringLiteral("ramp_") + speedRampPresetName(preset).remove(QLatin1Char(' '));
      EXPECT_NE(p.panel.findChild<QPushButton*>(name), nullptr) << qPrintable(name);
    }
    EXPECT_NE(p.panel.findChild<QPushButton*>("ramp_Beschleunigen"), nullptr);
    EXPECT_EQ(p.panel.findChild<QPushButton*>("ramp_SpeedUp"), nullptr);
  }
  // The language table is shared by the whole process, so English is put back for the tests that
  // follow. The page was destroyed at the end of the block above.
  ASSERT_TRUE(setLanguageTable(QStringLiteral("en"), "{}"));
}

}  // namespace
}  // namespace kd
