/*
 * Tests a library page of preview cards with categories, search, favourites, marks for new items
 * and drawn frames. The Page fixture fills a transitions library with four cards and passes in a
 * renderer that notes each id and progress it is asked for, which shows when a frame is drawn and
 * when it comes from the cache. Favourites and seen marks live in QSettings and would carry over
 * between tests, so each Page clears them before its library is built. shownIds() and entryIds()
 * turn the grid and the category list into plain id lists for comparison.
 */
#include "ui/library/preview_library.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/category_list.h"
#include "ui/library/effect_card_delegate.h"
#include "ui/library/new_library_items.h"
#include "tests/ui/library/library_fixtures.h"

namespace kd {
namespace {

// Has to match the number that the card model uses for its "new" flag. The tests also read the id
// at UserRole and the favourite flag at UserRole + 3.
constexpr int kNewRole = Qt::UserRole + 7;

// A transitions page with four cards; the renderer records what it is asked for.
struct Page {
  // Declared ahead of library because members are built in order: stored settings must be gone
  // before the library can read them.
  struct Clean {
    Clean() { QSettings().remove(QStringLiteral("library")); }
  } clean;
  // The renderer writes here through the captured this, so the list stands before library and
  // outlives it.
  std::vector<std::pair<QString, double>> asked;
  PreviewLibrary library{kTransitionMimeType, QStringLiteral("Transitions"), QStringLiteral("hint"),
                         [this](const QString& id, QSize size, double progress) {
                           asked.emplace_back(id, progress);
                           QImage image(size, QImage::Format_ARGB32_Premultiplied);
                           image.fill(Qt::darkCyan);
                           return image;
                         },
                         nullptr, 0.35};

