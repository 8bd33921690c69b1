// The effects page's deletes, plugin names, tool tips and picture warm-up.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

#include "plugins/plugin_entries.h"
#include "render/effect_catalogue.h"
#include "render/effects/presets/color_grades.h"
#include "render/effects/presets/effect_presets.h"
#include "tests/ui/library/library_fixtures.h"
#include "ui/kit/message_box.h"
#include "ui/kit/prompt_seam.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/category_list.h"
#include "ui/library/effects_browser.h"
#include "ui/library/lazy_card_item.h"

namespace kd {
namespace {

void darken(QImage& picture, const EffectValues&, const EffectContext&) {
  picture.fill(Qt::darkRed);
}

// The same small catalogue as the page's other tests, whichever suite registers it first.
EffectDefinition pageEffect(const char* id, const char* name, const char* category, const char* origin = "built-in",
                            int kind = 0) {
  // The origin comes before the kind here, so the audio entry in the suite's setup has to spell
  // out "built-in" to reach its kind of 1.
  EffectDefinition definition;
  definition.kind = std::uint8_t(kind);
  definition.id = QString::fromLatin1(id);
  definition.name = QString::fromLatin1(name);
  definition.category = QString::fromLatin1(category);
  definition.description = QStringLiteral("Does %1").arg(definition.name);
  definition.origin = QString::fromLatin1(origin);
  definition.apply = darken;
  return definition;
}

// Describes a plugin as loaded without loading anything; the id has to match an effect's origin
// for the page to link the two.
PluginEntry loadedPlugin(const char* id, const char* name) {
  PluginEntry entry;
  entry.id = QString::fromLatin1(id);
  entry.name = QString::fromUtf8(name);
  entry.status = PluginEntry::Loaded;
  return entry;
}

// The smallest stack a colour grade can be saved from: one effect, of the type that SetUp
// registers.
EffectStack colourStack() {
  EffectStack stack;
  EffectInstance instance;
  instance.type = QStringLiteral("color_correction");
  stack.effects.push_back(instance);
  return stack;
}

// Opens the card's context menu and picks the entry with that text.
void chooseFromMenu(EffectsBrowser& browser, const QModelIndex& card, const QString& entry) {
  // Showing the menu blocks, so the entry is picked from the second function while the menu is
  // open. If no entry has the text, nothing is chosen and the caller's own checks must notice.
  test::library::whileClosingModals(
      [&] { browser.showContextMenu(browser.grid()->visualRect(card).center()); },
      [&](QWidget* shown) {
        auto* menu = qobject_cast<QMenu*>(shown);
        // Other windows can be handed in as well, and they are left alone.
        if (!menu) return;
        for (QAction* action : menu->actions())
          if (action->text() == entry) {
            // Return triggers the active entry, so it has to be made active first.
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
          }
      });
}

// Gives the first card with that name, or an invalid index when there is none. An index goes stale
// when the page refills, so the tests look the card up again after a delete.
QModelIndex cardNamed(const EffectsBrowser& browser, const QString& name) {
  for (int row = 0; row < browser.cardModel()->rowCount(); ++row)
    if (browser.cardModel()->index(row, 0).data(Qt::DisplayRole).toString() == name)
      return browser.cardModel()->index(row, 0);
  return {};
}

class EffectsPageTest : public ::testing::Test {
 protected:
  // Runs once for the suite and is not undone, unlike the colour effect that SetUp adds for each
  // test.
  static void SetUpTestSuite() {
    EffectCatalogue& catalogue = mutableEffectCatalogue();
    for (EffectDefinition definition :
         {pageEffect("vignette", "Vignette", "Looks"), pageEffect("frozen", "Frozen", "Looks"),
          pageEffect("chroma_key", "Chroma Key", "Keying"), pageEffect("blur", "Blur", "Blur & Sharpen"),
          pageEffect("plugin.glow.a", "Glow", "Plugins", "glow"), pageEffect("audio.gain", "Gain", "Audio", "built-in", 1)})
      registerEffect(catalogue, std::move(definition));
  }
  void SetUp() override {
    QSettings().clear();
    // "bare" has a name that is nothing but the prefix, the edge case for shortening.
    setPluginEntries({loadedPlugin("glow", "Kadrelino Glow Pack"), loadedPlugin("bare", "Kadrelino ")});
    // Saved grades keep only colour effects the catalogue knows; the other suites' page lacks it.
    registerEffect(mutableEffectCatalogue(), pageEffect("color_correction", "Color Correction", "Color"));
  }
  // Both lists are global. A colour effect left behind would add a seventh card and break the
  // counts of suites that run later.
  void TearDown() override {
    setPluginEntries({});
    EffectCatalogue& catalogue = mutableEffectCatalogue();
    std::erase_if(catalogue, [](const EffectDefinition& d) { return d.id == QLatin1String("color_correction"); });
  }
};

TEST_F(EffectsPageTest, PluginsAreShownByTheirNames) {
  EffectsBrowser browser(nullptr);
  // Finds the list entry by its id, since its text is the shortened name under test.
  const auto entryOf = [&browser](const QString& id) -> QListWidgetItem* {
    for (int row = 0; row < browser.categoryList()->count(); ++row)
      if (browser.categoryList()->item(row)->data(Qt::UserRole).toString() == id) return browser.categoryList()->item(row);
    return nullptr;
  };
  QListWidgetItem* glow = entryOf(QStringLiteral("plugin:glow"));
  ASSERT_NE(glow, nullptr);
  // The narrow list shows the short name and keeps the full one in its tool tip, while the combo
  // box shows the full name.
  EXPECT_EQ(glow->text(), QStringLiteral("Glow Pack"));
  EXPECT_EQ(glow->toolTip(), Qt::convertFromPlainText(QStringLiteral("Kadrelino Glow Pack")));
  const int combo = browser.categoryCombo()->findData(QStringLiteral("plugin:glow"));
  // findData gives -1 when the id is absent, which must not reach itemText.
  ASSERT_GE(combo, 0);
  EXPECT_EQ(browser.categoryCombo()->itemText(combo), QStringLiteral("Kadrelino Glow Pack"));
  EXPECT_EQ(effectCategoryLabel(QStringLiteral("plugin:bare")), QStringLiteral("Kadrelino "));
  // A plugin the registry does not know keeps its id, prefix included.
  EXPECT_EQ(effectCategoryLabel(QStringLiteral("plugin:lost")), QStringLiteral("plugin:lost"));
  EXPECT_EQ(pluginDisplayName(QStringLiteral("lost")), QStringLiteral("lost"));
  // The tip is built from plain text in three lines: name, description and plugin, the last with
  // the full plugin name.
  EXPECT_EQ(browser.indexOfEffect(QStringLiteral("plugin.glow.a")).data(Qt::ToolTipRole).toString(),
            Qt::convertFromPlainText(QStringLiteral("Glow\nDoes Glow\nFrom plugin: Kadrelino Glow Pack")));
}

TEST_F(EffectsPageTest, PresetNamesNeverBecomeMarkup) {
  QTemporaryDir folder;
  ColorGradeStore grades(folder.filePath(QStringLiteral("color")));
  // The name would show bold text and load an image if a tool tip took it for rich text.
  const QString name = QStringLiteral("<b>x</b><img src=\"/tmp/y.png\">");
  ASSERT_FALSE(grades.save(name, colourStack()).isEmpty());
  EffectsBrowser browser(nullptr);
  browser.setGradePresets(&grades);
  const QModelIndex card = cardNamed(browser, name);
  ASSERT_TRUE(card.isValid());
  const QString tip = card.data(Qt::ToolTipRole).toString();
  // The card keeps the name as typed, which is how it was found above; only the tip is escaped.
  EXPECT_FALSE(tip.contains(QLatin1String("<b>"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QLatin1String("&lt;b&gt;x&lt;/b&gt;&lt;img"))) << tip.toStdString();
}

TEST_F(EffectsPageTest, DeletingAPresetAsksFirstAndReportsAFailure) {
  QTemporaryDir folder;
  ColorGradeStore grades(folder.filePath(QStringLiteral("color")));
  EffectPresetStore stacks(folder.filePath(QStringLiteral("effects")));
  const QString gradeId = grades.save(QStringLiteral("Warm look"), colourStack());
  const QString stackId = stacks.save(QStringLiteral("My stack"), colourStack());
  ASSERT_FALSE(gradeId.isEmpty());
  ASSERT_FALSE(stackId.isEmpty());
  // Looked up while the grade still exists, so the file can be checked after the delete.
  const QString gradeFile = grades.filePath(gradeId);
  ASSERT_TRUE(QFile::exists(gradeFile));
  EffectsBrowser browser(nullptr);
  browser.setGradePresets(&grades);
  browser.setEffectPresets(&stacks);
  browser.resize(520, 900);
  browser.show();
  QApplication::processEvents();

  ScriptedPrompts prompts;
  // The answer is set before the menu opens, because the question appears inside that call.
  prompts.answer(QStringLiteral("Cancel"));
  chooseFromMenu(browser, cardNamed(browser, QStringLiteral("Warm look")), QStringLiteral("Delete Preset"));
  ASSERT_EQ(prompts.prompts().size(), 1);
  const Prompt& asked = prompts.prompts().at(0);
  EXPECT_EQ(asked.kind, int(MessageKind::Warning));
  EXPECT_EQ(asked.headline, QStringLiteral("Delete the preset \"Warm look\"?"));
  EXPECT_EQ(asked.detail, QStringLiteral("Its file is removed; this cannot be undone."));
  EXPECT_EQ(asked.buttons, QStringList({QStringLiteral("Delete"), QStringLiteral("Cancel")}));
  // Cancel leaves both the file and the card.
  EXPECT_TRUE(QFile::exists(gradeFile));
  EXPECT_TRUE(cardNamed(browser, QStringLiteral("Warm look")).isValid());

  prompts.answer(QStringLiteral("Delete"));
  chooseFromMenu(browser, cardNamed(browser, QStringLiteral("Warm look")), QStringLiteral("Delete Preset"));
  EXPECT_FALSE(QFile::exists(gradeFile));
  EXPECT_FALSE(cardNamed(browser, QStringLiteral("Warm look")).isValid());
  // One question for each attempt and no message after a delete that worked.
  EXPECT_EQ(prompts.prompts().size(), 2);

  // The file goes behind the page's back: the delete fails and says so, once.
  const QModelIndex stackCard = cardNamed(browser, QStringLiteral("My stack"));
  ASSERT_TRUE(stackCard.isValid());
  // The card stays listed, as the page has not been told that the file is gone.
  ASSERT_TRUE(QFile::remove(stacks.filePath(stackId)));
  prompts.answer(QStringLiteral("Delete"));
  chooseFromMenu(browser, stackCard, QStringLiteral("Delete Preset"));
  // Three questions and one failure message make four, so the message at index 3 is the failure.
  ASSERT_EQ(prompts.prompts().size(), 4);
  EXPECT_EQ(prompts.prompts().at(3).headline, QStringLiteral("The preset was not deleted"));
  EXPECT_EQ(prompts.prompts().at(3).buttons, QStringList{QStringLiteral("OK")});
  // From code it stays silent.
  EXPECT_FALSE(browser.deletePreset(QStringLiteral("stack:") + stackId));
  EXPECT_EQ(prompts.prompts().size(), 4);
}

// Replaces the page's cards with counting ones.
void fillCounting(EffectsBrowser& browser, int count, const std::function<QPixmap(int)>& picture) {
  // Clearing deletes the old items, and the model owns the new ones. Each card holds its own copy
  // of the function, so a temporary passed in by a caller may end with this call.
  browser.cardModel()->clear();
  for (int row = 0; row < count; ++row)
    browser.cardModel()->appendRow(new LazyCardItem(QString::number(row), [picture, row] { return picture(row); }));
}

QPixmap swatch() {
  QPixmap pixmap(8, 8);
  pixmap.fill(Qt::gray);
  return pixmap;
}

TEST_F(EffectsPageTest, TheWarmUpMakesEveryCardOnceInRowOrder) {
  EffectsBrowser browser(nullptr);
  std::vector<int> made(50, 0);
  std::vector<int> nextRowSeen(50, -1);
  fillCounting(browser, 50, [&](int row) {
    ++made[size_t(row)];
    // Records where the warm-up stands while a picture is being made: it has already moved on to
    // row + 1, so a nested tick would not ask for the same card again.
    nextRowSeen[size_t(row)] = browser.nextWarmRow();
    // At 3 ms a picture the 50 cards take at least 150 ms, so the work is slow enough to be split
    // over several ticks.
    QThread::msleep(3);
    return swatch();
  });
  browser.show();
  // Ticks are called directly instead of waiting for the timer, and the limit of 200 ends the loop
  // even if the warm-up never finishes.
  for (int tick = 0; tick < 200 && browser.warmTimer().isActive(); ++tick) browser.warmPreviews();
  EXPECT_FALSE(browser.warmTimer().isActive());
  for (int row = 0; row < 50; ++row) {
    EXPECT_EQ(made[size_t(row)], 1) << row;
    EXPECT_EQ(nextRowSeen[size_t(row)], row + 1) << row;
  }
}

TEST_F(EffectsPageTest, ARefillInsideAPictureCallMakesEveryNewCardOnce) {
  EffectsBrowser browser(nullptr);  // not shown: only the calls below warm it
  // Only the first picture asks for a refill, so the later ones run undisturbed.
  bool first = true;
  fillCounting(browser, 3, [&](int) {
    if (first) {
      first = false;
      // Refilling at once would delete the very card whose function is running.
      browser.selectCategory(QStringLiteral("all"));  // the refill waits for this call to return
    }
    return swatch();
  });
  for (int call = 0; call < 100; ++call) browser.warmPreviews();
  const int cards = browser.cardModel()->rowCount();
  // More rows than the 3 counting cards proves that the refill took place.
  ASSERT_GT(cards, 3);
  // Every card of the new list, the first included, was drawn by the warm-up, and each once.
  EXPECT_EQ(browser.picturesMade(), cards);
  // Asking for each picture again makes none, so the warm-up had already drawn them all.
  for (int row = 0; row < cards; ++row) (void)browser.cardModel()->index(row, 0).data(Qt::DecorationRole);
  EXPECT_EQ(browser.picturesMade(), cards);
  QApplication::processEvents();  // the queued refill finds nothing left to do
  EXPECT_EQ(browser.cardModel()->rowCount(), cards);
  EXPECT_EQ(browser.picturesMade(), cards);
}

TEST(LazyCardItemReentry, AFunctionAskingItsOwnCardIsNotReentered) {
  int calls = 0;
  // The function needs the item's address, which exists only once the item is built; it is set
  // before the first request.
  LazyCardItem* self = nullptr;
  LazyCardItem item(QStringLiteral("Card"), [&] {
    ++calls;
    // A nested request gets a null picture instead of starting the function again, which would
    // recurse without end.
    EXPECT_TRUE(self->data(Qt::DecorationRole).value<QPixmap>().isNull());
    return swatch();
  });
  self = &item;
  EXPECT_FALSE(item.data(Qt::DecorationRole).value<QPixmap>().isNull());
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kd
