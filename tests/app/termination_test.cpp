// A session shutdown or `kill` while the project has unsaved changes: the editor asks nothing, keeps
// the work in an autosave the next start offers back, lets go of the project and quits with code 0.
// The real signal, the real window and the real event loop; in a program of its own, since a process
// handles these signals once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <csignal>

#include "app/startup_steps.h"
#include "model/document/project_document.h"
#include "model/document/project_opening.h"
#include "model/io/autosave.h"
#include "model/io/project_file.h"
#include "model/io/session_lock.h"
#include "support/test_support.h"
#include "ui/main_window.h"

namespace kd {
namespace {

TEST(Termination, ASignalWithUnsavedChangesAsksNothingKeepsTheWorkAndQuits) {
  QSettings().clear();
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("Signal Cut"));
  {
    ProjectDocument saved;
    QString error;
    ASSERT_TRUE(saved.save(folder, &error)) << error.toStdString();
  }
  MainWindow window;
  window.show();
  ASSERT_TRUE(window.openProject(folder));
  ASSERT_EQ(sessionLockPid(folder), QCoreApplication::applicationPid());
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Add Track"), [](Sequence& s) {
    s.addTrack(TrackKind::Video);
    return true;
  }));
  const std::size_t tracks = window.document()->sequence().videoTracks.size();
  ASSERT_TRUE(window.document()->isModified());
  ASSERT_TRUE(endOnTerminationSignals(window));

  // Any question that comes up is noted and closed, and after 5 s the loop ends anyway, so a hang
  // fails the test instead of stopping it.
  QStringList questions;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&questions]() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      questions.append(modal->objectName());
      modal->close();
    }
  });
  watch.start(50);
  QTimer::singleShot(5000, []() { QCoreApplication::exit(99); });
  QTimer::singleShot(0, []() { std::raise(SIGTERM); });
  const int exitCode = QApplication::exec();
  watch.stop();

  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(window.isVisible());
  // A second signal would end the process at once.
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);

  const QStringList autosaves = listAutosaves(autosaveDirFor(folder));
  ASSERT_FALSE(autosaves.isEmpty());
  EXPECT_GT(QFileInfo(autosaves.first()).lastModified(), QFileInfo(projectFilePath(folder)).lastModified());
  EXPECT_EQ(sessionLockPid(folder), 0);

  // The next start opens the project the way the window does and is offered the edit back.
  ProjectDocument next;
  OpenQuestions ask;
  bool offered = false;
  ask.askRecovery = [&offered](const RecoveryCandidate&) {
    offered = true;
    return RecoveryChoice::Recover;
  };
  const ProjectOpenReport report = openProjectWithRecovery(next, folder, ask);
  EXPECT_TRUE(offered);
  EXPECT_EQ(report.outcome, OpenOutcome::Recovered);
  EXPECT_EQ(next.sequence().videoTracks.size(), tracks);
  EXPECT_TRUE(next.isModified());
}

}  // namespace
}  // namespace kd
