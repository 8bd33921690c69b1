// Clip parts in project.json: audio settings, effects (with file paths that follow a moved folder),
// masks, transitions and keyframe tracks; and the shared number readers.

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>

#include "io_fixture.h"
#include "model/io/clip_parts_json.h"
#include "model/io/json_read.h"

namespace kd {
namespace {

using test::jsonArray;
using test::jsonObject;

// Checks the JSON readers and writers for the pieces a clip is made of, together with the number
// readers. A number reader returns the caller's fallback for a value it cannot use, while the part
// readers clamp, substitute a default or skip the entry, depending on the field. Most tests feed
// in literal JSON with deliberate errors, and some write a value and read it back. The test for
// effect file paths works on real folders, because the path it gets depends on which files exist
// at the moment of reading.
TEST(JsonReadTest, Int64RoundsHalvesAwayAndFallsBackOutsideTheLimit) {
  struct Case {
    const char* json;
    qint64 expected;
  };
  // Halves round away from zero, so 1.5 gives 2 and -2.5 gives -3. A value beyond the limit, a
  // number in quotes and null all give the fallback 7; nothing is clamped or converted from text.
  const Case cases[] = {{"[1.5]", 2},    {"[-2.5]", -3}, {"[-5]", -5},         {"[2e13]", 7},
                        {"[\"12\"]", 7}, {"[null]", 7},  {"[1e9]", 1000000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(readJsonInt64(jsonArray(c.json).at(0), 7, 1e13 - 1), c.expected);
  }
  // The frame reader's limit is 1000000000, so one more returns the fallback.
  EXPECT_EQ(readJsonFrames(QJsonValue(1e9 + 1), -1), -1);
}

TEST(JsonReadTest, IntTakesOnlyWholeNumbersInThe32BitRange) {
  EXPECT_EQ(readJsonInt(QJsonValue(12), 0), 12);
  // Unlike the 64-bit reader, this one does not round: 2.5 gives the fallback.
  EXPECT_EQ(readJsonInt(QJsonValue(2.5), 9), 9);
  EXPECT_EQ(readJsonInt(QJsonValue(QStringLiteral("2")), 9), 9);
  EXPECT_EQ(readJsonInt(QJsonValue(3000000000.0), 9), 9);
  // The lowest int is spelled as a subtraction because 2147483648 does not fit in an int, so
  // negating that literal would give a wider type.
  EXPECT_EQ(readJsonInt(QJsonValue(-2147483648.0), 9), -2147483647 - 1);
}

TEST(JsonReadTest, FrameRateObjectAcceptsOnlyUsableFractions) {
  const FrameRate fallback{30, 1};
  struct Case {
    const char* json;
    FrameRate expected;
  };
  // The limit of 1000 applies to the quotient and not to the numerator: 24000/1001 is about 23.98
  // and passes, 1000/1 just passes and 1001/1 does not. A missing denominator counts as 1, and a
  // fractional numerator such as 29.97 is refused, not rounded.
  const Case cases[] = {{R"({"num": 24000, "den": 1001})", {24000, 1001}},
                        {R"({"num": 1000, "den": 1})", {1000, 1}},
                        {R"({"num": 1001, "den": 1})", fallback},
                        {R"({"num": 30, "den": 0})", fallback},
                        {R"({"num": 30, "den": 100001})", fallback},
                        {R"({"num": 0})", fallback},
                        {R"({"num": 25})", {25, 1}},
                        {R"({"num": 29.97, "den": 1})", fallback}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(readFrameRateJson(jsonObject(c.json), fallback), c.expected);
  }
  EXPECT_EQ(readFrameRateJson(QJsonValue(30), fallback), fallback);
}

TEST(ClipAudioJsonTest, ReadsClampedAndWritesDuckingOnlyWhenOn) {
  const ClipAudio a = readClipAudioJson(
      jsonObject(R"({"gainDb": 40, "pan": -3, "fadeIn": 12.5, "fadeOut": -4, "duckDb": 5})"));
  // The values stand in the order gain, pan, fade in, fade out, ducking. Gain stops at 24, pan at
  // -1, and 12.5 frames round to 13; ducking cannot be positive, so 5 becomes 0, which means off.
  EXPECT_EQ(a, (ClipAudio{24, -1, 13, 0, 0}));
  const QJsonObject plain = writeClipAudioJson(ClipAudio{});
  EXPECT_EQ(plain.keys(), (QStringList{"fadeIn", "fadeOut", "gainDb", "pan"}));
  EXPECT_EQ(readClipAudioJson(writeClipAudioJson(ClipAudio{-6, 0.5, 3, 4, -12})),
            (ClipAudio{-6, 0.5, 3, 4, -12}));
}

TEST(EffectJsonTest, DropsUntypedEffectsAndSkipsNonNumericParams) {
  // "a" and "b" are dropped for a missing and an empty type. Among the params only real numbers
  // are kept, so the text and the boolean vanish while the effect stays.
  const auto effects = readEffectJson(jsonArray(R"([
      {"id": "a"}, {"id": "b", "type": ""},
      {"id": "c", "type": "blur", "params": {"radius": 4, "name": "x", "on": true}},
      {"type": "glow", "enabled": false, "timeAtStart": -3}])"),
                                      QString());
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].id, "c");
  EXPECT_TRUE(effects[0].enabled);
  EXPECT_EQ(effects[0].params, (std::map<QString, double>{{"radius", 4.0}}));
  // An effect without an id is kept and given a new one.
  EXPECT_FALSE(effects[1].id.isEmpty());
  EXPECT_FALSE(effects[1].enabled);
  EXPECT_EQ(effects[1].timeAtStart, -3);
}

