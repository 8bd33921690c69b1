// The export of a one-clip 1080p30 timeline with libx264 "medium" CRF 20 and AAC 192k, with smart
// rendering off (every frame encoded), beside the ffmpeg tool doing the same transcode in the same run;
// once with direct decoding allowed and once forced off (every frame composited). Goal: direct at most
// 1.05 x the tool's wall time; the composited figure is printed beside it. A run that copied any
// frame measured a packet copy, not an encode: the program stops.
//
// Usage: bench_export_run [--condition A|B] [--quick] [seconds]   (default 60; 2 when quick)

#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>

#include <cstdio>

#include "bench/support/bench_row.h"
#include "bench_tools.h"
#include "export/export_hooks.h"
#include "export/export_run.h"
#include "media/ffmpeg_compat.h"
#include "media/media_import_queue.h"
#include "model/project.h"

using namespace kd;

int main(int argc, char** argv) {
  const bench::BenchOptions options = bench::startBench(argc, argv, "bench_export_run");
  QCoreApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const int seconds = std::max(1, int(options.restNumber(0, options.quick ? 2 : 60)));
  const QString folder = bench::scratchFolder();
  const QString source = QDir(folder).filePath(QStringLiteral("src.mp4"));
  if (bench::runTimed(QStringLiteral("ffmpeg"),
                      {"-y", "-v", "error", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                       QStringLiteral("sine=frequency=440:duration=%1:sample_rate=48000").arg(seconds), "-ac", "2",
                       "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", source}) < 0) {
    std::fprintf(stderr, "could not make the source\n");
    return 1;
  }
  const ImportOutcome outcome = checkImportFile(source);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
    return 1;
  }
  Project project = makeNewProject();
  project.media.push_back(outcome.item);
  Clip clip;
  clip.id = QStringLiteral("v");
  clip.mediaId = outcome.item.id;
  clip.duration = qint64(seconds) * 30;
  project.sequence.videoTracks[0].clips.push_back(clip);
  clip.id = QStringLiteral("a");
  project.sequence.audioTracks[0].clips.push_back(clip);
  auto snapshot = std::make_shared<const Project>(project);

  ExportSettings settings;
  settings.preferHardware = false;
  settings.burnSubtitles = false;

  const QString cliOut = QDir(folder).filePath(QStringLiteral("cli.mp4"));
  const double cli = bench::runTimed(QStringLiteral("ffmpeg"),
                                     {"-y", "-v", "error", "-i", source, "-c:v", "libx264", "-preset", "medium", "-crf",
                                      "20", "-g", "60", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                                      "-movflags", "+faststart", cliOut});
  bench::printNote(QStringLiteral("%1 s of 1080p30, libx264 medium CRF 20 + AAC 192k, smart rendering off").arg(seconds));

  for (const bool direct : {true, false}) {
    settings.outputPath = QDir(folder).filePath(direct ? QStringLiteral("direct.mp4") : QStringLiteral("composited.mp4"));
    ExportRun run(snapshot, settings);
    // The source has closed groups of pictures: left on, smart rendering would copy every packet.
    run.allowSmartRendering = false;
    ExportHooks hooks;
    if (!direct) hooks.makeRenderer = [] { return makeCompositorRenderer(); };  // a renderer seam turns direct decoding off
    run.hooks = &hooks;
    QElapsedTimer timer;
    timer.start();
    const ExportResult result = runExport(run, {});
    const double ours = timer.nsecsElapsed() / 1e9;
    if (result.ok && result.copiedFrames != 0) {
      std::fprintf(stderr, "the export copied %lld frames unchanged: that is a packet copy, not an encode; stopping\n",
                   static_cast<long long>(result.copiedFrames));
      return 1;
    }
    bench::Row row;
    row.name = direct ? QStringLiteral("export encode, direct decoding") : QStringLiteral("export encode, composited");
    row.unit = QStringLiteral("s");
    row.figure = ours;
    row.peer(QStringLiteral("ffmpeg CLI medium CRF 20"), cli, 1.05);
    if (!result.ok) row.failure = QStringLiteral("the export failed: ") + result.message;
    if (direct)
      row.why(QStringLiteral("decoding, conversion to the encoder's pictures and the encode run as one pipeline; the "
                             "tool overlaps them across threads"));
    else
      row.noGoal = QStringLiteral("every frame composited at full size before the encode; printed beside the direct run");
    bench::printRow(options, row);
  }
  return bench::finishBench();
}
