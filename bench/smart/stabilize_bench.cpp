// Stabilisation beside the ffmpeg tool's two stabilisers, single-threaded on 60 s of 1080p30 made like
// the tests' shaken crop (the truth is known frame by frame):
//   - measureShake beside vidstabdetect and deshake: processor time, frames per second, the mean
//     per-frame error of the measured step against the crop step (vid.stab's from the global motions
//     vidstabtransform=debug=1 writes), and the longest gap between two progress calls;
//   - applyStabilize on a warm 1080p frame beside vidstabtransform's time per frame.
//
// Run by hand: stabilize_bench [folder for the generated media, default /tmp/kd-stabilize-bench].

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTextStream>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "smart/motion/shake_measure.h"
#include "smart/motion/stabilize_effect.h"

namespace {

using kd::bench::Figure;
using kd::bench::printFigure;

constexpr int kSeconds = 60;
constexpr int kFrames = kSeconds * 30;

// The crop's corner at frame n, as the generating filter computes it.
double cropX(int n) { return 240 + std::round(24 * std::sin(n * 1.3) + 9 * std::sin(n * 0.37)); }
double cropY(int n) { return 135 + std::round(18 * std::cos(n * 1.1) + 7 * std::sin(n * 0.53)); }

double childCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

double ownCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

// The ffmpeg tool on one thread in the folder; the processor time it took.
double ffmpegCpuMs(const QString& folder, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(folder);
  const double before = childCpuMs();
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                                      QStringLiteral("error"), QStringLiteral("-threads"),
                                                      QStringLiteral("1")} + arguments);
  process.waitForFinished(-1);
  if (process.exitCode() != 0) std::printf("ffmpeg failed: %s\n", process.readAllStandardError().constData());
  return childCpuMs() - before;
}

// Mean |measured step - true step| in source pixels; measured steps are the content's motion, which
// is minus the crop step. Sign: +1 when a value gives the content's motion, -1 for the camera's.
double meanStepError(const std::vector<QPointF>& steps, double sign) {
  double sum = 0;
  int count = 0;
  for (size_t n = 1; n < steps.size() && int(n) < kFrames; ++n) {
    const double tx = -(cropX(int(n)) - cropX(int(n) - 1));
    const double ty = -(cropY(int(n)) - cropY(int(n) - 1));
    sum += std::hypot(sign * steps[n].x() - tx, sign * steps[n].y() - ty);
    ++count;
  }
  return count ? sum / count : -1;
}

// vid.stab's per-frame motions (frame, x, y, ...), the debug file of vidstabtransform.
std::vector<QPointF> globalMotions(const QString& file) {
  std::vector<QPointF> steps;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return steps;
  QTextStream text(&in);
  while (!text.atEnd()) {
    const QString line = text.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() >= 3) steps.emplace_back(fields[1].toDouble(), fields[2].toDouble());
  }
  return steps;
}

