/*
 * Tests the effects page from the outside: which cards it lists, and which signals and settings
 * come out of a user's actions. A small catalogue is registered once for the suite, each test
 * builds its own browser over it, and the checks read the card model by role. Settings are emptied
 * before each test because the page reads its favourites back when it is built. Tests that click
 * or open a menu must show the page and process events first, since card rectangles come from the
 * layout. The last test covers the lazily drawn card item on its own.
 */
#include "ui/library/effects_browser.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "render/effect_catalogue.h"
#include "render/effects/presets/color_grades.h"
#include "tests/ui/library/library_fixtures.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/category_list.h"
#include "ui/library/effect_card_delegate.h"
#include "ui/library/lazy_card_item.h"

namespace kd {
namespace {

// One flat colour makes it easy to tell from a single pixel whether the effect ran on the sample.
void tint(QImage& picture, const EffectValues&, const EffectContext&) {
  picture.fill(Qt::darkRed);
}

EffectDefinition effect(const char* id, const char* name, const char* category, int kind = 0,
                        const char* origin = "built-in") {
  EffectDefinition definition;
  definition.id = QString::fromLatin1(id);
  definition.name = QString::fromLatin1(name);
  definition.category = QString::fromLatin1(category);
  definition.description = QStringLiteral("Does %1").arg(definition.name);
  definition.kind = std::uint8_t(kind);
  definition.origin = QString::fromLatin1(origin);
  definition.apply = tint;
  return definition;
}

// A small catalogue: two looks, a keying and a blur effect, one plugin effect and one audio effect.
class EffectsBrowserTest : public ::testing::Test {
 protected:
  // The catalogue is global and outlives the suite, so the row counts of 6 below hold only while
  // other suites add nothing lasting to it.
  static void SetUpTestSuite() {
    EffectCatalogue& catalogue = mutableEffectCatalogue();
    // Taken by value because the elements of an initializer list are const; the copy can then be
    // moved into the catalogue.
    for (EffectDefinition definition :
         {effect("vignette", "Vignette", "Looks"), effect("frozen", "Frozen", "Looks"),
          effect("chroma_key", "Chroma Key", "Keying"), effect("blur", "Blur", "Blur & Sharpen"),
          effect("plugin.glow.a", "Glow", "Plugins", 0, "glow"), effect("audio.gain", "Gain", "Audio", 1)})
      registerEffect(catalogue, std::move(definition));
  }
  void SetUp() override { QSettings().clear(); }

