// The titles page with saved templates and its deletes, letter-animated title cards, the dock tab
// marks and favourites shared between two pages on one key.

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <stdexcept>

#include <gtest/gtest.h>

#include "model/clip.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_template_store.h"
#include "support/wait_for.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/prompt_seam.h"
#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/card_pictures.h"
#include "ui/library/category_list.h"
#include "ui/library/dock_tab_marks.h"
#include "ui/library/sound_waveforms.h"
#include "ui/library/library_browsers.h"
#include "ui/library/transition_picker.h"

namespace kd {
namespace {

using test::waitFor;

// These numbers repeat the roles under which the pages store a card's tag, star and category, so
// they must change together with them.
constexpr int kTagRole = Qt::UserRole + 2;
constexpr int kFavoriteRole = Qt::UserRole + 3;
constexpr int kCategoryRole = Qt::UserRole + 20;

Clip titleClip(const QString& words) {
  Clip clip;
  clip.kind = ClipKind::Text;
  clip.text.text = words;
  clip.duration = 90;
  return clip;
}

// A store on a temporary folder, the process-wide one while it lives.
class SavedTitles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings outlive a single test, so stars or choices left by an earlier one are removed
    // before any page is built.
    QSettings().clear();
    store = std::make_unique<TitleTemplateStore>(folder.path());
  }
  void TearDown() override {
    store.reset();
    // The instance pointer is cleared as well, so that pages built by later tests do not reach for
    // a store that is gone.
    TitleTemplateStore::setInstance(nullptr);
  }
  QString save(const QString& name) {
    QString error;
    const QString id = store->saveFromClip(name, titleClip(QStringLiteral("Hello")), 1920, 1080, &error);
    EXPECT_FALSE(id.isEmpty()) << error.toStdString();
    return id;
  }
  // Right-clicks the card and picks the entry with that text; the entries' texts and enabled states.
  static QMap<QString, bool> menuOf(TitlesBrowser& page, const QString& id, const QString& pick) {
    QMap<QString, bool> entries;
    InspectorPromptResponder responder;
    // The responder answers in place of a user at the menu. Every entry is recorded before one is
    // returned; if no text matches pick, the result is null and nothing is chosen.
    responder.menu = [&](QMenu* menu) -> QAction* {
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        entries.insert(action->text(), action->isEnabled());
        if (action->text() == pick) chosen = action;
      }
      return chosen;
    };
    setInspectorPromptResponder(&responder);
    const QModelIndex index = page.indexOfId(id);
    // The card must be scrolled into view first, because the click position is taken from its
    // visual rectangle in the viewport.
    page.grid()->scrollTo(index);
    Q_EMIT page.grid()->customContextMenuRequested(page.grid()->visualRect(index).center());
    // The responder lives on this function's stack, so it has to be unregistered before returning.
    setInspectorPromptResponder(nullptr);
    return entries;
  }

  // Declared before store, so the folder exists before the store is made and is removed after it.
  QTemporaryDir folder;
  std::unique_ptr<TitleTemplateStore> store;
};

TEST_F(SavedTitles, SavedTemplatesComeLastUnderSaved) {
  const QString id = save(QStringLiteral("Intro look"));
  // The id is built from the name: "Intro look" is lowercased, its space becomes a hyphen and
  // "user-" goes in front.
  ASSERT_EQ(id, QStringLiteral("user-intro-look"));
  TitlesBrowser page(nullptr);
  const int rows = page.cardModel()->rowCount();
  ASSERT_EQ(rows, int(titleCatalogue().size()) + 1);
  const QModelIndex last = page.cardModel()->index(rows - 1, 0);
  EXPECT_EQ(last.data(Qt::UserRole).toString(), id);
  EXPECT_EQ(last.data(kTagRole).toString(), QStringLiteral("Saved"));
  EXPECT_EQ(last.data(kCategoryRole).toString(), QStringLiteral("Saved"));
  EXPECT_FALSE(last.data(Qt::DecorationRole).value<QPixmap>().isNull());
  CategoryList* list = page.categoryList();
  QListWidgetItem* saved = list->item(list->count() - 1);
  EXPECT_EQ(saved->data(Qt::UserRole).toString(), QStringLiteral("Saved"));
  EXPECT_EQ(saved->data(Qt::UserRole + 1).toInt(), 1);
  // Every category shown is one of the page's own, in their order.
  const QStringList categories = titleCategories();
  // Starting at -1 lets a category at position 0 pass. Rows that are not title categories give a
  // negative position and are skipped, and the strict comparison also rejects a category listed
  // twice.
  int previous = -1;
  for (int row = 0; row < list->count(); ++row) {
    const int at = int(categories.indexOf(list->item(row)->data(Qt::UserRole).toString()));
    if (at < 0) continue;
    EXPECT_GT(at, previous) << row;
    previous = at;
  }

  // Without the store only the built-in titles remain.
  TitleTemplateStore::setInstance(nullptr);
  // This test connects nothing to the store, so the page is told to rebuild its cards by hand.
  page.reloadTitles();
  EXPECT_EQ(page.cardModel()->rowCount(), int(titleCatalogue().size()));
}

