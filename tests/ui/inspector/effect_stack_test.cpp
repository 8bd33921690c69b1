// The effect stack editor on a real document with the fixture catalogue.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "inspector_fixture.h"
#include "ui/inspector/effect_stack_editor.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"
#include "ui/inspector/param_row.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using test::Fixture;

// Drives the effect stack editor on a fixture project and checks both directions: what a click
// does to the clip and its undo history, and what a widget shows after the clip changes. A test
// usually seeds a clip through outsideEdit, opens an EditorHost on it, finds child widgets by type
// or object name, and acts on them. Instances built here take their id from their type, so two of
// the same type in one clip need one id changed by hand, and a keyframe id can be spelled out in
// advance.
EffectInstance instance(const QString& type, std::map<QString, double> params = {}) {
  EffectInstance e;
  e.id = QStringLiteral("fx-") + type;
  e.type = type;
  e.params = std::move(params);
  return e;
}

// An editor rebuilt whenever the clip's effect list changes, as the clip page is.
struct EditorHost {
  // Held by reference, so the fixture must be declared before the host and outlive it.
  Fixture& f;
  QString clipId;
  bool audio;
  // Parent of the editor, which is therefore destroyed together with the window.
  QWidget window;
  EffectStackEditor* editor = nullptr;
  EditorHost(Fixture& fixture, const QString& id, bool isAudio) : f(fixture), clipId(id), audio(isAudio) {
    build();
    // The window is the connection's context object, so the lambda, which captures this, is
    // disconnected when the host goes away. It refreshes the existing editor instead of building a
    // new one. Tests keep pointers to rows, boxes and switches across edits, which works only as
    // long as refresh() leaves those widgets alive.
    QObject::connect(f.document.get(), &ProjectDocument::sequenceChanged, &window, [this] {
      if (editor) editor->refresh();
    });
    window.show();
  }
  void build() {
    // The pointer starts out null, so the first build deletes nothing.
    delete editor;
    editor = new EffectStackEditor(f.document.get(), f.playback.get(), clipId, audio, &window);
  }
  // Searched afresh on each call, so the result matches the editor's present children.
  QList<Section*> sections() const { return editor->findChildren<Section*>(); }
};

TEST(EffectStackTest, AudioListHidesVoiceAndNoiseAndReordersByModelPosition) {
  Fixture f;
  f.outsideEdit(f.ids.audio, [](Clip& c) {
    c.audioEffects = {instance(QStringLiteral("audio.voice")), instance(QStringLiteral("audio.compressor"))};
  });
  EditorHost host(f, f.ids.audio, true);
  const QList<Section*> sections = host.sections();
  // The clip has two effects but only the compressor gets a section; the voice effect stays in the
  // model unseen.
  ASSERT_EQ(sections.size(), 1);
  auto* up = sections[0]->findChild<QToolButton*>(QStringLiteral("effectUp"));
  auto* down = sections[0]->findChild<QToolButton*>(QStringLiteral("effectDown"));
  // The buttons go by the position in the model, not among the visible sections. The compressor is
  // at index 1 of 2, so it can move up past the hidden voice effect, and it cannot move down
  // although it is the only section shown.
  EXPECT_TRUE(up->isEnabled());
  EXPECT_FALSE(down->isEnabled());
  up->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Reorder Effects"));
  const Clip& c = f.clip(f.ids.audio);
  ASSERT_EQ(c.audioEffects.size(), 2u);
  EXPECT_EQ(c.audioEffects[0].type, QStringLiteral("audio.compressor"));
  EXPECT_EQ(c.audioEffects[1].type, QStringLiteral("audio.voice"));
}

// A list holding nothing but a hidden effect counts as empty for the person: no section, but a
// label and the add button are there. A clip id the project does not contain must leave the editor
// bare.
TEST(EffectStackTest, EmptyListsShowTheHintAndAMissingClipShowsNothing) {
  Fixture f;
  f.outsideEdit(f.ids.audio, [](Clip& c) { c.audioEffects = {instance(QStringLiteral("audio.denoise"))}; });
  EditorHost audio(f, f.ids.audio, true);
  EXPECT_NE(audio.editor->findChild<QToolButton*>(QStringLiteral("addEffect")), nullptr);
  EXPECT_TRUE(audio.sections().isEmpty());
  EXPECT_NE(audio.editor->findChild<QLabel*>(), nullptr);
  EditorHost missing(f, QStringLiteral("gone"), false);
  // A layout set on a widget is also its QObject child, hence one child is allowed.
  EXPECT_TRUE(missing.editor->children().size() <= 1);  // its layout only
}

