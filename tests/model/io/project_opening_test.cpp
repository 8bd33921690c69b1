// Opening a project with its recovery policy: which file ends up in the document, what was asked, what
// is left on disk, and that the document is reset once.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "io_fixture.h"
#include "model/document/project_document.h"
#include "model/document/project_opening.h"
#include "model/io/autosave.h"
#include "model/io/project_file.h"
#include "model/io/session_lock.h"

namespace kd {
namespace {

// Opens projects through openProjectWithRecovery and recoverUntitledProject over files laid out on
// disk, then checks the report, the document and what is left behind. The outcome depends on which
// files can be read and on their order in time, so writeAt stamps them: in the main table the
// project at 0 seconds, a dead session's lock at 5 and the autosave at 10. The questions are
// callbacks that give prepared answers and record when they were asked. The id of the one clip
// tells which file the document came from. The base time lies a day back, which keeps the stamps
// in the past.
const QDateTime kBase = QDateTime::currentDateTime().addDays(-1).addMSecs(-QTime::currentTime().msec());

// The time is set after the content, since writing would move it to now; ReadWrite reopens the
// file without emptying it. A failed ASSERT only leaves this helper, and the test goes on.
void writeAt(const QString& path, const QByteArray& bytes, int seconds) {
  ASSERT_TRUE(test::writeBytes(path, bytes));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(kBase.addSecs(seconds), QFileDevice::FileModificationTime));
}

// A project file whose main timeline holds one text clip with the given id; a media item "m" points
// at a file that does not exist.
QByteArray projectBytes(const QString& clipId) {
  Project p = makeNewProject();
  // Differs from the folder names used here, so the tests can tell that an opened project takes
  // its name from the folder.
  p.name = QStringLiteral("Name in the file");
  MediaItem m;
  m.id = QStringLiteral("m");
  m.name = QStringLiteral("m");
  m.path = QStringLiteral("/nowhere/gone.mp4");
  p.media = {m};
  Clip c;
  c.id = clipId;
  c.kind = ClipKind::Text;
  c.duration = 30;
  p.sequence.videoTracks[0].clips = {c};
  const QString tmp = test::freshDir(QStringLiteral("bytes")) + QStringLiteral("/p.json");
  // The bytes come from a real save, so they have the layout a project file has on disk. EXPECT is
  // used because ASSERT cannot return from a function with a result.
  EXPECT_TRUE(saveProjectFile(p, tmp, nullptr));
  return test::readBytes(tmp);
}

// The id of the one clip of the main timeline; "" when there is none.
QString clipOf(const ProjectDocument& doc) {
  const auto& clips = doc.sequence().videoTracks.at(0).clips;
  return clips.empty() ? QString() : clips.front().id;
}

enum class File { Good, Damaged };
enum class Copy { None, Good, Damaged };

// One row of the table: the state on disk and the prepared answers, then what must come out. An
// answer matters only when its question is asked.
struct OpenCase {
  const char* what;
  File project;
  bool lockLeftBehind;  // a dead session's lock, older than the autosave
  Copy autosave;
  RecoveryChoice recoveryAnswer;
  bool copyAnswer;
  // Expected:
  OpenOutcome outcome;
  bool recoveryOffered;
  bool copyOffered;
  const char* clip;  // what the document holds afterwards: "previous", "saved" or "autosaved"
  bool modified;
  bool autosaveLeft;
  bool recoveryError;
  bool copyError;
};

TEST(ProjectOpeningTest, EachBranchPutsTheRightFileInPlace) {
  using O = OpenOutcome;
  using R = RecoveryChoice;
  // A dead session's lock together with an autosave leads to the recovery question. If the project
  // file then cannot be read, the autosave is offered as a copy, also after a recovery that
  // failed. Of the answers only Discard removes the autosave; a recovery leaves it in place.
  const OpenCase cases[] = {
      {"clean open", File::Good, false, Copy::None, R::Recover, true, O::Opened, false, false, "saved", false,
       false, false, false},
      {"autosave without a dead session is not offered", File::Good, false, Copy::Good, R::Recover, true,
       O::Opened, false, false, "saved", false, true, false, false},
      {"recover", File::Good, true, Copy::Good, R::Recover, true, O::Recovered, true, false, "autosaved",
       true, true, false, false},
      {"open the saved version", File::Good, true, Copy::Good, R::OpenSaved, true, O::Opened, true, false,
       "saved", false, true, false, false},
      {"discard the recovery", File::Good, true, Copy::Good, R::Discard, true, O::Opened, true, false,
       "saved", false, false, false, false},
      {"unreadable recovery opens the saved file", File::Good, true, Copy::Damaged, R::Recover, true,
       O::Opened, true, false, "saved", false, true, true, false},
      {"recover a damaged project", File::Damaged, true, Copy::Good, R::Recover, false, O::Recovered, true,
       false, "autosaved", true, true, false, false},
      {"damaged project, open the copy", File::Damaged, false, Copy::Good, R::Recover, true, O::OpenedCopy,
       false, true, "autosaved", true, true, false, false},
      {"damaged project, copy declined", File::Damaged, false, Copy::Good, R::Recover, false, O::Failed,
       false, true, "previous", true, true, false, false},
      {"damaged project, damaged copy", File::Damaged, false, Copy::Damaged, R::Recover, true, O::Failed,
       false, true, "previous", true, true, false, true},
      {"damaged project, no copy", File::Damaged, false, Copy::None, R::Recover, true, O::Failed, false,
       false, "previous", true, false, false, false},
      {"both damaged: recovery fails, then the copy is offered", File::Damaged, true, Copy::Damaged,
       R::Recover, false, O::Failed, true, true, "previous", true, true, true, false},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = test::freshDir(QStringLiteral("Holiday"));
    // Damaged means broken JSON for the project, but for the autosave valid JSON that is not an
    // object, so both kinds of failure occur.
    writeAt(projectFilePath(folder),
            c.project == File::Good ? projectBytes(QStringLiteral("saved")) : "{ bad", 0);
    if (c.lockLeftBehind) writeAt(sessionLockPath(folder), QByteArray::number(test::endedProcessId()), 5);
    if (c.autosave != Copy::None)
      writeAt(autosaveDir(folder) + QStringLiteral("/autosave-1.json"),
              c.autosave == Copy::Good ? projectBytes(QStringLiteral("autosaved")) : QByteArray("[]"), 10);

    ProjectDocument doc;
    // The document starts with unsaved work of its own. A failed open must leave it as it was: the
    // clip "previous", the modified state and one history entry.
    ASSERT_TRUE(doc.edit(QStringLiteral("Add"), [](Sequence& s) {
      Clip t;
      t.id = QStringLiteral("previous");
      t.kind = ClipKind::Text;
      t.duration = 10;
      s.videoTracks[0].clips.push_back(t);
      return true;
    }));
    int resets = 0;
    QObject::connect(&doc, &ProjectDocument::projectReset, [&resets] { ++resets; });
    int left = 0;
    bool askedCopyBeforeLeaving = false;
    OpenQuestions questions;
    questions.leaving = [&left] { ++left; };
    questions.askRecovery = [&](const RecoveryCandidate& candidate) {
      EXPECT_EQ(left, 1) << "the project being left goes before its recovery is examined";
      EXPECT_EQ(candidate.folder, folder);
      return c.recoveryAnswer;
    };
    questions.askOpenCopy = [&](const QString& error, const QDateTime& copyTime) {
      askedCopyBeforeLeaving = left == 0;
      EXPECT_TRUE(error.startsWith(QStringLiteral("The project file "))) << error.toStdString();
      EXPECT_EQ(copyTime, kBase.addSecs(10));
      return c.copyAnswer;
    };

    // The project file's path is passed here and the folder in the other tests; both give the
    // folder in the report.
    const ProjectOpenReport report = openProjectWithRecovery(doc, projectFilePath(folder), questions);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.folder, folder);
    // The old project is left once in each case, also when opening fails, and before either
    // question.
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(askedCopyBeforeLeaving);
    EXPECT_EQ(report.recoveryOffered, c.recoveryOffered);
    EXPECT_EQ(report.copyOffered, c.copyOffered);
    EXPECT_EQ(!report.recoveryError.isEmpty(), c.recoveryError);
    EXPECT_EQ(!report.copyError.isEmpty(), c.copyError);
    // The project file's error stays in the report when the copy was opened in its place; after a
    // successful recovery, which does not need that file, there is none.
    EXPECT_EQ(report.error.isEmpty(), c.project == File::Good || c.outcome == O::Recovered);
    EXPECT_EQ(clipOf(doc), QLatin1String(c.clip));
    EXPECT_EQ(doc.isModified(), c.modified);
    EXPECT_EQ(listAutosaves(autosaveDir(folder)).isEmpty(), !c.autosaveLeft);
    EXPECT_EQ(report.opened(), c.outcome != O::Failed);
    EXPECT_EQ(report.unsavedChanges(), c.outcome == O::Recovered || c.outcome == O::OpenedCopy);
    // Success resets the document once, not first for the damaged file and again for the copy;
    // failure does not reset it at all.
    EXPECT_EQ(resets, report.opened() ? 1 : 0);
    if (report.opened()) {
      EXPECT_EQ(doc.folderPath(), folder);
      EXPECT_EQ(doc.project().name, QFileInfo(folder).fileName());
      EXPECT_TRUE(doc.history().count() == 0);
      // A media file that is not found is reported and marked, but its item stays in the project.
      EXPECT_EQ(report.missingMedia, QStringList{QDir::toNativeSeparators("/nowhere/gone.mp4")});
      ASSERT_EQ(doc.project().media.size(), 1u);
      EXPECT_TRUE(doc.project().media[0].missing);
    } else {
      EXPECT_TRUE(doc.folderPath().isEmpty());
      EXPECT_EQ(doc.history().count(), 1);
    }
  }
}

