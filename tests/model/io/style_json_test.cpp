// Title text styles, caption styles and subtitle tracks in project.json.

#include <gtest/gtest.h>

#include "io_fixture.h"
#include "model/io/style_json.h"

namespace kd {
namespace {

using test::jsonArray;
using test::jsonObject;

// Reads and writes title styles, caption styles and subtitle tracks, and pins the defaults, the
// limits and the keys that are left out. Out-of-range numbers are moved to the nearest limit,
// while values of the wrong type fall back to the default. Writing skips optional keys that equal
// their default, so the key counts here change whenever a key that is always written is added.
// Subtitle items are also sorted and freed of overlaps on reading.
TEST(TextStyleJsonTest, EmptyObjectGivesDefaultsAndDefaultsWriteTheFixedKeysOnly) {
  EXPECT_EQ(readTextStyleJson(QJsonObject()), TextStyle{});
  EXPECT_EQ(readTextStyleJson(QJsonObject()).text, "Title");
  EXPECT_EQ(writeTextStyleJson(TextStyle{}).size(), 21);
}

TEST(TextStyleJsonTest, ClampsAndWholeNumberRule) {
  struct Case {
    const char* json;
    int weight;
    TextAlignment alignment;
    double lineHeight;
    double letterAnimDuration;
  };
  // A weight of 50 is clamped to 100, but 650.5 and "500" are not whole numbers and give the
  // default 700. Alignment 7 and -1 go to the nearest end, Right and Left.
  const Case cases[] = {
      {R"({"weight": 650.5})", 700, TextAlignment::Center, 1.2, 1.0},
      {R"({"weight": 50, "alignment": 7})", 100, TextAlignment::Right, 1.2, 1.0},
      {R"({"alignment": -1, "lineHeight": 0.1})", 700, TextAlignment::Left, 0.3, 1.0},
      {R"({"weight": "500", "letterAnimDuration": 0.05})", 700, TextAlignment::Center, 1.2, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const TextStyle s = readTextStyleJson(jsonObject(c.json));
    EXPECT_EQ(s.weight, c.weight);
    EXPECT_EQ(s.alignment, c.alignment);
    // Exact comparison works because the expected values are the very limits and defaults, not
    // computed results.
    EXPECT_EQ(s.lineHeight, c.lineHeight);
    EXPECT_EQ(s.letterAnimDuration, c.letterAnimDuration);
  }
}

TEST(TextStyleJsonTest, OptionalKeysCompareExactlyWithTheirDefaults) {
  TextStyle s;
  // The default is "#ff8a00". The comparison heeds case, so the same colour in capitals counts as
  // changed and is written.
  s.gradientColor = QStringLiteral("#FF8A00");
  EXPECT_TRUE(writeTextStyleJson(s).contains(QStringLiteral("gradientColor")));
  s.gradientColor = QStringLiteral("#ff8a00");
  EXPECT_FALSE(writeTextStyleJson(s).contains(QStringLiteral("gradientColor")));
  s.letterAnimDuration = 2;
  EXPECT_TRUE(writeTextStyleJson(s).contains(QStringLiteral("letterAnimDuration")));
}

TEST(CaptionStyleJsonTest, ClampsAndOmittedDefaults) {
  const CaptionStyle s =
      readCaptionStyleJson(jsonObject(R"({"marginV": 0.9, "position": -1, "fontSize": 1})"));
  // Each value lands on its nearest limit: 0.9 on 0.45, -1 on Bottom and 1 on 4.
  EXPECT_EQ(s.marginV, 0.45);
  EXPECT_EQ(s.position, CaptionPosition::Bottom);
  EXPECT_EQ(s.fontSize, 4);
  const QJsonObject plain = writeCaptionStyleJson(CaptionStyle{});
  EXPECT_EQ(plain.size(), 12);
  EXPECT_FALSE(plain.contains(QStringLiteral("shadow")));
  // Reading back the short form must restore the keys that were left out.
  EXPECT_EQ(readCaptionStyleJson(plain), CaptionStyle{});
}

TEST(SubtitleTracksJsonTest, ItemsAreCheckedSortedAndCut) {
  // Sorting by start puts "early" (10 to 60) before "late" (50 to 80), and its end is cut to 50
  // where the next begins. The item starting at -5 and the empty one from 20 to 20 are dropped.
  const auto tracks = readSubtitleTracksJson(jsonArray(R"([{"items": [
      {"id": "late", "start": 50, "end": 80}, {"id": "early", "start": 10, "end": 60},
      {"start": -5, "end": 3}, {"start": 20, "end": 20}]}, 7])"));
  ASSERT_EQ(tracks.size(), 2u);
  ASSERT_EQ(tracks[0].items.size(), 2u);
  EXPECT_EQ(tracks[0].items[0].id, "early");
  EXPECT_EQ(tracks[0].items[0].end, 50);
  EXPECT_EQ(tracks[0].items[1].id, "late");
  // A number in place of a track reads as an empty default track.
  EXPECT_EQ(tracks[1].name, "Subtitles");
  EXPECT_EQ(tracks[1].language, "und");
  EXPECT_FALSE(tracks[1].id.isEmpty());
  EXPECT_TRUE(tracks[1].items.empty());
}

TEST(SubtitleTracksJsonTest, ItemPartsOwnStyleWordsKeysAndMaker) {
  const auto tracks = readSubtitleTracksJson(jsonArray(R"([{"items": [
      {"start": 0, "end": 10, "style": null, "words": [1.4, -3, "x", 2e9], "unsure": [1, 2.5, "a"],
       "key": ["  word ", "", 3], "madeBy": "Speech_recognition"},
      {"start": 10, "end": 20, "madeBy": "translation"}]}])"));
  const SubtitleItem& a = tracks.at(0).items.at(0);
  // The key is present, so the item has its own style even though null gives only default values.
  EXPECT_TRUE(a.hasOwnStyle);
  EXPECT_EQ(a.style, CaptionStyle{});
  // Bad entries become 0 instead of being removed, so the list keeps its length: 1.4 rounds to 1,
  // while -3, "x" and 2e9 give 0.
  EXPECT_EQ(a.words, (std::vector<qint64>{1, 0, 0, 0}));
  // Here -1 replaces an entry that is not a whole number, since 0 could be a real value.
  EXPECT_EQ(a.unsure, (std::vector<int>{1, -1, -1}));
  // Keys are trimmed, and empty or non-string entries are dropped.
  EXPECT_EQ(a.key, QStringList{"word"});
  // The capital S makes this an unknown maker, so it reads as empty, while "translation" below is
  // kept.
  EXPECT_TRUE(a.madeBy.isEmpty());
  const SubtitleItem& b = tracks.at(0).items.at(1);
  EXPECT_FALSE(b.hasOwnStyle);
  EXPECT_EQ(b.madeBy, "translation");
}

}  // namespace
}  // namespace kd
