/*
 * Checks how the main window opens, saves and lets go of projects, and how its messages treat
 * outside text. The project tests call the window directly, then look at its document, at the
 * message boxes it leaves open as children, and at the lock and autosave files in the project
 * folder. Work in the background has to finish before those files are read. The last test needs no
 * window: it inspects a modal message from a timer while the call that shows it is still blocking.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "model/document/project_document.h"
#include "model/io/autosave.h"
#include "model/io/recovery.h"
#include "model/io/session_lock.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/kit/message_box.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// Gives null when the parent has no such box, so it serves both to expect a message and to rule
// one out.
QMessageBox* findBox(const QWidget& parent, const QString& name) {
  return parent.findChild<QMessageBox*>(name);
}

TEST(MainWindow, MissingProjectAtStartIsReported) {
  MainWindow window;
  window.show();
  window.openProjectAtStart(QStringLiteral("/no/such/project <b>x</b>"));
  QMessageBox* box = findBox(window, QStringLiteral("projectOpenError"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(messageHeadline(*box), QStringLiteral("The project could not be opened"));
  // Removed so that the search further down can find only a box raised by the second call.
  delete box;

  window.openProjectAtStart(QDir::tempPath());
  EXPECT_EQ(window.projectPathAtStart(), QDir::tempPath());
  EXPECT_EQ(findBox(window, QStringLiteral("projectOpenError")), nullptr);
}

TEST(MainWindow, ProjectNamedAtStartOpensAndHoldsItsSessionLock) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("Holiday Cut"));
  {
    // The scope ends this document before the window opens the same folder.
    ProjectDocument saved;
    QString error;
    ASSERT_TRUE(saved.save(folder, &error)) << error.toStdString();
  }
  {
    MainWindow window;
    window.show();
    // Names the file inside the folder; the document must still report the folder itself as its
    // path.
    window.openProjectAtStart(QDir(folder).filePath(QStringLiteral("project.json")));
    EXPECT_EQ(window.document()->folderPath(), folder);
    EXPECT_FALSE(window.document()->isModified());
    EXPECT_EQ(sessionLockPid(folder), QCoreApplication::applicationPid());
    EXPECT_EQ(findBox(window, QStringLiteral("projectOpenError")), nullptr);
  }
  // Closing the window lets go of the project.
  EXPECT_EQ(sessionLockPid(folder), 0);
}

// save_project while an autosave is still on its way: the save takes the autosaves away as the Save
// command does, so the next start offers no older state as unsaved work.
TEST(MainWindow, SavingForTheAiLeavesNoAutosaveBehind) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("Saved For The AI"));
  MainWindow window;
  QString error;
  ASSERT_TRUE(window.document()->save(folder, &error)) << error.toStdString();
  // Several rounds give the autosave and the save more chances to overlap.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(window.document()->edit(QStringLiteral("Add Track"), [](Sequence& s) {
      s.addTrack(TrackKind::Audio);
      return true;
    }));
    window.autosaveNow();
    const ai::ToolResult saved = window.runAiTool(QStringLiteral("save_project"), {});
    EXPECT_FALSE(saved.isError) << saved.text.toStdString();
    // An autosave that ends late could put a file back after the save. Wait for the writers and
    // then handle their queued events, or the checks below could look too early.
    waitForBackgroundAutosaves();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.document()->isModified());
    EXPECT_TRUE(listAutosaves(autosaveDirFor(folder)).isEmpty());
    EXPECT_FALSE(findRecovery(folder).available);
  }
}

TEST(MainWindow, FolderWithoutProjectIsReportedAndNothingChanges) {
  MainWindow window;
  window.show();
  EXPECT_FALSE(window.openProject(test::scratchDir()));
  QMessageBox* box = findBox(window, QStringLiteral("noProject"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(messageHeadline(*box), QStringLiteral("There is no project in this folder"));
  EXPECT_TRUE(window.document()->folderPath().isEmpty());
  delete box;
}

TEST(MessageBox, InformUserShowsOutsideTextAsPlainText) {
  QString informative;
  // Starts as the opposite of the expected value, so the test can't pass if the label was never
  // found.
  Qt::TextFormat format = Qt::PlainText;
  int buttons = 0;
  // Must be queued before informUser, which blocks in its own event loop; the timer fires inside
  // that loop, and accept() ends it.
  QTimer::singleShot(0, [&]() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // This is the name Qt itself gives to the label with the informative text.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (label) {
      informative = label->text();
      format = label->textFormat();
    }
    buttons = static_cast<int>(box->buttons().size());
    box->accept();
  });
  informUser(nullptr, MessageKind::Error, QStringLiteral("Headline"), QStringLiteral("<b>clip.mp4</b>"));
  // The label is rich text, so the markup has to arrive escaped: the user then reads the tags as
  // typed instead of seeing a bold name.
  EXPECT_EQ(informative, QStringLiteral("&lt;b&gt;clip.mp4&lt;/b&gt;"));
  EXPECT_EQ(format, Qt::RichText);
  EXPECT_EQ(buttons, 1);
}

}  // namespace
}  // namespace kd
