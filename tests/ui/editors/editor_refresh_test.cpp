// The refresh rule of the editors' controls: after undo, redo and an edit from elsewhere each control
// shows the model again without making a step of its own; plus the transition page's position, blur,
// colour and kind commands, the freeze-frame page, the curve window's easing scope, and the preview
// pausing while the timeline plays.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "editors_fixture.h"
#include "model/keyframes.h"
#include "model/ops/transitions.h"
#include "ui/editors/curve_editor.h"
#include "ui/editors/curve_view.h"
#include "ui/editors/speed_panel.h"
#include "ui/editors/transition_inspector.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/editor_parts_install.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/toggle_switch.h"

namespace kd {
namespace {

// Undo shows the old value, redo the new one, an outside edit shows at once; none of it is a step.
void checkRule(test::EditorsFixture& f, const std::function<QString()>& shown, const std::function<void()>& change,
               const std::function<void(Clip&)>& outside, const QString& outsideShown, const QString& what) {
  // What is shown now is the value that undo has to bring back. No refresh is called in here: the
  // caller must have connected the control's page to sequenceChanged.
  const QString before = shown();
  const int steps = f.steps();
  change();
  // A failed ASSERT leaves just this helper, so the caller still goes on to its next control.
  ASSERT_EQ(f.steps(), steps + 1) << what.toStdString();
  const QString after = shown();
  // If the change weren't visible, the checks after undo and redo would prove nothing.
  EXPECT_NE(after, before) << what.toStdString();
  f.undo();
  EXPECT_EQ(shown(), before) << what.toStdString() << " after undo";
  f.redo();
  EXPECT_EQ(shown(), after) << what.toStdString() << " after redo";
  // This edit goes to the first clip, so the control under test must show that one.
  f.change(f.clips[0], outside);
  EXPECT_EQ(shown(), outsideShown) << what.toStdString() << " after an outside edit";
  // One step from the control and one from outside. A control that wrote its value back while
  // being refreshed would add a third.
  EXPECT_EQ(f.steps(), steps + 2) << what.toStdString() << ": showing made no step";
}

TEST(EditorRefreshTest, SpeedPageControls) {
  // Fixes the decimal point, since the speed field is compared as text ("1.50x").
  QLocale::setDefault(QLocale(QLocale::English));
  test::EditorsFixture f({100}, FrameRate{25, 1});
  SpeedPanel panel(f.document.get(), f.playback.get(), f.clips[0], nullptr);
  // This connection makes undo, redo and outside edits reach the panel. The panel is its context,
  // so it ends with the panel.
  QObject::connect(f.document.get(), &ProjectDocument::sequenceChanged, &panel, [&] { panel.refresh(); });
  auto* slider = panel.findChild<QSlider*>("speedSlider");
  auto* field = panel.findChild<QDoubleSpinBox*>("speedValue");
  auto* reverse = panel.findChild<ToggleSwitch*>("reverseSwitch");
  auto* pitch = panel.findChild<ToggleSwitch*>("keepPitchSwitch");
  auto* slow = panel.findChild<QComboBox*>("slowMotionMode");
  // The slider's position isn't the speed itself: a speed of 0.5 puts it at 317.
  checkRule(
      f, [&] { return QString::number(slider->value()); }, [&] { slider->setValue(590); },
      [](Clip& c) { c.speed = 0.5; }, QStringLiteral("317"), "slider");
  checkRule(
      f, [&] { return field->text(); },
      [&] {
        // The digit replaces the selected text, and Return commits it. A spin box reports the end
        // of editing on Return and again when it loses the focus; clearing the focus inside the
        // change makes sure that both together are still one step.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "3");
        QTest::keyClick(field, Qt::Key_Return);
        field->clearFocus();
      },
      [](Clip& c) { c.speed = 1.5; }, QStringLiteral("1.50x"), "speed field");
  // The outside edit flips the flag, whichever way the click has left it.
  checkRule(
      f, [&] { return QString::number(pitch->isChecked()); }, [&] { pitch->click(); },
      [](Clip& c) { c.keepPitch = !c.keepPitch; }, QStringLiteral("0"), "keep pitch");
  checkRule(
      f, [&] { return QString::number(reverse->isChecked()); }, [&] { reverse->click(); },
      [](Clip& c) { c.reverse = false; }, QStringLiteral("0"), "reverse");
  // The index is set from code, which a combo box doesn't report as activated. The panel thus
  // reacts to the index itself, and its own refresh must not be taken for a choice.
  checkRule(
      f, [&] { return slow->currentText(); }, [&] { slow->setCurrentIndex(1); },
      [](Clip& c) { c.slowMotion = SlowMotion::NewFrames; }, QStringLiteral("New frames in between"), "slow motion");
}

TEST(EditorRefreshTest, FreezePageHoldLength) {
  // The gap of 50 lies before the second clip: the first covers frames 0 to 50, the second starts
  // at 100. At 25 frames a second the hold is 2 seconds long.
  test::EditorsFixture f({50, 100}, FrameRate{25, 1}, {0, 50});
  // Speed 0 is a freeze frame. It is set before the panel is built, so the panel comes up with the
  // hold length in place of the speed slider.
  f.change(f.clips[0], [](Clip& c) { c.speed = 0; });
  SpeedPanel panel(f.document.get(), f.playback.get(), f.clips[0], nullptr);
  QObject::connect(f.document.get(), &ProjectDocument::sequenceChanged, &panel, [&] { panel.refresh(); });
  auto* hold = panel.findChild<QDoubleSpinBox*>("freezeLength");
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(panel.findChild<QSlider*>("speedSlider"), nullptr);
  EXPECT_DOUBLE_EQ(hold->value(), 2.0);
  hold->setValue(1.0);
  EXPECT_EQ(f.lastStep(), "Change Freeze Length");
  EXPECT_EQ(f.clip(0).duration, 25);
  // 10 seconds would be 250 frames. The next clip starts at 100, so the hold is cut to 100 frames
  // (4 seconds) and the page says why.
  hold->setValue(10.0);
  EXPECT_EQ(f.clip(0).duration, 100) << "as far as the next clip";
  EXPECT_EQ(panel.errorLabel()->text(), "The next clip is in the way; move it first to hold longer.");
  // The shortened change was a single step, so one undo leads back to 25 frames, which is 1
  // second.
  f.undo();
  EXPECT_DOUBLE_EQ(hold->value(), 1.0);
}

// Two clips with a transition on their cut and the page that edits it. The page needs the
// transition's id, so the transition is made first; after that each change in the document
// refreshes the page.
struct TransitionPage {
  test::EditorsFixture f{{100, 100}, FrameRate{30, 1}};
  QString id;
  std::unique_ptr<TransitionInspector> page;
  explicit TransitionPage(const QString& type) {
    installInspectorEditorParts();
    (void)f.document->edit(QStringLiteral("setup"), [&](Sequence& s) {
      // The first clip is 100 frames long and starts at 0, so the cut lies on frame 100. The id is
      // carried out of the edit for the page and the look-ups below.
      id = ops::addTransitionAtCut(s, f.videoTrack, 100, type, 30);
      return true;
    });
    page = std::make_unique<TransitionInspector>(f.document.get(), id);
    // The page is the context of the connection, so deleting the page ends it.
    QObject::connect(f.document.get(), &ProjectDocument::sequenceChanged, page.get(), [this] { page->refresh(); });
  }
  // Looks the transition up anew each time, so a test sees the state after the latest edit. It
  // must exist, as the result is dereferenced unchecked.
  const Transition& t() const { return *findTransition(f.document->sequence(), id); }
  // Changes the transition past the page, as an undo step of its own. The page has to notice it
  // through sequenceChanged.
  void outside(const std::function<void(Transition&)>& fn) {
    (void)f.document->edit(QStringLiteral("AI"), [&](Sequence& s) {
      fn(*findTransition(s, id));
      return true;
    });
  }
};

TEST(EditorRefreshTest, TransitionPositionBlurColourAndKind) {
  TransitionPage p(QStringLiteral("zoom_in_blur"));
  auto* blur = p.page->findChild<QSlider*>("transitionBlur");
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->value(), 100);
  // The slider counts in percent of the stored number: 150 is stored as 1.5, and 0.4 is shown as
  // 40.
  blur->setValue(150);
  EXPECT_EQ(p.f.lastStep(), "Change Motion Blur");
  EXPECT_DOUBLE_EQ(p.t().params.at("blur"), 1.5);
  p.f.undo();
  EXPECT_EQ(blur->value(), 100);
  p.outside([](Transition& t) { t.params["blur"] = 0.4; });
  EXPECT_EQ(blur->value(), 40);

