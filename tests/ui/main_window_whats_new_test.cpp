// Help > What's New on the real window: the built-in release history in a dialog of its own.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>

#include "app/core/version.h"
#include "update/release_notes.h"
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
  EXPECT_TRUE(updateDialog->subtitleText().contains(version));
  auto* notes = dialog->findChild<QLabel*>(QStringLiteral("updateNotes"));
  ASSERT_TRUE(notes);
  // The lines are those of this version's entry in the history the program carries.
  const QList<update::ReleaseNotes> history = update::loadReleaseHistory();
  ASSERT_FALSE(history.isEmpty());
  ASSERT_EQ(update::versionText(history[0].version), version);
  for (const QString& line : history[0].notes) EXPECT_TRUE(notes->text().contains(line)) << line.toStdString();

  dialog->close();
  EXPECT_TRUE(waitFor([&]() { return dialog.isNull(); }, 2000));
}

}  // namespace
}  // namespace kd