TEST(EffectStackTest, SwitchTwiceMakesTwoSteps) {
  Fixture f;
  f.outsideEdit(f.ids.still, [](Clip& c) { c.effects = {instance(QStringLiteral("blur"))}; });
  EditorHost host(f, f.ids.still, false);
  auto* toggle = host.sections()[0]->findChild<ToggleSwitch*>(QStringLiteral("effectSwitch"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  // Each click must record its own step with its own label. The same switch is clicked again after
  // the refresh caused by the first click.
  toggle->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Disable Effect"));
  EXPECT_FALSE(f.clip(f.ids.still).effects[0].enabled);
  toggle->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Enable Effect"));
  EXPECT_TRUE(f.clip(f.ids.still).effects[0].enabled);
}

TEST(EffectStackTest, AddEffectHandsAnalysisEffectsToTheHandlerAndAddsOthersByTheirKind) {
  Fixture f;
  QStringList calls;
  // The handler notes each call as "effect@clip" and returns true to say it has taken the request
  // over. In that case addEffect returns an empty id and records no step itself.
  setEffectAnalysisHandler([&](const QString& effect, const QString& clip) {
    calls << effect + QLatin1Char('@') + clip;
    return true;
  });
  const int start = f.steps();
  EXPECT_EQ(ops::addEffect(f.document.get(), f.ids.video, QStringLiteral("stabilize")), QString());
  EXPECT_EQ(calls, QStringList{QStringLiteral("stabilize@") + f.ids.video});
  EXPECT_EQ(f.steps(), start);
  // Clearing the handler serves two ends: it sets up the next case, and it drops a lambda that
  // refers to the local list of calls. With no handler, the analysis effect is not added as an
  // ordinary one either.
  setEffectAnalysisHandler({});
  EXPECT_EQ(ops::addEffect(f.document.get(), f.ids.video, QStringLiteral("auto_color")), QString());
  EXPECT_EQ(ops::addEffect(f.document.get(), f.ids.video, QStringLiteral("no_such")), QString());
  // The step count is still the starting one after three requests: one handed over, one without a
  // handler, one of an unknown type.
  EXPECT_EQ(f.steps(), start);

  // An audio effect lands in the audio list whichever list asked; with its defaults, in one step.
  const QString id = ops::addEffect(f.document.get(), f.ids.video, QStringLiteral("audio.compressor"));
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(f.lastStep(), QStringLiteral("Add Compressor"));
  const Clip& c = f.clip(f.ids.video);
  EXPECT_TRUE(c.effects.empty());
  ASSERT_EQ(c.audioEffects.size(), 1u);
  // The value comes from the default in the fixture's compressor definition; the call passed no
  // parameters.
  EXPECT_DOUBLE_EQ(c.audioEffects[0].params.at(QStringLiteral("threshold")), -18);
  // Two adds in a row are two steps, never merged.
  ops::addEffect(f.document.get(), f.ids.video, QStringLiteral("blur"));
  // One step for the compressor and one for the blur; the three earlier requests added none.
  EXPECT_EQ(f.steps(), start + 2);
}

TEST(EffectStackTest, ChoicesRoundAndFollowTheModel) {
  Fixture f;
  f.outsideEdit(f.ids.still, [](Clip& c) {
    c.effects = {instance(QStringLiteral("mode_fx"), {{QStringLiteral("mode"), 1.6}}),
                 instance(QStringLiteral("mode_fx"))};
    // Both instances would otherwise be called "fx-mode_fx", and edits could not tell them apart.
    c.effects[1].id = QStringLiteral("second");
  });
  EditorHost host(f, f.ids.still, false);
  QList<QComboBox*> boxes = host.editor->findChildren<QComboBox*>();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0]->currentIndex(), 2);  // 1.6 rounds to the third choice
  EXPECT_EQ(boxes[1]->currentIndex(), 1);  // no value: the default
  // The first box goes from index 2 to 0, back to 2 on undo and to 0 on redo; the outside edit
  // then sets 1. Choosing 1 again must record nothing.
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Change Effect"),
                          [&] { return QString::number(boxes[0]->currentIndex()); },
                          [&] {
                            boxes[0]->setCurrentIndex(0);
                            // Setting the index from code does not send activated, which Qt
                            // reserves for a choice by the user, so the test sends it itself.
                            Q_EMIT boxes[0]->activated(0);
                          },
                          [](Clip& c) { c.effects[0].params[QStringLiteral("mode")] = 1; },
                          QStringLiteral("1"),
                          [&] { Q_EMIT boxes[0]->activated(1); }});
}