TEST(EffectJsonTest, FilePathsFollowAMovedProjectFolder) {
  const QString root = test::freshDir(QStringLiteral("fx"));
  const QString oldFolder = root + QStringLiteral("/old");
  // The file has to exist on disk, since the reader looks for it before choosing between the
  // stored and the relative path.
  ASSERT_TRUE(test::writeBytes(oldFolder + QStringLiteral("/luts/film.cube"), "LUT"));
  EffectInstance fx;
  fx.id = QStringLiteral("fx");
  fx.type = QStringLiteral("lut");
  fx.strings = {{QStringLiteral("file"), oldFolder + QStringLiteral("/luts/film.cube")},
                {QStringLiteral("tint"), QStringLiteral("#ff0000")}};
  // Written once and read three times below, so that only the folder and the files on disk change
  // between the reads.
  const QJsonArray written = writeEffectJson({fx}, oldFolder);
  const QJsonObject relative = written.at(0).toObject().value(QStringLiteral("relativeStrings")).toObject();
  // Only the file path gets a relative twin; the tint is no path and is left out. Without a
  // project folder there is nothing to be relative to, so the key is not written at all.
  EXPECT_EQ(relative, jsonObject(R"({"file": "luts/film.cube"})"));
  EXPECT_FALSE(writeEffectJson({fx}, QString()).at(0).toObject().contains(QStringLiteral("relativeStrings")));

  // Still in place: the stored path wins.
  EXPECT_EQ(readEffectJson(written, oldFolder).at(0).strings, fx.strings);

  const QString newFolder = root + QStringLiteral("/new");
  // Renaming makes the stored absolute path invalid, and the reader then finds the file by its
  // relative path inside the new folder.
  ASSERT_TRUE(QDir().rename(oldFolder, newFolder));
  const auto moved = readEffectJson(written, newFolder).at(0);
  EXPECT_EQ(moved.strings.at(QStringLiteral("file")), newFolder + QStringLiteral("/luts/film.cube"));
  EXPECT_EQ(moved.strings.at(QStringLiteral("tint")), QStringLiteral("#ff0000"));

  // With the file gone from both places the stored path is returned unchanged, so the reference is
  // not lost.
  ASSERT_TRUE(QFile::remove(newFolder + QStringLiteral("/luts/film.cube")));
  EXPECT_EQ(readEffectJson(written, newFolder).at(0).strings.at(QStringLiteral("file")),
            oldFolder + QStringLiteral("/luts/film.cube"));
}

TEST(MaskJsonTest, ReadsDefaultsExactShapesAndClamps) {
  const auto masks = readMasksJson(jsonArray(R"([{}, {"shape": "Ellipse"}, {"shape": "freehand",
      "points": [[0.1, 0.2], "x", [0.3]], "feather": -4, "opacity": 3}])"));
  ASSERT_EQ(masks.size(), 3u);
  Mask expected;
  // The id is generated while reading, so it is copied from the result; every other field must
  // equal a default mask.
  expected.id = masks[0].id;
  EXPECT_FALSE(masks[0].id.isEmpty());
  EXPECT_EQ(masks[0], expected);
  EXPECT_EQ(masks[1].shape, MaskShape::Rectangle);
  EXPECT_EQ(masks[2].shape, MaskShape::Freehand);
  // Broken points keep their place, with missing coordinates as 0: "x" becomes (0, 0) and [0.3]
  // becomes (0.3, 0). Dropping them would change the number of points in the outline.
  EXPECT_EQ(masks[2].points, (std::vector<QPointF>{{0.1, 0.2}, {0, 0}, {0.3, 0}}));
  EXPECT_EQ(masks[2].feather, 0);
  EXPECT_EQ(masks[2].opacity, 1);
  // Unlike a clip, a mask is written with all 15 keys even when it holds only defaults.
  EXPECT_EQ(writeMasksJson({expected}).at(0).toObject().size(), 15);
}