TEST_F(SavedTitles, ANameFromAFileIsShownAsTyped) {
  const QString id = save(QStringLiteral("<b>x</b>"));
  TitlesBrowser page(nullptr);
  const QModelIndex card = page.indexOfId(id);
  ASSERT_TRUE(card.isValid());
  EXPECT_EQ(card.data(Qt::DisplayRole).toString(), QStringLiteral("<b>x</b>"));
  const QString tip = card.data(Qt::ToolTipRole).toString();
  // A tool tip can be read as rich text, so the name has to be escaped there, while the display
  // text keeps the characters as typed.
  EXPECT_FALSE(tip.contains(QLatin1String("<b>"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QLatin1String("&lt;b&gt;x&lt;/b&gt;"))) << tip.toStdString();
}

TEST_F(SavedTitles, DeleteTemplateAsksAndSaysWhenItFails) {
  const QString id = save(QStringLiteral("Intro look"));
  const QString other = save(QStringLiteral("Outro look"));
  TitlesBrowser page(nullptr);
  // The page learns about a deleted template through this connection, which the test has to make
  // itself. The later check that the card is gone relies on it.
  QObject::connect(store.get(), &TitleTemplateStore::changed, &page, &TitlesBrowser::reloadTitles);
  page.resize(700, 600);
  page.show();
  QApplication::processEvents();
  const QString builtIn = titleCatalogue().front().id;
  QSignalSpy add(&page, &TitlesBrowser::addRequested);

  QMap<QString, bool> entries = menuOf(page, builtIn, QStringLiteral("Add at Playhead"));
  // The default is true so that a missing entry fails too: a built-in title must show Delete
  // Template, but disabled. For the saved template below, the default is false for the same
  // reason.
  EXPECT_FALSE(entries.value(QStringLiteral("Delete Template"), true));
  ASSERT_EQ(add.count(), 1);
  EXPECT_EQ(add.at(0).at(0).toString(), builtIn);

  ScriptedPrompts prompts;
  prompts.answer(QStringLiteral("Cancel"));
  entries = menuOf(page, id, QStringLiteral("Delete Template"));
  EXPECT_TRUE(entries.value(QStringLiteral("Delete Template"), false));
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().at(0).headline, QStringLiteral("Delete the title template \"Intro look\"?"));
  EXPECT_EQ(prompts.prompts().at(0).detail, QStringLiteral("Its file is removed; this cannot be undone."));
  EXPECT_EQ(prompts.prompts().at(0).buttons, QStringList({QStringLiteral("Delete"), QStringLiteral("Cancel")}));
  // The path is fetched while the template still exists, because it is needed after the delete to
  // check that the file has gone.
  const QString file = store->loadedPath(id);
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_TRUE(page.indexOfId(id).isValid());

  prompts.answer(QStringLiteral("Delete"));
  (void)menuOf(page, id, QStringLiteral("Delete Template"));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(page.indexOfId(id).isValid());

  // Removed behind the store's back: the delete fails and says so.
  ASSERT_TRUE(QFile::remove(store->loadedPath(other)));
  prompts.answer(QStringLiteral("Delete"));
  (void)menuOf(page, other, QStringLiteral("Delete Template"));
  // The cancelled question, the confirmed one, the question for the second template and then the
  // failure message make four prompts, with the message at index 3.
  ASSERT_EQ(prompts.prompts().size(), 4);
  EXPECT_EQ(prompts.prompts().at(3).headline, QStringLiteral("The template was not deleted"));
}