  // Effect ids in row order. A preset card has an empty id, so it would show up here as an empty
  // string.
  static QStringList shownIds(const EffectsBrowser& browser) {
    QStringList ids;
    for (int row = 0; row < browser.cardModel()->rowCount(); ++row)
      ids << browser.cardModel()->index(row, 0).data(Qt::UserRole).toString();
    return ids;
  }
};

TEST_F(EffectsBrowserTest, CardsFollowTheCategoryOrderAndCarryTheirTags) {
  EffectsBrowser browser(nullptr);
  // Catalogue order is category then name; the page puts the categories in its own order.
  EXPECT_EQ(shownIds(browser), QStringList({QStringLiteral("frozen"), QStringLiteral("vignette"),
                                            QStringLiteral("chroma_key"), QStringLiteral("blur"),
                                            QStringLiteral("plugin.glow.a"), QStringLiteral("audio.gain")}));
  const QModelIndex frozen = browser.indexOfEffect(QStringLiteral("frozen"));
  EXPECT_TRUE(frozen.data(Qt::UserRole + 7).toBool());  // new in this version
  // UserRole + 2 holds the tag on the card: an audio effect and a plugin effect are marked, each
  // with its own word.
  EXPECT_EQ(browser.indexOfEffect(QStringLiteral("audio.gain")).data(Qt::UserRole + 2).toString(), QStringLiteral("Audio"));
  EXPECT_EQ(browser.indexOfEffect(QStringLiteral("plugin.glow.a")).data(Qt::UserRole + 2).toString(), QStringLiteral("Plugin"));
  QStringList entries;
  for (int row = 0; row < browser.categoryList()->count(); ++row)
    entries << browser.categoryList()->item(row)->data(Qt::UserRole).toString();
  // The fixed pages come first, then the categories that have effects in the page's own order,
  // then one entry for each plugin with effects.
  EXPECT_EQ(entries, QStringList({QStringLiteral("all"), QStringLiteral("favorites"), QStringLiteral("new"),
                                  QStringLiteral("Looks"), QStringLiteral("Keying"), QStringLiteral("Blur & Sharpen"),
                                  QStringLiteral("Plugins"), QStringLiteral("Audio"), QStringLiteral("plugin:glow")}));
  // The category's own tag is left off on its page.
  browser.selectCategory(QStringLiteral("Audio"));
  EXPECT_EQ(browser.indexOfEffect(QStringLiteral("audio.gain")).data(Qt::UserRole + 2).toString(), QString());
}

TEST_F(EffectsBrowserTest, SearchIgnoresTheCategoryAndSaysWhenNothingMatches) {
  EffectsBrowser browser(nullptr);
  browser.selectCategory(QStringLiteral("Keying"));
  EXPECT_EQ(shownIds(browser), QStringList{QStringLiteral("chroma_key")});
  // The search text is trimmed, and typing leaves Keying for "all", in the combo box too;
  // otherwise blur could not be found from the Keying page.
  browser.searchField()->setText(QStringLiteral("  blur "));
  EXPECT_EQ(browser.currentCategory(), QStringLiteral("all"));
  EXPECT_EQ(browser.categoryCombo()->currentData().toString(), QStringLiteral("all"));
  EXPECT_EQ(shownIds(browser), QStringList{QStringLiteral("blur")});
  // No name, id or description contains this word, yet both cards of Looks match and no others, so
  // the match runs through their category.
  browser.searchField()->setText(QStringLiteral("Filters"));
  EXPECT_EQ(shownIds(browser), QStringList({QStringLiteral("frozen"), QStringLiteral("vignette")}));
  browser.searchField()->setText(QStringLiteral("from plugin"));  // the tooltip names the plugin
  EXPECT_EQ(shownIds(browser), QStringList{QStringLiteral("plugin.glow.a")});
  browser.searchField()->setText(QStringLiteral("zzz"));
  EXPECT_EQ(browser.emptyLabel()->text(), QStringLiteral("No effects match \"zzz\"."));
  // isVisibleTo asks whether the label would show if the page did; the page is never shown here,
  // so isVisible would be false either way.
  EXPECT_TRUE(browser.emptyLabel()->isVisibleTo(&browser));
  EXPECT_FALSE(browser.grid()->isVisibleTo(&browser));
  browser.searchField()->clear();
  browser.selectCategory(QStringLiteral("favorites"));
  EXPECT_EQ(browser.emptyLabel()->text(), QStringLiteral("No favorites yet.\nClick the star on a card to keep it here."));
}

TEST_F(EffectsBrowserTest, FavouritesAreStoredSortedAndOnlyTheStarChangesElsewhere) {
  EffectsBrowser browser(nullptr);
  browser.toggleFavorite(QStringLiteral("fx:vignette"));
  browser.toggleFavorite(QStringLiteral("fx:blur"));
  // Stored in sorted order, although vignette was switched on first.
  EXPECT_EQ(QSettings().value(QStringLiteral("effects/favorites")).toStringList(),
            QStringList({QStringLiteral("fx:blur"), QStringLiteral("fx:vignette")}));
  EXPECT_TRUE(browser.indexOfEffect(QStringLiteral("blur")).data(Qt::UserRole + 3).toBool());
  // Outside the favorites page a toggle changes only the star; the rows stay.
  EXPECT_EQ(browser.cardModel()->rowCount(), 6);
  browser.selectCategory(QStringLiteral("favorites"));
  // The favorites page keeps the order of the cards, not that of the stored list: Looks comes
  // before Blur & Sharpen.
  EXPECT_EQ(shownIds(browser), QStringList({QStringLiteral("vignette"), QStringLiteral("blur")}));
  // On the favorites page itself, taking a star away removes the card at once.
  browser.toggleFavorite(QStringLiteral("fx:blur"));
  EXPECT_EQ(shownIds(browser), QStringList{QStringLiteral("vignette")});
  EffectsBrowser again(nullptr);  // read back at construction
  EXPECT_TRUE(again.indexOfEffect(QStringLiteral("vignette")).data(Qt::UserRole + 3).toBool());
}

TEST_F(EffectsBrowserTest, GesturesBecomeRequests) {
  test::library::pinFont();
  EffectsBrowser browser(nullptr);
  browser.resize(420, 500);
  browser.show();
  QApplication::processEvents();
  QSignalSpy applied(&browser, &EffectsBrowser::applyRequested);
  QSignalSpy previewed(&browser, &EffectsBrowser::previewRequested);
  CardGrid* grid = browser.grid();
  const QPoint blur = grid->visualRect(browser.indexOfEffect(QStringLiteral("blur"))).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, blur);
  // A single click only previews; adding takes a double click, Return or the + button.
  ASSERT_EQ(previewed.count(), 1);
  EXPECT_EQ(previewed.at(0).at(0).toString(), QStringLiteral("blur"));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, blur);
  // Only the last request is checked, so further ones from the same gesture do no harm; the clear
  // below makes the later counts exact.
  ASSERT_GE(applied.count(), 1);
  EXPECT_EQ(applied.last().at(0).toString(), QStringLiteral("blur"));
  applied.clear();
  grid->setCurrentIndex(browser.indexOfEffect(QStringLiteral("frozen")));
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_EQ(applied.count(), 1);
  EXPECT_EQ(applied.at(0).at(0).toString(), QStringLiteral("frozen"));
  // With no current card, Enter must not ask for anything, so the count stays at 1.
  grid->setCurrentIndex(QModelIndex());
  QTest::keyClick(grid, Qt::Key_Enter);
  EXPECT_EQ(applied.count(), 1);