// An autosave alone does not make a project: nothing is left, asked or reset, and the autosave
// stays.
TEST(ProjectOpeningTest, AFolderWithoutAProjectTouchesNothing) {
  const QString folder = test::freshDir(QStringLiteral("empty"));
  writeAt(autosaveDir(folder) + QStringLiteral("/autosave-1.json"), projectBytes(QStringLiteral("a")), 10);
  ProjectDocument doc;
  int resets = 0;
  QObject::connect(&doc, &ProjectDocument::projectReset, [&resets] { ++resets; });
  bool asked = false;
  OpenQuestions questions;
  questions.leaving = [&asked] { asked = true; };
  questions.askOpenCopy = [&asked](const QString&, const QDateTime&) { return asked = true; };
  const ProjectOpenReport report = openProjectWithRecovery(doc, folder, questions);
  EXPECT_EQ(report.outcome, OpenOutcome::NoProject);
  EXPECT_EQ(report.folder, folder);
  EXPECT_FALSE(asked);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(listAutosaves(autosaveDir(folder)).size(), 1);
}

// Questions left empty take the answers that change nothing on disk: the saved version, no copy.
TEST(ProjectOpeningTest, EmptyQuestionsTakeTheCautiousAnswers) {
  const QString folder = test::freshDir(QStringLiteral("quiet"));
  writeAt(projectFilePath(folder), projectBytes(QStringLiteral("saved")), 0);
  writeAt(sessionLockPath(folder), QByteArray::number(test::endedProcessId()), 5);
  writeAt(autosaveDir(folder) + QStringLiteral("/autosave-1.json"), projectBytes(QStringLiteral("a")), 10);
  ProjectDocument doc;
  ProjectOpenReport report = openProjectWithRecovery(doc, folder, {});
  EXPECT_EQ(report.outcome, OpenOutcome::Opened);
  EXPECT_EQ(report.recoveryChoice, RecoveryChoice::OpenSaved);
  EXPECT_EQ(listAutosaves(autosaveDir(folder)).size(), 1);

  // Now the project file is damaged and newer than the autosave. The copy is still offered, then
  // declined for want of a callback, and the document keeps what the first call opened.
  writeAt(projectFilePath(folder), "{ bad", 20);
  report = openProjectWithRecovery(doc, folder, {});
  EXPECT_EQ(report.outcome, OpenOutcome::Failed);
  EXPECT_TRUE(report.copyOffered);
  EXPECT_EQ(clipOf(doc), "saved");
}