// The title's box on a card picture differs between two progresses.
int changedPixels(const QImage& a, const QImage& b) {
  // Both pictures must have the same size, since b is read at the coordinates of a.
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return changed;
}

TEST(TitleCards, LetterAnimationsPlayOnTheCardAndStillTitlesStayStill) {
  const TitleTemplate* drop = findTitleStyle(QStringLiteral("letters_drop"));
  ASSERT_NE(drop, nullptr);
  ASSERT_EQ(drop->style.letterAnim, QStringLiteral("drop"));
  const QSize size(384, 216);
  // The picture has 82944 pixels, so more than 100 changed ones means visible movement and not a
  // few stray edge pixels.
  EXPECT_GT(changedPixels(titleCardPicture(*drop, size, 0.1), titleCardPicture(*drop, size, 0.9)), 100);
  // A title without any motion of its own looks the same all the way.
  const TitleTemplate* still = nullptr;
  for (const TitleTemplate& title : titleCatalogue())
    if (title.style.letterAnim.isEmpty() && !title.typeOn && !title.fadeIn && !title.popIn && !title.slideIn) {
      still = &title;
      break;
    }
  ASSERT_NE(still, nullptr);
  const QImage first = titleCardPicture(*still, size, 0.0);
  // Compared for exact equality, so a single pixel that depends on progress would fail.
  for (double progress : {0.3, 0.6, 1.0}) EXPECT_EQ(first, titleCardPicture(*still, size, progress)) << progress;
}

// Two docks tabbed in a window with a marker.
class DockMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    a = addDock("A");
    b = addDock("B");
    window.tabifyDockWidget(a, b);
    // Tabbing B onto A may leave either tab in front; raising A fixes the starting tab.
    a->raise();
    // The window is the marker's parent and deletes it.
    new DockTabMarker(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
  }
  // The animation switch is global, so it is restored here even when a test stops early after
  // turning it off.
  void TearDown() override { setAnimationsEnabledForTesting(true); }
  QDockWidget* addDock(const char* name) {
    auto* dock = new QDockWidget(QString::fromLatin1(name), &window);
    dock->setObjectName(QString::fromLatin1(name));
    dock->setWidget(new QWidget(dock));
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    return dock;
  }
  // The main window's dock tab bars are its direct children; looking only there keeps out tab bars
  // that belong to a dock's contents.
  QList<QTabBar*> bars() const { return window.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly); }
  static QWidget* markOf(QTabBar* bar) {
    const QList<QWidget*> marks = bar->findChildren<QWidget*>(QStringLiteral("dockTabMark"), Qt::FindDirectChildrenOnly);
    EXPECT_LE(marks.size(), 1);
    return marks.isEmpty() ? nullptr : marks.first();
  }
  static int expectedX(QTabBar* bar) {
    const QRect tab = bar->tabRect(bar->currentIndex());
    // The middle of the current tab less half the mark's width of 12. A tab from 0 to 99 gives 49
    // - 6 = 43.
    return (tab.left() + tab.right()) / 2 - 6;
  }
  QTabBar* tabbed() const {
    // Hidden bars and bars with a single tab are passed over, so the result is null until the
    // tabbed pair has its bar on screen.
    for (QTabBar* bar : bars())
      if (bar->isVisible() && bar->count() > 1) return bar;
    return nullptr;
  }

  QMainWindow window;
  QDockWidget* a = nullptr;
  QDockWidget* b = nullptr;
};

