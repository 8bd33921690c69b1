/*
 * Runs ffprobe and ffmpeg as child processes and turns their output into values that tests can
 * compare, and builds the paths, settings and projects the export tests start from. The probing
 * helpers go through runTool, which returns empty bytes on failure; each of them passes that on as
 * an empty result or as -1, so a failed tool shows up as a mismatch in the test.
 */
#include "export_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include "media/media_import_queue.h"
#include "model/new_clips.h"
#include "support/test_support.h"

namespace kd::test {

QByteArray runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program, QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
  // Also false when the program cannot be started. After 120 s the wait gives up, and the QProcess
  // destructor kills a process that is still running.
  if (!process.waitForFinished(120000)) return {};
  // The exit code means nothing after a crash, so the exit status is checked as well.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
  return process.readAllStandardOutput();
}

// Needed where a tool prints nothing on success, which runTool's empty result cannot tell from a
// failure.
bool toolSucceeds(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
  return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString probeStream(const QString& path, const QString& kind, const QString& entries) {
  const QByteArray out =
      runTool(QStringLiteral("ffprobe"), {QStringLiteral("-select_streams"), kind + QStringLiteral(":0"),
                                          QStringLiteral("-show_entries"), QStringLiteral("stream=") + entries,
                                          QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
  // The csv=p=0 format leaves out the section name, so only the values and a line end remain, and
  // trimming removes the latter.
  return QString::fromUtf8(out).trimmed();
}

double probeDuration(const QString& path) {
  const QByteArray out = runTool(QStringLiteral("ffprobe"), {QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                                             QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
  bool ok = false;
  const double value = QString::fromUtf8(out).trimmed().toDouble(&ok);
  // Text that is not a number, such as N/A or nothing at all, becomes -1.
  return ok ? value : -1.0;
}

int countFrames(const QString& path) {
  const QByteArray out =
      runTool(QStringLiteral("ffprobe"), {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                          QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                          QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"),
                                          QStringLiteral("csv=p=0"), path});
  bool ok = false;
  const int value = QString::fromUtf8(out).trimmed().toInt(&ok);
  return ok ? value : -1;
}

QByteArray decodedPicture(const QString& path, int index, const QString& pixFmt) {
  // The backslash keeps the filter parser from reading the comma as the start of another filter.
  // No shell is involved, so it needs no further quoting. The raw picture goes to standard output
  // without a header.
  return runTool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-i"), path, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(index),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), pixFmt, QStringLiteral("-")});
}

QString scratchPath(const QString& name) {
  // Eight hex digits of a new UUID go in front, so the name keeps its extension. Nothing is
  // created at the path.
  return QDir(scratchDir()).filePath(QUuid::createUuid().toString(QUuid::Id128).left(8) + QLatin1Char('-') + name);
}

ExportSettings softwareSettings(const QString& path, int width, int height) {
  ExportSettings settings;
  settings.outputPath = path;
  settings.width = width;
  settings.height = height;
  settings.preferHardware = false;
  return settings;
}

Project linkedClipProject(const QString& file, int width, int height, qint64 frames, const LinkedClips& clips) {
  Project project = makeNewProject();
  const ImportOutcome outcome = checkImportFile(file);
  // A function that returns a value cannot use ASSERT, so a failed import is recorded and the
  // project is still built.
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  project.media.push_back(outcome.item);
  project.sequence.width = width;
  project.sequence.height = height;
  Clip picture;
  picture.id = clips.videoId;
  picture.mediaId = outcome.item.id;
  picture.linkId = clips.linkId;
  picture.name = clips.name;
  picture.duration = frames;
  // Copied once media, link, name and duration are set, so both clips share them and only the id
  // differs.
  Clip sound = picture;
  sound.id = clips.audioId;
  // Relies on a new project already having at least one video and one audio track.
  project.sequence.videoTracks.at(0).clips.push_back(picture);
  project.sequence.audioTracks.at(0).clips.push_back(sound);
  return project;
}

}  // namespace kd::test