  // The + button clears the new mark before it adds.
  Q_EMIT grid->delegate->addClicked(browser.indexOfEffect(QStringLiteral("frozen")));
  EXPECT_EQ(applied.count(), 2);
  EXPECT_FALSE(browser.indexOfEffect(QStringLiteral("frozen")).data(Qt::UserRole + 7).toBool());
  browser.selectCategory(QStringLiteral("new"));
  EXPECT_EQ(shownIds(browser), QStringList{QStringLiteral("frozen")});  // stays listed until the next start

  QStringList menuTexts;
  // The menu blocks until it is closed, so its entries are collected by the second function, which
  // is handed each window while it is open.
  test::library::whileClosingModals(
      [&] { browser.showContextMenu(grid->visualRect(browser.indexOfEffect(QStringLiteral("frozen"))).center()); },
      [&](QWidget* shown) {
        if (auto* menu = qobject_cast<QMenu*>(shown))
          for (QAction* action : menu->actions()) menuTexts << action->text();
      });
  // The exact list also proves that a built-in effect's menu has no preset entries; frozen is no
  // favourite, so the second entry offers to add it.
  EXPECT_EQ(menuTexts, QStringList({QStringLiteral("Add to Selected Clips"), QStringLiteral("Add to Favorites")}));
}

TEST_F(EffectsBrowserTest, PicturesAndHoverFrames) {
  EffectsBrowser browser(nullptr);
  const QModelIndex blur = browser.indexOfEffect(QStringLiteral("blur"));
  // This must come before the still is asked for: reading DecorationRole makes the picture, and
  // from then on hover frames exist.
  EXPECT_TRUE(browser.hoverFrame(blur, 0.5).isNull());  // no still yet: no animation
  const QPixmap still = blur.data(Qt::DecorationRole).value<QPixmap>();
  ASSERT_FALSE(still.isNull());
  EXPECT_EQ(still.deviceIndependentSize().toSize(), QSize(192, 108));
  EXPECT_EQ(still.toImage().pixelColor(96, 54), QColor(Qt::darkRed));  // the effect ran on the sample
  const QImage half = browser.hoverFrame(blur, 0.5).toImage();
  EXPECT_NE(half.pixelColor(96, 54), QColor(Qt::darkRed));  // the sample shows through
  // Phase 0 equals the still, so the animation starts without a jump; at 0.5 the sample is mixed
  // in.
  EXPECT_EQ(browser.hoverFrame(blur, 0.0).toImage().pixelColor(96, 54), QColor(Qt::darkRed));
  const QModelIndex gain = browser.indexOfEffect(QStringLiteral("audio.gain"));
  ASSERT_FALSE(gain.data(Qt::DecorationRole).value<QPixmap>().isNull());
  // An audio card has a still but no before and after to blend, so it never gets a hover frame.
  EXPECT_TRUE(browser.hoverFrame(gain, 0.5).isNull());

  // The page changes its layout at 400 px: at 400 the list is shown, at 399 the combo box takes
  // its place.
  browser.resize(400, 400);
  browser.show();
  QApplication::processEvents();
  EXPECT_TRUE(browser.categoryList()->isVisible());
  EXPECT_FALSE(browser.categoryCombo()->isVisible());
  browser.resize(399, 400);
  QApplication::processEvents();
  EXPECT_FALSE(browser.categoryList()->isVisible());
  EXPECT_TRUE(browser.categoryCombo()->isVisible());
  test::library::saveShot(&browser, QStringLiteral("effects-browser-narrow"));
}

