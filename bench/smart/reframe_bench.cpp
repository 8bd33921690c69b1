// The reframe and highlight measurements beside the ffmpeg tool decoding the same file at the same
// rate and size on one thread: analyzeReframe (ten samples a second at up to 192 wide) beside
// `ffmpeg -threads 1 -i f -vf fps=10,scale=192:-2 -f null -`, and analyzeHighlights (four steps a
// second, 96 wide pictures and 16 kHz sound) beside `ffmpeg -threads 1 -i f -vf fps=4,scale=96:-2
// -af aresample=16000 -f null -`, on a 60 s 1080p testsrc2 H.264 clip with a sine sound track. Wall
// time, turn by turn in the same run, and processor time: the program's decoders choose their own
// thread count, so the processor time (ours against the ffmpeg tool's, a child process) is the
// single-threaded comparison. Goals: reframe <= 1.5 x its peer, highlights <= 2 x its peer, on the
// processor time.
//
// Run by hand: reframe_bench [folder for the generated clip, default /tmp/kd-reframe-bench].

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "bench/support/bench_timing.h"
#include "media/media_probe.h"
#include "smart/highlights.h"
#include "smart/reframe_analysis.h"

namespace {

bool ffmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner"),
                                                      QStringLiteral("-loglevel"), QStringLiteral("error")} +
                                              arguments);
  return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Processor time (user and system) of the finished child processes so far, in ms.
double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0 +
         (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
}

// The median processor time of the peer's runs (each a child process).
double peerCpuMs(int runs, const std::function<void()>& peer) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double before = childrenCpuMs();
    peer();
    times.push_back(childrenCpuMs() - before);
  }
  return kd::bench::median(times);
}

void printPair(const QString& name, const QString& peerName, double ours, double peer, double goalRatio,
               bool processor) {
  kd::bench::Figure figure;
  figure.name = name + (processor ? QStringLiteral(", processor time") : QStringLiteral(", wall time"));
  figure.value = ours;
  figure.peerName = peerName;
  figure.peerValue = peer;
  if (processor) {
    figure.goal = QStringLiteral("<= %1 x the peer").arg(goalRatio);
    figure.met = ours <= goalRatio * peer;
  } else {
    figure.goal = QStringLiteral("none (the decoders use several threads)");
  }
  kd::bench::printFigure(figure);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/kd-reframe-bench");
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("testsrc2-1080p-60s.mp4"));
  if (!QFileInfo::exists(path) &&
      !ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=s=1920x1080:r=25:d=60"), QStringLiteral("-f"), QStringLiteral("lavfi"),
               QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=60"),
               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
               QStringLiteral("-shortest"), path})) {
    std::fprintf(stderr, "the ffmpeg tool could not make %s\n", qPrintable(path));
    return 1;
  }

  kd::Project project;
  project.sequence.frameRate = {25, 1};
  kd::MediaItem item;
  item.id = QStringLiteral("clip");
  item.name = QStringLiteral("clip");
  item.path = path;
  item.info = kd::probeMedia(path).info;
  project.media.push_back(item);
  kd::Clip clip;
  clip.id = QStringLiteral("c");
  clip.mediaId = item.id;
  clip.name = item.name;
  clip.duration = 1500;  // 60 s
  const kd::ReframeGeometry geometry = kd::reframeGeometry(QSize(1080, 1920), 1920, 1080);

  bool failed = false;
  const auto reframeOnce = [&]() {
    QString error;
    if (kd::analyzeReframe(project, clip, {}, &error, geometry.visibleWidth, geometry.visibleHeight).empty())
      failed = true;
  };
  const auto reframePeer = [&]() {
    if (!ffmpeg({QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                 QStringLiteral("fps=10,scale=192:-2"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}))
      failed = true;
  };
  const QString reframeName = QStringLiteral("analyzeReframe, 60 s 1080p H.264, 10 samples/s");
  const QString reframePeerName = QStringLiteral("ffmpeg -threads 1 fps=10,scale=192:-2");
  const kd::bench::PeerTiming reframe =
      kd::bench::timeAgainstPeer(3, [&](int) { reframeOnce(); }, [&](int) { reframePeer(); });
  printPair(reframeName, reframePeerName, reframe.ours.medianMs, reframe.peer.medianMs, 1.5, false);
  printPair(reframeName, reframePeerName, kd::bench::medianMs(3, reframeOnce, kd::bench::Clock::ProcessCpu),
            peerCpuMs(3, reframePeer), 1.5, true);

  const auto highlightsOnce = [&]() {
    QString error;
    if (kd::analyzeHighlights(path, 0, 60'000'000, {}, &error).levelDb.empty()) failed = true;
  };
  const auto highlightsPeer = [&]() {
    if (!ffmpeg({QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                 QStringLiteral("fps=4,scale=96:-2"), QStringLiteral("-af"), QStringLiteral("aresample=16000"),
                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}))
      failed = true;
  };
  const QString highlightsName = QStringLiteral("analyzeHighlights, 60 s 1080p H.264, 4 steps/s");
  const QString highlightsPeerName = QStringLiteral("ffmpeg -threads 1 fps=4,scale=96:-2 aresample=16000");
  const kd::bench::PeerTiming highlights =
      kd::bench::timeAgainstPeer(3, [&](int) { highlightsOnce(); }, [&](int) { highlightsPeer(); });
  printPair(highlightsName, highlightsPeerName, highlights.ours.medianMs, highlights.peer.medianMs, 2.0, false);
  printPair(highlightsName, highlightsPeerName, kd::bench::medianMs(3, highlightsOnce, kd::bench::Clock::ProcessCpu),
            peerCpuMs(3, highlightsPeer), 2.0, true);
  if (failed) std::fprintf(stderr, "a run failed; the figures above do not count\n");
  return failed ? 1 : 0;
}
