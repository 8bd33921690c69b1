/*
 * Prepares what the playback benchmarks need before they measure: test media and a fixed set of
 * cores. Pattern files go through makeOnce to runFfmpeg, which blocks until the tool ends, and the
 * resulting paths can then be probed into media items.
 */
#include "bench_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sched.h>

#include <cstdio>

#include "media/media_probe.h"

namespace kd::bench {

bool runFfmpeg(const QStringList& arguments) {
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-loglevel", "error"} + arguments);
  // Waits up to 15 minutes. The exit code means something only after a normal exit, so a crash is
  // ruled out first.
  return ffmpeg.waitForFinished(900000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool makeOnce(const QString& path, const QStringList& arguments) {
  if (QFile::exists(path)) return true;
  return runFfmpeg(arguments + QStringList{path});
}

bool makePatternFiles(const QString& folder, const QString& suffix, const QStringList& output, QStringList* paths) {
  // Each path is appended before its file is made, so on failure the last entry is the one
  // reported.
  for (const QString pattern : {"testsrc2", "testsrc", "smptehdbars"}) {
    *paths << QDir(folder).filePath(pattern + suffix + QStringLiteral(".mp4"));
    if (!makeOnce(paths->back(), QStringList{"-f", "lavfi", "-i", pattern + "=size=1920x1080:rate=30"} + output)) {
      std::fprintf(stderr, "the ffmpeg tool could not make %s\n", qPrintable(paths->back()));
      return false;
    }
  }
  return true;
}

MediaItem probedMedia(const QString& id, const QString& path) {
  MediaItem item;
  item.id = id;
  item.name = id;
  item.path = path;
  const ProbeResult probe = probeMedia(path);
  item.info = probe.info;
  item.fileSize = QFileInfo(path).size();
  return item;
}

bool pinToTwoCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  // Picks from the allowed cores: with 4 to 7 allowed it takes 4 and 5. With just one allowed, the
  // affinity stays unchanged.
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  return taken == 2 && sched_setaffinity(0, sizeof(two), &two) == 0;
}

}  // namespace kd::bench