TEST_F(EffectsBrowserTest, ColourGradesAreCardsBeforeTheEffects) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  const QString folder = QDir::temp().filePath(QStringLiteral("kd-grades-%1").arg(QCoreApplication::applicationPid()));
  // Declared before the browser, which is given a pointer to it, so the store is destroyed last.
  ColorGradeStore grades(folder);
  EffectsBrowser browser(nullptr);
  QSignalSpy preset(&browser, &EffectsBrowser::presetRequested);
  QSignalSpy applied(&browser, &EffectsBrowser::applyRequested);
  browser.setGradePresets(&grades);
  // Counted at run time, so a new built-in grade does not break the row counts below.
  const int builtIn = int(builtInColorGrades().size());
  ASSERT_EQ(browser.cardModel()->rowCount(), 6 + builtIn);
  const QModelIndex first = browser.cardModel()->index(0, 0);
  // An empty effect id marks the card as a preset; its reference is in UserRole + 1 instead.
  EXPECT_TRUE(first.data(Qt::UserRole).toString().isEmpty());
  const QString ref = first.data(Qt::UserRole + 1).toString();
  EXPECT_TRUE(ref.startsWith(QLatin1String("builtin."))) << ref.toStdString();
  EXPECT_EQ(first.data(Qt::UserRole + 2).toString(), QStringLiteral("Preset"));
  EXPECT_FALSE(first.data(Qt::DecorationRole).value<QPixmap>().isNull());
  // The same call that adds an effect sends a preset out through its own signal, and
  // applyRequested stays silent.
  browser.requestApply(first);
  ASSERT_EQ(preset.count(), 1);
  EXPECT_EQ(preset.at(0).at(0).toString(), ref);
  EXPECT_EQ(applied.count(), 0);
  // mimeData hands over a new object that the caller must delete. Its only format is the preset
  // one, so a drop target cannot mistake the card for an effect.
  std::unique_ptr<QMimeData> drag(browser.cardModel()->mimeData({first}));
  EXPECT_EQ(drag->formats(), QStringList{QString::fromLatin1(kPresetMimeType)});
  // A built-in grade cannot be deleted.
  QStringList menuTexts;
  // Starts as true, so the check below passes only if the entry was found and is disabled.
  bool deleteEnabled = true;
  browser.resize(420, 500);
  browser.show();
  QApplication::processEvents();
  test::library::whileClosingModals(
      [&] { browser.showContextMenu(browser.grid()->visualRect(first).center()); },
      [&](QWidget* shown) {
        if (auto* menu = qobject_cast<QMenu*>(shown))
          for (QAction* action : menu->actions())
            if (!action->isSeparator()) {
              menuTexts << action->text();
              if (action->text() == QLatin1String("Delete Preset")) deleteEnabled = action->isEnabled();
            }
      });
  EXPECT_TRUE(menuTexts.contains(QStringLiteral("Delete Preset")));
  EXPECT_FALSE(deleteEnabled);
  // The disabled menu entry is not the only guard: deleting from code leaves the built-in grade
  // listed too.
  browser.deletePreset(ref);
  EXPECT_EQ(browser.cardModel()->rowCount(), 6 + builtIn);
  browser.setGradePresets(nullptr);
  EXPECT_EQ(browser.cardModel()->rowCount(), 6);
}

TEST_F(EffectsBrowserTest, AnEmptyPageStopsItsWarmUpOnTheFirstTick) {
  EffectsBrowser browser(nullptr);
  browser.searchField()->setText(QStringLiteral("nothing is called this"));
  browser.show();
  // Showing the page starts the timer. The tick is then called by hand, and as no events run in
  // between, the timer cannot stop itself first.
  ASSERT_TRUE(browser.warmTimer().isActive());
  browser.warmPreviews();
  EXPECT_FALSE(browser.warmTimer().isActive());
}

TEST(LazyCardItemTest, PicturesAreMadeOnceAndHoverFramesWin) {
  int made = 0;
  bool giveNull = true;
  const auto sample = [](int n) {
    QPixmap pixmap(64, 36);
    // The hue tells the samples apart: n = 1 gives 37 and n = 7 gives 259.
    pixmap.fill(QColor::fromHsv((n * 37) % 360, 200, 230));
    return pixmap;
  };
  LazyCardItem item(QStringLiteral("Card"), [&] {
    ++made;
    return giveNull ? QPixmap() : sample(1);
  });
  // A null picture is not kept, so the next request calls the function again.
  EXPECT_TRUE(item.data(Qt::DecorationRole).value<QPixmap>().isNull());
  EXPECT_EQ(made, 1);
  giveNull = false;
  EXPECT_FALSE(item.data(Qt::DecorationRole).value<QPixmap>().isNull());
  (void)item.data(Qt::DecorationRole);
  // Two calls for three requests: one gave null, one gave the picture, and the third request was
  // served from the kept picture.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(item.data(Qt::DisplayRole).toString(), QStringLiteral("Card"));
  const QPixmap hover = sample(7);
  // A pixmap set from outside replaces the made one, and reading it back does not call the
  // function.
  item.setData(hover, Qt::DecorationRole);
  EXPECT_EQ(item.data(Qt::DecorationRole).value<QPixmap>().cacheKey(), hover.cacheKey());
  EXPECT_EQ(made, 2);
  // An empty function is allowed and gives a null picture.
  LazyCardItem none(QStringLiteral("No picture"), {});
  EXPECT_TRUE(none.data(Qt::DecorationRole).value<QPixmap>().isNull());
}

}  // namespace
}  // namespace kd
