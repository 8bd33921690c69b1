// Saved effect presets: which effects travel, taking and adding stacks, and the preset store.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <set>

#include "preset_fixtures.h"
#include "render/effects/presets/effect_presets.h"

namespace kd {
namespace {

using test::instance;
using test::PresetTest;
using test::track;

// Checks saved effect presets, from picking a clip's effects to adding them to another clip and
// keeping them in a store folder. Taking a preset filters by effect type and brings only the
// tracks of the chosen instances. Adding one appends its effects behind those already there, each
// under a new id with its own copy of the tracks. The store makes ids from names, numbers on when
// an id is taken by something else, and finds presets by id.
class EffectPresets : public PresetTest {};

TEST_F(EffectPresets, OnlyVideoEffectsThatAreNotMeasuredTravel) {
  for (const char* id : {"blur", "color_correction", "hsl", "teal_orange", "vignette"}) EXPECT_TRUE(isPresetEffect(id)) << id;
  // "stabilize" and "auto_color" are video effects but rest on measuring a clip, so they stay
  // behind; audio effects, missing plugins and an empty id are refused as well.
  for (const char* id : {"stabilize", "auto_color", "audio.gain", "plugin.gone.fx", ""}) EXPECT_FALSE(isPresetEffect(id)) << id;
}

TEST_F(EffectPresets, TakingKeepsTheTravellingEffectsAndOnlyTheirTracks) {
  Clip clip;
  clip.effects = {instance("S", "stabilize"), instance("B", "blur", {{"radius", 9}}), instance("C", "auto_color"),
                  instance("P", "plugin.gone.fx")};
  clip.effects[1].enabled = false;
  clip.keyframes["fx.S.smoothness"] = track({{0, 0.2}});
  clip.keyframes["fx.B.radius"] = track({{0, 2}, {40, 8}});
  clip.keyframes["fx.BB.radius"] = track({{0, 1}});  // another instance whose id begins the same
  clip.keyframes["fx.C.exposure"] = track({{0, 1}});
  clip.keyframes["transform.scale"] = track({{0, 1}});
  const EffectStack stack = effectPresetFromClip(clip);
  // Only B passes the filter. It is compared whole against the clip's effect, so its id and its
  // disabled state must be kept.
  ASSERT_EQ(stack.effects.size(), 1u);
  EXPECT_EQ(stack.effects[0], clip.effects[1]);
  ASSERT_EQ(stack.keyframes.size(), 1u);
  EXPECT_EQ(stack.keyframes.at("fx.B.radius"), clip.keyframes.at("fx.B.radius"));
}

TEST_F(EffectPresets, AddingTwiceGivesDistinctInstancesWithTheirOwnTracks) {
  EffectStack stack;
  // Two effects share one id in the stack, so the single track for "same" has to be copied to both
  // of them.
  stack.effects = {instance("same", "blur", {{"radius", 3}}), instance("same", "blur", {{"radius", 6}})};
  stack.keyframes["fx.same.radius"] = track({{0, 1}, {200, 7}});
  stack.keyframes["fx.other.radius"] = track({{0, 4}});
  Clip clip;
  clip.duration = 100;
  clip.effects = {instance("V", "vignette")};
  clip.keyframes["fx.V.amount"] = track({{0, 0.3}});
  applyEffectPreset(clip, stack);
  applyEffectPreset(clip, stack);

  // The clip's own effect plus two effects from each of the two calls makes five.
  ASSERT_EQ(clip.effects.size(), 5u);
  EXPECT_EQ(clip.effects[0].id, QStringLiteral("V"));
  std::set<QString> ids;
  for (size_t i = 1; i < 5; ++i) {
    const EffectInstance& e = clip.effects[i];
    // Effects are appended in stack order, so the odd positions hold the first blur with radius 3
    // and the even ones the second with 6.
    EXPECT_EQ(e.params.at("radius"), i % 2 ? 3 : 6);
    ids.insert(e.id);
    // Keys outside the 100-frame clip keep their frames.
    const KeyframeTrack& t = clip.keyframes.at("fx." + e.id + ".radius");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.keys[0].frame, 0);
    EXPECT_EQ(t.keys[1].frame, 200);
  }
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids.count("same"), 0u);
  EXPECT_EQ(clip.keyframes.size(), 5u);  // V's own track and four copies; never the orphan track
  EXPECT_EQ(clip.keyframes.at("fx.V.amount"), track({{0, 0.3}}));

  Clip untouched = clip;
  // An empty preset adds nothing and, unlike an empty grade, removes nothing.
  applyEffectPreset(clip, {});
  EXPECT_EQ(clip.effects, untouched.effects);
}

EffectStack oneBlur() {
  EffectStack stack;
  stack.effects = {instance("b", "blur", {{"radius", 5}})};
  stack.keyframes["fx.b.radius"] = track({{0, 1}, {30, 9}});
  return stack;
}