// The folder for untitled sessions is the same for each test, unlike the fresh project folders, so
// it is removed before and after; a session left over would be offered to the next test.
class UntitledOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override { QDir(untitledAutosaveDir()).removeRecursively(); }
  void TearDown() override { QDir(untitledAutosaveDir()).removeRecursively(); }

  // A dead session's untitled folder with its lock and one autosave (readable or not).
  static QString deadSession(bool readable) {
    const qint64 pid = test::endedProcessId();
    const QString dir = untitledSessionDir(pid);
    writeAt(dir + QStringLiteral("/.session.lock"), QByteArray::number(pid), 0);
    writeAt(dir + QStringLiteral("/autosave-1.json"),
            readable ? projectBytes(QStringLiteral("untitled")) : QByteArray("{"), 10);
    return dir;
  }
};

// Recovered untitled work has no folder and exists only in the document once the session's folder
// is gone, which is why it must count as modified.
TEST_F(UntitledOpeningTest, RecoveredWorkIsUnsavedAndTheDeadSessionIsCleared) {
  const QString dir = deadSession(true);
  ProjectDocument doc;
  const ProjectOpenReport report =
      recoverUntitledProject(doc, [](const RecoveryCandidate&) { return RecoveryChoice::Recover; });
  EXPECT_EQ(report.outcome, OpenOutcome::Recovered);
  EXPECT_TRUE(report.unsavedChanges());
  EXPECT_TRUE(report.folder.isEmpty());
  EXPECT_EQ(clipOf(doc), "untitled");
  EXPECT_TRUE(doc.isModified());
  EXPECT_TRUE(doc.folderPath().isEmpty());
  EXPECT_FALSE(QDir(dir).exists());
}