  // The cards cover the category cases: "Unused" is offered but has no card, "Crossing" has a card
  // but is not offered, and the last card belongs to a plugin.
  explicit Page(bool withCategories = true) {
    if (withCategories)
      library.setCategories({QStringLiteral("Basic"), QStringLiteral("Wipes"), QStringLiteral("Unused")});
    library.addItem(QStringLiteral("crossfade"), QStringLiteral("Crossfade"), QStringLiteral("Blend"), {},
                    QStringLiteral("Basic"), {});
    library.addItem(QStringLiteral("wipe"), QStringLiteral("Wipe"), {}, {}, QStringLiteral("Wipes"), {});
    library.addItem(QStringLiteral("portal"), QStringLiteral("Portal"), {}, {}, QStringLiteral("Crossing"), {});
    library.addItem(QStringLiteral("plugin.glow.a"), QStringLiteral("Glow"), {}, QStringLiteral("x"),
                    QStringLiteral("Basic"), QStringLiteral("glow"));
  }
  // Filtering hides rows in the grid and leaves the model alone, so the visible ids come out in
  // the order they were added.
  QStringList shownIds() const {
    QStringList ids;
    for (int row = 0; row < library.cardModel()->rowCount(); ++row)
      if (!library.grid()->isRowHidden(row)) ids << library.cardModel()->index(row, 0).data(Qt::UserRole).toString();
    return ids;
  }
  QStringList entryIds() const {
    QStringList ids;
    for (int row = 0; row < library.categoryList()->count(); ++row)
      ids << library.categoryList()->item(row)->data(Qt::UserRole).toString();
    return ids;
  }
};

TEST(PreviewLibrary, CardsCarryTheirRolesAndPluginCardsAreNeverNew) {
  Page page;
  const QModelIndex portal = page.library.indexOfId(QStringLiteral("portal"));
  ASSERT_TRUE(portal.isValid());
  EXPECT_TRUE(portal.data(kNewRole).toBool());  // a new transition of this version
  // The tooltip is HTML, so it is compared as plain text. Portal has no description, which leaves
  // an empty second line.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(portal.data(Qt::ToolTipRole).toString()).toPlainText(),
            QStringLiteral("Portal\n"));
  const QModelIndex glow = page.library.indexOfId(QStringLiteral("plugin.glow.a"));
  EXPECT_FALSE(glow.data(kNewRole).toBool());
  EXPECT_EQ(glow.data(Qt::UserRole + 2).toString(), QStringLiteral("Plugin"));
  EXPECT_FALSE(page.library.indexOfId(QStringLiteral("none")).isValid());
  // All, Favorites, New, the browser's categories with cards, then the plugin; "Unused" has none.
  EXPECT_EQ(page.entryIds(), QStringList({QStringLiteral("all"), QStringLiteral("favorites"), QStringLiteral("new"),
                                          QStringLiteral("Basic"), QStringLiteral("Wipes"), QStringLiteral("plugin:glow")}));
  EXPECT_TRUE(page.asked.empty());  // nothing drawn before it is needed
}

TEST(PreviewLibrary, SearchIgnoresTheCategoryAndSwitchesToAll) {
  Page page;
  page.library.setCurrentCategory(QStringLiteral("Wipes"));
  EXPECT_EQ(page.shownIds(), QStringList{QStringLiteral("wipe")});
  // Spaces around the text and its case are ignored. Neither match is in Wipes, so keeping that
  // category would show an empty page.
  page.library.searchField()->setText(QStringLiteral("  CROSS "));
  EXPECT_EQ(page.library.currentCategory(), QStringLiteral("all"));
  EXPECT_EQ(page.library.categoryCombo()->currentData().toString(), QStringLiteral("all"));
  // The name Crossfade and the category Crossing both match.
  EXPECT_EQ(page.shownIds(), QStringList({QStringLiteral("crossfade"), QStringLiteral("portal")}));
  page.library.searchField()->clear();
  // Clearing the search stays on All and does not go back to Wipes.
  EXPECT_EQ(page.library.visibleCount(), 4);
  page.library.setCurrentCategory(QStringLiteral("plugin:glow"));
  EXPECT_EQ(page.shownIds(), QStringList{QStringLiteral("plugin.glow.a")});
  page.library.searchField()->setText(QStringLiteral("zzz"));
  // The page is never shown in this test, so isVisible() would be false in any case; isVisibleTo()
  // asks whether the label would appear along with its page.
  EXPECT_TRUE(page.library.emptyLabel()->isVisibleTo(&page.library));
}

TEST(PreviewLibrary, FavouritesAreStoredSorted) {
  Page page;
  page.library.toggleFavorite(QStringLiteral("wipe"));
  // No card has this id, but it is stored all the same, so a favourite outlasts the absence of its
  // card.
  page.library.toggleFavorite(QStringLiteral("Zoom"));
  page.library.toggleFavorite(QStringLiteral("crossfade"));
  // The order is by character code, which puts the capital Z before the small letters.
  EXPECT_EQ(QSettings().value(QStringLiteral("library/transitions/favorites")).toStringList(),
            QStringList({QStringLiteral("Zoom"), QStringLiteral("crossfade"), QStringLiteral("wipe")}));
  page.library.setCurrentCategory(QStringLiteral("favorites"));
  // The page follows the order of the cards, not of the stored list, and Zoom has nothing to show.
  EXPECT_EQ(page.shownIds(), QStringList({QStringLiteral("crossfade"), QStringLiteral("wipe")}));
  page.library.toggleFavorite(QStringLiteral("wipe"));
  EXPECT_EQ(page.shownIds(), QStringList{QStringLiteral("crossfade")});
  EXPECT_FALSE(page.library.indexOfId(QStringLiteral("wipe")).data(Qt::UserRole + 3).toBool());
  // Typing while favourites are shown goes to All; clearing then shows every card.
  page.library.searchField()->setText(QStringLiteral("w"));
  page.library.searchField()->clear();
  EXPECT_EQ(page.library.visibleCount(), 4);
}

TEST(PreviewLibrary, PressingANewCardKeepsItOnTheNewPage) {
  Page page;
  page.library.setCurrentCategory(QStringLiteral("new"));
  ASSERT_EQ(page.shownIds(), QStringList{QStringLiteral("portal")});
  page.library.markSeen(page.library.indexOfId(QStringLiteral("portal")));
  EXPECT_FALSE(isNewLibraryItem(kTransitionMimeType, QStringLiteral("portal")));
  // The card is no longer new, but it stays while this page is open, so it does not vanish under
  // the mouse.
  EXPECT_EQ(page.shownIds(), QStringList{QStringLiteral("portal")});
  EXPECT_TRUE(page.entryIds().contains(QStringLiteral("new")));  // count 0, still current
  page.library.setCurrentCategory(QStringLiteral("all"));
  page.library.toggleFavorite(QStringLiteral("wipe"));
  // With another category current and no new cards left, the entry is gone once the list has been
  // updated.
  EXPECT_FALSE(page.entryIds().contains(QStringLiteral("new")));
}

TEST(PreviewLibrary, ActivationAndFramesAndWarmUp) {
  Page page;
  QSignalSpy activated(&page.library, &PreviewLibrary::activated);
  // The signal is sent directly from the grid's delegate, which tests the connection without any
  // mouse positions.
  Q_EMIT page.library.grid()->delegate->addClicked(page.library.indexOfId(QStringLiteral("wipe")));
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("wipe"));