TEST(EffectStackTest, FileRowsPickThroughThePromptAndFollowTheModel) {
  Fixture f;
  f.outsideEdit(f.ids.still, [](Clip& c) { c.effects = {instance(QStringLiteral("lut"))}; });
  EditorHost host(f, f.ids.still, false);
  auto* field = host.editor->findChild<QLineEdit*>();
  auto* choose = host.editor->findChild<QPushButton*>();
  ASSERT_TRUE(field && choose);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(test::shownToolTipText(field), QStringLiteral("No file selected"));
  ScriptedPrompts prompts;
  prompts.answerPaths({});  // cancelled
  // Counted before the cancelled prompt, to show below that cancelling leaves the history alone.
  const int start = f.steps();
  choose->click();
  ASSERT_EQ(prompts.prompts().size(), 1);
  // The prompt carries the file filter given by the fixture's "lut" definition.
  EXPECT_EQ(prompts.prompts()[0].buttons, QStringList{QStringLiteral("3D LUT (*.cube)")});
  EXPECT_EQ(f.steps(), start);
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Change Effect File"), [&] { return field->text(); },
                          [&] {
                            // The answer has to be in place before the click, because the prompt
                            // is asked during it.
                            prompts.answerPaths({QStringLiteral("/looks/warm.cube")});
                            choose->click();
                          },
                          [](Clip& c) { c.effects[0].strings[QStringLiteral("file")] = QStringLiteral("/b/cold.cube"); },
                          QStringLiteral("cold.cube"), [&] {
                            // The same path the outside edit has just set, so picking it must not
                            // add a step.
                            prompts.answerPaths({QStringLiteral("/b/cold.cube")});
                            choose->click();
                          }});
  // The field shows just the file name, "cold.cube", while the tooltip gives the whole path.
  EXPECT_EQ(test::shownToolTipText(field), QStringLiteral("/b/cold.cube"));
}

TEST(EffectStackTest, NumberRowsKeysAndSwitchesFollowTheModelInBothLists) {
  // Each pass has its own fixture, so the history and keyframes of the video pass do not reach the
  // audio pass.
  for (const bool audio : {false, true}) {
    SCOPED_TRACE(audio ? "audio" : "video");
    Fixture f;
    const QString clipId = audio ? f.ids.audio : f.ids.video;
    const QString type = audio ? QStringLiteral("audio.compressor") : QStringLiteral("blur");
    const QString param = audio ? QStringLiteral("threshold") : QStringLiteral("amount");
    f.outsideEdit(clipId, [&](Clip& c) {
      EffectInstance e = instance(type);
      e.params[param] = audio ? -18.0 : 0.5;
      (audio ? c.audioEffects : c.effects).push_back(e);
    });
    EditorHost host(f, clipId, audio);
    ParamRow* row = host.editor->rows().at(0);
    // The explicit reference return type matters: the callers write through it into the clip being
    // edited, which holds a single effect in the list under test.
    auto effectOf = [audio](Clip& c) -> EffectInstance& { return (audio ? c.audioEffects : c.effects)[0]; };
    // Values are stored in model units and shown in display units: an amount of 0.75 reads "75 %",
    // a threshold of -6 reads "-6.0 dB".
    test::checkRefreshRule(
        f, clipId,
        {QStringLiteral("Change %1").arg(row->spec().label), [&] { return row->spinBox()->text(); },
         [&] { row->commitValue(audio ? -30 : 0.25); },
         [&](Clip& c) { effectOf(c).params[param] = audio ? -6 : 0.75; }, audio ? QStringLiteral("-6.0 dB")
                                                                                 : QStringLiteral("75 %"),
         [&] { row->commitValue(audio ? -6 : 0.75); }});
    // Both clips span frames 100 to 190, so the playhead is now inside them, 10 frames after their
    // start.
    f.seek(110);
    // The previous-key button tells whether the parameter has keys: hidden at first, shown after
    // the key is added, hidden again once the outside edit erases the keys. A toggle has no way to
    // set the value already shown, so the repeat step is left empty.
    test::checkRefreshRule(f, clipId,
                           {QStringLiteral("Add Keyframe"),
                            [&] { return QString::number(row->previousKeyButton()->isVisibleTo(&host.window)); },
                            [&] { row->toggleKeyframe(); },
                            [&](Clip& c) { c.keyframes.erase(row->spec().paramId); }, QStringLiteral("0"), {}});
    auto* toggle = host.editor->findChild<ToggleSwitch*>(QStringLiteral("effectSwitch"));
    test::checkRefreshRule(f, clipId,
                           {QStringLiteral("Disable Effect"), [&] { return QString::number(toggle->isChecked()); },
                            [&] { toggle->click(); }, [&](Clip& c) { effectOf(c).enabled = true; },
                            QStringLiteral("1"), {}});
  }
}