  // Prefix stores align 1; Overlap removes the key; clicking the checked one changes nothing.
  const int before = p.f.steps();
  // Button numbers and stored values differ: button 0 stores 1, button 1 stores no key at all, and
  // button 2 goes with 2.
  QTest::mouseClick(p.page->findChild<QAbstractButton*>("transitionAlign0"), Qt::LeftButton);
  EXPECT_EQ(p.f.lastStep(), "Change Transition Position");
  EXPECT_EQ(p.t().params.at("align"), 1);
  p.page->refresh();
  QTest::mouseClick(p.page->findChild<QAbstractButton*>("transitionAlign1"), Qt::LeftButton);
  EXPECT_EQ(p.t().params.count("align"), 0u);
  const int steps = p.f.steps();
  // The button is already checked, so this click must not make an empty undo step.
  QTest::mouseClick(p.page->findChild<QAbstractButton*>("transitionAlign1"), Qt::LeftButton);
  EXPECT_EQ(p.f.steps(), steps);
  EXPECT_EQ(steps, before + 2);
  p.outside([](Transition& t) { t.params["align"] = 2; });
  EXPECT_TRUE(p.page->findChild<QAbstractButton*>("transitionAlign2")->isChecked());

  // The kind changes and keeps the other settings.
  auto* type = p.page->findChild<QComboBox*>();
  // findData gives -1 for an unknown kind, which the next check catches before it is used as an
  // index.
  const int wipe = type->findData(QStringLiteral("wipe"));
  ASSERT_GE(wipe, 0);
  type->setCurrentIndex(wipe);
  // Setting the index from code doesn't emit activated, the signal for a user's choice, so it is
  // sent by hand.
  Q_EMIT type->activated(wipe);
  EXPECT_EQ(p.t().type, "wipe");
  // The 0.4 comes from the outside edit further up and has survived the change of kind.
  EXPECT_DOUBLE_EQ(p.t().params.at("blur"), 0.4);
  EXPECT_EQ(p.f.lastStep(), "Change Transition");

