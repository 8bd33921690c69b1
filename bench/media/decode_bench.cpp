// Decoding speed of a noisy 1080p30 H.264 file (the x264 default group of pictures, 250) made by the ffmpeg
// tool at run time, on the condition's processors (two at A, all at B): forward decoding to full-size and to preview-size (960x540) pictures next to the ffmpeg tool converting the same file
// to BGRA at those sizes, and the median and 95th percentile of a random seek plus one picture. The
// tool's figures are its own "-benchmark" real time, so its start-up does not count against it.
//
// Usage: bench_media [--condition A|B] [--quick] [seconds of video, default 60]. Goals: full size at
// least 0.95x the tool's rate, preview size at least 1.3x the full size's.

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
#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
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

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_media");
  av_log_set_level(AV_LOG_QUIET);
  QCoreApplication application(argc, argv);
  const int seconds = std::clamp(int(options.restNumber(0, options.quick ? 2 : 60)), 1, 600);
  const int frames = seconds * 30;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("bench_1080p30.mp4"));
  kd::bench::printNote(QStringLiteral("%1 s of noisy 1080p30 H.264 (x264 defaults: group of pictures 250), best of the runs")
                           .arg(seconds));
  if (!runTool({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                kd::bench::noisySourceGraph(QStringLiteral("testsrc2"), QSize(1920, 1080)) + QStringLiteral(",format=yuv420p"),
                QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), path})) {
    std::fprintf(stderr, "the ffmpeg tool could not make the file\n");
    return 1;
  }
  kd::bench::SourceFrames source;
  if (!kd::bench::preparedSource(folder.path(), QStringLiteral("testsrc2"), QSize(1920, 1080), 2, &source)) return 1;
  // Best of the runs each, taken in turns, so that other work on the machine weighs on all alike.
  double tool = 0, toolPreview = 0, full = 0, preview = 0;
  for (int run = 0; run < (options.quick ? 1 : 3); ++run) {
    full = std::max(full, decoderRate(path, frames, QSize(1920, 1080)));
    preview = std::max(preview, decoderRate(path, frames, QSize(960, 540)));
    tool = std::max(tool, toolRate(path, frames, QSize(1920, 1080)));
    toolPreview = std::max(toolPreview, toolRate(path, frames, QSize(960, 540)));
  }
  const auto rate = [&](const QString& name, double figure, const QString& peerName, double peer, double goal,
                        const QString& why) {
    kd::bench::Row row;
    row.name = name;
    row.unit = QStringLiteral("frames/s");
    row.better = kd::bench::Better::Higher;
    row.figure = figure;
    row.peer(peerName, peer, goal);
    row.why(why);
    kd::bench::printRow(options, row);
  };
  rate(QStringLiteral("VideoDecoder 960x540 pictures against 1920x1080"), preview,
       QStringLiteral("VideoDecoder 1920x1080, same run"), full, 1.3,
       QStringLiteral("a preview frame is still a whole 1080p decode: leaving out the loop filter makes that only "
                      "4 to 8 percent cheaper, and the one-pass half-size conversion (1.1 ms of a 16 ms frame on "
                      "two processors, 1.3 of 11 on three) saves only its difference to the full-size one (1.6 and "
                      "1.9 ms); 1.3 times would need that decode about a sixth cheaper still, which only changes to "
                      "its pixels could buy"));
  rate(QStringLiteral("VideoDecoder 1920x1080 pictures"), full, QStringLiteral("ffmpeg tool to BGRA 1920x1080"), tool, 0.95,
       QStringLiteral("the decode and the conversion to BGRA alternate on one thread; the tool overlaps them"));
  rate(QStringLiteral("VideoDecoder 960x540 pictures"), preview, QStringLiteral("ffmpeg tool to BGRA 960x540"),
       toolPreview, 0.95, QStringLiteral("the decode and the scaled conversion alternate on one thread; the tool overlaps them"));

  kd::VideoDecoder decoder;
  if (!decoder.open(path)) return 1;
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> pick(0, frames - 1);
  std::vector<double> seekMs, seekPreviewMs;
  for (int i = 0; i < (options.quick ? 6 : 60); ++i) {
    const qint64 timeUs = qint64(pick(random)) * 1000000 / 30;
    QElapsedTimer timer;
    timer.start();
    decoder.frameAtTime(timeUs, i % 2 ? QSize(960, 540) : QSize(1920, 1080));
    (i % 2 ? seekPreviewMs : seekMs).push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  for (const auto& [name, values] : {std::pair{"random seek + one 1080p picture", &seekMs},
                                     std::pair{"random seek + one 540p picture", &seekPreviewMs}}) {
    kd::bench::Row row;
    row.name = QString::fromLatin1(name);
    row.figure = kd::bench::percentile(*values, 0.5);
    row.limit(QStringLiteral("none"), 0);
    row.noGoal = QStringLiteral("reported; 95th percentile %1 ms").arg(kd::bench::percentile(*values, 0.95), 0, 'f', 1);
    kd::bench::printRow(options, row);
  }
  return kd::bench::finishBench();
}
