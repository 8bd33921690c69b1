// Saved title templates in the real window: "Save as title template" on a title's inspector page puts
// a "Saved" card on the Titles page, whose menu deletes it; a built-in title's menu cannot.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

#include "main_window_commands_support.h"
#include "render/titles/title_template_store.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/prompt_seam.h"
#include "ui/library/card_grid.h"
#include "ui/library/library_browsers.h"
#include "ui/library/library_panel.h"

namespace kd {
namespace {

using namespace kd::test;
using TitleTemplates = WindowTest;

// The card's badge text and category, as the library pages store them for the card delegate.
constexpr int kTagRole = Qt::UserRole + 2;
constexpr int kCategoryRole = Qt::UserRole + 20;

// The row of the card in the grid's model, or -1.
int cardRow(TitlesBrowser* page, const QString& id) {
  QAbstractItemModel* model = page->grid()->model;
  for (int row = 0; row < model->rowCount(); ++row)
    if (model->index(row, 0).data(Qt::UserRole).toString() == id) return row;
  return -1;
}

// Right-clicks the card; the responder sees the menu and picks the entry with that text (none: cancel).
QStringList rightClickCard(TitlesBrowser* page, const QString& id, const QString& pick, bool* pickEnabled) {
  QStringList texts;
  InspectorPromptResponder responder;
  responder.menu = [&](QMenu* menu) -> QAction* {
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
      texts.append(a->text());
      if (a->text() == pick) {
        chosen = a;
        *pickEnabled = a->isEnabled();
      }
    }
    return chosen;
  };
  setInspectorPromptResponder(&responder);
  const QModelIndex index = page->grid()->model->index(cardRow(page, id), 0);
  page->grid()->scrollTo(index);
  const QPoint at = page->grid()->visualRect(index).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, page->grid()->viewport()->mapToGlobal(at));
  QApplication::sendEvent(page->grid()->viewport(), &event);
  setInspectorPromptResponder(nullptr);
  return texts;
}

TEST_F(TitleTemplates, ASavedTemplateGetsASavedCardThatItsMenuDeletes) {
  MainWindow window;
  window.resize(1600, 1000);
  window.show();
  auto* titles = window.findChild<LibraryPanel*>()->pageById(QStringLiteral("titles"));
  auto* page = qobject_cast<TitlesBrowser*>(titles);
  ASSERT_NE(page, nullptr);
  const int builtIn = page->grid()->model->rowCount();

  const QString clip = window.addTitleAt(QStringLiteral("lower_third"), 0, -1);
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(waitFor([&] { return window.inspector()->clipPage() != nullptr; }, 2000));
  window.inspector()->clipPage()->showTab(QStringLiteral("text"));
  QToolButton* save = nullptr;
  ASSERT_TRUE(waitFor([&] { return (save = window.inspector()->findChild<QToolButton*>("saveTitleTemplate")); }, 2000));
  InspectorPromptResponder naming;
  naming.text = [](const QString&, const QString&, QString* text) {
    *text = QStringLiteral("My Bar & \"Co\"");
    return true;
  };
  setInspectorPromptResponder(&naming);
  save->click();
  setInspectorPromptResponder(nullptr);

  const QString id = QStringLiteral("user-my-bar-co-");
  ASSERT_EQ(page->grid()->model->rowCount(), builtIn + 1);
  const QModelIndex card = page->grid()->model->index(cardRow(page, id), 0);
  ASSERT_TRUE(card.isValid());
  EXPECT_EQ(card.data(Qt::DisplayRole).toString(), QStringLiteral("My Bar & \"Co\""));
  EXPECT_EQ(card.data(kTagRole).toString(), QStringLiteral("Saved"));
  EXPECT_EQ(card.data(kCategoryRole).toString(), QStringLiteral("Saved"));
  page->setCurrentCategory(QStringLiteral("Saved"));
  EXPECT_EQ(page->visibleCount(), 1);
  page->setCurrentCategory(QStringLiteral("all"));

  bool enabled = false;
  const QStringList builtInMenu = rightClickCard(page, QStringLiteral("lower_third"), QStringLiteral("Delete Template"), &enabled);
  EXPECT_EQ(builtInMenu, (QStringList{"Add at Playhead", "Delete Template"}));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(page->grid()->model->rowCount(), builtIn + 1);

  ScriptedPrompts prompts;
  prompts.answer(QStringLiteral("Delete"));  // the delete asks first
  rightClickCard(page, id, QStringLiteral("Delete Template"), &enabled);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(page->grid()->model->rowCount(), builtIn);
  EXPECT_EQ(cardRow(page, id), -1);
  EXPECT_EQ(TitleTemplateStore::instance()->find(id), nullptr);
}

}  // namespace
}  // namespace kd
