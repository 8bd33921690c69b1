// Decoding speed of a 1080p30 H.264 file made by the ffmpeg tool at run time: sequential pictures per
// second next to the ffmpeg tool's own decoding of the same file, and the median time of a random seek
// plus one picture. Run by hand: bench_media [seconds of video, default 10].

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "media/ffmpeg_compat.h"
#include "media/video_decoder.h"

namespace {

bool runTool(const QStringList& arguments, qint64* elapsedMs = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"),
                                                      QStringLiteral("-loglevel"), QStringLiteral("error")} +
                                              arguments);
  const bool finished = process.waitForFinished(600000);
  if (elapsedMs) *elapsedMs = timer.elapsed();
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double sequentialRate(const QString& path, int frames, const QSize& size) {
  kd::VideoDecoder decoder;
  QString error;
  if (!decoder.open(path, &error)) {
    std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
    return 0;
  }
  QElapsedTimer timer;
  timer.start();
  int decoded = 0;
  for (int i = 0; i < frames; ++i)
    if (!decoder.frameAtTime(qint64(i) * 1000000 / 30, size).isNull()) ++decoded;
  return decoded * 1000.0 / std::max<qint64>(1, timer.elapsed());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  av_log_set_level(AV_LOG_QUIET);
  const int seconds = argc > 1 ? std::clamp(atoi(argv[1]), 2, 120) : 10;
  const int frames = seconds * 30;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("bench_1080p30.mp4"));
  std::printf("making %d s of 1080p30 H.264...\n", seconds);
  if (!runTool({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=1920x1080:rate=30"), QStringLiteral("-t"),
                QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"),
                QStringLiteral("60"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path})) {
    std::fprintf(stderr, "the ffmpeg tool could not make the file\n");
    return 1;
  }

  // Best of three runs each, taken in turns, so that other work on the machine weighs on both alike.
  double toolRate = 0;
  double fullRate = 0;
  double previewRate = 0;
  for (int run = 0; run < 3; ++run) {
    qint64 toolMs = 0;
    if (!runTool(
            {QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
            &toolMs)) {
      std::fprintf(stderr, "the ffmpeg tool could not decode the file\n");
      return 1;
    }
    toolRate = std::max(toolRate, frames * 1000.0 / std::max<qint64>(1, toolMs));
    fullRate = std::max(fullRate, sequentialRate(path, frames, QSize(1920, 1080)));
    previewRate = std::max(previewRate, sequentialRate(path, frames, QSize(960, 540)));
  }

  kd::VideoDecoder decoder;
  if (!decoder.open(path)) return 1;
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> pick(0, frames - 1);
  std::vector<double> seekMs;
  for (int i = 0; i < 40; ++i) {
    const qint64 timeUs = qint64(pick(random)) * 1000000 / 30;
    QElapsedTimer timer;
    timer.start();
    decoder.frameAtTime(timeUs, QSize(1920, 1080));
    seekMs.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(seekMs.begin(), seekMs.end());

  std::printf("best of 3 runs of %d frames each\n", frames);
  std::printf("ffmpeg tool (-f null)          : %7.1f frames/s (its start-up included)\n", toolRate);
  std::printf("VideoDecoder 1920x1080 pictures: %7.1f frames/s  (%.2f x the tool; goal 0.90)\n", fullRate,
              fullRate / toolRate);
  std::printf("VideoDecoder  960x540 pictures : %7.1f frames/s  (%.2f x the tool)\n", previewRate,
              previewRate / toolRate);
  std::printf("random seek + one picture      : %7.1f ms median, %.1f ms slowest of %zu\n",
              seekMs[seekMs.size() / 2], seekMs.back(), seekMs.size());
  return 0;
}
