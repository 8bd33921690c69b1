// The library pages in the real window: a title saved from the inspector is a card on the Titles page
// at once and adds itself at the playhead, and the tabbed dock areas mark their current tab.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "render/titles/title_template_store.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/library_browsers.h"
#include "ui/library/library_panel.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;
using LibraryPagesWindow = test::WindowTest;

// The picture lands in the folder KD_TEST_BINARY_DIR names, or in the system's temporary folder
// when that variable is not set.
QString shotPath(const QString& name) {
  return QDir(qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath())).filePath(name);
}

// The window's tab bar holding a tab with that title, or null.
QTabBar* barWithTab(MainWindow& window, const QString& title) {
  // Only direct children are searched, so a tab bar nested inside a panel is never taken for a
  // dock area's bar, even with the same tab text.
  for (QTabBar* bar : window.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
    for (int tab = 0; tab < bar->count(); ++tab)
      if (bar->isVisible() && bar->tabText(tab) == title) return bar;
  return nullptr;
}

// A null bar gives a null mark, so callers can poll before the bar exists.
QWidget* markOf(QTabBar* bar) {
  return bar ? bar->findChild<QWidget*>(QStringLiteral("dockTabMark"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool markUnderCurrentTab(QTabBar* bar) {
  QWidget* mark = markOf(bar);
  if (!mark || !mark->isVisible()) return false;
  const QRect tab = bar->tabRect(bar->currentIndex());
  // The mark is 12 wide, so its left edge lies 6 before the tab's middle: a tab from 100 to 199
  // has its middle at 149 and the mark at 143, 3 below the bar's top.
  return mark->pos() == QPoint((tab.left() + tab.right()) / 2 - 6, 3) && mark->size() == QSize(12, 7);
}

TEST_F(LibraryPagesWindow, ASavedTitleIsACardAtOnceAndTheDockTabsAreMarked) {
  // A title left by an earlier run would upset the counts below, so the folder is emptied before
  // the window is built.
  QDir(TitleTemplateStore::defaultFolder()).removeRecursively();
  applyTheme(qApp);
  MainWindow window;
  window.resize(1280, 780);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* page = qobject_cast<TitlesBrowser*>(window.findChild<LibraryPanel*>()->pageById(QStringLiteral("titles")));
  ASSERT_NE(page, nullptr);
  const int builtIn = page->cardModel()->rowCount();

  const QString clip = window.addTitleAt(QStringLiteral("lower_third"), 0, -1);
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(waitFor([&] { return window.inspector()->clipPage() != nullptr; }, 2000));
  window.inspector()->clipPage()->showTab(QStringLiteral("text"));
  QToolButton* save = nullptr;
  // The assignment in the condition is meant: the wait ends once the button is found, and the
  // pointer is kept for the click.
  ASSERT_TRUE(waitFor([&] { return (save = window.inspector()->findChild<QToolButton*>("saveTitleTemplate")); }, 2000));
  InspectorPromptResponder naming;
  naming.text = [](const QString&, const QString&, QString* text) {
    *text = QStringLiteral("Intro look");
    return true;
  };
  setInspectorPromptResponder(&naming);
  save->click();
  // The responder is a local object, so it is unset before any assertion below can return from the
  // test and leave a dangling pointer.
  setInspectorPromptResponder(nullptr);

  // Nothing waits between the click and this check: the card has to be there as soon as the click
  // returns.
  ASSERT_EQ(page->cardModel()->rowCount(), builtIn + 1);
  const QModelIndex card = page->indexOfId(QStringLiteral("user-intro-look"));
  ASSERT_TRUE(card.isValid());
  EXPECT_EQ(card.data(Qt::UserRole + 20).toString(), QStringLiteral("Saved"));

  window.showLibraryPage(QStringLiteral("titles"));
  page->setCurrentCategory(QStringLiteral("Saved"));
  ASSERT_TRUE(waitFor([&] { return page->isVisible() && page->visibleCount() == 1; }, 2000));
  window.document()->setSelection({});
  window.playback()->seek(45);
  const auto titleClips = [&window]() {
    int count = 0;
    // Only text clips starting at frame 45, where the playhead was put, are counted, so other
    // clips cannot hide a missing or doubled add.
    for (const Track& track : window.document()->sequence().videoTracks)
      for (const Clip& c : track.clips) count += c.kind == ClipKind::Text && c.start == 45 ? 1 : 0;
    return count;
  };
  // The card has to be scrolled into view first, or the double-click could land outside the
  // viewport.
  page->grid()->scrollTo(card);
  test::doubleClick(page->grid()->viewport(), page->grid()->visualRect(card).center());
  EXPECT_EQ(titleClips(), 1);

  // The library shares the left area with the transcript; the right area holds five docks.
  QTabBar* left = nullptr;
  // Each poll looks the bar up again, and a null bar counts as unmarked, so the pointer is not
  // null once this passes.
  ASSERT_TRUE(waitFor([&] { return markUnderCurrentTab(left = barWithTab(window, QStringLiteral("Library"))); }, 3000));
  EXPECT_EQ(left->tabText(left->currentIndex()), QStringLiteral("Library"));
  QTabBar* right = nullptr;
  ASSERT_TRUE(waitFor([&] { return markUnderCurrentTab(right = barWithTab(window, QStringLiteral("Inspector"))); }, 3000));
  EXPECT_GE(right->count(), 5);
  QTest::qWait(1200);  // the page's wipe has ended
  window.grab().save(shotPath(QStringLiteral("library-titles-saved.png")));
  QDir(TitleTemplateStore::defaultFolder()).removeRecursively();
}

}  // namespace
}  // namespace kd
