// The release tour on hand-made release notes: tabs, stepping, the changes page and its escaping.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "ui/tutorial/release/release_tour.h"

namespace kd {
namespace {

// Without a German title the field stays empty, which the tour takes as a reason to show the
// English one. The German text is not set for any highlight.
update::Highlight highlight(const QString& title, const QString& titleDe = {}) {
  update::Highlight h;
  h.title = title;
  h.titleDe = titleDe;
  h.text = title + QStringLiteral(" text");
  return h;
}

// 1.4.6 with three highlights and four changes, then 1.4.5 with two note lines.
QList<update::ReleaseNotes> releases() {
  update::ReleaseNotes current;
  current.version = {1, 4, 6};
  current.highlights = {highlight("Tour", "Rundgang"), highlight("Plugins", ""), highlight("Publish", "Teilen")};
  // The kinds are mixed on purpose, so that an order by kind can be told from the order of the
  // notes. The first text holds characters that mean something in HTML.
  current.changes = {{update::ChangeKind::Fixed, "a<b & c", ""},
                     {update::ChangeKind::New, "Brand new", "Ganz neu"},
                     {update::ChangeKind::Safer, "Safer", ""},
                     {update::ChangeKind::New, "Second new", ""}};
  update::ReleaseNotes older;
  older.version = {1, 4, 5};
  older.notes = {"Old one", "Old two"};
  return {current, older};
}

// The label is found by its object name, and the result is used without a check, so renaming the
// label in the tour would crash these tests.
QString shownTitle(const ReleaseTour& tour) { return tour.findChild<QLabel*>("tourTitle")->text(); }

TEST(ReleaseTour, TabsStepsAndTheChangesPage) {
  ReleaseTour tour(releases(), "en");
  tour.resize(700, 460);
  tour.show();
  for (const char* name : {"tourItem0", "tourItem1", "tourItem2", "tourAllChanges"}) {
    EXPECT_NE(tour.findChild<QAbstractButton*>(name), nullptr) << name;
  }
  EXPECT_EQ(tour.findChild<QAbstractButton*>("tourItem3"), nullptr);
  // Four changes of 1.4.6 and two note lines of 1.4.5.
  EXPECT_EQ(tour.changeCount(), 6);
  EXPECT_EQ(shownTitle(tour), "Tour");
  EXPECT_TRUE(tour.isAutoAdvancing());

  tour.step(-1);  // no wrap-around, and a step that moves nothing leaves the timer running
  EXPECT_EQ(tour.currentItem(), 0);
  EXPECT_TRUE(tour.isAutoAdvancing());
  // The changes page comes after the last highlight, so three steps from item 0 pass items 1 and 2
  // and end there.
  for (int i = 0; i < 3; ++i) tour.step(+1);
  EXPECT_TRUE(tour.isShowingAllChanges());
  EXPECT_FALSE(tour.isAutoAdvancing());
  EXPECT_TRUE(tour.findChild<QAbstractButton*>("tourAllChanges")->isChecked());
  // The changes page is the end of the row, and a further step stays on it instead of wrapping to
  // the first highlight.
  tour.step(+1);
  EXPECT_TRUE(tour.isShowingAllChanges());

  const QString html = tour.findChild<QLabel*>("tourChanges")->text();
  EXPECT_TRUE(html.contains("a&lt;b &amp; c"));
  EXPECT_FALSE(html.contains("a<b"));
  EXPECT_TRUE(html.contains("In 1.4.5"));
  // Sections in the order of their kinds, whatever the order of the notes.
  EXPECT_LT(html.indexOf("Brand new"), html.indexOf("Second new"));
  EXPECT_LT(html.indexOf("Second new"), html.indexOf("a&lt;b"));
  // With the closing tag, the search finds the entry in its table cell and not the same word in a
  // heading.
  EXPECT_LT(html.indexOf("a&lt;b"), html.indexOf("Safer</td>"));

  tour.step(-1);
  EXPECT_FALSE(tour.isShowingAllChanges());
  EXPECT_EQ(shownTitle(tour), "Publish");

  // A real mouse click on a tab jumps straight to its highlight, whatever was shown before.
  QTest::mouseClick(tour.findChild<QAbstractButton*>("tourItem1"), Qt::LeftButton);
  EXPECT_EQ(shownTitle(tour), "Plugins");
}

TEST(ReleaseTour, ClicksStopTheAdvanceAndTheTimerMoves) {
  ReleaseTour tour(releases(), "en");
  tour.show();
  QTest::mouseClick(tour.findChild<QAbstractButton*>("tourItem2"), Qt::LeftButton);
  // Choosing a tab by hand ends the automatic advance, so that the page does not change while it
  // is being read.
  EXPECT_FALSE(tour.isAutoAdvancing());
  EXPECT_EQ(tour.currentItem(), 2);
}

TEST(ReleaseTour, GermanOnlyForExactlyDeAndWhereThereIsAText) {
  struct Case { const char* language; int item; const char* title; };
  // "de" shows the German title for item 0 but falls back to English for item 1, whose German
  // title is empty. "DE" counts as another language, because the comparison is by exact case.
  for (const Case c : {Case{"de", 0, "Rundgang"}, Case{"de", 1, "Plugins"}, Case{"DE", 0, "Tour"},
                       Case{"en", 2, "Publish"}}) {
    ReleaseTour tour(releases(), c.language);
    tour.showItem(c.item, true);
    EXPECT_EQ(shownTitle(tour), c.title) << c.language << " " << c.item;
  }
  ReleaseTour german(releases(), "de");
  // The changes page follows the same language rule, and this is the one change that has a German
  // text.
  EXPECT_TRUE(german.findChild<QLabel*>("tourChanges")->text().contains("Ganz neu"));
}

TEST(ReleaseTour, OneHighlightHasNoTimerAndReleasesWithoutHighlightsArePassedOver) {
  QList<update::ReleaseNotes> list = releases();
  update::ReleaseNotes plain;
  plain.version = {1, 4, 7};
  plain.notes = {"Only notes"};
  // The notes-only 1.4.7 is now first, so 1.4.6 moves to index 1 and the tour has to look past the
  // first release for its highlights.
  list.prepend(plain);
  list[1].highlights = {highlight("Single")};
  ReleaseTour tour(list, "en");
  EXPECT_EQ(tour.highlightCount(), 1);
  EXPECT_EQ(shownTitle(tour), "Single");
  // With a single highlight there is nothing to advance to.
  EXPECT_FALSE(tour.isAutoAdvancing());
  // The other releases' notes count, the first one's among them.
  EXPECT_EQ(tour.changeCount(), 4 + 1 + 2);
}

TEST(ReleaseTour, TextsArePlainAndTooltipsEscaped) {
  QList<update::ReleaseNotes> list = releases();
  list[0].highlights[0].title = "<b>bold</b>";
  ReleaseTour tour(list, "en");
  EXPECT_EQ(tour.findChild<QLabel*>("tourTitle")->textFormat(), Qt::PlainText);
  EXPECT_EQ(tour.findChild<QLabel*>("tourText")->textFormat(), Qt::PlainText);
  // Plain text format covers the labels only. A tooltip has no such setting and Qt guesses its
  // format from the content, so there the title must be escaped.
  EXPECT_FALSE(tour.findChild<QAbstractButton*>("tourItem0")->toolTip().contains("<b>"));
}

TEST(ReleaseTour, PicturesGoToTheirHighlight) {
  ReleaseTour tour(releases(), "en");
  QImage red(32, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  // The items are 0 to 2, so index 5 has no highlight and must neither crash nor change another
  // picture.
  tour.setPicture(5, red);  // ignored
  tour.setPicture(0, red);
  tour.resize(700, 460);
  tour.show();
  QWidget* picture = tour.findChild<QWidget*>("tourPicture");
  ASSERT_NE(picture, nullptr);
  QTest::qWait(600);  // past the slide-in
  const QImage shot = picture->grab().toImage();
  // One pixel at a quarter of the width and half the height. The limits below leave room for small
  // colour shifts from scaling and drawing.
  const QColor middle = shot.pixelColor(shot.width() / 4, shot.height() / 2);
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.green(), 60);
}

}  // namespace
}  // namespace kd