// The shaken film: a still plate cropped along the known path, made once in the folder.
void makeFilm(const QString& folder, const QString& film) {
  if (QFileInfo::exists(film)) return;
  const QString plate = QDir(folder).filePath(QStringLiteral("plate.png"));
  (void)ffmpegCpuMs(folder, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("mandelbrot=s=1600x900"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                             plate});
  (void)ffmpegCpuMs(folder,
                    {QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("30"),
                     QStringLiteral("-i"), plate, QStringLiteral("-t"), QString::number(kSeconds), QStringLiteral("-vf"),
                     QStringLiteral("scale=2400:1350,crop=1920:1080:240+round(24*sin(n*1.3)+9*sin(n*0.37)):"
                                    "135+round(18*cos(n*1.1)+7*sin(n*0.53))"),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                     QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("18"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p"), film});
}

// measureShake over the film: its samples, the steps between them in pixels, its processor and wall
// time and the longest gap between two progress calls.
struct OurShake {
  std::vector<kd::ShakeSample> samples;
  std::vector<QPointF> steps;
  double cpuMs = 0;
  double wallMs = 0;
  double longestGapMs = 0;
};

OurShake measureOurs(const QString& film) {
  OurShake ours;
  QElapsedTimer sinceCall;
  sinceCall.start();
  const double cpuBefore = ownCpuMs();
  QElapsedTimer wall;
  wall.start();
  ours.samples = kd::measureShake(film, 0, qint64(kSeconds) * 1000000 - 33334, {30, 1}, [&](qint64, qint64) {
    ours.longestGapMs = std::max(ours.longestGapMs, double(sinceCall.nsecsElapsed()) / 1e6);
    sinceCall.restart();
    return true;
  });
  ours.cpuMs = ownCpuMs() - cpuBefore;
  ours.wallMs = double(wall.nsecsElapsed()) / 1e6;
  const std::vector<kd::ShakeSample>& samples = ours.samples;
  ours.steps.resize(samples.size());
  for (size_t n = 1; n < samples.size(); ++n)
    ours.steps[n] = QPointF((samples[n].x - samples[n - 1].x) * 1920, (samples[n].y - samples[n - 1].y) * 1080);
  return ours;
}

// The peers' processor times and vid.stab's steps.
struct Peers {
  double detectCpu = 0;
  double deshakeCpu = 0;
  double transformCpu = 0;
  std::vector<QPointF> steps;
};

Peers runPeers(const QString& folder, const QString& film) {
  Peers peers;
  const QString trf = QDir(folder).filePath(QStringLiteral("transforms.trf"));
  peers.detectCpu = ffmpegCpuMs(folder, {QStringLiteral("-i"), film, QStringLiteral("-vf"),
                                         QStringLiteral("vidstabdetect=result=") + trf, QStringLiteral("-f"),
                                         QStringLiteral("null"), QStringLiteral("-")});
  peers.deshakeCpu = ffmpegCpuMs(folder, {QStringLiteral("-i"), film, QStringLiteral("-vf"), QStringLiteral("deshake"),
                                          QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
  QFile::remove(QDir(folder).filePath(QStringLiteral("global_motions.trf")));
  peers.transformCpu = ffmpegCpuMs(
      folder, {QStringLiteral("-i"), film, QStringLiteral("-vf"),
               QStringLiteral("vidstabtransform=debug=1:input=") + trf, QStringLiteral("-f"), QStringLiteral("null"),
               QStringLiteral("-")});
  peers.steps = globalMotions(QDir(folder).filePath(QStringLiteral("global_motions.trf")));
  return peers;
}

void printShakeFigures(const OurShake& ours, const Peers& peers) {
  // vid.stab reports the camera's motion, the opposite of the content's.
  const double theirError = meanStepError(peers.steps, -1.0);
  const double ourError = meanStepError(ours.steps, 1.0);
  const double oursCpu = ours.cpuMs;
  const size_t samples = ours.samples.size();
  printFigure({QStringLiteral("measureShake 60 s 1080p30 CPU"), oursCpu, QStringLiteral("ms"),
               QStringLiteral("vidstabdetect"), peers.detectCpu, QStringLiteral("<= 1x peer"), oursCpu <= peers.detectCpu});
  printFigure({QStringLiteral("measureShake 60 s 1080p30 CPU"), oursCpu, QStringLiteral("ms"), QStringLiteral("deshake"),
               peers.deshakeCpu, QStringLiteral("report"), true});
  printFigure({QStringLiteral("measureShake frames/s"), samples / (oursCpu / 1000), QStringLiteral("fps"),
               QStringLiteral("vidstabdetect"), kFrames / (peers.detectCpu / 1000), QStringLiteral("report"), true});
  printFigure({QStringLiteral("per-frame step error"), ourError, QStringLiteral("px"), QStringLiteral("vid.stab"),
               theirError, QStringLiteral("<= 1x peer"), ourError >= 0 && theirError >= 0 && ourError <= theirError});
  printFigure({QStringLiteral("longest gap between progress calls"), ours.longestGapMs, QStringLiteral("ms"), {}, 0,
               QStringLiteral("<= 250 ms"), ours.longestGapMs <= 250});
}

// The render side: one warm 1080p frame, beside vidstabtransform less its decoding.
void timeApply(const QString& folder, const QString& film, const std::vector<kd::ShakeSample>& samples,
               double transformCpu) {
  const QString path = kd::shakePathText(samples);
  kd::EffectValues values;
  values.numbers = {{QStringLiteral("smoothness"), 0.6}, {QStringLiteral("fill"), 1.0}};
  values.strings = {{QStringLiteral("path"), path}};
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  frame.fill(qRgb(90, 120, 150));
  kd::EffectContext context;
  int index = 0;
  const double applyMs = kd::bench::medianMs(
      30,
      [&]() {
        QImage image = frame;
        context.sourceTimeUs = double((index++ % kFrames) * 33333 + 33333);
        kd::applyStabilize(image, values, context);
      },
      kd::bench::Clock::ProcessCpu);
  const double transformPerFrame = transformCpu / kFrames;
  // vidstabtransform's time includes decoding; take decoding alone off it.
  const double decodeCpu = ffmpegCpuMs(folder, {QStringLiteral("-i"), film, QStringLiteral("-f"), QStringLiteral("null"),
                                                QStringLiteral("-")});
  const double transformOnly = std::max(0.001, (transformCpu - decodeCpu) / kFrames);
  printFigure({QStringLiteral("applyStabilize warm 1080p frame"), applyMs, QStringLiteral("ms"),
               QStringLiteral("vidstabtransform (less decoding)"), transformOnly, QStringLiteral("<= 1x peer"),
               applyMs <= transformOnly});
  std::printf("vidstabtransform with decoding: %.2f ms per frame\n", transformPerFrame);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kd-stabilize-bench");
  QDir().mkpath(folder);
  const QString film = QDir(folder).filePath(QStringLiteral("shaky60.mp4"));
  makeFilm(folder, film);
  if (!QFileInfo::exists(film)) return 1;
  std::printf("stabilize_bench, media in %s\n", qPrintable(folder));
  const OurShake ours = measureOurs(film);
  std::printf("measureShake: %zu samples, %.1f frames/s\n", ours.samples.size(),
              ours.samples.size() / (ours.wallMs / 1000));
  const Peers peers = runPeers(folder, film);
  printShakeFigures(ours, peers);
  timeApply(folder, film, ours.samples, peers.transformCpu);
  return 0;
}
