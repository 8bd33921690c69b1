/*
 * Checks the binary layout of the plugin records and the rules for accepting them. Sizes are
 * pinned to fixed numbers, and version-1 records are placed against an unreadable page so that
 * reading too far stops the test at once. Validation starts from a complete version-3 record,
 * spoils a fresh copy in each case and compares the message, where an empty one means accepted. A
 * last test covers the helpers for title looks, texts and ids.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "plugins/kadrelino_plugin.h"
#include "plugins/plugin_interface.h"

namespace kd {
namespace {

// This and the next three fill the function slots of the records. They only have to be there,
// since a null slot is a fault that the validation cases test by itself.
int noEffect(KadrelinoPluginImage*, const double*, int, double) {
  return 0;
}
int noEffectEx(KadrelinoPluginImage*, const double*, int, const KadrelinoPluginTime*) {
  return 0;
}
int noTransition(const KadrelinoPluginImage*, const KadrelinoPluginImage*, KadrelinoPluginImage*, const double*, int,
                 const KadrelinoPluginTransitionInfo*) {
  return 0;
}
int noPose(int, int, KadrelinoPluginLetterPose*, double, double) {
  return 0;
}

// Plugins are built separately and share these layouts with the program, so a changed size would
// break those that exist already. The numbers hold for 8-byte pointers: a parameter has three
// pointers and four doubles, 24 + 32 = 56 bytes.
TEST(PluginInterface, RecordSizes) {
  EXPECT_EQ(sizeof(KadrelinoPluginInfo), 112u);
  EXPECT_EQ(KADRELINO_PLUGIN_INFO_V12_SIZE, 64);
  EXPECT_EQ(sizeof(KadrelinoPluginEffect), 72u);
  EXPECT_EQ(KADRELINO_PLUGIN_EFFECT_V1_SIZE, 56);
  EXPECT_EQ(sizeof(KadrelinoPluginParam), 56u);
  EXPECT_EQ(sizeof(KadrelinoPluginTransition), 64u);
  EXPECT_EQ(sizeof(KadrelinoPluginLetterAnimation), 40u);
  EXPECT_EQ(sizeof(KadrelinoPluginTitle), 40u);
  EXPECT_EQ(sizeof(KadrelinoPluginImage), 24u);
  EXPECT_EQ(sizeof(KadrelinoPluginTime), 32u);
  EXPECT_EQ(sizeof(KadrelinoPluginTransitionInfo), 16u);
  EXPECT_EQ(sizeof(KadrelinoPluginLetterPose), 80u);
}

// Memory whose last `size` bytes end right before a page that cannot be read.
struct GuardedBytes {
  // Maps two pages, locks the second and places data so that its last byte is the last readable
  // one. With 4096-byte pages and a size of 64, data starts at offset 4032, and reading data[64]
  // touches offset 4096 and crashes.
  explicit GuardedBytes(size_t size) {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base = static_cast<unsigned char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base + page, page, PROT_NONE);
    data = base + page - size;
  }
  // The object owns both pages. It must not be copied, as each copy would unmap the same address.
  ~GuardedBytes() { munmap(base, 2 * page); }
  size_t page = 0;
  unsigned char* base = nullptr;
  unsigned char* data = nullptr;
};

// A version-1 plugin gives a 64-byte record and 56-byte effects: nothing past them may be read.
TEST(PluginInterface, VersionOneRecordsAreReadWithinTheirSize) {
  // Two records take 112 bytes. Both sizes used here are multiples of 8, so the pointers inside
  // stay aligned although the data is pushed against the end of the page.
  GuardedBytes effectBytes(2 * KADRELINO_PLUGIN_EFFECT_V1_SIZE);
  GuardedBytes infoBytes(KADRELINO_PLUGIN_INFO_V12_SIZE);
  const char* ids[] = {"first", "second"};
  for (int i = 0; i < 2; ++i) {
    KadrelinoPluginEffect effect{};
    effect.id = ids[i];
    effect.name = ids[i];
    effect.process = noEffect;
    // Packs the records 56 bytes apart, as a version-1 plugin lays them out. Plain indexing with
    // today's type would step 72 bytes and miss the second one.
    std::memcpy(effectBytes.data + i * KADRELINO_PLUGIN_EFFECT_V1_SIZE, &effect, KADRELINO_PLUGIN_EFFECT_V1_SIZE);
  }
  KadrelinoPluginInfo info{};
  info.apiVersion = 1;
  info.id = "test.v1";
  info.name = "V1";
  info.effects = reinterpret_cast<const KadrelinoPluginEffect*>(effectBytes.data);
  info.effectCount = 2;
  std::memcpy(infoBytes.data, &info, KADRELINO_PLUGIN_INFO_V12_SIZE);
  // The pointer has today's type, but only the first 64 of its 112 bytes can be read. Copying the
  // whole struct through it would crash, which is why copyPluginInfo is used below.
  const auto* guarded = reinterpret_cast<const KadrelinoPluginInfo*>(infoBytes.data);

  EXPECT_EQ(validatePluginInfo(guarded), QString());
  const std::vector<KadrelinoPluginEffect> effects = normalizePluginEffects(copyPluginInfo(*guarded));
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_STREQ(effects[1].id, "second");
  // Version 1 has no such fields, so they must come out as zero and null instead of being read
  // from the bytes that follow.
  EXPECT_EQ(effects[1].flags, 0);
  EXPECT_EQ(effects[1].processEx, nullptr);

  // The same bytes declared as version 2 have a 72-byte stride: the second record is other bytes.
  KadrelinoPluginInfo asTwo = copyPluginInfo(*guarded);
  asTwo.apiVersion = 2;
  // One record of 72 bytes fits in the 112 that can be read; two would need 144 and run into the
  // locked page.
  asTwo.effectCount = 1;
  EXPECT_EQ(normalizePluginEffects(asTwo).size(), 1u);
}

// A valid version-3 record that each case spoils in one way.
struct Fixture {
  // The info record points into the fixture's own arrays, so a fixture has to be used where it was
  // built: a copy would still point at the first one.
  KadrelinoPluginParam params[1] = {{"radius", "Radius", 0, 10, 2, 0.5, "px"}};
  KadrelinoPluginParam transitionParams[1] = {{"edge", "Edge", 0, 1, 0, 0.1, ""}};
  // More than the limit of 256, so the cases with 256 and 257 effects have real records behind
  // every index.
  KadrelinoPluginEffect effects[300] = {};
  KadrelinoPluginTransition transitions[1] = {};
  KadrelinoPluginLetterAnimation letters[1] = {};
  KadrelinoPluginTitle titles[1] = {};
  KadrelinoPluginInfo info{};
  // Keeps the generated ids alive as long as the records that point to them. The longest, "e299",
  // takes 5 of the 8 bytes with its terminator.
  char effectIds[300][8] = {};

  Fixture() {
    for (int i = 0; i < 300; ++i) {
      std::snprintf(effectIds[i], sizeof effectIds[i], "e%d", i);
      effects[i].id = effectIds[i];
      effects[i].name = "Effect";
      // Only processEx is set; process stays null, and the effect still counts as having a
      // function.
      effects[i].processEx = noEffectEx;
    }
    // The first effect gets a name of its own and the only parameter, while the second stays "e1".
    // The expected messages rely on both.
    effects[0].id = "blur";
    effects[0].params = params;
    effects[0].paramCount = 1;
    transitions[0] = {"wipe", "Wipe", "", "", nullptr, 0, 3, 0, 0, noTransition};
    letters[0] = {"sparkle", "Sparkle", "", 0, 0, noPose};
    titles[0] = {"t1", "Title", "", "", "{\"text\":{}}"};
    info.apiVersion = 3;
    info.id = "test.fx";
    info.name = "Test FX";
    info.effects = effects;
    info.effectCount = 2;
    info.transitions = transitions;
    info.transitionCount = 1;
    info.letterAnimations = letters;
    info.letterAnimationCount = 1;
    info.titles = titles;
    info.titleCount = 1;
  }
};

TEST(PluginInterface, ValidationMessages) {
  // Positions in the messages count from 1, so spoiling effects[1] reports "Effect 2". The case
  // with two faults fixes an order: the wrong count of letter animations is reported before the
  // bad transition id, so the list counts are checked ahead of the single records.
  const struct {
    const char* what;
    std::function<void(Fixture&)> spoil;
    const char* message;
  } cases[] = {
      {"api 4", [](Fixture& f) { f.info.apiVersion = 4; },
       "It was built for plugin API version 4; this Kadrelino supports version 3."},
      {"api 0", [](Fixture& f) { f.info.apiVersion = 0; },
       "It was built for plugin API version 0; this Kadrelino supports version 3."},
      {"short id", [](Fixture& f) { f.info.id = "ab"; }, "The plugin id is missing or invalid."},
      {"null id", [](Fixture& f) { f.info.id = nullptr; }, "The plugin id is missing or invalid."},
      {"no name", [](Fixture& f) { f.info.name = ""; }, "The plugin has no name."},
      {"257 effects", [](Fixture& f) { f.info.effectCount = 257; }, "The plugin's effect list is invalid."},
      {"256 effects", [](Fixture& f) { f.info.effectCount = 256; }, ""},
      {"-1 effects", [](Fixture& f) { f.info.effectCount = -1; }, "The plugin's effect list is invalid."},
      {"0 effects, null", [](Fixture& f) { f.info.effectCount = 0, f.info.effects = nullptr; }, ""},
      {"capital id", [](Fixture& f) { f.effects[1].id = "A"; }, "Effect 2 has a missing, invalid or duplicate id."},
      {"empty id", [](Fixture& f) { f.effects[0].id = ""; }, "Effect 1 has a missing, invalid or duplicate id."},
      {"duplicate id", [](Fixture& f) { f.effects[1].id = "blur"; },
       "Effect 2 has a missing, invalid or duplicate id."},
      {"no function", [](Fixture& f) { f.effects[1].processEx = nullptr; },
       "Effect e1 has no name or no processing function."},
      {"bad params", [](Fixture& f) { f.effects[0].paramCount = 65; }, "Effect blur has an invalid parameter list."},
      {"bad key", [](Fixture& f) { f.params[0].key = "Radius"; },
       "Effect blur: parameter 1 has a missing, invalid or duplicate key."},
      {"step 0", [](Fixture& f) { f.params[0].step = 0; },
       "Effect blur: parameter radius has an invalid range or default."},
      {"min = max", [](Fixture& f) { f.params[0].max = 0; },
       "Effect blur: parameter radius has an invalid range or default."},
      {"NaN default", [](Fixture& f) { f.params[0].defaultValue = std::nan(""); },
       "Effect blur: parameter radius has an invalid range or default."},
      {"bad transition id and letter count",
       [](Fixture& f) { f.transitions[0].id = "W", f.info.letterAnimationCount = -1; },
       "The plugin's list of letter animations is invalid."},
      {"bad transition id", [](Fixture& f) { f.transitions[0].id = "W"; },
       "Transition 1 has a missing, invalid or duplicate id."},
      {"transition params", [](Fixture& f) { f.transitions[0].paramCount = 1; },
       "Transition wipe has an invalid parameter list."},
      {"transition param", [](Fixture& f) {
         // The base record gives its transition no parameters, so the list and its count have to
         // be set before the step can be spoiled.
         f.transitions[0].params = f.transitionParams, f.transitions[0].paramCount = 1;
         f.transitionParams[0].step = -1;
       },
       "Transition wipe: parameter edge has an invalid range or default."},
      {"no pose", [](Fixture& f) { f.letters[0].pose = nullptr; },
       "Letter animation sparkle has no name or no pose function."},
      {"look text not an object", [](Fixture& f) { f.titles[0].look = "{\"text\":\"x\"}"; },
       "Title t1 has no name or no look."},
      {"empty look", [](Fixture& f) { f.titles[0].look = "{}"; }, "Title t1 has no name or no look."},
      {"version 2 ignores the rest", [](Fixture& f) { f.info.apiVersion = 2, f.info.transitionCount = -7; }, ""},
      {"valid", [](Fixture&) {}, ""},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that one case's damage does not reach the next.
    Fixture fixture;
    c.spoil(fixture);
    EXPECT_EQ(validatePluginInfo(&fixture.info), QString::fromUtf8(c.message)) << c.what;
  }
  // Kept apart from the table, whose cases all pass the address of a fixture.
  EXPECT_EQ(validatePluginInfo(nullptr), QStringLiteral("kadrelino_plugin_info() returned nothing."));
}

TEST(PluginInterface, TitleLooksAndTexts) {
  // A null pointer and valid JSON that is not an object both give an empty object.
  EXPECT_TRUE(parsePluginTitleLook(nullptr).isEmpty());
  EXPECT_TRUE(parsePluginTitleLook("[1]").isEmpty());
  // The fallback is true, so a false can only come from the parsed text; a lost key would fail the
  // check.
  EXPECT_EQ(parsePluginTitleLook("{\"text\":{},\"fadeIn\":false}").value(QStringLiteral("fadeIn")).toBool(true), false);
  EXPECT_EQ(fromPluginText(nullptr), QString());
  // The two bytes c3 bc are UTF-8 for one letter. Read byte by byte they would become two.
  EXPECT_EQ(fromPluginText("Gr\xc3\xbcn"), QStringLiteral("Grün"));
  // Plugin ids may hold capitals, unlike effect ids, where "A" is refused above. An id of 101
  // characters is too long.
  EXPECT_TRUE(pluginIdPattern().match(QStringLiteral("Acme-fx.2_b")).hasMatch());
  EXPECT_FALSE(pluginIdPattern().match(QString(101, QLatin1Char('a'))).hasMatch());
}

}  // namespace
}  // namespace kd
