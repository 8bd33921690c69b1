// Decoding speed of a 1080p30 H.264 file (the x264 default group of pictures, 250) made by the ffmpeg
// tool at run time, on up to 8 processors and on 2 (processors 0 and 1), side by side: forward decoding
// to full-size and to preview-size (960x540) pictures next to the ffmpeg tool converting the same file
// to BGRA at those sizes, and the median and 95th percentile of a random seek plus one picture. The
// tool's figures are its own "-benchmark" real time, so its start-up does not count against it.
//
// Usage: bench_media [seconds of video, default 60]. Goals: full size 0.95-1.1x the tool, preview size
// at least 1.3x faster than full size.

#include <sched.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "media/ffmpeg_compat.h"
#include "media/video_decoder.h"
#include "bench/support/bench_timing.h"

namespace {

// Runs the tool; with `benchmark` its reported real time in ms goes to *realMs.
bool runTool(const QStringList& arguments, double* realMs = nullptr) {
  QProcess process;
  process.setProcessChannelMode(realMs ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
  QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin")};
  if (realMs)
    all << QStringLiteral("-benchmark");
  else
    all << QStringLiteral("-loglevel") << QStringLiteral("error");
  process.start(QStringLiteral("ffmpeg"), all + arguments);
  const bool finished = process.waitForFinished(1800000);
  if (realMs) {
    const QString out =
        QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("rtime=([0-9.]+)s")).match(out);
    *realMs = m.hasMatch() ? m.captured(1).toDouble() * 1000.0 : 0;
  }
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double decoderRate(const QString& path, int frames, const QSize& size) {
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
  return decoded * 1000.0 / std::max<double>(1, double(timer.nsecsElapsed()) / 1e6);
}

double toolRate(const QString& path, int frames, const QSize& size) {
  QStringList arguments{QStringLiteral("-i"), path};
  if (size != QSize(1920, 1080))
    arguments << QStringLiteral("-vf") << QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height());
  arguments << QStringLiteral("-pix_fmt") << QStringLiteral("bgra") << QStringLiteral("-f")
            << QStringLiteral("null") << QStringLiteral("-");
  double ms = 0;
  if (!runTool(arguments, &ms) || ms <= 0) return 0;
  return frames * 1000.0 / ms;
}

// One run on the processors this process may use; prints "key value" lines.
int runChild(const QString& path, int frames) {
  // Best of three runs each, taken in turns, so that other work on the machine weighs on all alike.
  double tool = 0, toolPreview = 0, full = 0, preview = 0;
  for (int run = 0; run < 3; ++run) {
    tool = std::max(tool, toolRate(path, frames, QSize(1920, 1080)));
    toolPreview = std::max(toolPreview, toolRate(path, frames, QSize(960, 540)));
    full = std::max(full, decoderRate(path, frames, QSize(1920, 1080)));
    preview = std::max(preview, decoderRate(path, frames, QSize(960, 540)));
  }
  kd::VideoDecoder decoder;
  if (!decoder.open(path)) return 1;
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> pick(0, frames - 1);
  std::vector<double> seekMs, seekPreviewMs;
  for (int i = 0; i < 60; ++i) {
    const qint64 timeUs = qint64(pick(random)) * 1000000 / 30;
    QElapsedTimer timer;
    timer.start();
    decoder.frameAtTime(timeUs, i % 2 ? QSize(960, 540) : QSize(1920, 1080));
    (i % 2 ? seekPreviewMs : seekMs).push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("cpus %d\n", QThread::idealThreadCount());
  std::printf("tool_full %.1f\n", tool);
  std::printf("tool_preview %.1f\n", toolPreview);
  std::printf("full %.1f\n", full);
  std::printf("preview %.1f\n", preview);
  std::printf("full_vs_tool %.2f\n", tool > 0 ? full / tool : 0);
  std::printf("preview_vs_full %.2f\n", full > 0 ? preview / full : 0);
  std::printf("seek_median %.1f\n", kd::bench::percentile(seekMs, 0.5));
  std::printf("seek_p95 %.1f\n", kd::bench::percentile(seekMs, 0.95));
  std::printf("seek_preview_median %.1f\n", kd::bench::percentile(seekPreviewMs, 0.5));
  std::printf("seek_preview_p95 %.1f\n", kd::bench::percentile(seekPreviewMs, 0.95));
  return 0;
}

QMap<QString, QString> runOn(const QString& cpus, const QString& path, int frames) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--child"), cpus, path, QString::number(frames)});
  child.waitForFinished(-1);
  QMap<QString, QString> figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 2) figures.insert(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
  }
  return figures;
}

bool restrictTo(const char* cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const QByteArray& part : QByteArray(cpus).split(',')) {
    const QList<QByteArray> range = part.split('-');
    const int first = range[0].toInt();
    const int last = range.size() > 1 ? range[1].toInt() : first;
    for (int c = first; c <= last; ++c) CPU_SET(c, &set);
  }
  return sched_setaffinity(0, sizeof(set), &set) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_QUIET);
  if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
    // Before any thread starts, so that the decoder's threads and the tool follow the restriction.
    if (!restrictTo(argv[2])) std::fprintf(stderr, "could not keep to processors %s\n", argv[2]);
    QCoreApplication application(argc, argv);
    return runChild(QString::fromLocal8Bit(argv[3]), std::max(1, atoi(argv[4])));
  }
  QCoreApplication application(argc, argv);
  const int seconds = argc > 1 ? std::clamp(atoi(argv[1]), 2, 600) : 60;
  const int frames = seconds * 30;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("bench_1080p30.mp4"));
  std::printf("making %d s of 1080p30 H.264 (x264 defaults: group of pictures 250)...\n", seconds);
  std::fflush(stdout);
  if (!runTool({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=1920x1080:rate=30"), QStringLiteral("-t"),
                QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), path})) {
    std::fprintf(stderr, "the ffmpeg tool could not make the file\n");
    return 1;
  }
  const int all = int(std::thread::hardware_concurrency());
  const QMap<QString, QString> wide =
      runOn(QStringLiteral("0-%1").arg(std::max(0, std::min(all, 8) - 1)), path, frames);
  const QMap<QString, QString> narrow = runOn(QStringLiteral("0,1"), path, frames);
  std::printf("%d frames, best of 3 runs each\n", frames);
  std::printf("%-46s %10s %10s   %s\n", "", qPrintable(wide.value("cpus") + " cores"),
              qPrintable(narrow.value("cpus") + " cores"), "goal");
  const struct {
    const char* key;
    const char* label;
    const char* goal;
  } rows[] = {
      {"tool_full", "ffmpeg tool to BGRA 1920x1080 (frames/s)", ""},
      {"full", "VideoDecoder 1920x1080 pictures (frames/s)", ""},
      {"full_vs_tool", "  VideoDecoder / tool", "0.95-1.1"},
      {"tool_preview", "ffmpeg tool to BGRA 960x540 (frames/s)", ""},
      {"preview", "VideoDecoder 960x540 pictures (frames/s)", ""},
      {"preview_vs_full", "  preview / full size", ">= 1.3"},
      {"seek_median", "random seek + one 1080p picture, median (ms)", ""},
      {"seek_p95", "random seek + one 1080p picture, 95th pct (ms)", ""},
      {"seek_preview_median", "random seek + one 540p picture, median (ms)", ""},
      {"seek_preview_p95", "random seek + one 540p picture, 95th pct (ms)", ""},
  };
  for (const auto& row : rows)
    std::printf("%-46s %10s %10s   %s\n", row.label, qPrintable(wide.value(row.key)),
                qPrintable(narrow.value(row.key)), row.goal);
  return 0;
}
