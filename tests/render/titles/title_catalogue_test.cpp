/*
 * Pins the catalogue of title templates: its category names, the built-in rows by number, the
 * helpers that add rows to a vector, and the lookup by id. The checks of built-in rows read the
 * one list that titleCatalogue hands out and expect 103 rows with no plugin id, so they need a
 * process in which no plugin titles are loaded. The helpers are tried on a local vector, which
 * keeps their rows out of that list.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "render/titles/letter_animations.h"
#include "render/titles/title_catalogue.h"

namespace kd {
namespace {

// Rows are numbered from 1, so row(103) reads index 102. A number of 0 or past the end makes at()
// throw instead of reading outside the list.
const TitleTemplate& row(int number) {
  return titleCatalogue().at(size_t(number - 1));
}

TEST(TitleCatalogueTest, CategoriesAreFixed) {
  const QStringList expected = {"Titles",     "Lower Thirds",     "Captions",    "Social", "Cinematic",
                                "Gaming",     "Elegant",          "Retro & Y2K", "Sports", "Tech & Glitch",
                                "Fun & Kids", "Animated Letters", "Saved"};
  EXPECT_EQ(titleCategories(), expected);
}

TEST(TitleCatalogueTest, BuiltInRowsWithoutPlugins) {
  const auto& rows = titleCatalogue();
  // An exact count ends the test here when a row is added or dropped, before the numbered lookups
  // below land on shifted rows.
  ASSERT_EQ(rows.size(), 103u);
  EXPECT_EQ(row(1).id, "title");
  EXPECT_EQ(row(1).style.fontSize, 110);
  EXPECT_EQ(row(1).style.weight, 800);
  EXPECT_TRUE(row(1).style.shadow);
  EXPECT_EQ(row(1).style.shadowBlur, 14);
  EXPECT_EQ(row(1).style.shadowOpacity, 0.5);
  EXPECT_EQ(row(1).style.text, "Your Title");
  EXPECT_EQ(row(103).id, "letters_split");
  EXPECT_TRUE(row(9).style.text.endsWith("\nmade with Kadrelino"));

  QSet<QString> ids, letterIds;
  for (const LetterAnimation& a : letterAnimations()) letterIds.insert(a.id);
  const QStringList categories = titleCategories();
  int animated = 0;
  for (const TitleTemplate& t : rows) {
    EXPECT_FALSE(ids.contains(t.id)) << t.id.toStdString();
    ids.insert(t.id);
    EXPECT_TRUE(categories.contains(t.category)) << t.id.toStdString();
    // Saved is a valid category name, yet no built-in row may use it.
    EXPECT_NE(t.category, "Saved");
    EXPECT_TRUE(t.pluginId.isEmpty());
    if (!t.style.letterAnim.isEmpty()) {
      EXPECT_TRUE(letterIds.contains(t.style.letterAnim)) << t.id.toStdString();
    }
    if (t.category == "Animated Letters") ++animated;
    // A row that plays its letters out does not fade out as well.
    if (t.style.letterAnimOut) {
      EXPECT_FALSE(t.fadeOut) << t.id.toStdString();
    }
  }
  EXPECT_EQ(animated, 16);

  // Fades out only.
  for (int n : {44, 47, 57, 63, 75, 92}) {
    EXPECT_FALSE(row(n).fadeIn) << n;
    EXPECT_TRUE(row(n).fadeOut) << n;
    EXPECT_FALSE(row(n).style.letterAnim.isEmpty()) << n;
    EXPECT_FALSE(row(n).style.letterAnimOut) << n;
  }
  // No entrance, exit or letter animation at all.
  for (int n : {15, 18}) {
    const TitleTemplate& t = row(n);
    EXPECT_FALSE(t.fadeIn || t.fadeOut || t.typeOn || t.popIn || t.slideIn) << n;
    EXPECT_TRUE(t.style.letterAnim.isEmpty()) << n;
  }
  EXPECT_EQ(row(36).style.letterAnimOut, false);
  EXPECT_FALSE(row(36).fadeOut);
  EXPECT_TRUE(row(33).style.letterAnimOut);
  EXPECT_EQ(row(33).style.letterAnim, "fly_up");
  // Only the signs are held, so a row may be nudged as long as it stays on its side of 0.
  EXPECT_LT(row(53).positionY, 0);
  EXPECT_LT(row(53).positionX, 0);
  EXPECT_LT(row(20).positionY, 0);
  EXPECT_GT(row(20).positionX, 0);
  EXPECT_EQ(row(78).id, "title_gold_block");
  EXPECT_EQ(row(78).style.depth, 16);
  EXPECT_TRUE(row(78).style.gradient);
  EXPECT_TRUE(row(78).popIn);
  EXPECT_FALSE(row(78).fadeIn);
}

TEST(TitleCatalogueTest, RowConstructorsAndSetters) {
  std::vector<TitleTemplate> rows;
  // The returned reference is into rows, and adding another row may move the elements, so
  // everything about a is checked before the next call.
  TitleTemplate& a = addAnimatedLettersTemplate(rows, "x", "X", "d", "Hi", "wave", 2.0);
  EXPECT_EQ(a.category, "Animated Letters");
  EXPECT_FALSE(a.fadeIn);
  EXPECT_FALSE(a.fadeOut);
  EXPECT_TRUE(a.style.letterAnimOut);
  EXPECT_EQ(a.style.letterAnimDuration, 2.0);
  TitleTemplate& s =
      addStyledTitleTemplate(rows, "y", "Y", "Sports", "d", "\u00b0", 50, "Mono", 300, "#123456");
  EXPECT_EQ(s.style.text, QString::fromUtf8("\u00b0"));
  EXPECT_EQ(s.style.fontFamily, "Mono");
  EXPECT_TRUE(s.fadeIn && s.fadeOut);
  // A glow is a shadow with no offset and full opacity, kept in the shadow fields.
  s.setGlow("#ff0000", 12);
  EXPECT_TRUE(s.style.shadow);
  EXPECT_EQ(s.style.shadowOffsetX, 0);
  EXPECT_EQ(s.style.shadowOffsetY, 0);
  EXPECT_EQ(s.style.shadowOpacity, 1.0);
  s.setBackground("#000001", 0.5, 7);
  EXPECT_TRUE(s.style.background);
  EXPECT_EQ(s.style.backgroundPadding, 7);
}

TEST(TitleCatalogueTest, FindTitleStyleWithoutAStore) {
  // Compared by address: the lookup returns the catalogue's own row, not a copy. Ids match by
  // exact case, and an unknown id gives null.
  EXPECT_EQ(findTitleStyle("title"), &titleCatalogue().front());
  EXPECT_EQ(findTitleStyle("Title"), nullptr);
  EXPECT_EQ(findTitleStyle("user-nothing"), nullptr);
}

}  // namespace
}  // namespace kd
