// The recovery dialog on the offscreen platform: its texts for a folder and for an untitled project,
// escaping, and the three answers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include "ui/recovery_dialog.h"

namespace kd {
namespace {

// Shows RecoveryDialog for hand-made candidates and reads back its text, buttons and choice; the
// paths are plain strings and no files are made. The widgets are found by object name and used
// without a check, so renaming one in the dialog breaks these tests. A candidate that was not
// saved leaves savedTime invalid, and the dialog then drops the sentence about the last save.
RecoveryCandidate candidate(const QString& folder, bool saved) {
  RecoveryCandidate c;
  c.available = true;
  c.folder = folder;
  c.autosavePath = folder + QStringLiteral("/autosave/autosave-1.json");
  c.autosaveTime = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9));
  if (saved) c.savedTime = QDateTime(QDate(2025, 3, 1), QTime(12, 0));
  return c;
}

QString message(const RecoveryDialog& dialog) {
  return dialog.findChild<QLabel*>(QStringLiteral("message"))->text();
}

QPushButton* button(const RecoveryDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(QLatin1String(name));
}

TEST(RecoveryDialogTest, TextsForAFolderEscapeItsName) {
  // The label shows rich text, so the & and the tags in a folder name must reach it as entities,
  // or they would be taken as markup.
  const RecoveryCandidate c = candidate(QStringLiteral("/work/a&b <i>x</i>"), true);
  const RecoveryDialog dialog(c);
  // Times are expected in the default locale's short form, so the test does not depend on the
  // machine's settings.
  const QLocale locale;
  EXPECT_EQ(dialog.windowTitle(), "Recover Unsaved Work");
  EXPECT_GE(dialog.minimumWidth(), 480);
  EXPECT_EQ(
      message(dialog),
      QStringLiteral(
          "Kadrelino did not close normally while editing /work/a&amp;b &lt;i&gt;x&lt;/i&gt;.<br><br>An "
          "automatic recovery copy from <b>%1</b> is available.<br>The project was last saved at "
          "%2.<br><br>Recovering opens the copy as unsaved changes. Your saved project file is not "
          "modified until you save.")
          .arg(locale.toString(c.autosaveTime, QLocale::ShortFormat),
               locale.toString(c.savedTime, QLocale::ShortFormat)));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("message"))->textFormat(), Qt::RichText);
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("message"))->wordWrap());
  EXPECT_EQ(button(dialog, "openSavedButton")->text(), "Open Last Saved Version");
  EXPECT_TRUE(button(dialog, "recoverButton")->isDefault());
  EXPECT_TRUE(button(dialog, "recoverButton")->property("primary").toBool());
  // Before any button is pressed the answer is already OpenSaved, so a dialog closed another way
  // discards nothing.
  EXPECT_EQ(dialog.choice(), RecoveryChoice::OpenSaved);
}

TEST(RecoveryDialogTest, UntitledProjectWithoutASavedFile) {
  const RecoveryDialog dialog(candidate(QString(), false));
  const QString text = message(dialog);
  EXPECT_TRUE(text.contains(QStringLiteral("while editing an untitled project.")));
  EXPECT_FALSE(text.contains(QStringLiteral("last saved")));
  EXPECT_EQ(button(dialog, "openSavedButton")->text(), "Start New Project");
  EXPECT_EQ(button(dialog, "discardButton")->text(), "Discard Recovery");
}

TEST(RecoveryDialogTest, ButtonsGiveTheirChoiceAndEscapeKeepsTheMiddleOne) {
  struct Case {
    const char* button;  // null: press Escape
    RecoveryChoice choice;
    int result;
  };
  const Case cases[] = {{"recoverButton", RecoveryChoice::Recover, QDialog::Accepted},
                        {"openSavedButton", RecoveryChoice::OpenSaved, QDialog::Accepted},
                        {"discardButton", RecoveryChoice::Discard, QDialog::Accepted},
                        {nullptr, RecoveryChoice::OpenSaved, QDialog::Rejected}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button ? c.button : "Escape");
    RecoveryDialog dialog(candidate(QStringLiteral("/p"), false));
    // exec() blocks, so the press is queued first and runs in the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&] {
      if (c.button) {
        button(dialog, c.button)->click();
      } else {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &escape);
      }
    });
    // Discard also ends with Accepted, so a caller has to go by choice() and not by the result.
    // Escape rejects and leaves the default choice.
    EXPECT_EQ(dialog.exec(), c.result);
    EXPECT_EQ(dialog.choice(), c.choice);
  }
}

}  // namespace
}  // namespace kd