  // Progress is limited to 0 to 1 and rounded to the nearest 24th: 0.02 * 24 = 0.48 gives 0, and
  // 0.3125 * 24 = 7.5 gives 8.
  const std::pair<double, double> frames[] = {{-0.3, 0.0}, {1.7, 1.0}, {0.5, 0.5}, {0.02, 0.0}, {0.3125, 8 / 24.0}};
  int card = 0;
  for (const auto& [asked, drawn] : frames) {
    page.asked.clear();
    // Each round uses a fresh id, "0" to "4", so no earlier frame in the cache can stand in for a
    // drawing.
    const QPixmap frame = page.library.framePixmap(QString::number(card++), asked);
    EXPECT_EQ(frame.deviceIndependentSize().toSize(), QSize(192, 108));
    ASSERT_FALSE(page.asked.empty()) << asked;
    EXPECT_DOUBLE_EQ(page.asked.back().second, drawn) << asked;
  }
  page.asked.clear();
  (void)page.library.framePixmap(QStringLiteral("2"), 0.49);
  // Id "2" was drawn at 0.5, which is step 12. 0.49 * 24 = 11.76 rounds to the same step, so the
  // stored frame is used.
  EXPECT_TRUE(page.asked.empty());  // cached

  page.asked.clear();
  page.library.resumeWarmUp();
  EXPECT_TRUE(page.library.warmingUp());
  // Warming up proceeds in the event loop, so the test has to keep it running until the library
  // reports the end.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page.library.warmingUp(); }, 2000));
  ASSERT_EQ(page.asked.size(), 4u);
  // The resting frame uses the given 0.35 exactly. Rounded to a 24th it would have been 8 / 24,
  // about 0.333.
  EXPECT_DOUBLE_EQ(page.asked.front().second, 0.35);
}

TEST(PreviewLibrary, NarrowPagesOfferACombo) {
  Page page;
  page.library.resize(400, 300);
  page.library.show();
  QApplication::processEvents();
  EXPECT_TRUE(page.library.categoryList()->isVisible());
  EXPECT_FALSE(page.library.categoryCombo()->isVisible());
  // One pixel below 400 the list gives way to the combo box, so exactly one of the two is visible
  // at either width.
  page.library.resize(399, 300);
  QApplication::processEvents();
  EXPECT_FALSE(page.library.categoryList()->isVisible());
  EXPECT_TRUE(page.library.categoryCombo()->isVisible());

  // Without categories neither control appears, even at 500 pixels where the list would fit, and
  // the page stays on All.
  Page plain(false);
  plain.library.resize(500, 300);
  plain.library.show();
  QApplication::processEvents();
  EXPECT_FALSE(plain.library.categoryList()->isVisible());
  EXPECT_FALSE(plain.library.categoryCombo()->isVisible());
  EXPECT_EQ(plain.library.currentCategory(), QStringLiteral("all"));
}

}  // namespace
}  // namespace kd
