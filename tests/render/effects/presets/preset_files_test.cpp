// Preset files from outside: the hand-written fixtures read one by one, the grade list's order, and
// the guards (links, FIFOs, large files, letter case of the extension, numbers and file settings).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>

#include "preset_fixtures.h"
#include "render/effects/presets/color_grades.h"
#include "render/effects/presets/effect_presets.h"
#include "render/effects/presets/preset_folder.h"

namespace kd {
namespace {

using test::PresetTest;

// What one fixture file reads as: listed or not, its name and effect types, and any further check.
struct FixtureCase {
  // Path below the fixtures folder; its extension also decides which store reads it.
  const char* file;
  // When false, the file must be refused, and the name, types and check are not looked at.
  bool listed;
  // The name shown in the list: a file without one takes its base file name, while an empty name
  // stays empty.
  const char* name;
  QStringList types;
  // May be left empty, in which case nothing beyond name and types is checked.
  std::function<void(const EffectStack&)> check;
};

// The part that grades and effect presets have in common, so one loop can check both kinds.
struct Listed {
  QString name;
  EffectStack stack;
};

std::optional<Listed> listedFrom(const QString& fixture, const QString& folder) {
  // The file name is kept when copying because the id, and the name of a file without one, are
  // taken from it.
  const QString target = QDir(folder).filePath(QFileInfo(fixture).fileName());
  test::writeAll(target, test::readAll(fixture));
  if (fixture.endsWith(QLatin1String(".kdgrade"))) {
    const QList<ColorGrade> grades = ColorGradeStore(folder).loadUserGrades();
    if (grades.isEmpty()) return std::nullopt;
    // The folder must hold nothing but this fixture; a second readable file would break the count.
    EXPECT_EQ(grades.size(), 1);
    EXPECT_EQ(grades[0].id, QFileInfo(fixture).completeBaseName());
    EXPECT_EQ(grades[0].path, target);
    return Listed{grades[0].name, grades[0].stack};
  }
  const std::optional<EffectPreset> preset = findEffectPreset(EffectPresetStore(folder), QFileInfo(fixture).completeBaseName());
  // Finding by id and listing must agree: one preset if it was found, none if not.
  EXPECT_EQ(EffectPresetStore(folder).loadPresets().size(), preset ? 1 : 0);
  if (!preset) return std::nullopt;
  return Listed{preset->name, preset->stack};
}

// The order is kept, so comparing the result also shows which effects were dropped and that the
// rest did not move.
QStringList typesOf(const EffectStack& stack) {
  QStringList types;
  for (const EffectInstance& e : stack.effects) types << e.type;
  return types;
}

const Keyframe& onlyKey(const EffectStack& stack, const char* key) {
  // Static because a reference to it is returned. After a failure the caller goes on with a
  // default key, and the test still counts as failed.
  static const Keyframe none;
  const auto found = stack.keyframes.find(QString::fromLatin1(key));
  if (found == stack.keyframes.end() || found->second.size() != 1) {
    ADD_FAILURE() << "no single key in " << key;
    return none;
  }
  // The reference points into the stack, so the stack has to outlive it.
  return found->second.keys[0];
}

// The keyframe arrays of both kinds of file: [10, 0.5]; [10]; a frame of 2e9; a "bezier" key of five
// entries; one with x1 3 and y2 -4.
void checkKeyArrays(const EffectStack& s, const char* prefix, const char* valueKey) {
  const QString p = QString::fromLatin1(prefix);
  const Keyframe& plain = onlyKey(s, valueKey);
  EXPECT_EQ(plain.frame, 10);
  EXPECT_EQ(plain.value, 0.5);
  // A key of just a frame and a value gets linear easing.
  EXPECT_EQ(plain.easing, Easing::Linear);
  // The key without a value and the one with the huge frame are dropped, and a track left with no
  // keys is not kept at all.
  EXPECT_EQ(s.keyframes.count(p + "a"), 0u);
  EXPECT_EQ(s.keyframes.count(p + "b"), 0u);
  const Keyframe& shortBezier = onlyKey(s, qPrintable(p + "c"));
  EXPECT_EQ(shortBezier.easing, Easing::Bezier);
  // With too few handle numbers the key stays a bezier key and falls back to the default handles.
  EXPECT_EQ(shortBezier.handles, CubicBezier{});
  const Keyframe& clamped = onlyKey(s, qPrintable(p + "d"));
  // x1 is held at 1, so 3 becomes 1; y may go outside 0 to 1 but not below -1.5, so -4 becomes
  // -1.5.
  EXPECT_EQ(clamped.handles.x1, 1.0);
  EXPECT_EQ(clamped.handles.y2, -1.5);
}

TEST_F(PresetTest, HandWrittenFixturesReadAsTheFormatSays) {
  const auto keysOfGrade = [](const EffectStack& s) {
    const Keyframe& exposure = onlyKey(s, "fx.cc.exposure");
    EXPECT_EQ(exposure.frame, 10);
    EXPECT_EQ(exposure.value, 0.5);
    // [10], ["x", 0.5], a frame of 2e9 and a parameter the effect lacks leave no track.
    for (const char* gone : {"fx.cc.contrast", "fx.cc.tint", "fx.cc.shadows", "fx.cc.bogus"})
      EXPECT_EQ(s.keyframes.count(gone), 0u) << gone;
    // The same handle rules as in checkKeyArrays, met here on parameters the colour correction
    // does have.
    EXPECT_EQ(onlyKey(s, "fx.cc.highlights").handles, CubicBezier{});
    EXPECT_EQ(onlyKey(s, "fx.cc.brightness").handles.x1, 1.0);
    EXPECT_EQ(onlyKey(s, "fx.cc.brightness").handles.y2, -1.5);
    EXPECT_EQ(onlyKey(s, "fx.cc.temperature").value, 1.0);  // clamped to the parameter
    EXPECT_EQ(onlyKey(s, "fx.other.exposure").value, 7.0);  // no instance: kept, never applied
  };
  // For files whose effect has no id: the effect gets a generated one, and the file's single track
  // stays under the id it was written with, so no instance owns it.
  const auto noTrackOwner = [](const EffectStack& s) {
    ASSERT_EQ(s.effects.size(), 1u);
    EXPECT_FALSE(s.effects[0].id.isEmpty());
    EXPECT_NE(s.effects[0].id, QStringLiteral("cc"));
    EXPECT_NE(s.effects[0].id, QStringLiteral("b"));
    EXPECT_EQ(s.keyframes.size(), 1u);
  };
  const FixtureCase cases[] = {
      {"grades/version-1.kdgrade", true, "Plain", {"color_correction"}, {}},
      {"grades/format-lower.kdgrade", false, "", {}, {}},
      {"grades/format-number.kdgrade", false, "", {}, {}},
      {"grades/name-missing.kdgrade", true, "name-missing", {"color_correction"}, {}},
      {"grades/name-empty.kdgrade", true, "", {"color_correction"}, {}},
      {"grades/version-2.kdgrade", true, "Two", {"color_correction"}, {}},
      {"grades/version-7.kdgrade", true, "Seven", {"color_correction"}, {}},
      {"grades/version-x.kdgrade", true, "Text", {"color_correction"}, {}},
      {"grades/version-missing.kdgrade", true, "None", {"color_correction"}, {}},
      {"grades/only-other-categories.kdgrade", false, "", {}, {}},
      {"grades/colour-mix.kdgrade", true, "Mix", {"curves", "hsl"},
       [](const EffectStack& s) {
         // The disabled flag is read from the file, and the effect is still kept.
         EXPECT_FALSE(s.effects[1].enabled);
         // The blur is filtered out of the grade, but reading leaves its track in place; applying
         // later skips tracks without an instance.
         EXPECT_EQ(s.keyframes.count("fx.b.radius"), 1u);
       }},
      {"grades/type-missing.kdgrade", false, "", {}, {}},
      {"grades/id-missing.kdgrade", true, "No id", {"color_correction"}, noTrackOwner},
      {"grades/keyframes.kdgrade", true, "Keys", {"color_correction"}, keysOfGrade},
      {"grades/clamped.kdgrade", true, "Clamped", {"color_correction", "lut", "lut"},
       [](const EffectStack& s) {
         // Values are held to the range of their parameter when read, here to 4 and -1.
         EXPECT_EQ(s.effects[0].params, (std::map<QString, double>{{"exposure", 4}, {"tint", -1}}));
         EXPECT_TRUE(s.effects[1].strings.empty());  // "/dev/zero" is no .cube file
         EXPECT_EQ(s.effects[1].params, (std::map<QString, double>{{"mix", 1}}));
         EXPECT_TRUE(s.effects[2].strings.empty());  // relative, and a setting the row does not have
       }},
      {"effects/version-1.kdfx", true, "Plain", {"blur"}, {}},
      {"effects/format-lower.kdfx", false, "", {}, {}},
      {"effects/format-number.kdfx", false, "", {}, {}},
      {"effects/name-missing.kdfx", true, "name-missing", {"blur"}, {}},
      {"effects/name-empty.kdfx", true, "", {"blur"}, {}},
      {"effects/version-7.kdfx", true, "Seven", {"blur"}, {}},
      {"effects/version-x.kdfx", true, "Text", {"blur"}, {}},
      {"effects/version-missing.kdfx", true, "None", {"blur"}, {}},
      {"effects/only-measured.kdfx", false, "", {}, {}},
      {"effects/blur-stabilize.kdfx", true, "Mixed", {"blur"},
       [](const EffectStack& s) {
         // The stabilizer is dropped from the effects, but its track is still in the stack after
         // reading.
         EXPECT_EQ(s.keyframes.count("fx.s.smoothness"), 1u);
         EXPECT_EQ(s.keyframes.at("fx.b.radius").size(), 2u);
       }},
      {"effects/only-colour.kdfx", true, "Colour", {"color_correction", "teal_orange"}, {}},
      {"effects/type-missing.kdfx", false, "", {}, {}},
      {"effects/id-missing.kdfx", true, "No id", {"blur"}, noTrackOwner},
      {"effects/keyframes.kdfx", true, "Keys", {"blur"},
       [](const EffectStack& s) {
         // The odd keys sit under the id x, which no effect in this file has, so they are judged
         // as keys alone and not against a parameter.
         checkKeyArrays(s, "fx.x.", "fx.b.radius");
         // For an instance that is present, a track must name one of its parameters, otherwise it
         // is dropped.
         EXPECT_EQ(s.keyframes.count("fx.b.other"), 0u);
       }},
      {"effects/clamped.kdfx", true, "Clamped", {"blur", "vignette", "lens_rain"},
       [](const EffectStack& s) {
         EXPECT_EQ(s.effects[0].params.at("radius"), 200.0);
         EXPECT_EQ(s.effects[1].params, (std::map<QString, double>{{"amount", -1}}));
         EXPECT_EQ(s.effects[2].params, (std::map<QString, double>{{"amount", 1}}));
         // Key values are held to the parameter's range too, not just the fixed values.
         EXPECT_EQ(onlyKey(s, "fx.b.radius").value, 0.0);
       }},
  };
  for (const FixtureCase& c : cases) {
    // Adds the fixture's name to each failure below, including those reported inside the helpers.
    SCOPED_TRACE(c.file);
    // Each case gets its own folder, since listedFrom expects to be alone in it:
    // "effects/version-1.kdfx" is read in "effects-version-1.kdfx".
    const QString folder = path(QString::fromLatin1(c.file).replace('/', '-'));
    const std::optional<Listed> listed = listedFrom(test::presetFixture(c.file), folder);
    ASSERT_EQ(listed.has_value(), c.listed);
    if (!listed) {
      // The stores skip a refused file without saying why, so it is read again directly to see
      // that a reason is given.
      QString error;
      const bool grade = QByteArray(c.file).endsWith(".kdgrade");
      // The format carries all that differs between the two kinds: extension, format name, the
      // member holding the stack, and the filter for effect types.
      const PresetFormat format{grade ? ".kdgrade" : ".kdfx", grade ? "KadrelinoGrade" : "KadrelinoEffects",
                                grade ? "grade" : "stack", grade ? PresetEffectFilter(&isColorEffect) : &isPresetEffect};
      EXPECT_FALSE(readPresetFile(test::presetFixture(c.file), format, &error));
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(listed->name, QString::fromLatin1(c.name));
    EXPECT_EQ(typesOf(listed->stack), c.types);
    if (c.check) c.check(listed->stack);
  }
}

TEST_F(PresetTest, GradeListOrderAndTheExtensionInAnyCase) {
  const ColorGradeStore store(path("listing"));
  for (const char* name : {"Look.KDGRADE", "a.kdgrade", "b.kdgrade", "builtin.warm.kdgrade", "broken.kdgrade"})
    test::writeAll(store.folder + "/" + name, test::readAll(test::presetFixture(QStringLiteral("listing/") + name)));
  const QList<ColorGrade> grades = colorGrades(store);
  QStringList ids, names;
  for (const ColorGrade& g : grades) ids << g.id, names << g.name;
  // mid(6) steps over the built-in grades. The rest is sorted by name and not by id: b is named
  // Alpha and a is named Beta. "broken" does not load and is missing.
  EXPECT_EQ(ids.mid(6), (QStringList{"b", "a", "Look", "builtin.warm"}));
  EXPECT_EQ(names.mid(6), (QStringList{"Alpha", "Beta", "Look", "Warm"}));
  // A user file may have the id of a built-in grade; as built-ins come first in the list, a search
  // by id ends at the built-in one.
  const auto first = std::find_if(grades.begin(), grades.end(), [](const ColorGrade& g) { return g.id == "builtin.warm"; });
  EXPECT_TRUE(first->builtIn);

  // A listed file whose extension is in capitals is replaced and removed at its own path.
  test::writeAll(store.folder + "/user-warm.KDGRADE", test::readAll(test::presetFixture("listing/builtin.warm.kdgrade")));
  // The file's id suggests Cool, but the name inside it is Beta, and the name is what decides
  // about replacing.
  test::writeAll(store.folder + "/user-cool.Kdgrade", test::readAll(test::presetFixture("listing/a.kdgrade")));
  EffectStack stack;
  stack.effects = {test::instance("cc", "color_correction", {{"tint", 0.5}})};
  EXPECT_EQ(store.save("Warm", stack), QStringLiteral("user-warm"));
  // No second file in small letters appears beside the replaced one; on a case-sensitive file
  // system the two would both be listed as user-warm.
  EXPECT_FALSE(QFileInfo::exists(store.folder + "/user-warm.kdgrade"));
  EXPECT_NE(test::readAll(store.folder + "/user-warm.KDGRADE").indexOf("\"tint\": 0.5"), -1);
  EXPECT_EQ(store.save("Cool", stack), QStringLiteral("user-cool-2"));  // user-cool.Kdgrade is named Beta
  // A listed grade can be removed although its id has a capital letter; the effect preset store
  // refuses such an id.
  EXPECT_TRUE(store.remove("Look"));
  EXPECT_FALSE(QFileInfo::exists(store.folder + "/Look.KDGRADE"));
  EXPECT_TRUE(store.remove("user-warm"));
  EXPECT_FALSE(QFileInfo::exists(store.folder + "/user-warm.KDGRADE"));
  // Unlisted files go by the id's own path, which only a safe id gets.
  test::writeAll(store.folder + "/Odd.kdgrade", "not json");
  // "Odd" is not listed because it does not parse, and its capital letter keeps it from getting a
  // path by id.
  EXPECT_FALSE(store.remove("Odd"));
  EXPECT_TRUE(QFileInfo::exists(store.folder + "/Odd.kdgrade"));
  // Not listed either, but this id fits the pattern, so its own path is used and the file goes.
  EXPECT_TRUE(store.remove("broken"));

  // Effect presets match the extension in any case too.
  const EffectPresetStore presets(path("effects"));
  test::writeAll(presets.folder + "/user-glow.KDFX", test::readAll(test::presetFixture("effects/version-1.kdfx")));
  // The file user-glow.KDFX is named Plain inside, so its id is taken by another name and Glow
  // becomes number 2.
  EXPECT_EQ(presets.save("Glow", {{test::instance("b", "blur")}, {}}), QStringLiteral("user-glow-2"));
  // A preset named Plain already exists under the id user-glow, yet nothing is replaced: names are
  // compared only where the ids meet, and user-plain is free.
  EXPECT_EQ(presets.save("Plain", {{test::instance("b", "blur")}, {}}), QStringLiteral("user-plain"));
  EXPECT_TRUE(presets.remove("user-glow"));
  EXPECT_EQ(test::entriesOf(presets.folder), (QStringList{"user-glow-2.kdfx", "user-plain.kdfx"}));
}

TEST_F(PresetTest, LinksFifosAndLargeFilesAreNeverFollowedOrRead) {
  const ColorGradeStore store(path("color"));
  const EffectPresetStore presets(path("effects"));
  const QByteArray grade = test::readAll(test::presetFixture("grades/version-1.kdgrade"));
  const QByteArray preset = test::readAll(test::presetFixture("effects/version-1.kdfx"));
  test::writeAll(path("target.kdgrade"), grade);
  test::writeAll(path("target.kdfx"), preset);
  // The stores make their folders when saving, so the links and FIFOs placed before any save need
  // them made here.
  QDir().mkpath(store.folder);
  QDir().mkpath(presets.folder);
  ASSERT_TRUE(QFile::link(path("target.kdgrade"), store.folder + "/user-warm.kdgrade"));
  ASSERT_TRUE(QFile::link(path("target.kdfx"), presets.folder + "/user-plain.kdfx"));
  // A link to nothing, to show that its name still counts as taken.
  ASSERT_TRUE(QFile::link(path("nowhere"), presets.folder + "/user-gone.kdfx"));
  // Opening a FIFO for reading normally waits for a writer, so a store that tried to read this one
  // would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(store.folder + "/user-pipe.kdgrade").constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(presets.folder + "/user-pipe.kdfx").constData(), 0600), 0);
  QByteArray large = grade;
  // The padding goes in before the last brace, so the file stays valid JSON and only its size can
  // be the reason for refusing it. The padding alone is as long as the limit, which puts the whole
  // file above it.
  large.insert(large.lastIndexOf('}'), ", \"pad\": \"" + QByteArray(kMaxPresetFileBytes, 'x') + "\"");
  test::writeAll(store.folder + "/user-large.kdgrade", large);

  // Every entry in both folders is a link, a FIFO or too large, so both lists are empty although
  // the linked targets are valid.
  EXPECT_TRUE(store.loadUserGrades().isEmpty());
  EXPECT_TRUE(presets.loadPresets().isEmpty());
  QString error;
  EXPECT_FALSE(readPresetFile(store.folder + "/user-large.kdgrade",
                              {".kdgrade", "KadrelinoGrade", "grade", &isColorEffect}, &error));
  EXPECT_EQ(error, QStringLiteral("The preset file %1 is larger than 1 MiB.").arg(store.folder + "/user-large.kdgrade"));
  // The FIFO is reported as unreadable and the call returns at once.
  EXPECT_FALSE(readPresetFile(store.folder + "/user-pipe.kdgrade",
                              {".kdgrade", "KadrelinoGrade", "grade", &isColorEffect}, &error));
  EXPECT_EQ(error, QStringLiteral("The preset file %1 could not be read.").arg(store.folder + "/user-pipe.kdgrade"));

  // Saving numbers on past every link and FIFO; the files they point at stay as they were.
  EffectStack stack;
  stack.effects = {test::instance("cc", "color_correction")};
  // The link's target may hold any name, but it is not read, so user-warm counts as taken.
  EXPECT_EQ(store.save("Warm", stack), QStringLiteral("user-warm-2"));
  EXPECT_EQ(store.save("Plain", stack), QStringLiteral("user-plain"));  // links in the other folder do not count
  EXPECT_EQ(store.save("Pipe", stack), QStringLiteral("user-pipe-2"));
  // The large file is not loaded, so its name is not compared and it is not replaced.
  EXPECT_EQ(store.save("Large", stack), QStringLiteral("user-large-2"));
  stack.effects = {test::instance("b", "blur")};
  EXPECT_EQ(presets.save("Plain", stack), QStringLiteral("user-plain-2"));
  EXPECT_EQ(presets.save("Gone", stack), QStringLiteral("user-gone-2"));
  EXPECT_EQ(test::readAll(path("target.kdgrade")), grade);
  EXPECT_EQ(test::readAll(path("target.kdfx")), preset);
  // Nothing was written through the dangling link, which would have created this file.
  EXPECT_FALSE(QFileInfo::exists(path("nowhere")));

  // Removing by id leaves links and FIFOs alone, even where the id itself fits the pattern.
  EXPECT_FALSE(store.remove("user-warm"));
  EXPECT_FALSE(store.remove("user-pipe"));
  EXPECT_FALSE(presets.remove("user-plain"));
  EXPECT_FALSE(presets.remove("user-gone"));
  // isSymLink looks at the link itself, while exists would follow it to the target.
  EXPECT_TRUE(QFileInfo(store.folder + "/user-warm.kdgrade").isSymLink());
  EXPECT_TRUE(QFileInfo(presets.folder + "/user-plain.kdfx").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(path("target.kdgrade")));
}

TEST_F(PresetTest, FileSettingsNameRealCubeFiles) {
  const QString cube = path("look.cube"), upper = path("LOOK.CUBE"), text = path("look.txt");
  // All three files have the same valid contents, so only the extension can make the difference.
  for (const QString& p : {cube, upper, text}) test::writeAll(p, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  // A folder with the right extension, to show that the name alone is not enough.
  QDir().mkpath(path("folder.cube"));
  const auto fileOf = [](const QString& setting) {
    QJsonObject lut{{"id", "l"}, {"type", "lut"}, {"strings", QJsonObject{{"file", setting}}}};
    const EffectStack s = gradeStackFromJson(QJsonObject{{"effects", QJsonArray{lut}}});
    // The question mark sets a dropped effect apart from an effect that is kept without its file
    // setting, which gives an empty string.
    if (s.effects.size() != 1) return QStringLiteral("?");
    const auto found = s.effects[0].strings.find(QStringLiteral("file"));
    return found == s.effects[0].strings.end() ? QString() : found->second;
  };
  EXPECT_EQ(fileOf(cube), cube);
  EXPECT_EQ(fileOf(upper), upper);
  // In order: wrong extension, a folder, a missing file, a relative path, a device and an empty
  // setting. Each time the effect stays and only the setting goes.
  for (const QString& refused : {text, path("folder.cube"), path("missing.cube"), QStringLiteral("look.cube"),
                                 QStringLiteral("/dev/zero"), QString()})
    EXPECT_EQ(fileOf(refused), QString()) << refused.toStdString();

  // Effects past the cap are ignored.
  QJsonArray many;
  // Ten more than the cap, each of a type that a grade accepts, so only the cap can shorten the
  // list.
  for (int i = 0; i < kMaxPresetEffects + 10; ++i) many.append(QJsonObject{{"type", "curves"}});
  EXPECT_EQ(gradeStackFromJson(QJsonObject{{"effects", many}}).effects.size(), size_t(kMaxPresetEffects));
}

}  // namespace
}  // namespace kd
