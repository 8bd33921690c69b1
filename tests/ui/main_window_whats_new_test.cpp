// Help > What's New on the real window: the built-in release history in a dialog of its own.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>

#include "app/core/version.h"
#include "update/release_notes.h"
#include "ui/tutorial/release/release_tour.h"
#include "update/ui/update_dialog.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

class WindowWhatsNew : public test::WindowTest {};

QDialog* whatsNewDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("updateDialog") && widget->isVisible())
      return qobject_cast<QDialog*>(widget);
  return nullptr;
}

TEST_F(WindowWhatsNew, TheCommandShowsThisVersionsNotesAndTheDialogGoesAwayWhenClosed) {
  MainWindow window;
  window.show();
  window.action(QStringLiteral("help.whatsNew"))->trigger();
  QPointer<QDialog> dialog = whatsNewDialog();
  ASSERT_TRUE(dialog);
  // It does not block the window: the call returned with the dialog open.
  EXPECT_EQ(dialog->parentWidget(), &window);
  const QString version = QString::fromLatin1(kVersion);
  auto* updateDialog = qobject_cast<UpdateDialog*>(dialog.data());
  ASSERT_TRUE(updateDialog);
  EXPECT_EQ(updateDialog->mode(), UpdateDialog::Done);
  // With highlights the version heads the dialog and the notes move to the carousel's "All changes".
  EXPECT_TRUE(updateDialog->titleText().contains(version));
  auto* notes = dialog->findChild<QLabel*>(QStringLiteral("tourChanges"));
  ASSERT_TRUE(notes);
  // The lines are those of this version's entry in the history the program carries.
  const QList<update::ReleaseNotes> history = update::loadReleaseHistory();
  ASSERT_FALSE(history.isEmpty());
  ASSERT_EQ(update::versionText(history[0].version), version);
  for (const QString& line : history[0].notes)
    EXPECT_TRUE(notes->text().contains(line.toHtmlEscaped())) << line.toStdString();

  // This version's highlights, each with its picture, as the carousel above the notes.
  ReleaseTour* tour = updateDialog->releaseTour();
  ASSERT_NE(tour, nullptr);
  EXPECT_EQ(tour->objectName(), QStringLiteral("releaseTour"));
  ASSERT_EQ(tour->highlightCount(), 3);
  const QStringList titles = {QStringLiteral("Your first video, step by step"), QStringLiteral("Plugins you can trust"),
                              QStringLiteral("Publish straight to YouTube")};
  for (int i = 0; i < 3; ++i) {
    auto* tab = tour->findChild<QAbstractButton*>(QStringLiteral("tourItem%1").arg(i));
    ASSERT_NE(tab, nullptr) << i;
    EXPECT_EQ(tab->text(), titles[i]);
    tour->step(i == 0 ? 0 : 1);
    EXPECT_EQ(tour->currentItem(), i);
    EXPECT_FALSE(tour->shownPicture().isNull()) << i;
  }

  dialog->close();
  EXPECT_TRUE(waitFor([&]() { return dialog.isNull(); }, 2000));
}

}  // namespace
}  // namespace kd
