// Smart rendering against a full re-encode of the same timeline at the same settings, in one run: a
// 1080p30 camera-like file (libx264 High, closed groups of 30, one B-frame) cut once, with a 2 s title
// over the middle. Goal: the unchanged stretches at least 20 x faster than encoding them, with the
// copied packets equal to the source's (framemd5). The peer is `ffmpeg -c copy` of the same groups.
// The four phases of the smart check are the "smart check:" lines of the dev log on standard error.
//
// Usage: bench_export_smart [seconds]   (default 60)

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>

#include "bench_tools.h"
#include "export/export_run.h"
#include "media/ffmpeg_compat.h"
#include "media/media_import_queue.h"
#include "model/new_clips.h"
#include "model/project.h"

using namespace kd;

namespace {

constexpr int kRate = 30;

// framemd5 of the file's video packets as they are, without decoding.
QStringList packetHashes(const QString& path) {
  QProcess tool;
  tool.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"});
  tool.waitForFinished(-1);
  QStringList hashes;
  for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
    if (!line.startsWith('#') && !line.trimmed().isEmpty()) hashes << QString::fromLatin1(line.split(',').last().trimmed());
  return hashes;
}

struct Timed {
  ExportResult result;
  double seconds = 0;
};

Timed exportTimed(const Project& project, const ExportSettings& settings, bool smart) {
  ExportRun run(std::make_shared<const Project>(project), settings);
  run.allowSmartRendering = smart;
  QElapsedTimer timer;
  timer.start();
  Timed timed{runExport(run, {}), 0};
  timed.seconds = timer.nsecsElapsed() / 1e9;
  return timed;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");  // titles need fonts
  QGuiApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const int seconds = argc > 1 ? std::max(6, atoi(argv[1])) : 60;
  const qint64 frames = qint64(seconds) * kRate;
  const QDir folder(bench::scratchFolder());
  const QString source = folder.filePath(QStringLiteral("camera.mp4"));
  if (bench::runTimed(QStringLiteral("ffmpeg"),
                      {"-y", "-v", "error", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                       QStringLiteral("sine=frequency=440:duration=%1:sample_rate=48000").arg(seconds), "-ac", "2",
                       "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-g", "30", "-keyint_min", "30",
                       "-sc_threshold", "0", "-bf", "1", "-x264-params", "open-gop=0", "-pix_fmt", "yuv420p",
                       "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac",
                       source}) < 0) {
    std::fprintf(stderr, "could not make the camera file\n");
    return 1;
  }
  const ImportOutcome outcome = checkImportFile(source);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
    return 1;
  }

  // Cut once at a third (both halves still one clip each), a 2 s title over the middle.
  Project project = makeNewProject();
  project.media.push_back(outcome.item);
  const qint64 cut = frames / 3 / kRate * kRate;
  for (const auto& [id, start, length] : {std::tuple{"a", qint64(0), cut}, std::tuple{"b", cut, frames - cut}}) {
    Clip clip;
    clip.id = QString::fromLatin1(id);
    clip.mediaId = outcome.item.id;
    clip.start = start;
    clip.duration = length;
    clip.sourceInUs = start * 1000000 / kRate;
    project.sequence.videoTracks[0].clips.push_back(clip);
    clip.id += QStringLiteral("-sound");
    project.sequence.audioTracks[0].clips.push_back(clip);
  }
  project.sequence.addTrack(TrackKind::Video);
  TextStyle style;
  style.text = QStringLiteral("Over the middle");
  QString error;
  const qint64 titleStart = frames / 2 - kRate;
  if (ops::addTextClip(project.sequence, 1, titleStart, 2 * kRate, style, &error).isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }

  ExportSettings settings;
  settings.preferHardware = false;
  settings.outputPath = folder.filePath(QStringLiteral("smart.mp4"));
  const Timed smart = exportTimed(project, settings, true);
  settings.outputPath = folder.filePath(QStringLiteral("full.mp4"));
  const Timed full = exportTimed(project, settings, false);
  if (!smart.result.ok || !full.result.ok) {
    std::fprintf(stderr, "export failed: %s %s\n", qPrintable(smart.result.message), qPrintable(full.result.message));
    return 1;
  }

  // The copied frames are the whole groups outside the title; the peer copies those packets alone.
  const qint64 copied = smart.result.copiedFrames;
  const qint64 encoded = frames - copied;
  const double perFrameFull = full.seconds / frames;
  const double encodedShare = perFrameFull * encoded;  // what the encoded groups cost in either export
  const double copiedTime = std::max(1e-3, smart.seconds - encodedShare);
  const QString peerOut = folder.filePath(QStringLiteral("peer.mp4"));
  const double firstEncoded = double(titleStart / kRate * kRate) / kRate;
  const double peer = bench::runTimed(QStringLiteral("ffmpeg"), {"-y", "-v", "error", "-t", QString::number(firstEncoded),
                                                                 "-i", source, "-c", "copy", peerOut});

  const QStringList written = packetHashes(smart.result.outputPath);
  const QStringList original = packetHashes(source);
  const qint64 encodedFrom = titleStart / kRate * kRate;
  const qint64 encodedTo = (titleStart + 2 * kRate + kRate - 1) / kRate * kRate;
  int equal = 0, compared = 0;
  for (qint64 i = 0; i < std::min(written.size(), original.size()); ++i) {
    if (i >= encodedFrom && i < encodedTo) continue;
    ++compared;
    equal += written[i] == original[i];
  }

  std::printf("%d s of 1080p30 camera, cut once, a 2 s title over the middle:\n", seconds);
  std::printf("  full re-encode: %.2f s\n", full.seconds);
  std::printf("  smart:          %.2f s (%.1f x faster), %lld of %lld frames copied\n", smart.seconds,
              full.seconds / smart.seconds, static_cast<long long>(copied), static_cast<long long>(frames));
  std::printf("  unchanged stretches: %.2f s copied and checked against %.2f s to encode them: %.1f x (goal 20 x)\n",
              copiedTime, perFrameFull * copied, perFrameFull * copied / copiedTime);
  std::printf("  peer ffmpeg -c copy of the first stretch (%.0f s): %.3f s\n", firstEncoded, peer);
  std::printf("  framemd5 of the copied packets: %d of %d equal to the source's\n", equal, compared);
  return equal == compared && compared > 0 ? 0 : 1;
}
