// Following a surface: one tracker step at 640 x 360 (150 features) and a whole run over a 4 s clip of
// a poster in perspective over a moving background, made by the ffmpeg tool. Prints the time per step
// (decoding forward and backward measured apart), in processor time of the thread, and the corners' RMS distance from the truth. There
// is no ffmpeg peer: the goal is a step within the 33.3 ms of a 30 fps frame.
//
// Run by hand: surface_bench [folder for the generated media, default /tmp/kd-surface-bench].

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineF>
#include <QProcess>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "media/video_decoder.h"
#include "smart/motion/surface_tracker.h"

namespace {

using kd::bench::printFigure;

constexpr int kFrames = 120;

// Processor time of this thread: the figures hold on a busy machine too.
double threadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool ffmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                                      QStringLiteral("error")} + arguments);
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

kd::Quad truthAt(int n, double scale) {
  return kd::Quad{{QPointF(300 + 2 * n, 150 + n) * scale, QPointF(900 + 2 * n, 170) * scale,
                   QPointF(880 - n, 600 - n) * scale, QPointF(300, 560) * scale}};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kd-surface-bench");
  QDir().mkpath(folder);
  const QString poster = QDir(folder).filePath(QStringLiteral("poster.png"));
  const QString film = QDir(folder).filePath(QStringLiteral("surface.mp4"));
  if (!QFileInfo::exists(film)) {
    ffmpeg({"-f", "lavfi", "-i", "cellauto=s=319x179:rule=110:full=1:seed=2", "-frames:v", "1", "-vf",
            "scale=1276:716:flags=neighbor", poster});
    ffmpeg({"-f", "lavfi", "-i", "mandelbrot=s=1280x720:r=30", "-loop", "1", "-framerate", "30", "-i", poster,
            "-filter_complex",
            "[1]format=rgba,pad=w=1280:h=720:x=2:y=2:color=black@0,perspective=x0='300+2*on':y0='150+on':"
            "x1='900+2*on':y1='170':x2='300':y2='560':x3='880-on':y3='600-on':sense=destination:eval=frame[p];"
            "[0][p]overlay=shortest=1",
            "-t", "4", "-c:v", "libx264", "-preset", "veryfast", "-crf", "12", "-pix_fmt", "yuv420p", film});
  }
  if (!QFileInfo::exists(film)) return 1;
  std::printf("surface_bench, media in %s\n", qPrintable(folder));

  const QSize size(640, 360);
  // Decoding alone, forward and then backward.
  std::vector<QImage> frames(kFrames);
  kd::VideoDecoder decoder;
  if (!decoder.open(film)) return 1;
  double started = threadMs();
  for (int n = 0; n < kFrames; ++n) frames[size_t(n)] = decoder.frameAtTime(qint64(std::llround(n * 1e6 / 30)), size, 1);
  const double forwardDecodeMs = (threadMs() - started) / kFrames;
  started = threadMs();
  for (int n = kFrames - 1; n >= 0; --n) (void)decoder.frameAtTime(qint64(std::llround(n * 1e6 / 30)), size, 1);
  const double backwardDecodeMs = (threadMs() - started) / kFrames;

  // Tracking on the decoded frames.
  std::vector<double> stepMs;
  double squares = 0;
  int corners = 0;
  size_t features = 0;
  kd::SurfaceTracker tracker;
  if (!tracker.start(frames[0], truthAt(0, 0.5))) return 1;
  features = tracker.points.size();
  for (int n = 1; n < kFrames; ++n) {
    kd::Quad found;
    const double before = threadMs();
    const bool ok = tracker.step(frames[size_t(n)], found);
    stepMs.push_back(threadMs() - before);
    if (!ok) break;
    const kd::Quad truth = truthAt(n, 0.5);
    for (int k = 0; k < 4; ++k) {
      squares += std::pow(QLineF(found[k], truth[k]).length(), 2);
      ++corners;
    }
  }
  const double step = kd::bench::median(stepMs);
  std::printf("%zu features at the start, %zu steps\n", features, stepMs.size());
  printFigure({QStringLiteral("tracker step 640x360"), step, QStringLiteral("ms"), QStringLiteral("a 30 fps frame"), 33.3,
               QStringLiteral("<= 1x 33.3 ms"), step <= 33.3});
  printFigure({QStringLiteral("tracker step 640x360 p95"), kd::bench::percentile(stepMs, 0.95), QStringLiteral("ms"), {}, 0,
               QStringLiteral("report"), true});
  printFigure({QStringLiteral("decoding forward per frame"), forwardDecodeMs, QStringLiteral("ms"), {}, 0,
               QStringLiteral("report"), true});
  printFigure({QStringLiteral("decoding backward per frame"), backwardDecodeMs, QStringLiteral("ms"), {}, 0,
               QStringLiteral("report"), true});
  printFigure({QStringLiteral("whole run per frame (step + forward decoding)"), step + forwardDecodeMs,
               QStringLiteral("ms"), QStringLiteral("a 30 fps frame"), 33.3, QStringLiteral("report"), true});
  printFigure({QStringLiteral("corner RMS against the truth (640x360)"),
               corners ? std::sqrt(squares / corners) : -1.0, QStringLiteral("px"), {}, 0, QStringLiteral("report"),
               true});
  return 0;
}
