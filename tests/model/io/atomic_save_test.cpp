// A process killed at any moment of saving leaves project.json either as it was or as it was meant to
// become, never broken.

#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "io_fixture.h"
#include "model/io/project_file.h"
#include "save_loop_project.h"

namespace kd {
namespace {

TEST(AtomicSaveTest, KilledDuringRepeatedSavesLeavesAWholeFile) {
  const QString dir = test::freshDir(QStringLiteral("kill"));
  const QString file = projectFilePath(dir);
  const int bigClips = test::makeSaveLoopProject(true).sequence.clipCount();
  QRandomGenerator random(20240611);
  int sawSmall = 0;
  int sawBig = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    QProcess helper;
    helper.start(QStringLiteral(KD_SAVE_LOOP_HELPER), {file});
    ASSERT_TRUE(helper.waitForStarted(10000));
    ASSERT_TRUE(helper.waitForReadyRead(30000)) << helper.readAllStandardError().toStdString();
    QThread::usleep(random.bounded(200000u));
    ::kill(pid_t(helper.processId()), SIGKILL);
    ASSERT_TRUE(helper.waitForFinished(10000));

    const ProjectLoadResult r = loadProjectFile(file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.notes.isEmpty());
    if (r.project.name == QLatin1String("big")) {
      ++sawBig;
      EXPECT_EQ(r.project.sequence.clipCount(), bigClips);
    } else {
      ++sawSmall;
      EXPECT_EQ(r.project.name, "small");
      EXPECT_EQ(r.project.sequence.clipCount(), 1);
    }
  }
  // Both versions turned up, so the kills did land at different moments of the loop.
  EXPECT_GT(sawSmall, 0);
  EXPECT_GT(sawBig, 0);
}

}  // namespace
}  // namespace kd