  TransitionPage dip(QStringLiteral("dip"));
  InspectorPromptResponder responder;
  // Answers in place of the colour dialog. The page stores the colour as text, "#336699".
  responder.color = [](const QColor&) { return QColor(0x336699); };
  setInspectorPromptResponder(&responder);
  QWidget* swatch = dip.page->findChild<QWidget*>("transitionDipColor");
  ASSERT_NE(swatch, nullptr);
  QTest::mouseClick(swatch, Qt::LeftButton);
  // The click is handled before mouseClick returns, so the local responder can be withdrawn here.
  setInspectorPromptResponder(nullptr);
  EXPECT_EQ(dip.t().color, "#336699");
  EXPECT_EQ(dip.f.lastStep(), "Change Dip Color");
}

TEST(EditorRefreshTest, PreviewPausesWhileTheTimelinePlays) {
  TransitionPage p(QStringLiteral("wipe"));
  // Just the document and its transition are needed. The separate page goes, and the panel makes
  // its own.
  p.page.reset();
  InspectorPanel panel(p.f.document.get(), p.f.playback.get(), nullptr);
  p.f.document->setSelection({p.id});
  // Runs what the selection may have queued, so that the page is there when it is looked for.
  QCoreApplication::processEvents();
  auto* page = panel.findChild<TransitionInspector*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->previewRunning());
  p.f.playback->play();
  // No events are processed in between: the preview must stop as part of the call to play() and
  // start again within pause().
  EXPECT_FALSE(page->previewRunning());
  p.f.playback->pause();
  EXPECT_TRUE(page->previewRunning());
}

TEST(EditorRefreshTest, CurveWindowEasingScope) {
  test::EditorsFixture f({60});
  const QString id = f.clips[0];
  f.change(id, [](Clip& c) {
    // Three keys make two segments, with the values 0, 0.5 and 1.
    for (qint64 frame : {0, 20, 40}) c.keyframes[param::Opacity].setKey(frame, frame / 40.0);
  });
  CurveEditor window(f.document.get(), f.playback.get(), nullptr);
  // Opens on the last key. Easing belongs to the segment after a key, so there is none here and
  // the presets apply to the whole curve.
  window.showClip(id, 40, true);
  const QLabel* label = nullptr;
  for (QLabel* l : window.findChildren<QLabel*>())
    if (l->property("role").toString() == "fieldLabel") label = l;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Easing of the whole curve") << "the last key starts no segment";
  QTest::mouseClick(window.findChild<QToolButton*>("curvePreset_hold"), Qt::LeftButton);
  // The last key gets the easing too, although no segment follows it yet.
  for (const Keyframe& k : f.clip(id).keyframes.at(param::Opacity)) EXPECT_EQ(k.easing, Easing::Hold);
  window.view()->selectAllKeys();
  EXPECT_EQ(label->text(), "Easing after the 3 selected keys");
  // The test refreshes nothing by hand here: the window follows the document itself.
  f.change(id, [](Clip& c) { c.keyframes[param::Opacity].removeAt(20); });
  EXPECT_EQ(window.view()->selectedKeys(), std::set<qint64>({0, 40})) << "a key deleted elsewhere leaves the selection";
  // Key 40 is now alone, so no segment is left and the presets are switched off.
  f.change(id, [](Clip& c) { c.keyframes[param::Opacity].removeAt(0); });
  EXPECT_FALSE(window.findChild<QToolButton*>("curvePreset_linear")->isEnabled()) << "one key: nothing to ease";
}

}  // namespace
}  // namespace kd
