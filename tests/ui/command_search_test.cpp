// The command search: what it lists, how it ranks, what running a row does.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include "model/document/project_document.h"
#include "ui/command_search.h"
#include "ui/main_window.h"
#include "ui/report/report_dialog.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;
using CommandSearchTest = test::WindowTest;

// Drives the command search popup from the outside: the help.findCommand action of a real main
// window opens it, a query goes into its line edit, and the result rows are read back by object
// name. The last test builds the popup over a bare menu bar instead, so that the set of commands
// is fully known. The list is read right after each query, so it has to be refreshed before
// setText returns. Running a row is different: the command comes later through the event loop, so
// those tests wait for its effect before they check it.
CommandSearch* openSearch(MainWindow& window) {
  window.action(QStringLiteral("help.findCommand"))->trigger();
  return window.findChild<CommandSearch*>(QStringLiteral("commandSearch"));
}

// Reads one column of the rows from top to bottom, so the order of the result is the ranking.
// Column 0 holds the label, 1 the menu path and 2 the shortcut. Callers use value(0), which gives
// an empty string for an empty list, so a missing row fails the comparison instead of crashing.
QStringList column(const CommandSearch& search, int index) {
  QStringList texts;
  const auto* list = search.findChild<QTreeWidget*>(QStringLiteral("commandSearchResults"));
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts.append(list->topLevelItem(i)->text(index));
  return texts;
}

// Replaces the whole query, so a second call in the same test starts a new search and does not add
// to the first.
void type(CommandSearch& search, const QString& text) {
  search.findChild<QLineEdit*>(QStringLiteral("commandSearchEdit"))->setText(text);
}

TEST_F(CommandSearchTest, EmptyQueryListsEveryMenuCommandButItself) {
  MainWindow window;
  window.show();
  CommandSearch* search = openSearch(window);
  ASSERT_NE(search, nullptr);
  // A set, because an action that sits in two menus must count once, as the search lists it once.
  QSet<QAction*> distinct;
  // A std::function, since the lambda has to call itself by name for submenus. An entry that opens
  // a submenu is descended into and not counted itself.
  std::function<void(QMenu*)> collect = [&](QMenu* menu) {
    for (QAction* entry : menu->actions()) {
      if (entry->menu()) collect(entry->menu());
      else if (!entry->isSeparator() && entry->isVisible() && !entry->text().isEmpty() &&
               entry->objectName() != QLatin1String("help.findCommand"))
        distinct.insert(entry);
    }
  };
  for (QAction* top : window.findChild<QMenuBar*>(QStringLiteral("menuBar"))->actions()) collect(top->menu());
  const QStringList labels = column(*search, 0);
  EXPECT_EQ(labels.size(), distinct.size());
  EXPECT_FALSE(labels.contains(QStringLiteral("Find a Command...")));
  EXPECT_EQ(labels.value(0), QStringLiteral("New Project"));
  EXPECT_EQ(column(*search, 1).value(0), QStringLiteral("File"));
  EXPECT_EQ(column(*search, 2).value(0), QStringLiteral("Ctrl+N"));
  // One action in two menus (Keyboard Shortcuts in Edit and Help) is listed once, under Edit.
  EXPECT_EQ(labels.count(QStringLiteral("Keyboard Shortcuts...")), 1);
}

TEST_F(CommandSearchTest, RunningACommandRemembersItAndTriggersItAfterTheSearchClosed) {
  MainWindow window;
  window.show();
  int triggered = 0;
  bool searchGoneWhenRun = false;
  // Whether the popup is gone is noted inside the handler: a check after the wait could not tell
  // if it closed before or after the command ran.
  QObject::connect(window.action(QStringLiteral("edit.copy")), &QAction::triggered, [&]() {
    ++triggered;
    // Hidden counts as closed too, because the widget may be deleted only some time after it
    // closes.
    searchGoneWhenRun = !window.findChild<CommandSearch*>() || !window.findChild<CommandSearch*>()->isVisible();
  });
  window.document()->setSelection({QStringLiteral("x")});  // Copy is enabled with a selection
  CommandSearch* search = openSearch(window);
  type(*search, QStringLiteral("Copy"));
  EXPECT_EQ(column(*search, 0).value(0), QStringLiteral("Copy"));
  QTest::keyClick(search->findChild<QLineEdit*>(QStringLiteral("commandSearchEdit")), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&]() { return triggered == 1; }, 2000));
  EXPECT_TRUE(searchGoneWhenRun);
  // What is stored is the action's id, the one window.action() takes, and not the label shown in
  // the row.
  EXPECT_EQ(QSettings().value(QStringLiteral("commandSearch/recent")).toStringList(), QStringList{"edit.copy"});

  // openSearch finds the popup by name, so an old one still waiting for its deletion could be
  // returned in place of the new one.
  waitFor([&]() { return window.findChild<CommandSearch*>() == nullptr; }, 2000);
  CommandSearch* again = openSearch(window);
  EXPECT_EQ(column(*again, 0).value(0), QStringLiteral("Copy"));
  // With an empty query the recent command moves ahead of New Project, and its path column gains a
  // prefix before the menu name.
  EXPECT_EQ(column(*again, 1).value(0), QStringLiteral("Recently used  ·  Edit"));
}

