// Colour grades: the built-in grades, which effects belong to a grade, applying and taking grades,
// and the grade store's saving, listing and removing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "model/io/atomic_file.h"
#include "preset_fixtures.h"
#include "render/effect_catalogue.h"
#include "render/effects/presets/color_grades.h"

namespace kd {
namespace {

using test::instance;
using test::PresetTest;
using test::track;

// Checks colour grades as stacks of effects plus keyframes. A stack comes from a built-in grade,
// from a clip's colour effects or from a saved file. It then replaces the colour effects at the
// front of a clip or goes into a store folder under an id made from its name. A keyframe track
// finds its effect only through a key of the form fx.id.parameter, so the applying tests follow
// each key as the instance gets a new id. The store tests work below the fixture's path() and
// compare file names, bytes and error texts.
class ColorGrades : public PresetTest {};

TEST_F(ColorGrades, SixBuiltInGradesEachWithOneColorCorrection) {
  const QList<ColorGrade> grades = builtInColorGrades();
  // The order is part of what is checked: grades are compared by position, and the checks further
  // down rely on 0 being Warm, 3 Bright & Airy and 4 Deep Shadows.
  const QStringList ids{"builtin.warm", "builtin.cool", "builtin.punchy", "builtin.bright_airy", "builtin.deep_shadows",
                        "builtin.flat"};
  const QStringList names{"Warm", "Cool", "Punchy", "Bright & Airy", "Deep Shadows", "Flat"};
  ASSERT_EQ(grades.size(), 6);
  const QList<ColorGrade> again = builtInColorGrades();
  for (int i = 0; i < 6; ++i) {
    const ColorGrade& g = grades[i];
    EXPECT_EQ(g.id, ids[i]);
    EXPECT_EQ(g.name, names[i]);
    EXPECT_TRUE(g.builtIn);
    EXPECT_TRUE(g.path.isEmpty());
    EXPECT_TRUE(g.stack.keyframes.empty());
    // This has to be an ASSERT, which leaves the test on failure, because effects[0] is read right
    // after it.
    ASSERT_EQ(g.stack.effects.size(), 1u);
    const EffectInstance& e = g.stack.effects[0];
    EXPECT_EQ(e.type, QStringLiteral("color_correction"));
    EXPECT_TRUE(e.enabled);
    // A built-in grade spells out all eight parameters, including those left at zero.
    EXPECT_EQ(e.params.size(), 8u);
    // Equal values, fresh instance ids.
    EXPECT_EQ(again[i].stack.effects[0].params, e.params);
    EXPECT_NE(again[i].stack.effects[0].id, e.id);
  }
  // The whole map is compared, so a parameter missing from the grade fails here even if its value
  // would have been zero.
  const std::map<QString, double> warm{{"exposure", 0},   {"temperature", 0.4}, {"tint", 0},
                                       {"contrast", 0},   {"highlights", 0},    {"shadows", 0},
                                       {"brightness", 0}, {"saturation", 0.08}};
  EXPECT_EQ(grades[0].stack.effects[0].params, warm);
  EXPECT_EQ(grades[3].stack.effects[0].params.at("exposure"), 0.3);
  EXPECT_EQ(grades[4].stack.effects[0].params.at("highlights"), -0.1);
}

TEST_F(ColorGrades, ColourEffectsAreVideoRowsOfCategoryColor) {
  for (const char* id : {"color_correction", "curves", "lut", "hsl", "auto_color"}) EXPECT_TRUE(isColorEffect(id)) << id;
  // Matching is exact and never fails hard: a different letter case, an unknown plugin and an
  // empty id just answer false. "teal_orange" changes colours too, yet does not count as a colour
  // effect.
  for (const char* id : {"blur", "teal_orange", "vignette", "audio.gain", "plugin.gone.look", "Color_Correction", ""})
    EXPECT_FALSE(isColorEffect(id)) << id;
}

TEST_F(ColorGrades, NewInstancesTakeDefaultsAndOverrides) {
  const EffectInstance blur = newEffectInstance("blur", {{"radius", 3}, {"extra", 1}});
  EXPECT_FALSE(blur.id.isEmpty());
  EXPECT_TRUE(blur.enabled);
  EXPECT_EQ(blur.timeAtStart, 0);
  EXPECT_TRUE(blur.strings.empty());
  // The result holds exactly the two values passed in; an override is not dropped on the way.
  EXPECT_EQ(blur.params, (std::map<QString, double>{{"radius", 3}, {"extra", 1}}));
  // A type from a plugin that is gone still yields an instance with the given parameters.
  EXPECT_EQ(newEffectInstance("plugin.gone.fx", {{"a", 2}}).params, (std::map<QString, double>{{"a", 2}}));
  EXPECT_NE(newEffectInstance("blur", {}).id, newEffectInstance("blur", {}).id);
}

TEST_F(ColorGrades, EmptyStackJson) {
  // An empty stack still writes both members, one as an array and one as an object. QJsonObject
  // keeps its keys sorted, which makes the exact byte comparison stable.
  EXPECT_EQ(QJsonDocument(effectStackToJson({})).toJson(QJsonDocument::Compact), QByteArray(R"({"effects":[],"keyframes":{}})"));
}

// [blur A, color_correction X, vignette B] with tracks of each, a transform track and an audio effect.
Clip gradedClip() {
  // The colour effect X sits between others on purpose, so a grade put at the front can be told
  // apart from one left in X's old place.
  Clip clip;
  clip.duration = 100;
  clip.effects = {instance("A", "blur", {{"radius", 4}}), instance("X", "color_correction", {{"exposure", 1}}),
                  instance("B", "vignette"), instance("P", "plugin.gone.look")};
  clip.audioEffects = {instance("G", "audio.gain")};
  clip.keyframes["fx.A.radius"] = track({{0, 1}, {10, 5}});
  clip.keyframes["fx.X.exposure"] = track({{0, 0.5}});
  clip.keyframes["fx.B.amount"] = track({{3, 0.2}});
  clip.keyframes["transform.positionX"] = track({{0, 10}});
  return clip;
}

TEST_F(ColorGrades, ApplyingReplacesOnlyTheColourEffects) {
  Clip clip = gradedClip();
  EffectStack grade;
  grade.effects = {instance("G1", "color_correction", {{"contrast", 0.3}})};
  // The grade's track is keyed by the id inside the grade, G1; applying has to rewrite that part
  // of the key.
  grade.keyframes["fx.G1.contrast"] = track({{5, 0.1}, {20, 0.4}});
  // No effect in the grade has the id "nobody", so this track must not reach the clip.
  grade.keyframes["fx.nobody.contrast"] = track({{1, 1}});
  // Copied first because applyColorGrade changes the clip in place.
  const KeyframeMap before = clip.keyframes;
  applyColorGrade(clip, grade);

  // Four effects before, X taken out and one put in front: the order goes from A, X, B, P to new,
  // A, B, P.
  ASSERT_EQ(clip.effects.size(), 4u);
  const EffectInstance& added = clip.effects[0];
  EXPECT_EQ(added.type, QStringLiteral("color_correction"));
  // The id is neither the old effect's nor the grade's, so one grade can be applied repeatedly
  // without two instances sharing a track.
  EXPECT_NE(added.id, QStringLiteral("X"));
  EXPECT_NE(added.id, QStringLiteral("G1"));
  EXPECT_EQ(added.params, grade.effects[0].params);
  EXPECT_EQ(clip.effects[1].id, QStringLiteral("A"));
  EXPECT_EQ(clip.effects[2].id, QStringLiteral("B"));
  EXPECT_EQ(clip.effects[3].id, QStringLiteral("P"));  // a missing plugin's effect is never removed
  ASSERT_EQ(clip.audioEffects.size(), 1u);
  EXPECT_EQ(clip.keyframes.count("fx.X.exposure"), 0u);
  // Only the key is renamed; the keys at frames 5 and 20 arrive unchanged.
  EXPECT_EQ(clip.keyframes.at("fx." + added.id + ".contrast"), grade.keyframes.at("fx.G1.contrast"));
  for (const char* key : {"fx.A.radius", "fx.B.amount", "transform.positionX"})
    EXPECT_EQ(clip.keyframes.at(key), before.at(key)) << key;
  // Four tracks before, minus X's, plus the one renamed from G1, makes four again.
  EXPECT_EQ(clip.keyframes.size(), 4u);  // nothing of the grade's orphan track

  // An empty grade removes the colour effects and adds nothing.
  applyColorGrade(clip, {});
  // The correction added by the first call goes, leaving A, B and P; its track goes with it, so
  // the tracks fall from four to three.
  ASSERT_EQ(clip.effects.size(), 3u);
  EXPECT_EQ(clip.effects[0].id, QStringLiteral("A"));
  EXPECT_EQ(clip.keyframes.size(), 3u);
}

TEST_F(ColorGrades, TakingKeepsIdsAndDisabledEffectsThenApplyingMovesThemFirst) {
  Clip clip = gradedClip();
  // A second colour effect behind all the others, switched off, shows that taking a grade gathers
  // effects from anywhere in the list and keeps their enabled flag.
  clip.effects.push_back(instance("H", "hsl", {{"red_hue", 0.5}}));
  clip.effects.back().enabled = false;
  clip.keyframes["fx.H.red_hue"] = track({{2, 0.1}});
  const EffectStack grade = colorGradeFromClip(clip);
  // X and H come out in clip order, and only their two tracks come along; those of A, B and the
  // transform stay behind.
  ASSERT_EQ(grade.effects.size(), 2u);
  EXPECT_EQ(grade.effects[0].id, QStringLiteral("X"));
  EXPECT_EQ(grade.effects[1].id, QStringLiteral("H"));
  EXPECT_FALSE(grade.effects[1].enabled);
  EXPECT_EQ(grade.keyframes.size(), 2u);
  EXPECT_EQ(grade.keyframes.count("fx.X.exposure"), 1u);
  EXPECT_EQ(grade.keyframes.count("fx.H.red_hue"), 1u);

  // The clip's own grade is applied back to it: X and H leave and their copies go in front, so
  // five effects stay five.
  applyColorGrade(clip, grade);
  ASSERT_EQ(clip.effects.size(), 5u);
  const EffectStack again = colorGradeFromClip(clip);
  ASSERT_EQ(again.effects.size(), 2u);
  // Index 0 is the copy of X and index 1 the copy of H, which is why the parameter in the track
  // key depends on i.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(clip.effects[i].id, again.effects[i].id);
    EXPECT_NE(again.effects[i].id, grade.effects[i].id);
    EXPECT_EQ(again.effects[i].params, grade.effects[i].params);
    EXPECT_EQ(again.effects[i].enabled, grade.effects[i].enabled);
    EXPECT_EQ(again.keyframes.at("fx." + again.effects[i].id + (i == 0 ? ".exposure" : ".red_hue")),
              grade.keyframes.at("fx." + grade.effects[i].id + (i == 0 ? ".exposure" : ".red_hue")));
  }
  EXPECT_EQ(clip.effects[2].id, QStringLiteral("A"));
}

EffectStack oneCorrection() {
  EffectStack stack;
  // The fixed id "cc" lets a test see whether saving and loading keeps instance ids.
  stack.effects = {instance("cc", "color_correction", {{"exposure", 0.25}})};
  stack.keyframes["fx.cc.exposure"] = track({{0, 0.1}, {12, 0.9}});
  return stack;
}

TEST_F(ColorGrades, SavingChoosesIdsAndReplacesOnlyTheSameName) {
  const ColorGradeStore store(path("presets/color"));
  // The folder does not exist yet; that reads as no grades, not as an error.
  EXPECT_TRUE(store.loadUserGrades().isEmpty());
  EXPECT_EQ(colorGrades(store).size(), 6);

  QString error;
  // The built-in grade of the same name does not block this one or push it to a number.
  EXPECT_EQ(store.save("Warm", oneCorrection(), &error), QStringLiteral("user-warm"));
  EXPECT_TRUE(error.isEmpty());
  EffectStack changed = oneCorrection();
  changed.effects[0].params["exposure"] = 1.5;
  EXPECT_EQ(store.save("Warm", changed, &error), QStringLiteral("user-warm"));
  // "warm" gives the same base id as "Warm", but the names differ in case, so it gets the next
  // free number and leaves the first file alone.
  EXPECT_EQ(store.save("warm", oneCorrection(), &error), QStringLiteral("user-warm-2"));
  EXPECT_EQ(test::entriesOf(store.folder), (QStringList{"user-warm-2.kdgrade", "user-warm.kdgrade"}));

  const QByteArray text = test::readAll(store.filePath("user-warm"));
  const qsizetype format = text.indexOf("\"format\""), grade = text.indexOf("\"grade\""),
                  name = text.indexOf("\"name\""), version = text.indexOf("\"version\"");
  EXPECT_TRUE(format >= 0 && format < grade && grade < name && name < version) << text.toStdString();
  // The newline straight after the 1 shows both that the JSON is indented and that version is the
  // last member, since another member would put a comma there.
  EXPECT_TRUE(text.contains("\"version\": 1\n")) << text.toStdString();

  const QList<ColorGrade> grades = colorGrades(store);
  ASSERT_EQ(grades.size(), 8);
  // The two saved names differ only in case, so the test accepts either order of the last two
  // grades.
  const ColorGrade& warm = grades[6].id == "user-warm" ? grades[6] : grades[7];
  EXPECT_EQ(warm.name, QStringLiteral("Warm"));
  EXPECT_FALSE(warm.builtIn);
  EXPECT_EQ(warm.stack.effects[0].params.at("exposure"), 1.5);
  // Ids survive the file unchanged; they are replaced when a grade is applied, not when it is
  // saved or loaded.
  EXPECT_EQ(warm.stack.effects[0].id, QStringLiteral("cc"));
  EXPECT_EQ(warm.stack.keyframes, changed.keyframes);
}

TEST_F(ColorGrades, SavingRefusesEmptyNamesAndStacks) {
  const ColorGradeStore store(path("presets/color"));
  QString error;
  // Both the name and the stack are bad here, and the name is reported first.
  EXPECT_EQ(store.save("   ", {}, &error), QString());
  EXPECT_EQ(error, QStringLiteral("Give the preset a name."));
  EXPECT_EQ(store.save("Look", {}, &error), QString());
  EXPECT_EQ(error, QStringLiteral("The clip has no color effects to save."));
  // The error pointer is optional, on the failing path as well.
  EXPECT_EQ(store.save("Look", {}, nullptr), QString());
  // A refused save leaves nothing behind, not even the folder.
  EXPECT_FALSE(QFileInfo::exists(store.folder));

  const QString seventy(70, QLatin1Char('a'));
  // 65 is the five characters of "user-" plus the first 60 of the 70 letters.
  EXPECT_EQ(store.save(seventy, oneCorrection()).size(), 65);
  // Letters are lowered and each run of other characters becomes one hyphen: " & " gives one, "!!"
  // gives the last one.
  EXPECT_EQ(store.save("Teal & Orange!!", oneCorrection()), QStringLiteral("user-teal-orange-"));
  // Accented letters count as other characters, so "Crème" becomes "cr-me" and "Brûlée" becomes
  // "br-l-e".
  EXPECT_EQ(store.save(QString::fromUtf8("Crème Brûlée"), oneCorrection()), QStringLiteral("user-cr-me-br-l-e"));
  EXPECT_EQ(store.save(QString::fromUtf8("日本"), oneCorrection()), QStringLiteral("user--"));
}

TEST_F(ColorGrades, AFailedWriteKeepsTheEarlierFile) {
  const ColorGradeStore store(path("presets/color"));
  ASSERT_EQ(store.save("Warm", oneCorrection()), QStringLiteral("user-warm"));
  const QByteArray before = test::readAll(store.filePath("user-warm"));
  // Moving the folder away in the middle of a save makes the write fail after it has begun.
  detail::setBeforeCommitHookForTesting([&] { QDir().rename(store.folder, path("away")); });
  QString error;
  EffectStack changed = oneCorrection();
  changed.effects[0].params["exposure"] = 2;
  const QString id = store.save("Warm", changed, &error);
  // The hook must be cleared before anything else is saved: it would move the folder again, and it
  // holds references to this test's locals.
  detail::setBeforeCommitHookForTesting({});
  ASSERT_TRUE(QDir().rename(path("away"), store.folder));
  EXPECT_EQ(id, QString());
  EXPECT_EQ(error, QStringLiteral("Could not save the preset in %1.").arg(QDir::toNativeSeparators(store.folder)));
  EXPECT_EQ(test::readAll(store.filePath("user-warm")), before);
  // The single entry shows that the failed save left no partial file beside the old one.
  EXPECT_EQ(test::entriesOf(store.folder), QStringList{"user-warm.kdgrade"});

  // A folder that cannot be made (a file is in its way) reports the same.
  test::writeAll(path("blocked"), "x");
  // "blocked" is a plain file, so no folder can be made below it.
  const ColorGradeStore blocked(path("blocked/color"));
  EXPECT_EQ(blocked.save("Warm", oneCorrection(), &error), QString());
  EXPECT_EQ(error, QStringLiteral("Could not save the preset in %1.").arg(QDir::toNativeSeparators(blocked.folder)));
}

TEST_F(ColorGrades, RemovingStaysInsideTheFolder) {
  const ColorGradeStore store(path("presets/color"));
  ASSERT_EQ(store.save("Warm", oneCorrection()), QStringLiteral("user-warm"));
  const QByteArray grade = test::readAll(store.filePath("user-warm"));
  // All three files are valid grades, so a refusal below comes from the id and not from the
  // content. Seen from presets/color, "../x" and "../../x" name the two outside files.
  test::writeAll(store.folder + "/builtin.warm.kdgrade", grade);
  test::writeAll(path("x.kdgrade"), grade);
  test::writeAll(path("presets/x.kdgrade"), grade);

  EXPECT_FALSE(store.remove("builtin.warm"));
  EXPECT_FALSE(store.remove("../../x"));
  EXPECT_FALSE(store.remove("../x"));
  EXPECT_FALSE(store.remove("user-missing"));
  EXPECT_FALSE(store.remove(""));
  EXPECT_TRUE(QFileInfo::exists(path("x.kdgrade")));
  EXPECT_TRUE(QFileInfo::exists(path("presets/x.kdgrade")));
  EXPECT_TRUE(QFileInfo::exists(store.folder + "/builtin.warm.kdgrade"));
  // An id that would leave the folder gets an empty path, so callers have no outside path to act
  // on.
  EXPECT_EQ(store.filePath("../x"), QString());

  EXPECT_TRUE(store.remove("user-warm"));
  EXPECT_FALSE(QFileInfo::exists(store.filePath("user-warm")));
  // The result says whether a file was removed, so a second call answers false.
  EXPECT_FALSE(store.remove("user-warm"));
}

}  // namespace
}  // namespace kd
