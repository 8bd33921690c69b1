// Caption looks, word animations, the default style and the caption formats.

#include <gtest/gtest.h>

#include "captions/caption_looks.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Checks the numbers, colours and names that the caption looks, the default style, the word
// animations and the caption formats resolve to. The lookups get literal arguments and their
// results are compared with written-out values, so no test depends on another. The table asks for
// styles at 1000 lines, where a size reads directly as a share of the height (45 is 4.5 %); the
// later tests use other heights, where the same shares give values such as 48.6. A wanted change
// to a look or a limit has to be repeated in the values here.
TEST(CaptionLooks, EveryLookInBothFormats) {
  struct Case {
    const char* id;
    const char* animation;
    const char* highlight;
    const char* key;
    bool bold[2];  // standard, short and big
    double fontSize[2];
    double outline[2];
    CaptionPosition position[2];
  };
  const CaptionPosition B = CaptionPosition::Bottom, M = CaptionPosition::Middle;
  // At 1000 lines: default 45 / 2.5 (standard), 55 / 4.5 (short and big); big words 60 / 5.
  const Case cases[] = {
      {"classic", "", "#ffd400", "#ffd400", {false, true}, {45, 55}, {2.5, 4.5}, {B, M}},
      {"karaoke", "highlight", "#ffd400", "#ff6a3d", {true, true}, {45, 55}, {2.5, 4.5}, {B, M}},
      {"box", "box", "#7c4dff", "#ffd400", {true, true}, {45, 55}, {2, 2}, {B, M}},
      {"pop", "pop", "#39e75f", "#ffd400", {true, true}, {60, 60}, {5, 5}, {B, M}},
      {"reveal", "reveal", "#ffd400", "#ffd400", {true, true}, {45, 55}, {2.5, 4.5}, {B, M}},
      {"bounce", "bounce", "#ffd400", "#ff6a3d", {true, true}, {60, 60}, {5, 5}, {B, M}},
      {"single", "single", "#ffffff", "#ffd400", {true, true}, {80, 80}, {5, 5}, {M, M}},
      {"fill", "wipe", "#22d3ee", "#ff4fa3", {true, true}, {45, 55}, {2.5, 4.5}, {B, M}},
      {"readalong", "dim", "#ffffff", "#ffd400", {true, true}, {45, 55}, {2.5, 4.5}, {B, M}},
      {"typewriter", "type", "#ffd400", "#ffd400", {false, true}, {45, 55}, {0, 0}, {B, M}},
      {"neon", "highlight", "#39f3ff", "#ff5cf0", {true, true}, {45, 55}, {2, 2}, {B, M}},
      {"comic", "pop", "#ffffff", "#ff5a36", {true, true}, {60, 60}, {5, 5}, {B, M}},
  };
  // Rows are matched with captionLooks() by position, so the table must keep its order. A missing
  // or extra look ends the test here, before captionLooks()[row] could be indexed past its end.
  ASSERT_EQ(captionLooks().size(), std::size(cases));
  for (size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    EXPECT_EQ(captionLooks()[row].id, QString::fromLatin1(c.id));
    EXPECT_FALSE(captionLooks()[row].name.isEmpty());
    EXPECT_FALSE(captionLooks()[row].description.isEmpty());
    // f picks the column of the two-element fields. For classic, f = 0 expects no bold, 45 and
    // Bottom, and f = 1 expects bold, 55 and Middle.
    for (int f = 0; f < 2; ++f) {
      SCOPED_TRACE(std::string(c.id) + (f ? " short and big" : " standard"));
      const CaptionStyle s = captionLookStyle(QString::fromLatin1(c.id), 1000, f == 1);
      EXPECT_EQ(s.animation, QString::fromLatin1(c.animation));
      EXPECT_EQ(s.highlightColor, QString::fromLatin1(c.highlight));
      EXPECT_EQ(s.keyColor, QString::fromLatin1(c.key));
      EXPECT_EQ(s.bold, c.bold[f]);
      EXPECT_DOUBLE_EQ(s.fontSize, c.fontSize[f]);
      EXPECT_DOUBLE_EQ(s.outlineWidth, c.outline[f]);
      EXPECT_EQ(s.position, c.position[f]);
      // Uppercase belongs to the look, not to the format: these four expect it in both passes and
      // the other eight in neither. The list stands apart from the table, so a new uppercase look
      // must be added here too.
      const bool big = std::string(c.id) == "pop" || std::string(c.id) == "bounce" ||
                       std::string(c.id) == "single" || std::string(c.id) == "comic";
      EXPECT_EQ(s.uppercase, big);
    }
  }
  // The looks' other touches.
  const CaptionStyle neon = captionLookStyle(QStringLiteral("neon"), 1000, false);
  EXPECT_TRUE(neon.glow);
  EXPECT_EQ(neon.color, QStringLiteral("#e8fbff"));
  EXPECT_EQ(neon.outlineColor, QStringLiteral("#06121c"));
  const CaptionStyle type = captionLookStyle(QStringLiteral("typewriter"), 1000, false);
  // The table expects an outline of 0 for this look, so a dark box behind the text sets it off
  // instead.
  EXPECT_TRUE(type.background);
  EXPECT_EQ(type.backgroundColor, QStringLiteral("#101010"));
  EXPECT_DOUBLE_EQ(type.backgroundOpacity, 0.7);
  const CaptionStyle comic = captionLookStyle(QStringLiteral("comic"), 1000, false);
  EXPECT_EQ(comic.color, QStringLiteral("#ffe14d"));
  EXPECT_DOUBLE_EQ(comic.shadow, 0.08);
}

