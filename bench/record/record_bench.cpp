// The screen capture's cost: ten seconds of the capture tests' painter on an Xvfb of this program's
// own, 1280 x 720 at 30 fps, recorded by the capture engine, the processor time of this process
// (user + system, every thread) beside the ffmpeg tool recording the same display with x11grab and
// libx264 (veryfast, crf 20), measured from the child's resource usage. Goal: at most 1.2 x the
// tool's processor time, and 300 +- 3 frames in the file.
//
// Run by hand: bench_record [seconds].

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

#include "bench/audio/peer_timing.h"
#include "bench/support/bench_timing.h"
#include "record/capture_engine.h"
#include "record/capture_kit.h"

namespace {

double selfCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0 +
         (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  kd::test::Xvfb xvfb;
  QString why;
  if (!xvfb.start(QSize(1280, 720), &why)) {
    std::printf("bench_record: %s\n", qPrintable(why));
    return 1;
  }
  kd::test::Painter painter;
  if (!painter.start(xvfb.display())) {
    std::printf("bench_record: the painter did not start\n");
    return 1;
  }
  QTemporaryDir dir;

  kd::CaptureSettings settings;
  settings.display = xvfb.display();
  settings.fps = 30;
  settings.outputPath = dir.filePath("ours.mp4");
  kd::CaptureEngine engine;
  const double before = selfCpuMs();
  QString error;
  if (!engine.start(settings, &error)) {
    std::printf("bench_record: %s\n", qPrintable(error));
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  // The clock of the file is the engine's, so stop when it has recorded the seconds asked.
  while (engine.recordedSeconds() < seconds) QThread::msleep(5);
  if (!engine.stop(&error)) {
    std::printf("bench_record: %s\n", qPrintable(error));
    return 1;
  }
  const double ours = selfCpuMs() - before;
  const qint64 frames = kd::test::probeVideo(settings.outputPath).frames;

  const QString peerFile = dir.filePath("peer.mp4");
  const double peer =
      kd::bench::childCpuMs(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel",
                                                       "error",        "-y",
                                                       "-f",           "x11grab",
                                                       "-framerate",   "30",
                                                       "-video_size",  "1280x720",
                                                       "-i",           xvfb.display(),
                                                       "-t",           QString::number(seconds),
                                                       "-c:v",         "libx264",
                                                       "-preset",      "veryfast",
                                                       "-crf",         "20",
                                                       peerFile});
  const qint64 peerFrames = kd::test::probeVideo(peerFile).frames;

  const qint64 expected = qint64(seconds) * 30;
  kd::bench::printFigure({QStringLiteral("record %1 s of 1280x720 at 30 fps (cpu)").arg(seconds), ours,
                          QStringLiteral("ms"), QStringLiteral("ffmpeg x11grab libx264 veryfast"), peer,
                          QStringLiteral("<= 1.2 x peer"), peer > 0 && ours <= 1.2 * peer});
  kd::bench::printFigure({QStringLiteral("frames in the file"), double(frames), QStringLiteral("frames"),
                          QStringLiteral("ffmpeg"), double(peerFrames),
                          QStringLiteral("%1 +- 3").arg(expected), std::abs(frames - expected) <= 3});
  return 0;
}
