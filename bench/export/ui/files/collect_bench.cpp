// Collecting a project against `cp -r` of the same files on the same file system: a project of 16
// media files (2 GiB together by default) is collected into a new folder, and the folder of its
// files is copied by cp, both timed in the same run. Prints MB/s of each, their ratio (goal: within
// 1.2x of cp) and the process's resident memory before and after the collection (goal: flat; the
// copy works in fixed chunks whatever the file sizes).
//
// Usage: bench_export_collect [total MiB]   (default 2048; the scratch folder needs twice that)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "export/ui/files/project_collection.h"
#include "model/new_id.h"
#include "model/project.h"

namespace {

using namespace kd;

// Resident memory now and at its peak, in MiB, from /proc/self/status.
void residentMiB(double* now, double* peak) {
  QFile status(QStringLiteral("/proc/self/status"));
  *now = *peak = -1;
  if (!status.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2) continue;
    if (parts[0] == "VmRSS:") *now = parts[1].toDouble() / 1024.0;
    if (parts[0] == "VmHWM:") *peak = parts[1].toDouble() / 1024.0;
  }
}

// Writes `count` files of `bytesEach` into folder, each filled with its own pattern (so that no file
// system deduplicates or compresses them away).
bool makeFiles(const QString& folder, int count, qint64 bytesEach, QStringList* paths) {
  QByteArray block(1 << 20, '\0');
  for (int i = 0; i < count; ++i) {
    const QString path = QDir(folder).filePath(QStringLiteral("clip %1.mp4").arg(i + 1));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    for (qint64 written = 0; written < bytesEach; written += block.size()) {
      for (int b = 0; b < block.size(); b += 64) block[b] = char((i * 131 + written / block.size() + b) & 0xff);
      if (file.write(block.constData(), std::min<qint64>(block.size(), bytesEach - written)) < 0) return false;
    }
    paths->append(path);
  }
  return true;
}

Project projectOf(const QStringList& paths) {
  Project project = makeNewProject();
  for (const QString& path : paths) {
    MediaItem item;
    item.id = newId();
    item.path = path;
    item.name = QFileInfo(path).fileName();
    item.info.type = MediaType::Video;
    item.info.durationUs = 10'000'000;
    project.media.push_back(item);
    Clip clip;
    clip.id = newId();
    clip.mediaId = item.id;
    clip.name = item.name;
    Track& track = project.sequence.videoTracks.front();
    clip.start = track.clips.empty() ? 0 : track.clips.back().start + track.clips.back().duration;
    clip.duration = 300;
    track.clips.push_back(clip);
  }
  return project;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const qint64 totalMiB = argc > 1 ? std::max<qint64>(16, QByteArray(argv[1]).toLongLong()) : 2048;
  constexpr int kFiles = 16;
  const qint64 bytesEach = totalMiB * 1024 * 1024 / kFiles;
  QTemporaryDir scratch(QDir(QDir::currentPath()).filePath(QStringLiteral("collect-bench-XXXXXX")));
  if (!scratch.isValid()) return 1;
  const QString sources = QDir(scratch.path()).filePath(QStringLiteral("sources"));
  QDir().mkpath(sources);
  QStringList paths;
  if (!makeFiles(sources, kFiles, bytesEach, &paths)) {
    std::fprintf(stderr, "could not write the source files in %s\n", qPrintable(scratch.path()));
    return 1;
  }
  const Project project = projectOf(paths);
  const CollectPlan plan = planProjectCollection(project, false);
  const double megabytes = double(plan.totalBytes) / 1e6;

  // Two rounds, the peer first in each, best time of each kept: whichever runs first would otherwise pay
  // for the writeback of the source files.
  double rssBefore = 0;
  double peakBefore = 0;
  residentMiB(&rssBefore, &peakBefore);
  double ours = 1e30;
  double peer = 1e30;
  for (int round = 0; round < 2; ++round) {
    QElapsedTimer timer;
    timer.start();
    QProcess cp;
    const QString cpTarget = QDir(scratch.path()).filePath(QStringLiteral("cp-copy-%1").arg(round));
    cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), sources, cpTarget});
    cp.waitForFinished(-1);
    peer = std::min(peer, timer.nsecsElapsed() / 1e9);
    if (cp.exitCode() != 0) return 1;
    QDir(cpTarget).removeRecursively();

    const QString destination = QDir(scratch.path()).filePath(QStringLiteral("collected-%1").arg(round));
    timer.restart();
    const CollectResult result = collectProject(project, plan, destination, [](qint64, qint64) { return true; });
    ours = std::min(ours, timer.nsecsElapsed() / 1e9);
    if (!result.ok) {
      std::fprintf(stderr, "collect failed: %s\n", qPrintable(result.message));
      return 1;
    }
    QDir(destination).removeRecursively();
  }
  double rssAfter = 0;
  double peakAfter = 0;
  residentMiB(&rssAfter, &peakAfter);

  std::printf("collect %d files, %.0f MB:  Kadrelino %.2f s (%.0f MB/s)   cp -r %.2f s (%.0f MB/s)   ratio %.2fx "
              "(goal <= 1.2x)\n",
              kFiles, megabytes, ours, megabytes / ours, peer, megabytes / peer, ours / peer);
  std::printf("resident memory: %.1f MiB before, %.1f MiB after, peak %.1f MiB (peak before %.1f MiB; goal: flat)\n",
              rssBefore, rssAfter, peakAfter, peakBefore);
  return 0;
}