TEST_F(EffectPresets, SavingNumbersNamesThatDifferAndReplacesTheSameName) {
  const EffectPresetStore store(path("presets/effects"));
  EXPECT_TRUE(store.loadPresets().isEmpty());
  // Looking in a folder that does not exist yet finds nothing and does not fail.
  EXPECT_FALSE(findEffectPreset(store, "user-warm-glow"));

  QString error;
  // The outer spaces are trimmed before the name is stored, which is why the next save, without
  // them, replaces this file.
  EXPECT_EQ(store.save("  Warm Glow  ", oneBlur(), &error), QStringLiteral("user-warm-glow"));
  EXPECT_EQ(store.save("Warm Glow", oneBlur(), &error), QStringLiteral("user-warm-glow"));
  // The same letters in another case are another name, so this and the next save take the numbers
  // 2 and 3.
  EXPECT_EQ(store.save("warm glow", oneBlur(), &error), QStringLiteral("user-warm-glow-2"));
  EXPECT_EQ(store.save("WARM GLOW", oneBlur(), &error), QStringLiteral("user-warm-glow-3"));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(test::entriesOf(store.folder),
            (QStringList{"user-warm-glow-2.kdfx", "user-warm-glow-3.kdfx", "user-warm-glow.kdfx"}));

  const std::optional<EffectPreset> found = findEffectPreset(store, "user-warm-glow");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, QStringLiteral("Warm Glow"));
  // The full stack, ids and tracks included, comes back equal from the file.
  EXPECT_EQ(found->stack, oneBlur());
  EXPECT_EQ(found->path, store.filePath("user-warm-glow"));
  // Ids are looked up with their exact letter case.
  EXPECT_FALSE(findEffectPreset(store, "USER-WARM-GLOW"));

  const QByteArray text = test::readAll(store.filePath("user-warm-glow"));
  const qsizetype format = text.indexOf("\"format\""), name = text.indexOf("\"name\""),
                  stack = text.indexOf("\"stack\""), version = text.indexOf("\"version\"");
  EXPECT_TRUE(format >= 0 && format < name && name < stack && stack < version) << text.toStdString();
  EXPECT_TRUE(text.contains("\"KadrelinoEffects\""));

  // The name part of an id stops at 60 characters; "user-" brings it to 65.
  EXPECT_EQ(store.save(QString(80, QLatin1Char('z')), oneBlur()).size(), 65);
  EXPECT_EQ(store.save("!!!", oneBlur()), QStringLiteral("user--"));
  EXPECT_EQ(store.save("   ", {}, &error), QString());
  EXPECT_EQ(error, QStringLiteral("Give the preset a name."));
  EXPECT_EQ(store.save("Empty", {}, &error), QString());
  EXPECT_EQ(error, QStringLiteral("The clip has no effects to save."));
}

TEST_F(EffectPresets, FilesThatDoNotLoadAreNeverOverwritten) {
  const EffectPresetStore store(path("presets/effects"));
  test::writeAll(store.filePath("user-warm-glow"), "not json {");
  // This one is a preset file holding only effects that do not travel, so it does not load either.
  test::writeAll(store.filePath("user-measured"), test::readAll(test::presetFixture("effects/only-measured.kdfx")));
  // A file that does not load cannot show it has the same name, so its id counts as taken and the
  // save moves on to 2.
  EXPECT_EQ(store.save("Warm Glow", oneBlur()), QStringLiteral("user-warm-glow-2"));
  EXPECT_EQ(store.save("Measured", oneBlur()), QStringLiteral("user-measured-2"));
  EXPECT_EQ(test::readAll(store.filePath("user-warm-glow")), QByteArray("not json {"));
  // The two new files are listed and the two that do not load are skipped.
  EXPECT_EQ(store.loadPresets().size(), 2);
}

TEST_F(EffectPresets, RemovingNeedsASafeId) {
  const EffectPresetStore store(path("presets/effects"));
  ASSERT_EQ(store.save("Warm Glow", oneBlur()), QStringLiteral("user-warm-glow"));
  const QByteArray preset = test::readAll(store.filePath("user-warm-glow"));
  // A capital letter and a dot both put an id outside the pattern for removal, while the contents
  // are a valid preset.
  test::writeAll(store.folder + "/User-x.kdfx", preset);
  test::writeAll(store.folder + "/a.b.kdfx", preset);
  test::writeAll(path("presets/outside.kdfx"), preset);
  ASSERT_EQ(store.loadPresets().size(), 3);

  // Listed and usable, but outside the pattern: applied, never removed by id.
  for (const char* id : {"User-x", "a.b", "../outside", "user-warm-glow\n", "user-warm-glow.kdfx", ""})
    EXPECT_FALSE(store.remove(id)) << id;
  // This id fits the pattern but has no file, which also answers false.
  EXPECT_FALSE(store.remove("user-missing"));
  EXPECT_EQ(test::entriesOf(store.folder), (QStringList{"User-x.kdfx", "a.b.kdfx", "user-warm-glow.kdfx"}));
  EXPECT_TRUE(QFileInfo::exists(path("presets/outside.kdfx")));
  EXPECT_TRUE(store.remove("user-warm-glow"));
  EXPECT_EQ(test::entriesOf(store.folder), (QStringList{"User-x.kdfx", "a.b.kdfx"}));
  // Finding a preset does not need an id that fits the pattern; removing does.
  EXPECT_TRUE(findEffectPreset(store, "User-x"));
}

}  // namespace
}  // namespace kd
