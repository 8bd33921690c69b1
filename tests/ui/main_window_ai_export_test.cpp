// The AI's exports from the window: the files they leave alone, the names they take and report, and
// the clean-up of temporary files when a project opens.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "ai/tools/tool_result.h"
#include "export/export_queue.h"
#include "main_window_commands_support.h"
#include "model/io/project_file.h"
#include "model/new_clips.h"

namespace kd {
namespace {

using namespace kd::test;

// A saved project "<name>" of one title at `width` x `height`, opened in the window.
QString openTitleProject(MainWindow& window, const QString& name, int width, int height) {
  const QString folder = QDir(scratchDir()).filePath(name);
  // Files from an earlier run would take names and shift the numbering that the tests expect.
  QDir(folder).removeRecursively();
  Project project = makeNewProject();
  project.sequence.width = width;
  project.sequence.height = height;
  TextStyle style;
  style.text = QStringLiteral("AI");
  QString error;
  EXPECT_FALSE(ops::addTextClip(project.sequence, 0, 0, 10, style, &error).isEmpty()) << error.toStdString();
  // Saved and opened from disk, not just put in the document, so that the window has a project
  // folder to export into.
  EXPECT_TRUE(saveProjectFile(project, projectFilePath(folder), &error)) << error.toStdString();
  EXPECT_TRUE(window.openProject(folder));
  return folder;
}

QJsonObject answer(const ai::ToolResult& result) {
  EXPECT_FALSE(result.isError) << result.text.toStdString();
  // Text that is not a JSON object gives an empty object, so the callers' comparisons fail instead
  // of crashing.
  return QJsonDocument::fromJson(result.text.toUtf8()).object();
}

QByteArray sha256(const QString& path) {
  QFile file(path);
  // An empty result means the file could not be opened; a real digest has 32 bytes.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// export_status of the job once it has ended.
QJsonObject finished(MainWindow& window, const QString& id) {
  QJsonObject status;
  const QJsonObject which{{QStringLiteral("export"), id}};
  // Each poll replaces status, so the answer that ended the wait is the one returned. After 120 s
  // without an end the last unfinished status comes back, which is why callers check the state
  // themselves.
  waitFor([&] {
    status = answer(window.runAiTool(QStringLiteral("export_status"), which));
    const QString state = status.value(QStringLiteral("state")).toString();
    return state == QLatin1String("Done") || state == QLatin1String("Failed") || state == QLatin1String("Cancelled");
  }, 120000);
  return status;
}

TEST_F(WindowTest, AFileAppearingAtTheNameDuringAnAiExportIsKeptAndTheStatusNamesTheRealFile) {
  MainWindow window;
  const QString folder = openTitleProject(window, QStringLiteral("appearing film"), 320, 180);
  const QJsonObject started = answer(window.runAiTool(
      QStringLiteral("export_video"),
      QJsonObject{{QStringLiteral("made_for"), QStringLiteral("youtube")}, {QStringLiteral("file_name"), QStringLiteral("My Film")}}));
  const QString asked = QDir(exportsDir(folder)).filePath(QStringLiteral("My Film.mp4"));
  // The name is still free when the export starts, so the first answer reports it as asked. Only
  // the final status can tell where the film really went.
  ASSERT_EQ(started.value(QStringLiteral("file")).toString(), QDir::toNativeSeparators(asked));
  // Another program writes a file under that name while the export runs.
  {
    // The block closes the file, which writes its bytes out before the digest is taken.
    QFile theirs(asked);
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("someone else's film");
  }
  const QByteArray theirs = sha256(asked);

  const QJsonObject status = finished(window, started.value(QStringLiteral("export")).toString());
  ASSERT_EQ(status.value(QStringLiteral("state")).toString(), QStringLiteral("Done")) << status.value("problem").toString().toStdString();
  // The same digest before and after shows that the export neither replaced nor appended to the
  // other file.
  EXPECT_EQ(sha256(asked), theirs);
  // With "My Film.mp4" taken, the export moves on to the next number.
  const QString landed = QDir(exportsDir(folder)).filePath(QStringLiteral("My Film 2.mp4"));
  EXPECT_TRUE(status.value(QStringLiteral("file")).toString().endsWith(QStringLiteral("My Film 2.mp4")))
      << status.value(QStringLiteral("file")).toString().toStdString();
  // More than 1000 bytes rules out an empty or placeholder file.
  EXPECT_GT(QFileInfo(landed).size(), 1000);
}

TEST_F(WindowTest, AiExportsWithoutANameNumberFromTheProjectsName) {
  MainWindow window;
  const QString folder = openTitleProject(window, QStringLiteral("proj"), 64, 36);
  QStringList names;
  // Each export ends before the next begins, so its file is already on disk when the next name is
  // chosen: the first run gives proj.mp4, the second finds it taken and gives "proj 2.mp4".
  for (int n = 0; n < 4; ++n) {
    const QJsonObject started = answer(window.runAiTool(QStringLiteral("export_video"), QJsonObject()));
    const QJsonObject status = finished(window, started.value(QStringLiteral("export")).toString());
    EXPECT_EQ(status.value(QStringLiteral("state")).toString(), QStringLiteral("Done")) << status.value("problem").toString().toStdString();
    names << QFileInfo(QDir::fromNativeSeparators(status.value(QStringLiteral("file")).toString())).fileName();
  }
  EXPECT_EQ(names, (QStringList{"proj.mp4", "proj 2.mp4", "proj 3.mp4", "proj 4.mp4"}));
  // Hidden files are counted too, so a temporary file left behind would make this more than four.
  EXPECT_EQ(QDir(exportsDir(folder)).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(WindowTest, OpeningAProjectRemovesStaleTemporaryExportFilesOnly) {
  const QString folder = QDir(scratchDir()).filePath(QStringLiteral("stale partials"));
  QDir(folder).removeRecursively();
  QString error;
  ASSERT_TRUE(saveProjectFile(makeNewProject(), projectFilePath(folder), &error)) << error.toStdString();
  const QDir exports(exportsDir(folder));
  ASSERT_TRUE(QDir().mkpath(exports.path()));
  // Only the first two have both marks of a temporary export, a leading dot and the ending
  // ".kadrelino-partial", with or without a part in between. The others lack at least one:
  // ".film.mp4.notes" has the wrong ending and "notes.kadrelino-partial" has no dot.
  const QStringList planted = {".film.mp4.0a1b2c3d4e5f.kadrelino-partial", ".film.mp4.kadrelino-partial",
                               "film.mp4", ".film.mp4.notes", "kadrelino-partial", "notes.kadrelino-partial"};
  for (const QString& name : planted) {
    QFile file(exports.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
  }
  // The window comes after the files are planted, since it is opening the project that cleans up.
  MainWindow window;
  ASSERT_TRUE(window.openProject(folder));
  // QDir leaves out dot files unless Hidden is given, and sorting by name fixes the order for the
  // comparison.
  EXPECT_EQ(exports.entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{".film.mp4.notes", "film.mp4", "kadrelino-partial", "notes.kadrelino-partial"}));
}

}  // namespace
}  // namespace kd
