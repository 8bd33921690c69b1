// The History window on the offscreen platform: its rows, hint, buttons, clicks and the painting of
// taken-back steps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "model/document/project_document.h"
#include "ui/history_dialog.h"
#include "ui/main_window.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Drives the History dialog through real document edits, undo, redo and mouse clicks, and checks
// that its list, hint and buttons keep up. Row 0 stands for the project as opened and row n for
// the state after n steps, so the current row equals the history's index. The edits here use one
// word both as the step's label and as the sequence's new name, which lets a test match a row
// against the project state it leads to. Painting is checked apart from the window, by running the
// delegate on an image and reading single pixels.
void rename(ProjectDocument& doc, const QString& name) {
  EXPECT_TRUE(doc.edit(name, [&](Sequence& s) {
    s.name = name;
    return true;
  }));
}

// Plain pointers into one dialog, owned by the dialog or its parent; they must not be used once
// the dialog is deleted.
struct Window {
  QDialog* dialog;
  QListWidget* list;
  QLabel* hint;
  QPushButton* back;
  QPushButton* forward;
};

// A widget that is missing or renamed comes back as null, which is why the first test checks the
// pointers before using them.
Window find(QDialog* dialog) {
  return {dialog, dialog->findChild<QListWidget*>(QStringLiteral("historySteps")),
          dialog->findChild<QLabel*>(QStringLiteral("historyWhere")),
          dialog->findChild<QPushButton*>(QStringLiteral("historyBack")),
          dialog->findChild<QPushButton*>(QStringLiteral("historyForward"))};
}

QStringList rows(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
  return out;
}

TEST(HistoryDialog, AnEmptyHistoryShowsOnlyTheOpenedProject) {
  ProjectDocument doc;
  const Window w = find(showNewHistoryDialog(nullptr, &doc));
  ASSERT_TRUE(w.list && w.hint && w.back && w.forward);
  EXPECT_EQ(w.dialog->objectName(), QStringLiteral("historyWindow"));
  EXPECT_EQ(w.dialog->windowTitle(), QStringLiteral("History"));
  EXPECT_TRUE(w.dialog->isVisible());
  EXPECT_FALSE(w.dialog->isModal());
  EXPECT_EQ(rows(w.list), QStringList{QStringLiteral("Project as opened")});
  EXPECT_EQ(w.list->currentRow(), 0);
  EXPECT_EQ(w.hint->text(),
            QStringLiteral("Nothing has been changed yet. Every step you take appears here."));
  EXPECT_FALSE(w.back->isEnabled());
  EXPECT_FALSE(w.forward->isEnabled());
  EXPECT_EQ(w.back->text(), QStringLiteral("Undo"));
  w.dialog->close();
}

TEST(HistoryDialog, FollowsTheHistoryAndGoesToTheClickedStep) {
  ProjectDocument doc;
  const Window w = find(showNewHistoryDialog(nullptr, &doc));
  for (const char* name : {"One", "Two", "Three"}) rename(doc, QString::fromLatin1(name));
  EXPECT_EQ(w.hint->text(), QStringLiteral("Click a step to go back to the project as it was then."));
  // Three edits put the index at 3 and two undos bring it to 1. Rows 0 and 1 are then in effect,
  // and rows 2 and 3 stay listed but count as taken back.
  doc.undo();
  doc.undo();
  EXPECT_EQ(rows(w.list), (QStringList{QStringLiteral("Project as opened"), QStringLiteral("One"),
                                       QStringLiteral("Two"), QStringLiteral("Three")}));
  EXPECT_EQ(w.list->currentRow(), 1);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(w.list->item(row)->data(kHistoryTakenBackRole).toBool(), row >= 2);
  EXPECT_EQ(w.hint->text(),
            QStringLiteral("2 steps are taken back. Click one to bring them back; they go for good "
                           "once you change something."));
  EXPECT_TRUE(w.back->isEnabled());
  EXPECT_TRUE(w.forward->isEnabled());

  // One step forward moves the index to 2 and leaves only "Three" taken back, which calls for the
  // singular wording.
  w.forward->click();
  EXPECT_EQ(w.hint->text(),
            QStringLiteral("1 step is taken back. Click it to bring it back; it goes for good once "
                           "you change something."));
  // Item views receive mouse events on their viewport, and visualItemRect() is in viewport
  // coordinates, so the click has to go there and not to the list itself.
  QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, w.list->visualItemRect(w.list->item(0)).center());
  EXPECT_EQ(doc.history().index(), 0);
  EXPECT_EQ(doc.sequence().name, QStringLiteral("Sequence 1"));
  QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, w.list->visualItemRect(w.list->item(3)).center());
  EXPECT_EQ(doc.history().index(), 3);
  EXPECT_EQ(doc.sequence().name, QStringLiteral("Three"));
  w.back->click();
  EXPECT_EQ(doc.history().index(), 2);

  // A new edit drops the taken-back rows.
  rename(doc, QStringLiteral("Four"));
  EXPECT_EQ(rows(w.list).last(), QStringLiteral("Four"));
  // "Four" takes the place of "Three" at index 3, so the count stays at the opened project plus
  // three steps.
  EXPECT_EQ(w.list->count(), 4);
  w.dialog->close();
}