TEST_F(DockMarks, TheCurrentTabIsMarkedAndTheMarkSlides) {
  QTabBar* bar = nullptr;
  // The bar and its mark may only appear once events have run, so this polls for up to two
  // seconds. The assignment inside the condition leaves bar set for the rest of the test.
  ASSERT_TRUE(waitFor([&] { return (bar = tabbed()) != nullptr && markOf(bar) && markOf(bar)->isVisible(); }, 2000));
  QWidget* mark = markOf(bar);
  EXPECT_EQ(mark->size(), QSize(12, 7));
  EXPECT_EQ(mark->pos(), QPoint(expectedX(bar), 3));

  const int from = mark->x();
  // With two tabs, 1 - index switches between 0 and 1.
  bar->setCurrentIndex(1 - bar->currentIndex());
  const int to = expectedX(bar);
  ASSERT_NE(from, to);
  QTest::qWait(100);
  EXPECT_NE(mark->x(), to);
  EXPECT_GT(std::abs(mark->x() - from) + std::abs(to - mark->x()), 0);
  // The product is positive only when the mark is strictly between the two places. Going from 40
  // to 140, a mark at 90 gives 50 * 50; at either end one factor is 0. Sliding left works too, as
  // both factors are then negative.
  EXPECT_TRUE((mark->x() - from) * (to - mark->x()) > 0) << from << " " << mark->x() << " " << to;
  ASSERT_TRUE(waitFor([&] { return mark->x() == to; }, 1000));

  setAnimationsEnabledForTesting(false);
  bar->setCurrentIndex(1 - bar->currentIndex());
  // Checked without any wait: with animations off, the mark must be in its new place as soon as
  // the tab changes.
  EXPECT_EQ(mark->x(), expectedX(bar));
}

TEST_F(DockMarks, DocksTabbedLaterGetOneMarkAndALoneTabNone) {
  QDockWidget* c = addDock("C");
  QDockWidget* d = new QDockWidget(QStringLiteral("D"), &window);
  d->setObjectName(QStringLiteral("D"));
  window.addDockWidget(Qt::LeftDockWidgetArea, d);
  // addDock put C on the right, and this moves it to the left area. A and B then share one bar and
  // D and C another, hence the two marks expected below.
  window.addDockWidget(Qt::LeftDockWidgetArea, c);
  window.tabifyDockWidget(d, c);
  QApplication::processEvents();
  ASSERT_TRUE(waitFor([&] {
    int marked = 0;
    for (QTabBar* bar : bars())
      if (bar->isVisible() && bar->count() > 1 && markOf(bar) && markOf(bar)->isVisible()) ++marked;
    return marked == 2;
  }, 2000));
  // Taking B out of A's area leaves A alone: its bar hides its mark.
  window.removeDockWidget(b);
  QApplication::processEvents();
  for (QTabBar* bar : bars()) {
    QApplication::processEvents();
    if (bar->count() == 1 && markOf(bar)) {
      EXPECT_TRUE(waitFor([&] { return !markOf(bar)->isVisible(); }, 1000));
    }
  }
}