TEST(EffectStackTest, ResetKeepsFileSettingsAlsoWhenTheDefinitionIsMissing) {
  Fixture f;
  f.outsideEdit(f.ids.still, [](Clip& c) {
    // This type is not in the fixture catalogue, so the editor has neither a definition nor
    // defaults to work from.
    EffectInstance gone = instance(QStringLiteral("plugin.gone.fx"), {{QStringLiteral("x"), 3}});
    gone.strings[QStringLiteral("file")] = QStringLiteral("/a/b.cube");
    c.effects = {gone};
    // The key is made of "fx.", the instance id "fx-plugin.gone.fx" and the parameter "x", joined
    // by dots. It must match the instance exactly, or the check that reset removes the effect's
    // keyframes would fail.
    c.keyframes[QStringLiteral("fx.fx-plugin.gone.fx.x")].setKey(0, 1.0);
  });
  EditorHost host(f, f.ids.still, false);
  ASSERT_EQ(host.sections().size(), 1);
  EXPECT_TRUE(host.sections()[0]->findChild<QLabel*>()->text().contains(QStringLiteral("(unavailable)")));
  host.sections()[0]->findChild<QToolButton*>(QStringLiteral("effectReset"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Reset Effect"));
  const Clip& c = f.clip(f.ids.still);
  // With no definition to supply defaults, reset clears the numbers and their keyframes but keeps
  // the chosen file.
  EXPECT_TRUE(c.effects[0].params.empty());
  EXPECT_EQ(c.effects[0].strings.at(QStringLiteral("file")), QStringLiteral("/a/b.cube"));
  EXPECT_TRUE(c.keyframes.empty());
  // The section is looked up again because the reset has refreshed the editor. Removal must also
  // work without a definition.
  host.sections()[0]->findChild<QToolButton*>(QStringLiteral("effectRemove"))->click();
  EXPECT_TRUE(f.clip(f.ids.still).effects.empty());
}

TEST(EffectStackTest, AddMenuOffersVisibleEffectsByCategory) {
  Fixture f;
  EditorHost video(f, f.ids.still, false);
  test::InspectorPrompts prompts;
  QStringList offered;
  // Plays the person at the add menu. Categories are submenus and each inner action carries the
  // effect type in its data, so entries are noted as "Blur/blur". The returned action is the one
  // chosen. It is set before the click, which asks for the menu.
  prompts.responder.menu = [&](QMenu* menu) -> QAction* {
    QAction* blur = nullptr;
    for (QAction* a : menu->actions()) {
      if (!a->menu()) continue;
      for (QAction* inner : a->menu()->actions()) {
        offered << a->text() + QLatin1Char('/') + inner->data().toString();
        if (inner->data().toString() == QLatin1String("blur")) blur = inner;
      }
    }
    return blur;
  };
  video.editor->findChild<QToolButton*>(QStringLiteral("addEffect"))->click();
  EXPECT_TRUE(offered.contains(QStringLiteral("Blur/blur")));
  // The hidden effect shares the Blur category with the visible one, so it would be listed beside
  // it if the flag were ignored.
  EXPECT_FALSE(offered.join(QLatin1Char(' ')).contains(QStringLiteral("hidden_fx")));
  EXPECT_FALSE(offered.join(QLatin1Char(' ')).contains(QStringLiteral("audio.")));
  EXPECT_EQ(f.lastStep(), QStringLiteral("Add Blur"));
  ASSERT_EQ(f.clip(f.ids.still).effects.size(), 1u);
}

}  // namespace
}  // namespace kd