TEST_F(UntitledOpeningTest, DeclinedOrUnreadableWorkLeavesAFreshProject) {
  // With no saved file to go back to, OpenSaved means starting anew and removes the session just
  // as Discard does; in a project folder it keeps the autosave.
  for (const RecoveryChoice choice : {RecoveryChoice::OpenSaved, RecoveryChoice::Discard}) {
    const QString dir = deadSession(true);
    ProjectDocument doc;
    const ProjectOpenReport report =
        recoverUntitledProject(doc, [choice](const RecoveryCandidate&) { return choice; });
    EXPECT_EQ(report.outcome, OpenOutcome::NoProject);
    EXPECT_TRUE(report.recoveryOffered);
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(QDir(dir).exists());
  }
  deadSession(false);
  ProjectDocument doc;
  const ProjectOpenReport report =
      recoverUntitledProject(doc, [](const RecoveryCandidate&) { return RecoveryChoice::Recover; });
  EXPECT_EQ(report.outcome, OpenOutcome::NoProject);
  EXPECT_FALSE(report.recoveryError.isEmpty());
  EXPECT_FALSE(doc.isModified());

  // The unreadable session was given up by the call above: a second call finds nothing to offer.
  bool asked = false;
  const ProjectOpenReport nothing = recoverUntitledProject(doc, [&asked](const RecoveryCandidate&) {
    asked = true;
    return RecoveryChoice::Recover;
  });
  EXPECT_FALSE(asked);
  EXPECT_FALSE(nothing.recoveryOffered);
}

}  // namespace
}  // namespace kd
