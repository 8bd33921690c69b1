// The reframe and highlight measurements beside the ffmpeg tool decoding the same file at the same
// rate and size on one thread: analyzeReframe (ten samples a second at up to 192 wide) beside
// `ffmpeg -threads 1 -i f -vf fps=10,scale=192:-2 -f null -`, and analyzeHighlights (four steps a
// second, 96 wide pictures and 16 kHz sound) beside `ffmpeg -threads 1 -i f -vf fps=4,scale=96:-2
// -af aresample=16000 -f null -`, on a 60 s 1080p testsrc2 H.264 clip with a sine sound track. Wall
// time, turn by turn in the same run. Goals: reframe <= 1.5 x its peer, highlights <= 2 x its peer.
//
// Run by hand: reframe_bench [folder for the generated clip, default /tmp/kd-reframe-bench].

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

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
  const kd::bench::PeerTiming reframe = kd::bench::timeAgainstPeer(
      3,
      [&](int) {
        QString error;
        if (kd::analyzeReframe(project, clip, {}, &error, geometry.visibleWidth, geometry.visibleHeight).empty())
          failed = true;
      },
      [&](int) {
        if (!ffmpeg({QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                     QStringLiteral("fps=10,scale=192:-2"), QStringLiteral("-f"), QStringLiteral("null"),
                     QStringLiteral("-")}))
          failed = true;
      });
  kd::bench::Figure reframeFigure;
  reframeFigure.name = QStringLiteral("analyzeReframe, 60 s 1080p H.264, 10 samples/s");
  reframeFigure.value = reframe.ours.medianMs;
  reframeFigure.peerName = QStringLiteral("ffmpeg -threads 1 fps=10,scale=192:-2");
  reframeFigure.peerValue = reframe.peer.medianMs;
  reframeFigure.goal = QStringLiteral("<= 1.5 x the peer");
  reframeFigure.met = reframe.ours.medianMs <= 1.5 * reframe.peer.medianMs;
  kd::bench::printFigure(reframeFigure);

  const kd::bench::PeerTiming highlights = kd::bench::timeAgainstPeer(
      3,
      [&](int) {
        QString error;
        if (kd::analyzeHighlights(path, 0, 60'000'000, {}, &error).levelDb.empty()) failed = true;
      },
      [&](int) {
        if (!ffmpeg({QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                     QStringLiteral("fps=4,scale=96:-2"), QStringLiteral("-af"), QStringLiteral("aresample=16000"),
                     QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}))
          failed = true;
      });
  kd::bench::Figure highlightsFigure;
  highlightsFigure.name = QStringLiteral("analyzeHighlights, 60 s 1080p H.264, 4 steps/s");
  highlightsFigure.value = highlights.ours.medianMs;
  highlightsFigure.peerName = QStringLiteral("ffmpeg -threads 1 fps=4,scale=96:-2 aresample=16000");
  highlightsFigure.peerValue = highlights.peer.medianMs;
  highlightsFigure.goal = QStringLiteral("<= 2 x the peer");
  highlightsFigure.met = highlights.ours.medianMs <= 2.0 * highlights.peer.medianMs;
  kd::bench::printFigure(highlightsFigure);
  if (failed) std::fprintf(stderr, "a run failed; the figures above do not count\n");
  return failed ? 1 : 0;
}
