// The Audio tab, the Animation tab and the letter animations of titles.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "inspector_fixture.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/inspector_section.h"

namespace kd {
namespace {

using test::Fixture;

// Works the Audio and Animation tabs and the letter animation chips of a live InspectorPanel the
// way a user would, then checks the clip data, the undo step's name and what the page shows
// afterwards. A test first selects a clip, which gives the panel its clip page, and then finds
// widgets there by object name or row label. Many tests look a widget up again after an edit,
// since some edits rebuild the page and old pointers would then dangle. Times are stored in frames
// but shown in seconds, so the sequence's frame rate matters to many of the expected numbers.
struct Host {
  // Has to stay above the panel: members are built in declaration order, and the panel's
  // constructor takes the fixture's document and playback. It is also destroyed after the panel
  // for the same reason.
  Fixture f;
  InspectorPanel panel;
  Host() : panel(f.document.get(), f.playback.get()) {
    panel.resize(420, 900);
    panel.show();
    // Keyboard focus only takes effect in the active window, and type() and the focus checks below
    // depend on it.
    QApplication::setActiveWindow(&panel);
  }
  ClipInspector* page() { return panel.clipPage(); }
  // Searches the page's present rows on each call and returns null if none has the label, which
  // tests also use to prove that a row is absent.
  ParamRow* row(const QString& label) {
    for (ParamRow* r : page()->paramRows())
      if (r->spec().label == label) return r;
    return nullptr;
  }
  // A missing widget records a failure with its name but does not stop the test, so the caller
  // still gets the null pointer.
  template <typename T>
  T* child(const QString& name) {
    T* w = page()->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Selecting the old text first makes the typed text replace it, and Return commits the value.
  // Focus is dropped at the end because a focused box is left alone when the page refreshes, so
  // later checks would read a stale value.
  void type(QDoubleSpinBox* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    box->clearFocus();
  }
};

EffectInstance effect(const QString& type, const QString& id, std::map<QString, double> params = {}) {
  EffectInstance e;
  e.id = id;
  e.type = type;
  e.params = std::move(params);
  return e;
}

TEST(AudioTabTest, FadesShowSecondsAndStoreFramesWithinTheClip) {
  Host h;
  h.f.doc().setSelection({h.f.ids.audio});
  ParamRow* fadeIn = h.row(QStringLiteral("Fade in"));
  ASSERT_NE(fadeIn, nullptr);
  EXPECT_DOUBLE_EQ(fadeIn->spinBox()->minimum(), 0);
  EXPECT_DOUBLE_EQ(fadeIn->spinBox()->maximum(), 10);
  EXPECT_EQ(fadeIn->spinBox()->text(), QStringLiteral("0.00 s"));
  // At the fixture's 30 frames a second, 2.5 seconds is stored as 75 frames.
  h.type(fadeIn->spinBox(), QStringLiteral("2.5"));
  EXPECT_EQ(h.f.lastStep(), QStringLiteral("Change Fade in"));
  EXPECT_EQ(h.f.clip(h.f.ids.audio).audio.fadeIn, 75);
  // With the clip cut to 50 frames, 3 seconds would be 90 frames, so the fade is held to the
  // clip's length.
  h.f.outsideEdit(h.f.ids.audio, [](Clip& c) { c.duration = 50; });
  h.type(h.row(QStringLiteral("Fade out"))->spinBox(), QStringLiteral("3"));
  EXPECT_EQ(h.f.clip(h.f.ids.audio).audio.fadeOut, 50);
  // The arguments are the step's name, a reader for the shown value, the user's action, an outside
  // change to the clip, the text expected after that change and a further action, which other
  // calls leave empty. Here the outside change to 30 frames must read as one second. The row is
  // looked up inside the lambdas, so a rebuilt page does no harm.
  test::checkRefreshRule(h.f, h.f.ids.audio,
                         {QStringLiteral("Change Fade in"), [&] { return h.row(QStringLiteral("Fade in"))->spinBox()->text(); },
                          [&] { h.row(QStringLiteral("Fade in"))->commitValue(15); },
                          [](Clip& c) { c.audio.fadeIn = 30; }, QStringLiteral("1.00 s"),
                          [&] { h.row(QStringLiteral("Fade in"))->commitValue(30); }});
}

TEST(AudioTabTest, DuckingSwitchAndLowerBy) {
  Host h;
  h.f.doc().setSelection({h.f.ids.audio});
  EXPECT_EQ(h.row(QStringLiteral("Lower by")), nullptr);
  test::checkRefreshRule(h.f, h.f.ids.audio,
                         {QStringLiteral("Turn On Ducking"),
                          [&] { return QString::number(h.child<ToggleSwitch>(QStringLiteral("duckSwitch"))->isChecked()); },
                          [&] { h.child<ToggleSwitch>(QStringLiteral("duckSwitch"))->click(); },
                          [](Clip& c) { c.audio.duckDb = 0; }, QStringLiteral("0"), {}});
  // Ducking is off at this point, so the click turns it on with -14 as the starting value, and
  // only then does the "Lower by" row exist.
  h.child<ToggleSwitch>(QStringLiteral("duckSwitch"))->click();
  EXPECT_DOUBLE_EQ(h.f.clip(h.f.ids.audio).audio.duckDb, -14);
  ParamRow* lower = h.row(QStringLiteral("Lower by"));
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->spinBox()->decimals(), 0);
  // A duckDb of 0 is what the switch shows as off, so entering zero stores -1 and ducking stays
  // on.
  lower->commitValue(0);
  EXPECT_DOUBLE_EQ(h.f.clip(h.f.ids.audio).audio.duckDb, -1);
}

TEST(AudioTabTest, NoiseReductionAndVoiceChanger) {
  Host h;
  Fixture& f = h.f;
  // Two effects of each kind, interleaved, show which ones a control touches. The box reads the
  // first voice changer, whose value 3 is "Robot"; the second has 6, "Alien".
  f.outsideEdit(f.ids.audio, [](Clip& c) {
    c.audioEffects = {effect(QStringLiteral("audio.denoise"), QStringLiteral("d1")),
                      effect(QStringLiteral("audio.voice"), QStringLiteral("v1"), {{QStringLiteral("voice"), 3}}),
                      effect(QStringLiteral("audio.denoise"), QStringLiteral("d2")),
                      effect(QStringLiteral("audio.voice"), QStringLiteral("v2"), {{QStringLiteral("voice"), 6}})};
  });
  f.doc().setSelection({f.ids.audio});
  auto* voice = h.child<QComboBox>(QStringLiteral("voiceChanger"));
  EXPECT_EQ(voice->currentText(), QStringLiteral("Robot"));
  EXPECT_NE(h.row(QStringLiteral("Max reduction")), nullptr);
  EXPECT_NE(h.row(QStringLiteral("Strength")), nullptr);
  // "Off" removes only the first voice changer; the rebuilt page shows the second one's preset.
  Q_EMIT voice->activated(0);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Remove Voice Changer"));
  ASSERT_EQ(f.clip(f.ids.audio).audioEffects.size(), 3u);
  EXPECT_EQ(h.child<QComboBox>(QStringLiteral("voiceChanger"))->currentText(), QStringLiteral("Alien"));
  // Switching noise reduction off removes both in one step.
  const int steps = f.steps();
  // Of the three effects left, two are noise reductions, so one voice changer remains. The later
  // lambdas rely on that when they use audioEffects[0].
  h.child<ToggleSwitch>(QStringLiteral("denoiseSwitch"))->click();
  EXPECT_EQ(f.steps(), steps + 1);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Remove Noise Reduction"));
  EXPECT_EQ(f.clip(f.ids.audio).audioEffects.size(), 1u);
  // The voice preset follows undo, redo and an outside edit (it is not part of the page key).
  test::checkRefreshRule(f, f.ids.audio,
                         {QStringLiteral("Voice: Cave"), [&] { return h.child<QComboBox>(QStringLiteral("voiceChanger"))->currentText(); },
                          [&] { Q_EMIT h.child<QComboBox>(QStringLiteral("voiceChanger"))->activated(9); },
                          [](Clip& c) { c.audioEffects[0].params[QStringLiteral("voice")] = 1; },
                          QStringLiteral("Deep voice"),
                          [&] { Q_EMIT h.child<QComboBox>(QStringLiteral("voiceChanger"))->activated(2); }});
  // No entry stands for the value 12, so the box must show no choice at all instead of a wrong
  // preset.
  f.outsideEdit(f.ids.audio, [](Clip& c) { c.audioEffects[0].params[QStringLiteral("voice")] = 12; });
  EXPECT_EQ(h.child<QComboBox>(QStringLiteral("voiceChanger"))->currentIndex(), -1);
  test::checkRefreshRule(f, f.ids.audio,
                         {QStringLiteral("Add Noise Reduction"),
                          [&] { return QString::number(h.child<ToggleSwitch>(QStringLiteral("denoiseSwitch"))->isChecked()); },
                          [&] { h.child<ToggleSwitch>(QStringLiteral("denoiseSwitch"))->click(); },
                          [](Clip& c) {
                            std::erase_if(c.audioEffects, [](const EffectInstance& e) { return e.type == QLatin1String("audio.denoise"); });
                          },
                          QStringLiteral("0"), {}});
}

TEST(AudioTabTest, LoneAudioClipsHaveTheirSpeedHere) {
  Host h;
  h.f.doc().setSelection({h.f.ids.audio});
  QStringList titles;
  // The part of the settings key after the last slash serves as the section's title.
  for (Section* s : h.page()->findChildren<Section*>()) titles << s->settingsKey().section(QLatin1Char('/'), -1);
  EXPECT_TRUE(titles.contains(QStringLiteral("Speed")));
  h.f.doc().setSelection({h.f.ids.video, h.f.ids.audio});
  // The audio tab is brought up before counting, so that a second Speed section on it would be
  // found.
  h.page()->showTab(QStringLiteral("audio"));
  int speedSections = 0;
  for (Section* s : h.page()->findChildren<Section*>())
    speedSections += s->settingsKey().endsWith(QLatin1String("/Speed"));
  EXPECT_EQ(speedSections, 1);  // on the Video tab only
}

TEST(AnimationTabTest, PresetLengthAndFadeIn) {
  Host h;
  Fixture& f = h.f;
  f.doc().setSelection({f.ids.still});
  // The default length is half a second: 15 frames at 30 frames a second.
  EXPECT_EQ(h.child<QSpinBox>(QStringLiteral("presetLength"))->value(), 15);
  h.child<QPushButton>(QStringLiteral("preset_FadeIn"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Apply Fade In"));
  const KeyframeTrack& keys = f.clip(f.ids.still).keyframes.at(param::Opacity);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.keys[0].frame, 0);
  EXPECT_DOUBLE_EQ(keys.keys[0].value, 0);
  EXPECT_EQ(keys.keys[0].easing, Easing::EaseOut);
  EXPECT_EQ(keys.keys[1].frame, 15);
  EXPECT_DOUBLE_EQ(keys.keys[1].value, 1);
  // A key's easing shapes the stretch up to the next key, so the last key has nothing to shape and
  // stays linear.
  EXPECT_EQ(keys.keys[1].easing, Easing::Linear);

  Host other;
  (void)other.f.doc().edit(QStringLiteral("rate"), [](Sequence& s) {
    s.frameRate = {24000, 1001};
    return true;
  });
  other.f.doc().setSelection({other.f.ids.still});
  // Half a second at 24000/1001 is 11.99 frames, which rounds to 12.
  EXPECT_EQ(other.child<QSpinBox>(QStringLiteral("presetLength"))->value(), 12);
}

TEST(AnimationTabTest, EasingChooserSetsAllKeysAndShowsMixedOrDisabled) {
  Host h;
  Fixture& f = h.f;
  f.doc().setSelection({f.ids.still});
  // This pointer is used for the whole test, so the page has to update the box in place through
  // these edits and not rebuild it.
  auto* chooser = h.child<QComboBox>(QStringLiteral("clipEasing"));
  EXPECT_FALSE(chooser->isEnabled());
  EXPECT_EQ(chooser->currentText(), QStringLiteral("Linear"));
  h.child<QPushButton>(QStringLiteral("preset_FadeIn"))->click();
  EXPECT_EQ(chooser->currentText(), QStringLiteral("Ease out (slows down)"));
  f.outsideEdit(f.ids.still, [](Clip& c) { c.keyframes[param::Opacity].keys[1].easing = Easing::Hold; });
  EXPECT_EQ(chooser->currentText(), QStringLiteral("Ease out (slows down)"));  // the last key never counts
  // The keys that count are now the opacity key at 0 with ease out and the position key at 0 with
  // bounce. They differ, so the box shows "Mixed".
  f.outsideEdit(f.ids.still, [](Clip& c) {
    c.keyframes[param::PositionX].setKey(0, 0.0, Easing::Bounce);
    c.keyframes[param::PositionX].setKey(10, 5.0);
  });
  EXPECT_EQ(chooser->currentText(), QStringLiteral("Mixed"));
  // The item data holds the easing's number, so findData() finds the entry wherever it stands in
  // the list. Emitting activated() stands in for a user's choice, and that choice goes to the last
  // keys as well.
  Q_EMIT chooser->activated(chooser->findData(static_cast<int>(Easing::EaseInOut)));
  EXPECT_EQ(f.lastStep(), QStringLiteral("Set Easing"));
  for (const auto& [id, track] : f.clip(f.ids.still).keyframes)
    for (const Keyframe& k : track.keys) EXPECT_EQ(k.easing, Easing::EaseInOut);
  const int steps = f.steps();
  // Choosing the easing that the keys already have must not add an empty undo step.
  Q_EMIT chooser->activated(chooser->findData(static_cast<int>(Easing::EaseInOut)));
  EXPECT_EQ(f.steps(), steps);
  QSignalSpy curve(h.page(), &ClipInspector::curveEditorRequested);
  // The entry with data -1 is a command, not an easing: it asks for the curve editor and leaves
  // the clip as it is.
  Q_EMIT chooser->activated(chooser->findData(-1));
  EXPECT_EQ(curve.count(), 1);
  EXPECT_EQ(f.steps(), steps);
  f.doc().undo();
  EXPECT_EQ(chooser->currentText(), QStringLiteral("Mixed"));
  h.child<QPushButton>(QStringLiteral("removeAllKeyframes"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Remove All Keyframes"));
  EXPECT_FALSE(chooser->isEnabled());
}

TEST(AnimationTabTest, RepeatControls) {
  Host h;
  Fixture& f = h.f;
  (void)f.doc().edit(QStringLiteral("rate"), [](Sequence& s) {
    s.frameRate = {24, 1};
    return true;
  });
  f.doc().setSelection({f.ids.title});
  h.page()->showTab(QStringLiteral("animation"));
  auto* repeat = h.child<ToggleSwitch>(QStringLiteral("repeatAnimation"));
  EXPECT_FALSE(repeat->isEnabled());
  h.child<QPushButton>(QStringLiteral("preset_FadeIn"))->click();  // 12 frames at 24 fps
  EXPECT_TRUE(repeat->isEnabled());
  repeat->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Repeat Animation"));
  // The fade's keys are at frames 0 and 12, so the first period is 13 frames, one more than the
  // last key's frame.
  EXPECT_EQ(f.clip(f.ids.title).animationRepeat, 13);
  auto* every = h.child<QDoubleSpinBox>(QStringLiteral("repeatEvery"));
  h.type(every, QStringLiteral("0.1"));
  // 0.1 seconds at 24 frames a second is 2.4 frames, stored as 2.
  EXPECT_EQ(f.clip(f.ids.title).animationRepeat, 2);
  // The outside change to 48 frames would read as 2 seconds, but it must not overwrite a box the
  // user may be typing in.
  every->setFocus();
  f.outsideEdit(f.ids.title, [](Clip& c) { c.animationRepeat = 48; });
  EXPECT_DOUBLE_EQ(every->value(), 0.1);  // focused: left alone
  every->clearFocus();
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Play Animation Once"), [&] { return QString::number(repeat->isChecked()); },
                          [&] { repeat->click(); }, [](Clip& c) { c.animationRepeat = 24; }, QStringLiteral("1"), {}});
  // Now without focus, the box follows the outside change to 24 frames, which is one second at
  // this rate.
  EXPECT_DOUBLE_EQ(every->value(), 1.0);
}

TEST(LetterAnimationTest, ChipsChooseTheAnimationOnce) {
  Host h;
  Fixture& f = h.f;
  f.doc().setSelection({f.ids.title});
  auto* none = h.child<QPushButton>(QStringLiteral("letters_none"));
  auto* grid = qobject_cast<QGridLayout*>(none->parentWidget()->layout());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->count(), 21);
  EXPECT_EQ(grid->rowCount(), 7);
  int row = -1, column = -1, span = 0;
  // The two span values are not needed, so both go into the same variable.
  grid->getItemPosition(grid->indexOf(none), &row, &column, &span, &span);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  EXPECT_TRUE(none->isChecked());
  auto* duration = h.child<QDoubleSpinBox>(QStringLiteral("letterDuration"));
  EXPECT_FALSE(duration->isEnabled());
  auto* wave = h.child<QPushButton>(QStringLiteral("letters_wave"));
  EXPECT_EQ(test::shownToolTipText(wave), QStringLiteral("Letters bob up and down in a wave. Keeps moving for the whole clip."));
  wave->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Letter Animation: Wave"));
  EXPECT_EQ(f.clip(f.ids.title).text.letterAnim, QStringLiteral("wave"));
  EXPECT_TRUE(duration->isEnabled());
  EXPECT_TRUE(h.child<ToggleSwitch>(QStringLiteral("letterOut"))->isEnabled());
  // Clicking the chip that is already chosen must neither add a step nor clear the choice.
  const int steps = f.steps();
  h.child<QPushButton>(QStringLiteral("letters_wave"))->click();
  EXPECT_EQ(f.steps(), steps);
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Letter Animation Duration"),
                          [&] { return h.child<QDoubleSpinBox>(QStringLiteral("letterDuration"))->text(); },
                          [&] { h.type(h.child<QDoubleSpinBox>(QStringLiteral("letterDuration")), QStringLiteral("2.5")); },
                          [](Clip& c) { c.text.letterAnimDuration = 4; }, QStringLiteral("4.0 s"), {}});
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Animate Letters Out"),
                          [&] { return QString::number(h.child<ToggleSwitch>(QStringLiteral("letterOut"))->isChecked()); },
                          [&] { h.child<ToggleSwitch>(QStringLiteral("letterOut"))->click(); },
                          [](Clip& c) { c.text.letterAnimOut = false; }, QStringLiteral("0"), {}});
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Letter Animation: Pop"),
                          [&] {
                            // Only the animation chips carry the animId property, which tells them
                            // from the page's other push buttons. The checked chip's id is the
                            // value compared, and an empty string means that none is checked.
                            for (QAbstractButton* b : h.page()->findChildren<QPushButton*>())
                              if (b->property("animId").isValid() && b->isChecked()) return b->property("animId").toString();
                            return QString();
                          },
                          [&] { h.child<QPushButton>(QStringLiteral("letters_pop"))->click(); },
                          [](Clip& c) { c.text.letterAnim = QStringLiteral("drop"); }, QStringLiteral("drop"), {}});
  // Going back to no animation disables the duration box again, as it was before the first chip
  // was chosen.
  h.child<QPushButton>(QStringLiteral("letters_none"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Remove Letter Animation"));
  EXPECT_FALSE(h.child<QDoubleSpinBox>(QStringLiteral("letterDuration"))->isEnabled());
}

}  // namespace
}  // namespace kd