TEST(SharedFavourites, TwoPagesOnOneKeyKeepEachOthersStars) {
  QSettings().clear();
  TransitionsBrowser browser(nullptr);
  TransitionPicker picker(nullptr);
  const QString key = QStringLiteral("library/transitions/favorites");
  // The picker writes its star first, so the browser must add to the stored list. Had it saved
  // only the stars it knew when it was built, crossfade would be lost.
  picker.toggleFavorite(QStringLiteral("crossfade"));
  browser.toggleFavorite(QStringLiteral("wipe"));
  EXPECT_EQ(QSettings().value(key).toStringList(), QStringList({QStringLiteral("crossfade"), QStringLiteral("wipe")}));
  // Each page must show both stars, including the one set on the other page, without being
  // rebuilt.
  for (PreviewLibrary* page : {static_cast<PreviewLibrary*>(&browser), static_cast<PreviewLibrary*>(&picker)}) {
    EXPECT_EQ(page->countInCategory(QStringLiteral("favorites")), 2);
    for (const char* id : {"crossfade", "wipe"}) {
      const QModelIndex card = page->indexOfId(QString::fromLatin1(id));
      ASSERT_TRUE(card.isValid()) << id;
      EXPECT_TRUE(card.data(kFavoriteRole).toBool()) << id;
    }
  }
  browser.toggleFavorite(QStringLiteral("crossfade"));
  // The star was removed through the browser, so this shows that the change reaches the picker's
  // cards and its count as well as the settings.
  EXPECT_FALSE(picker.indexOfId(QStringLiteral("crossfade")).data(kFavoriteRole).toBool());
  EXPECT_EQ(picker.countInCategory(QStringLiteral("favorites")), 1);
  EXPECT_EQ(QSettings().value(key).toStringList(), QStringList{QStringLiteral("wipe")});
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

TEST(SoundWaveformJob, AFailingSoundStillFinishesTheJobAndThePagesWarmUp) {
  // Levels already cached by earlier tests would hide the replaced samples, so the cache is
  // emptied first.
  clearSoundWaveformsForTesting();
  setSoundWaveformSamplesForTesting([](const QString& id) -> std::vector<float> {
    if (id == QLatin1String("click")) throw std::runtime_error("no samples");
    return std::vector<float>(960, 0.25f);  // quick stand-in samples for the rest
  });
  warmSoundWaveforms();
  EXPECT_TRUE(soundWaveformsReady());
  // The failed sound still gets a full set of bars, all zero, so its card can be drawn like the
  // others.
  EXPECT_EQ(soundWaveform(QStringLiteral("click")), std::vector<float>(kSoundWaveformBars, 0.0f));
  // A bar is the square root of its loudest sample, and the square root of 0.25 is 0.5.
  EXPECT_FLOAT_EQ(soundWaveform(QStringLiteral("whoosh")).front(), 0.5f);
  SoundsBrowser page(nullptr, 0);
  page.resize(600, 500);
  page.show();
  EXPECT_TRUE(page.previewsReady());
  // Warming up goes on in the event loop, so the test waits for it to end. A sound that failed
  // must not keep it running.
  EXPECT_TRUE(waitFor([&page] { return !page.warmingUp(); }, 10000));
  setSoundWaveformSamplesForTesting({});
  // The replacement samples are taken away before the cache is cleared, so that the refill below
  // uses the real ones.
  clearSoundWaveformsForTesting();
  warmSoundWaveforms();  // the real levels again, for whatever runs next
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

TEST(TemplatesPage, EveryTemplateIsACardWithItsLengthAndPicture) {
  QSettings().clear();
  TemplatesBrowser page(nullptr);
  ASSERT_EQ(page.cardModel()->rowCount(), 48);
  const std::pair<const char*, int> categories[] = {{"Intros", 12}, {"Outros", 5},  {"Social", 14},
                                                    {"Celebrations", 3}, {"Gaming", 11}, {"Stream", 3}};
  // The six counts, 12 + 5 + 14 + 3 + 11 + 3, add up to the 48 cards. A new template therefore
  // changes both its category's count and the total.
  for (const auto& [name, count] : categories) EXPECT_EQ(page.countInCategory(QString::fromLatin1(name)), count) << name;
  EXPECT_EQ(page.indexOfId(QStringLiteral("countdown")).data(kTagRole).toString(), QStringLiteral("4 s"));
  EXPECT_EQ(page.indexOfId(QStringLiteral("news_intro")).data(kTagRole).toString(), QStringLiteral("5 s"));
  // "new" cuts across the categories above, so its 25 cards are also counted there.
  EXPECT_EQ(page.countInCategory(QStringLiteral("new")), 25);
  // The page is never shown, so isVisible() would be false whatever the label's state. isHidden()
  // tells whether the label itself was hidden.
  EXPECT_TRUE(page.emptyLabel()->isHidden());
  // mimeData() hands over a new object that the caller has to delete.
  std::unique_ptr<QMimeData> drag(page.cardModel()->mimeData({page.indexOfId(QStringLiteral("countdown"))}));
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->data(QStringLiteral("application/x-kadrelino-template")), QByteArray("countdown"));
  for (int row = 0; row < page.cardModel()->rowCount(); ++row)
    EXPECT_FALSE(page.cardModel()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().isNull()) << row;
}

}  // namespace
}  // namespace kd