TEST(HistoryDialog, PaintsTakenBackStepsHollowAndDim) {
  ProjectDocument doc;
  rename(doc, QStringLiteral("Kept"));
  rename(doc, QStringLiteral("Taken back"));
  // This leaves row 1 as the current step and row 2 as a taken-back one, the two kinds compared
  // below.
  doc.undo();
  const Window w = find(showNewHistoryDialog(nullptr, &doc));
  const HistoryStepDelegate delegate;
  // Paints one row alone on a black 300 by 30 image, so a black pixel means that nothing was drawn
  // there. The state is passed in by hand: row 1 gets the accent colour only when painted as
  // selected, although it is the list's current row in both calls.
  auto paintRow = [&](int row, QStyle::State state) {
    QImage image(300, 30, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 30);
    option.state = state;
    option.font = QApplication::font();
    delegate.paint(&painter, option, w.list->model()->index(row, 0));
    painter.end();
    return image;
  };
  EXPECT_EQ(delegate.sizeHint({}, {}), QSize(120, 30));
  // The dot's centre: filled in effect, hollow when taken back, the accent colour for the current row.
  EXPECT_EQ(paintRow(1, QStyle::State_None).pixelColor(18, 15), theme()[StrongLineColor]);
  EXPECT_EQ(paintRow(2, QStyle::State_None).pixelColor(18, 15), QColor(Qt::black));
  EXPECT_EQ(paintRow(1, QStyle::State_Selected).pixelColor(18, 15), theme()[AccentColor]);
  // Lines: above the dot of every row but the first, dim for a taken-back row.
  EXPECT_EQ(paintRow(0, QStyle::State_None).pixelColor(18, 2), QColor(Qt::black));
  EXPECT_EQ(paintRow(2, QStyle::State_None).pixelColor(18, 2), theme()[LineColor]);
  w.dialog->close();
}

TEST(HistoryDialog, TheMainWindowKeepsOneWindow) {
  MainWindow window;
  ASSERT_NE(window.action(QStringLiteral("edit.history")), nullptr);
  EXPECT_EQ(window.action(QStringLiteral("edit.history"))->shortcut(),
            QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
  window.showHistoryDialog();
  window.showHistoryDialog();
  const QList<QDialog*> dialogs = window.findChildren<QDialog*>(QStringLiteral("historyWindow"));
  ASSERT_EQ(dialogs.size(), 1);
  // The edit goes through the main window's own document, so the second row shows that the dialog
  // follows that one.
  rename(*window.document(), QStringLiteral("Cut"));
  EXPECT_EQ(dialogs[0]->findChild<QListWidget*>(QStringLiteral("historySteps"))->count(), 2);
  dialogs[0]->close();
  // A deferred delete normally waits for the event loop, which does not run here. Sending it by
  // hand removes the closed dialog now; otherwise findChildren() could still see it.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.findChildren<QDialog*>(QStringLiteral("historyWindow")).isEmpty());
  window.action(QStringLiteral("edit.history"))->trigger();
  EXPECT_EQ(window.findChildren<QDialog*>(QStringLiteral("historyWindow")).size(), 1);
}

}  // namespace
}  // namespace kd
