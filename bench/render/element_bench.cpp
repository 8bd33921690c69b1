// Milliseconds per element picture (kd::renderElementImage at scale 1, single-threaded) for every
// row of the element catalogue on 1920x1080 and 3840x2160 canvases, against the goals of 2 ms for a
// sized element and 16 ms for a full-frame one at 1080p. Next to Color Flow the ffmpeg tool's
// gradients source and next to Cinema Bars two drawbox boxes, timed in the same run.
//
// Run by hand: bench_elements [repeats [element id]]. The ffmpeg figures are a filter's share of a run (the
// run with it minus the same run on a plain colour source), so process start is not counted.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/translation.h"
#include "model/sequence.h"
#include "render/titles/element_catalogue.h"

namespace {

kd::Sequence canvas(int width, int height) {
  kd::Sequence sequence;
  sequence.width = width;
  sequence.height = height;
  sequence.frameRate = {30, 1};
  return sequence;
}

// Median milliseconds of one picture over `repeats` draws at times spread over the animation.
double elementMs(const kd::ElementDefinition& row, const kd::Sequence& sequence, int repeats) {
  std::vector<double> runs;
  kd::ElementContext context;
  context.duration = 60;
  context.color = QColor::fromString(row.defaultColor);
  context.text = kd::translate(row.defaultText);
  for (int i = 0; i < repeats; ++i) {
    context.time = context.clipTime = 0.5 + 2.0 * i / repeats;
    QElapsedTimer timer;
    timer.start();
    const QImage picture = kd::renderElementImage(row, sequence, context, 1.0);
    runs.push_back(timer.nsecsElapsed() / 1e6);
    if (picture.isNull()) return -1;
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

double ffmpegRunMs(const QString& source, int frames) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                 QStringLiteral("-filter_threads"), QStringLiteral("1"), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-frames:v"),
                 QString::number(frames), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
  if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return -1;
  return timer.nsecsElapsed() / 1e6;
}

// Milliseconds per frame of `source` beyond a plain 1080p colour source, best of two.
double ffmpegShareMs(const QString& source) {
  const int frames = 60;
  const QString plain = QStringLiteral("color=c=black:s=1920x1080:r=30,format=rgba");
  double best = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const double base = ffmpegRunMs(plain, frames), with = ffmpegRunMs(source, frames);
    if (base < 0 || with < 0) return -1;
    const double share = std::max(0.0, with - base) / frames;
    best = best < 0 ? share : std::min(best, share);
  }
  return best;
}

QString field(double v) {
  return v < 0 ? QStringLiteral("     n/a") : QString::asprintf("%8.2f", v);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int repeats = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 1000) : 15;
  const kd::Sequence hd = canvas(1920, 1080), uhd = canvas(3840, 2160);
  const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  const bool peers = argc <= 2;
  const double gradients =
      !peers ? -1 : ffmpegShareMs(QStringLiteral("gradients=s=1920x1080:r=30,format=rgba"));
  const double boxes =
      !peers
          ? -1
          : ffmpegShareMs(QStringLiteral(
                "color=c=black:s=1920x1080:r=30,format=rgba,drawbox=x=0:y=0:w=1920:h=138:color=black:t=fill,"
                "drawbox=x=0:y=942:w=1920:h=138:color=black:t=fill"));
  std::printf("Kadrelino element pictures at scale 1, median of %d draws, ms per picture, one thread\n",
              repeats);
  std::printf("%-14s %8s %8s %6s  %s\n", "element", "1080p", "2160p", "goal", "peer (ffmpeg, 1080p)");
  int over = 0;
  for (const kd::ElementDefinition& row : kd::elementCatalogue()) {
    if (!only.isEmpty() && row.id != only) continue;
    const double a = elementMs(row, hd, repeats), b = elementMs(row, uhd, repeats);
    const double goal = row.fullFrame ? 16 : 2;
    if (a > goal) ++over;
    QString peer;
    if (row.id == QLatin1String("bg_gradient"))
      peer = QStringLiteral("gradients source %1").arg(field(gradients));
    if (row.id == QLatin1String("cinebars")) peer = QStringLiteral("two drawbox boxes %1").arg(field(boxes));
    std::printf("%-14s %s %s %6.0f%s  %s\n", qPrintable(row.id), qPrintable(field(a)), qPrintable(field(b)),
                goal, a > goal ? "!" : " ", qPrintable(peer));
  }
  std::printf("%d of %zu elements over their 1080p goal\n", over, kd::elementCatalogue().size());
  return 0;
}
