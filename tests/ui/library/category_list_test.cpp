/*
 * Checks the list of categories beside the cards: which row becomes current, how wide the list
 * gets and when it emits. Filling the list and selecting from code stay silent; a click that
 * changes the current row emits the category's id.
 */
#include "ui/library/category_list.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kd {
namespace {

TEST(CategoryList, RefillSelectsWithoutSignalAndSizesToTheLongestRow) {
  CategoryList list;
  QSignalSpy selected(&list, &CategoryList::categorySelected);
  list.setCategories({{QStringLiteral("all"), QStringLiteral("All"), 5, {}},
                      {QStringLiteral("Blur"), QStringLiteral("Blur"), 0, {}}},
                     QStringLiteral("Blur"));
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_EQ(list.width(), 142);
  // The long name hits the upper width limit of 216, and an id that is not in the list leaves no
  // row current.
  list.setCategories({{QStringLiteral("x"), QString(60, QLatin1Char('W')), 3, {}}}, QStringLiteral("absent"));
  EXPECT_EQ(list.currentRow(), -1);
  EXPECT_EQ(list.width(), 216);
  list.setCategories({}, {});
  EXPECT_EQ(list.width(), 142);
  EXPECT_EQ(selected.count(), 0);
}

TEST(CategoryList, DuplicatesLeaveTheLastCurrentAndOnlyAUserChoiceEmits) {
  CategoryList list;
  QSignalSpy selected(&list, &CategoryList::categorySelected);
  list.setCategories({{QStringLiteral("a"), QStringLiteral("A"), 1, {}},
                      {QStringLiteral("b"), QStringLiteral("B"), 1, {}},
                      {QStringLiteral("a"), QStringLiteral("A again"), 1, {}}},
                     QStringLiteral("a"));
  EXPECT_EQ(list.currentRow(), 2);
  list.selectCategory(QStringLiteral("b"));
  EXPECT_EQ(list.currentRow(), 1);
  // Unlike a refill, selecting an unknown id keeps the current row.
  list.selectCategory(QStringLiteral("none"));
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_EQ(selected.count(), 0);

  // Shown and laid out first, because the clicks below need real row rectangles.
  list.resize(142, 200);
  list.show();
  QApplication::processEvents();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.at(0).at(0).toString(), QStringLiteral("a"));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
  EXPECT_EQ(selected.count(), 1);  // the current row again: nothing
}

// The prefix goes only when something is left after it; a name that is nothing but the prefix
// stays whole.
TEST(CategoryList, PluginLabelsDropTheProgramPrefix) {
  EXPECT_EQ(shortPluginLabel(QStringLiteral("Kadrelino Glow Pack")), QStringLiteral("Glow Pack"));
  EXPECT_EQ(shortPluginLabel(QStringLiteral("Kadrelino ")), QStringLiteral("Kadrelino "));
  EXPECT_EQ(shortPluginLabel(QStringLiteral("Glow")), QStringLiteral("Glow"));
}

}  // namespace
}  // namespace kd
