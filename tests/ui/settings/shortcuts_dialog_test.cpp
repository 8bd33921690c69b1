// The keyboard shortcuts dialog over a fixture menu bar: groups, clash check (second keys included),
// filter, one combination per editor, Restore Defaults and Cancel.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "ui/settings/shortcuts_dialog.h"

namespace kd {
namespace {

// Runs the shortcuts dialog over a small menu bar and reads the result back from its tree, labels
// and editors. The fixture's actions cover the awkward placements: two commands on one key, one in
// a submenu, one in two menus and one in no menu. A test first adjusts the actions, then builds
// the dialog from the bar and the action list, then edits keys through the row editors and asks
// the dialog for the clash text or the chosen key. The bar owns the actions, so the pointers stay
// valid as long as the fixture.
struct Fixture {
  QMenuBar bar;
  QAction* save = nullptr;
  QAction* saveAs = nullptr;
  QAction* saveCopy = nullptr;
  QAction* nested = nullptr;
  QAction* split = nullptr;
  QAction* shared = nullptr;
  QAction* loose = nullptr;
  QList<QAction*> all;

  // The key is stored both as the live shortcut and as the defaultShortcut property, so a new
  // action starts out at its default. Appending to all is what hands the action to the dialog, so
  // call this before the dialog is built.
  QAction* make(QWidget* owner, const QString& text, const QString& key) {
    auto* action = new QAction(text, owner);
    action->setShortcut(QKeySequence(key));
    action->setProperty("defaultShortcut", QVariant::fromValue(QKeySequence(key)));
    all.append(action);
    return action;
  }

  Fixture() {
    QMenu* file = bar.addMenu(QStringLiteral("&File"));
    QMenu* edit = bar.addMenu(QStringLiteral("&Edit"));
    save = make(&bar, QStringLiteral("&Save"), QStringLiteral("Ctrl+S"));
    // Shares Ctrl+S with Save on purpose; this is the clash that the opening test expects.
    saveAs = make(&bar, QStringLiteral("Save &As..."), QStringLiteral("Ctrl+S"));
    saveCopy = make(&bar, QStringLiteral("Save a &Copy..."), QStringLiteral("Ctrl+Shift+S"));
    nested = make(&bar, QStringLiteral("&Recent One"), QString());
    split = make(&bar, QStringLiteral("Spl&it"), QStringLiteral("S"));
    shared = make(&bar, QStringLiteral("&Both Menus"), QStringLiteral("B"));
    loose = make(&bar, QStringLiteral("Loose"), QStringLiteral("L"));
    file->addActions({save, saveAs, saveCopy});
    // The dialog does not make a group for the submenu: the expected row is "File/Recent One",
    // between the rows of the actions added before and after it.
    file->addMenu(QStringLiteral("Open &Recent"))->addAction(nested);
    file->addAction(shared);
    edit->addActions({split, shared});
  }
};

// Finds a row by its plain name, without ampersand or dots, whether or not the filter hides it.
// The result is null if no row matches or if column 1 holds no key editor.
QKeySequenceEdit* editorOf(ShortcutsDialog& dialog, const QString& name) {
  auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("shortcutList"));
  for (int group = 0; group < list->topLevelItemCount(); ++group)
    for (int row = 0; row < list->topLevelItem(group)->childCount(); ++row) {
      QTreeWidgetItem* item = list->topLevelItem(group)->child(row);
      if (item->text(0) == name) return qobject_cast<QKeySequenceEdit*>(list->itemWidget(item, 1));
    }
  return nullptr;
}

// Lists visible rows as "Group/Command" in tree order. A hidden group is skipped as a whole,
// because an item's own hidden flag says nothing about its parent's.
QStringList shownRows(ShortcutsDialog& dialog) {
  auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("shortcutList"));
  QStringList rows;
  for (int group = 0; group < list->topLevelItemCount(); ++group) {
    QTreeWidgetItem* top = list->topLevelItem(group);
    if (top->isHidden()) continue;
    for (int row = 0; row < top->childCount(); ++row)
      if (!top->child(row)->isHidden()) rows << top->text(0) + QLatin1Char('/') + top->child(row)->text(0);
  }
  return rows;
}

QPushButton* okButton(ShortcutsDialog& dialog) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == QLatin1String("OK")) return button;
  return nullptr;
}

TEST(ShortcutsDialog, GroupsAndTheClashThatExistsAtOpening) {
  Fixture fixture;
  ShortcutsDialog dialog(&fixture.bar, fixture.all);
  auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("shortcutList"));
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("File"));
  EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Edit"));
  EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("Other keys"));
  EXPECT_EQ(shownRows(dialog),
            QStringList({"File/Save", "File/Save As", "File/Save a Copy", "File/Recent One", "File/Both Menus",
                         "Edit/Split", "Other keys/Loose"}));
  auto* clash = dialog.findChild<QLabel*>(QStringLiteral("shortcutClash"));
  // The key is spelled by Qt in the platform's native form, so the expected text is built the same
  // way instead of being written out.
  const QString expected = QStringLiteral("%1 is given to both \"Save\" and \"Save As\". Give one of them another key.")
                               .arg(QKeySequence(QStringLiteral("Ctrl+S")).toString(QKeySequence::NativeText));
  EXPECT_EQ(clash->text(), expected);
  EXPECT_FALSE(clash->isHidden());
  EXPECT_FALSE(okButton(dialog)->isEnabled());
  // Emptying one editor leaves Ctrl+S with Save alone. Recent One has no key either, so this also
  // shows that two empty keys do not count as a clash.
  editorOf(dialog, QStringLiteral("Save As"))->clear();
  EXPECT_TRUE(clash->isHidden());
  EXPECT_TRUE(okButton(dialog)->isEnabled());
}