TEST_F(CommandSearchTest, RankingByLabelThenPathThenKeywords) {
  MainWindow window;
  window.show();
  CommandSearch* search = openSearch(window);
  // Blanks around the query are dropped and case is ignored: this finds "Cut".
  type(*search, QStringLiteral("  cut  "));
  const QStringList labels = column(*search, 0);
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.first(), QStringLiteral("Cut"));
  // indexOf gives -1 for a missing label, so presence is asserted before the position is compared.
  const qsizetype split = labels.indexOf(QStringLiteral("Split at Playhead"));
  ASSERT_GE(split, 0);
  EXPECT_EQ(split, labels.size() - 1);  // the only keyword match comes after the label and path matches
  EXPECT_TRUE(labels.contains(QStringLiteral("Previous Cut")));

  // The words may come in any order and apart from each other: "as save" finds "Save Project
  // As...".
  type(*search, QStringLiteral("as save"));
  EXPECT_EQ(column(*search, 0).value(0), QStringLiteral("Save Project As..."));
  EXPECT_TRUE(column(*search, 0).contains(QStringLiteral("Save Grade as Preset...")));
  // Found only through its menu's title.
  type(*search, QStringLiteral("zoom fit"));
  EXPECT_EQ(column(*search, 0), QStringList{"Zoom to Fit"});
  type(*search, QStringLiteral("move nudge left 10"));
  // Nested menus are joined from the outermost inwards, and the word "move" can match in this
  // path.
  EXPECT_EQ(column(*search, 1).value(0), QStringLiteral("Timeline \u203a Move Clips"));
}

TEST_F(CommandSearchTest, NoMatchShowsTheQueryAsPlainTextAndOffersToTellTheDeveloper) {
  MainWindow window;
  window.show();
  CommandSearch* search = openSearch(window);
  // The outer blanks are trimmed and the three inner ones become one, while the tags must stay
  // visible as typed.
  type(*search, QStringLiteral("  <b>warp</b>   drive "));
  auto* empty = search->findChild<QLabel*>(QStringLiteral("commandSearchEmpty"));
  auto* tell = search->findChild<QPushButton*>(QStringLiteral("commandSearchTell"));
  EXPECT_TRUE(empty->isVisible());
  EXPECT_TRUE(tell->isVisible());
  EXPECT_FALSE(search->findChild<QTreeWidget*>(QStringLiteral("commandSearchResults"))->isVisible());
  EXPECT_EQ(empty->textFormat(), Qt::PlainText);
  EXPECT_TRUE(empty->text().contains(QStringLiteral("\"<b>warp</b> drive\"")));
  // The answer reaches the window on the next turn of the event loop, after the popup closed: the
  // feedback dialog with the words searched for.
  QString message;
  // If the modal dialog runs an event loop of its own, waitFor cannot test its condition until the
  // dialog closes. The timer still fires in that loop, so it reads the dialog and closes it; it
  // must be running before the click.
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<ReportDialog*>(QApplication::activeModalWidget());
    // The cast gives null for no modal widget or one of another type, and the next tick tries
    // again.
    if (!dialog) return;
    watch.stop();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Give Feedback"));
    message = dialog->findChild<QPlainTextEdit*>(QStringLiteral("reportMessage"))->toPlainText();
    dialog->reject();
  });
  watch.start();
  tell->click();
  ASSERT_TRUE(test::waitFor([&] { return !message.isEmpty(); }, 3000));
  EXPECT_EQ(message, QStringLiteral("I looked for \"<b>warp</b> drive\" with Find a Command and found nothing. What I "
                                    "wanted to do: "));
}

TEST_F(CommandSearchTest, DisabledCommandsAreDimmedAndExtrasOnlyForATypedQuery) {
  QMenuBar bar;
  QMenu* menu = bar.addMenu(QStringLiteral("&Things"));
  QAction* off = menu->addAction(QStringLiteral("&Paint Off"));
  off->setEnabled(false);
  menu->addAction(QStringLiteral("Paint &On"));
  int extraRuns = 0;
  QWidget parent;
  parent.resize(800, 600);
  // The popup belongs to parent, which is declared last and so destroyed first, while the menu bar
  // and the counter that the popup refers to still exist.
  auto* search = new CommandSearch(&bar, {{QStringLiteral("Paint Bucket"), QStringLiteral("Effects"), QString(),
                                           [&extraRuns]() { ++extraRuns; }}},
                                   &parent);
  // The mnemonic ampersands are gone from the labels, and the extra entry is absent while the
  // query is empty.
  EXPECT_EQ(column(*search, 0), (QStringList{"Paint Off", "Paint On"}));
  type(*search, QStringLiteral("paint"));
  EXPECT_EQ(column(*search, 0), (QStringList{"Paint Off", "Paint On", "Paint Bucket"}));
  auto* list = search->findChild<QTreeWidget*>(QStringLiteral("commandSearchResults"));
  EXPECT_FALSE(list->topLevelItem(0)->flags() & Qt::ItemIsEnabled);
  // Row 0 is disabled, so the selection starts at the first row that can run.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  // Activating a disabled row leaves the popup open, so the next activation can use the same list.
  search->activate(list->topLevelItem(0));
  EXPECT_TRUE(search->isVisible());
  search->activate(list->topLevelItem(2));
  ASSERT_TRUE(waitFor([&]() { return extraRuns == 1; }, 2000));
  // An extra is not remembered after it runs, unlike the menu command edit.copy in the test above.
  EXPECT_TRUE(QSettings().value(QStringLiteral("commandSearch/recent")).toStringList().isEmpty());
}

}  // namespace
}  // namespace kd