TEST(CaptionLooks, NamedValuesAndUnknownIds) {
  const CaptionStyle single = captionLookStyle(QStringLiteral("single"), 1080, false);
  // The table's 80 at 1000 lines is 8 % of the height, and 1080 * 0.08 = 86.4. The outline scales
  // the same way: 5 at 1000 lines becomes 1080 * 0.005 = 5.4.
  EXPECT_DOUBLE_EQ(single.fontSize, 86.4);
  EXPECT_EQ(single.position, CaptionPosition::Middle);
  EXPECT_TRUE(single.bold);
  EXPECT_TRUE(single.uppercase);
  EXPECT_DOUBLE_EQ(single.outlineWidth, 5.4);
  EXPECT_EQ(single.highlightColor, QStringLiteral("#ffffff"));
  EXPECT_EQ(single.animation, QStringLiteral("single"));

  // Ids compare exactly.
  EXPECT_EQ(captionLookStyle(QStringLiteral("Karaoke"), 1080, false), defaultCaptionStyle(false, 1080));
  // An unknown id gives the default style for the same height and format. The two functions take
  // these arguments in opposite order, and because bool and numbers convert silently, a mix-up
  // would still compile.
  EXPECT_EQ(captionLookStyle(QStringLiteral("nope"), 720, true), defaultCaptionStyle(true, 720));

  const CaptionStyle standard = defaultCaptionStyle(false, 1080);
  // The standard text is 4.5 % of the height and its outline 0.25 %: 1080 * 0.045 = 48.6 and 1080
  // * 0.0025 = 2.7.
  EXPECT_DOUBLE_EQ(standard.fontSize, 48.6);
  EXPECT_DOUBLE_EQ(standard.outlineWidth, 2.7);
  EXPECT_DOUBLE_EQ(standard.marginV, 0.08);
  EXPECT_TRUE(standard.fontFamily.isEmpty());
  EXPECT_TRUE(standard.animation.isEmpty());
  const CaptionStyle big = defaultCaptionStyle(true, 1080);
  // Short and big takes 5.5 % and 0.45 % instead: 1080 * 0.055 = 59.4 and 1080 * 0.0045 = 4.86.
  EXPECT_DOUBLE_EQ(big.fontSize, 59.4);
  EXPECT_DOUBLE_EQ(big.outlineWidth, 4.86);
  // No height is taken as one pixel, not zero.
  EXPECT_DOUBLE_EQ(defaultCaptionStyle(false, 0).fontSize, 0.045);
  // A negative height is raised to one as well, so the size stays positive.
  EXPECT_DOUBLE_EQ(defaultCaptionStyle(false, -5).fontSize, 0.045);
}

TEST(CaptionLooks, WordAnimations) {
  const QStringList ids = wordAnimations();
  ASSERT_EQ(ids.size(), 10);
  // The empty id stands for no word animation and comes first, so the ten ids are nine animations
  // and this entry.
  EXPECT_TRUE(ids.front().isEmpty());
  EXPECT_EQ(ids.back(), QStringLiteral("type"));
  QStringList names;
  for (const QString& id : ids) names << wordAnimationName(id);
  // removeDuplicates() returns how many entries it took out, so 0 means ten different names. An id
  // without a name of its own would get the name of the empty id and be counted here.
  EXPECT_EQ(names.removeDuplicates(), 0);
  EXPECT_EQ(wordAnimationName(QString()), QStringLiteral("None (whole subtitle)"));
  EXPECT_EQ(wordAnimationName(QStringLiteral("Highlight")), QStringLiteral("None (whole subtitle)"));
  EXPECT_EQ(wordAnimationName(QStringLiteral("wipe")), QStringLiteral("The spoken word fills with colour"));
}

TEST(CaptionLooks, Formats) {
  const CaptionFormat big = captionFormat(1);
  EXPECT_EQ(big.format, 1);
  EXPECT_EQ(big.maxCharsPerLine, 18);
  EXPECT_EQ(big.maxLines, 1);
  EXPECT_EQ(big.maxDurationUs, 1600000);
  EXPECT_EQ(big.pauseSplitUs, 350000);
  EXPECT_EQ(big.minDurationUs, 300000);
  EXPECT_EQ(big.maxWords, 3);
  // Formats 0 and 2 share one set of limits and differ in the number they carry back. Compared
  // with format 1 they allow longer lines, a second line and longer cues, and need a longer pause
  // to split; maxWords is the same.
  for (const int f : {0, 2}) {
    const CaptionFormat s = captionFormat(f);
    EXPECT_EQ(s.format, f);
    EXPECT_EQ(s.maxCharsPerLine, 32);
    EXPECT_EQ(s.maxLines, 2);
    EXPECT_EQ(s.maxDurationUs, 4000000);
    EXPECT_EQ(s.pauseSplitUs, 600000);
    EXPECT_EQ(s.minDurationUs, 700000);
    EXPECT_EQ(s.maxWords, 3);
  }
}

}  // namespace
}  // namespace kd