TEST(ShortcutsDialog, Filter) {
  Fixture fixture;
  ShortcutsDialog dialog(&fixture.bar, fixture.all);
  // The label is looked up by its text and must exist from the start, hidden or not; the loop
  // below then follows its visibility.
  auto* noMatch = [&]() -> QLabel* {
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text() == QLatin1String("No command has that name or key.")) return label;
    return nullptr;
  }();
  ASSERT_NE(noMatch, nullptr);
  struct Case {
    const char* needle;
    QStringList rows;
  };
  // The needle is matched against command names, group names and keys, ignoring case. "edit" finds
  // Split through its group, and "ctrl+s" also finds Save a Copy, because Ctrl+Shift+S begins with
  // the same letters.
  const Case cases[] = {
      {"split", {"Edit/Split"}},
      {"edit", {"Edit/Split"}},
      {"ctrl+s", {"File/Save", "File/Save As", "File/Save a Copy"}},
      {"Ctrl+Shift+S", {"File/Save a Copy"}},
      {"zzz", {}},
  };
  for (const Case& entry : cases) {
    dialog.applyFilter(QString::fromLatin1(entry.needle));
    EXPECT_EQ(shownRows(dialog), entry.rows) << entry.needle;
    EXPECT_EQ(noMatch->isHidden(), !entry.rows.isEmpty()) << entry.needle;
  }
  dialog.applyFilter({});
  EXPECT_EQ(shownRows(dialog).size(), 7);
}

TEST(ShortcutsDialog, OneCombinationPerEditorDefaultsAndCancel) {
  Fixture fixture;
  ShortcutsDialog dialog(&fixture.bar, fixture.all);
  dialog.show();
  QKeySequenceEdit* editor = editorOf(dialog, QStringLiteral("Split"));
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
  // A key sequence editor can collect several combinations in a row. Here the second press has to
  // replace the first, giving "Ctrl+D" and not "Ctrl+S, Ctrl+D".
  QTest::keyClick(editor, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(editor->keySequence().toString(), QStringLiteral("Ctrl+D"));
  EXPECT_EQ(dialog.shortcutFor(fixture.split), QKeySequence(QStringLiteral("Ctrl+D")));
  editorOf(dialog, QStringLiteral("Loose"))->clear();
  // With this there are three kinds of edit to undo: a changed key, a cleared key and a key given
  // to a command whose default is empty.
  editorOf(dialog, QStringLiteral("Recent One"))->setKeySequence(QKeySequence(QStringLiteral("Ctrl+R")));
  dialog.restoreDefaults();
  EXPECT_EQ(dialog.shortcutFor(fixture.split), QKeySequence(QStringLiteral("S")));
  EXPECT_EQ(dialog.shortcutFor(fixture.loose), QKeySequence(QStringLiteral("L")));
  EXPECT_TRUE(dialog.shortcutFor(fixture.nested).isEmpty());
  dialog.reject();
  EXPECT_EQ(fixture.split->shortcut(), QKeySequence(QStringLiteral("S")));
}

TEST(ShortcutsDialog, ASecondKeyCountsWhileTheFirstIsTheDefault) {
  Fixture fixture;
  // Moves Save As off Ctrl+S, so that the fixture's built-in clash does not hide the one tested
  // here.
  fixture.saveAs->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")));
  auto* zoom = fixture.make(&fixture.bar, QStringLiteral("Zoom &In"), QStringLiteral("+"));
  zoom->setProperty("secondShortcut", QVariant::fromValue(QKeySequence(QStringLiteral("="))));
  ShortcutsDialog dialog(&fixture.bar, fixture.all);
  EXPECT_TRUE(dialog.clashText().isEmpty());
  // Zoom In's editor still shows "+", its default, so its second key "=" is in force and collides
  // with Loose.
  editorOf(dialog, QStringLiteral("Loose"))->setKeySequence(QKeySequence(QStringLiteral("=")));
  EXPECT_TRUE(dialog.clashText().startsWith(QStringLiteral("= is given to both \"Loose\" and \"Zoom In\"")))
      << dialog.clashText().toStdString();
  // Once Zoom In leaves its default, its second key no longer counts, and "=" belongs to Loose
  // alone.
  editorOf(dialog, QStringLiteral("Zoom In"))->setKeySequence(QKeySequence(QStringLiteral("Ctrl+=")));
  EXPECT_TRUE(dialog.clashText().isEmpty());
}

TEST(ShortcutsDialog, PlainCommandText) {
  EXPECT_EQ(plainCommandText(QStringLiteral("Save Project &As...")), QStringLiteral("Save Project As"));
  // A doubled ampersand stands for a literal one and a single ampersand marks the mnemonic, so
  // "&&" becomes "&" and "&R" becomes "R".
  EXPECT_EQ(plainCommandText(QStringLiteral("Rock &&&Roll")), QStringLiteral("Rock &Roll"));
}

}  // namespace
}  // namespace kd
