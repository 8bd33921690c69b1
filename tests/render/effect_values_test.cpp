/*
 * Checks how the numbers and strings of one effect are worked out at a given time. A number comes
 * from its keyframe track if the parameter allows one and the track has keys, otherwise from the
 * stored value, otherwise from the declared default, and is then clamped to the range. The
 * catalogue decides which numbers appear at all, while strings are passed along as stored. Each
 * test builds the same small catalogue and a clip holding one effect.
 */
#include <gtest/gtest.h>

#include <limits>

#include "model/clip.h"
#include "render/effect_values.h"

namespace kd {
namespace {

EffectCatalogue testCatalogue() {
  EffectDefinition glow;
  glow.id = "glow";
  glow.parameters = {
      numberParameter("amount", "Amount", "%", 0, 1, 0.5, 100),
      numberParameter("backwards", "Backwards", "", 1, 0, 0.25),  // min and max swapped
      choiceParameter("mode", "Mode", {"Soft", "Hard", "Screen"}),
      fileParameter("file", "LUT File", "3D LUT (*.cube)"),
      numberParameter("fixed", "Fixed", "px", 0, 100, 10),
  };
  // Acts on "fixed", which has to remain last in the list above. Number parameters accept
  // keyframes unless told otherwise.
  glow.parameters.back().keyframable = false;
  return {glow};
}

// The clip gets its own copy of the instance, so later changes to the caller's instance do not
// reach it. The start of 100 differs from zero on purpose for key times: the tests below place and
// read keys near 0, without adding the start.
Clip clipWith(const EffectInstance& instance) {
  Clip clip;
  clip.id = "clip";
  clip.start = 100;
  clip.duration = 50;
  clip.effects.push_back(instance);
  return clip;
}

// The id "fx1" is what keyframe tracks are addressed by, and the type has to match the catalogue
// id exactly.
EffectInstance glowInstance() {
  EffectInstance instance;
  instance.id = "fx1";
  instance.type = "glow";
  return instance;
}

TEST(EffectValues, DefaultsStoredValuesAndClamping) {
  const EffectCatalogue catalogue = testCatalogue();
  struct Case {
    const char* id;
    double stored;
    double expected;
  };
  // A swapped range works as if written in order, so 7.0 against 1 to 0 gives 1.0. The three-way
  // choice turns 9 into its last index, 2.
  const Case cases[] = {
      {"amount", 1.5, 1.0},
      {"amount", -0.2, 0.0},
      {"amount", 0.3, 0.3},
      {"backwards", 7.0, 1.0},
      {"backwards", -1.0, 0.0},
      {"mode", 9.0, 2.0},
      {"amount", std::numeric_limits<double>::quiet_NaN(), 0.5},  // a damaged value falls back to the default
  };
  for (const Case& c : cases) {
    EffectInstance instance = glowInstance();
    instance.params[c.id] = c.stored;
    const EffectValues values = effectValuesAt(catalogue, clipWith(instance), instance, 0.0);
    EXPECT_EQ(values.numbers.at(c.id), c.expected) << c.id << " " << c.stored;
  }

  EffectInstance instance = glowInstance();
  // An id the effect does not declare is dropped from the result instead of being passed through.
  instance.params["unknown"] = 3.0;
  instance.strings["file"] = "/looks/film.cube";
  const EffectValues values = effectValuesAt(catalogue, clipWith(instance), instance, 0.0);
  const std::map<QString, double> expected = {
      {"amount", 0.5}, {"backwards", 0.25}, {"mode", 0.0}, {"fixed", 10.0}};
  EXPECT_EQ(values.numbers, expected);  // no file parameter, no unknown ids
  EXPECT_EQ(values.string("file"), "/looks/film.cube");
  EXPECT_EQ(values.number("missing", -4.0), -4.0);
}

TEST(EffectValues, KeyframeTracksOfKeyframableParameters) {
  const EffectCatalogue catalogue = testCatalogue();
  EffectInstance instance = glowInstance();
  instance.params["amount"] = 0.9;
  instance.params["mode"] = 1.0;
  instance.params["fixed"] = 40.0;
  Clip clip = clipWith(instance);
  KeyframeTrack& amount = clip.keyframes[effectParamId("fx1", "amount")];
  amount.setKey(0, 0.0);
  amount.setKey(10, 0.4);
  amount.setKey(20, 3.0);  // past the range: clamped
  clip.keyframes[effectParamId("fx1", "mode")].setKey(0, 2.0);
  clip.keyframes[effectParamId("fx1", "fixed")].setKey(0, 70.0);
  // This track belongs to another effect's id, so it must not influence the results for "fx1".
  clip.keyframes[effectParamId("other", "amount")].setKey(0, 0.123);

  // Time 5 lies halfway between the keys 0.0 at 0 and 0.4 at 10, giving 0.2. At 30, past the last
  // key, its value of 3.0 holds and is clamped to 1.0.
  EXPECT_DOUBLE_EQ(effectValuesAt(catalogue, clip, instance, 5.0).numbers.at("amount"), 0.2);
  EXPECT_DOUBLE_EQ(effectValuesAt(catalogue, clip, instance, 10.0).numbers.at("amount"), 0.4);
  EXPECT_DOUBLE_EQ(effectValuesAt(catalogue, clip, instance, 30.0).numbers.at("amount"), 1.0);
  const EffectValues values = effectValuesAt(catalogue, clip, instance, 5.0);
  EXPECT_EQ(values.numbers.at("mode"), 1.0);    // a choice ignores its track
  EXPECT_EQ(values.numbers.at("fixed"), 40.0);  // so does a number declared not keyframable

  // The reference points into the clip, so this empties the clip's own track. A track without keys
  // counts as none, and the stored 0.9 returns.
  amount.keys.clear();
  EXPECT_EQ(effectValuesAt(catalogue, clip, instance, 5.0).numbers.at("amount"), 0.9);
}

TEST(EffectValues, UnknownEffectsAndDefaults) {
  const EffectCatalogue catalogue = testCatalogue();
  EffectInstance missing;
  missing.id = "fx9";
  missing.type = "Glow";  // ids are case-sensitive
  missing.params["amount"] = 0.7;
  missing.strings["file"] = "a.cube";
  // Without a definition there are no ranges or defaults to apply, so numbers stay empty even
  // though one is stored.
  const EffectValues values = effectValuesAt(catalogue, clipWith(missing), missing, 0.0);
  EXPECT_TRUE(values.numbers.empty());
  EXPECT_EQ(values.strings, missing.strings);

  const std::map<QString, double> defaults = {
      {"amount", 0.5}, {"backwards", 0.25}, {"mode", 0.0}, {"fixed", 10.0}};
  EXPECT_EQ(defaultEffectValues(catalogue, "glow"), defaults);
  EXPECT_TRUE(defaultEffectValues(catalogue, "nothing").empty());

  // Defaults are handed out as declared, even outside the range.
  EffectCatalogue odd = catalogue;
  odd[0].parameters[0].defaultValue = 4.0;
  EXPECT_EQ(defaultEffectValues(odd, "glow").at("amount"), 4.0);
  // The same default of 4.0 is clamped to 1.0 once it is evaluated for a clip.
  EXPECT_EQ(effectValuesAt(odd, clipWith(glowInstance()), glowInstance(), 0.0).numbers.at("amount"), 1.0);
}

}  // namespace
}  // namespace kd