TEST(TransitionJsonTest, DurationRuleAndDefaults) {
  const auto t = readTransitionsJson(jsonArray(R"([{"duration": 1}, {"duration": "10"}, {"duration": 1e12},
      {"duration": 12.5, "type": "", "from": "a", "to": "b", "params": {"align": 1}, "color": "#fff"}])"));
  ASSERT_EQ(t.size(), 4u);
  // Durations that are too short rise to 2 frames, but text and numbers far out of range give the
  // default of 30. 12.5 rounds to 13.
  EXPECT_EQ(t[0].duration, 2);
  EXPECT_EQ(t[0].type, "crossfade");
  EXPECT_EQ(t[0].color, "#000000");
  EXPECT_EQ(t[1].duration, 30);
  EXPECT_EQ(t[2].duration, 30);
  EXPECT_EQ(t[3].duration, 13);
  // Only a missing type becomes "crossfade"; an empty one is kept as it is, whereas an effect with
  // an empty type is dropped.
  EXPECT_EQ(t[3].type, "");
  EXPECT_EQ(t[3].params, (std::map<QString, double>{{"align", 1.0}}));
}

TEST(KeyframesJsonTest, ReadsInFrameOrderLaterKeyWinsAndSkipsBadEntries) {
  const KeyframeMap map = readKeyframesJson(jsonObject(R"({
      "p": [[10, 1, "linear"], [5, 0, "easeIn"], [10, 2, "hold"], [3], [2e9, 1, "linear"], ["1", 2]],
      "empty": [[1]],
      "b": [[0, 1, "bezier", 1.5, 3, -0.2, -2], [1, 1, "bezier", 0.5, 0.5], [2, 1, "Bezier"]]})"));
  // "empty" contains no usable key, so it gets no track at all. In "p", the short entry, the frame
  // beyond the limit and the quoted frame are skipped, and the second key at frame 10 replaces the
  // first.
  ASSERT_EQ(map.size(), 2u);
  const KeyframeTrack& p = map.at(QStringLiteral("p"));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p.keys[0].frame, 5);
  EXPECT_EQ(p.keys[0].easing, Easing::EaseIn);
  EXPECT_EQ(p.keys[1].frame, 10);
  EXPECT_EQ(p.keys[1].value, 2);
  EXPECT_EQ(p.keys[1].easing, Easing::Hold);
  const KeyframeTrack& b = map.at(QStringLiteral("b"));
  // Handle x values are clamped to 0 to 1 and y values to -1.5 to 2.5, so 1.5, 3, -0.2, -2 become
  // 1, 2.5, 0, -1.5. With only two handle numbers the default curve is used.
  EXPECT_EQ(b.keys[0].handles, (CubicBezier{1, 2.5, 0, -1.5}));
  EXPECT_EQ(b.keys[1].handles, CubicBezier{});
  EXPECT_EQ(b.keys[2].easing, Easing::Linear);
}

// Keys in any order, with repeated frames, read as if each had been put in place with set() in file
// order (the reader sorts once instead).
TEST(KeyframesJsonTest, ReadingKeysInAnyOrderAgreesWithSettingThemOneByOne) {
  const std::vector<std::vector<qint64>> orders = {
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
      {3, 3, 3},
      {5, 1, 5, 2, 1, 9, 5, 0, 9},
      {0, 1, 2, 2, 3, 4, 4, 4},
      {-4, 7, -4, -8, 7, 0},
  };
  for (const std::vector<qint64>& frames : orders) {
    KeyframeTrack expected;
    QJsonArray keys;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // The value is the position in the file and the easing alternates, so the comparison shows
      // which of several keys at one frame survived. For 3, 3, 3 it must be the last: value 2,
      // linear.
      const Easing easing = i % 2 ? Easing::Hold : Easing::Linear;
      expected.set(Keyframe{frames[i], double(i), easing, {}});
      keys.append(QJsonArray{QJsonValue(frames[i]), double(i), i % 2 ? "hold" : "linear"});
    }
    const KeyframeMap read = readKeyframesJson(QJsonObject{{"p", keys}});
    ASSERT_EQ(read.count(QStringLiteral("p")), 1u);
    EXPECT_EQ(read.at(QStringLiteral("p")), expected) << QJsonDocument(keys).toJson().toStdString();
  }
}

TEST(KeyframesJsonTest, RoundTripKeepsBezierHandlesAndLeavesEmptyTracksOut) {
  KeyframeMap map;
  map[QStringLiteral("x")].set(Keyframe{-4, 1.25, Easing::Bezier, CubicBezier{0.2, -1, 0.8, 2}});
  map[QStringLiteral("x")].set(Keyframe{8, 3, Easing::Bounce, {}});
  // Indexing alone creates an empty track. The writer omits it and the reader cannot bring it
  // back, so it is erased before the comparison.
  map[QStringLiteral("gone")];
  const QJsonObject written = writeKeyframesJson(map);
  EXPECT_EQ(written.keys(), QStringList{"x"});
  // A Bezier key holds frame, value, easing and four handle numbers; other easings stop after
  // three.
  EXPECT_EQ(written.value(QStringLiteral("x")).toArray().at(0).toArray().size(), 7);
  EXPECT_EQ(written.value(QStringLiteral("x")).toArray().at(1).toArray().size(), 3);
  map.erase(QStringLiteral("gone"));
  EXPECT_EQ(readKeyframesJson(written), map);
}

}  // namespace
}  // namespace kd
