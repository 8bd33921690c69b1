// Smart rendering against a full re-encode of the same timeline at the same settings, in one run: a
// 1080p30 camera-like file (libx264 High, closed groups of 30, one B-frame) cut once, with a 2 s title
// over the middle. Goals: the unchanged stretches copied and checked at least 20 x faster than encoding
// them, measured as a smart export of the same cut without the title (every group copied) beside the
// full re-encode, per copied frame; the whole smart export at most 1.25 x its floors, the tool's
// threaded decode of the written file and its AAC encode of the range. The copied packets must equal
// the source's (framemd5). The four phases of the smart check are the "smart check:" lines of the dev
// log on standard error.
//
// Usage: bench_export_smart [--condition A|B] [--quick] [seconds]   (default 60; 6 when quick)

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>

#include "bench/support/bench_row.h"
#include "bench/support/bench_timing.h"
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

struct Exports {
  Timed smart;      // the titled cut, smart
  Timed full;       // the titled cut, fully re-encoded
  Timed allCopied;  // the cut without the title, smart: every group copied
};

// The tool's runs beside the exports, in seconds (negative where one failed).
struct Floors {
  double copy = 0;          // ffmpeg -c copy of the first stretch
  double decode = 0;        // threaded decode of the smart file
  double copiedDecode = 0;  // threaded decode of the file with every group copied
  double cameraDecode = 0;  // threaded decode of the camera
  double sound = 0;         // AAC encode of the range
  bool ran() const { return decode >= 0 && copiedDecode >= 0 && cameraDecode >= 0 && sound >= 0; }
};

// A 1080p30 camera-like file with closed groups of 30 and one B-frame, checked as an import checks it.
bool makeCamera(const QString& source, int seconds, MediaItem* item) {
  if (bench::runTimed(QStringLiteral("ffmpeg"),
                      {"-y", "-v", "error", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                       QStringLiteral("sine=frequency=440:duration=%1:sample_rate=48000").arg(seconds), "-ac", "2",
                       "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-g", "30", "-keyint_min", "30",
                       "-sc_threshold", "0", "-bf", "1", "-x264-params", "open-gop=0", "-pix_fmt", "yuv420p",
                       "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac",
                       source}) < 0) {
    std::fprintf(stderr, "could not make the camera file\n");
    return false;
  }
  const ImportOutcome outcome = checkImportFile(source);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
    return false;
  }
  *item = outcome.item;
  return true;
}

// The camera cut once at a third (both halves still one clip each), picture and sound.
Project cutProject(const MediaItem& camera, qint64 frames) {
  Project project = makeNewProject();
  project.media.push_back(camera);
  const qint64 cut = frames / 3 / kRate * kRate;
  for (const auto& [id, start, length] : {std::tuple{"a", qint64(0), cut}, std::tuple{"b", cut, frames - cut}}) {
    Clip clip;
    clip.id = QString::fromLatin1(id);
    clip.mediaId = camera.id;
    clip.start = start;
    clip.duration = length;
    clip.sourceInUs = start * 1000000 / kRate;
    project.sequence.videoTracks[0].clips.push_back(clip);
    clip.id += QStringLiteral("-sound");
    project.sequence.audioTracks[0].clips.push_back(clip);
  }
  return project;
}

// A 2 s title over the middle, on a track of its own.
bool addTitle(Project* project, qint64 titleStart) {
  project->sequence.addTrack(TrackKind::Video);
  TextStyle style;
  style.text = QStringLiteral("Over the middle");
  QString error;
  if (ops::addTextClip(project->sequence, 1, titleStart, 2 * kRate, style, &error).isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
  }
  return true;
}

bool runExports(const Project& titled, const Project& untitled, const QDir& folder, Exports* out) {
  ExportSettings settings;
  settings.preferHardware = false;
  settings.outputPath = folder.filePath(QStringLiteral("smart.mp4"));
  out->smart = exportTimed(titled, settings, true);
  settings.outputPath = folder.filePath(QStringLiteral("full.mp4"));
  out->full = exportTimed(titled, settings, false);
  settings.outputPath = folder.filePath(QStringLiteral("copied.mp4"));
  out->allCopied = exportTimed(untitled, settings, true);
  if (!out->smart.result.ok || !out->full.result.ok || !out->allCopied.result.ok) {
    std::fprintf(stderr, "export failed: %s %s %s\n", qPrintable(out->smart.result.message),
                 qPrintable(out->full.result.message), qPrintable(out->allCopied.result.message));
    return false;
  }
  return true;
}

// How many of the smart file's copied packets equal the camera's (the encoded groups of the title
// left out).
struct PacketCheck {
  int equal = 0;
  int compared = 0;
};

PacketCheck comparePackets(const QString& written, const QString& source, qint64 titleStart) {
  const QStringList ours = packetHashes(written);
  const QStringList original = packetHashes(source);
  const qint64 encodedFrom = titleStart / kRate * kRate;
  const qint64 encodedTo = (titleStart + 2 * kRate + kRate - 1) / kRate * kRate;
  PacketCheck check;
  for (qint64 i = 0; i < std::min(ours.size(), original.size()); ++i) {
    if (i >= encodedFrom && i < encodedTo) continue;
    ++check.compared;
    check.equal += ours[i] == original[i];
  }
  return check;
}

double toolDecode(const QString& path) {
  return bench::runTimed(QStringLiteral("ffmpeg"), {"-v", "error", "-threads", QString::number(bench::processorCount()),
                                                    "-i", path, "-map", "0:v", "-f", "null", "-"});
}

// The floors of a smart export: the tool's threaded decode of the written file (the check decodes it
// all) and its AAC encode of the range (the sound is encoded again). Beside them, what the program's
// check and the title add: the check's samples (the first and last frame of every copied group as the
// timeline renders it) decode the camera's copied groups once more, and the title's groups are
// encoded.
void measureFloors(const Exports& exports, const QString& source, int seconds, Floors* floors) {
  floors->decode = toolDecode(exports.smart.result.outputPath);
  floors->copiedDecode = toolDecode(exports.allCopied.result.outputPath);
  floors->cameraDecode = toolDecode(source);
  floors->sound =
      bench::runTimed(QStringLiteral("ffmpeg"), {"-v", "error", "-i", source, "-map", "0:a", "-t", QString::number(seconds),
                                                 "-c:a", "aac", "-b:a", "192k", "-f", "null", "-"});
}

// Per copied frame: the export with every group copied, and the full re-encode.
void printStretchesRow(const bench::BenchOptions& options, const Exports& exports, const Floors& floors, double share) {
  const Timed& full = exports.full;
  const Timed& allCopied = exports.allCopied;
  bench::Row stretches;
  stretches.name = QStringLiteral("smart export: the unchanged stretches copied and checked");
  stretches.unit = QStringLiteral("s");
  stretches.figure = allCopied.seconds * share;
  stretches.peer(QStringLiteral("re-encoding them (their share of the full re-encode)"), full.seconds * share, 1.0 / 20);
  const double stretchFloor = (floors.copiedDecode + floors.sound) * share;
  stretches.why(QStringLiteral("the check decodes the whole written file and the sound is encoded again: the tool's "
                               "threaded decode and AAC encode of them alone take %1 s, %2x faster than encoding them "
                               "at most; the check's samples decode every copied group of the camera once more (tool: "
                               "%3 s); the copy itself is %4 s (ffmpeg -c copy of the first stretch)")
                    .arg(stretchFloor, 0, 'f', 2)
                    .arg(full.seconds * share / std::max(1e-3, stretchFloor), 0, 'f', 1)
                    .arg(floors.cameraDecode * share, 0, 'f', 2)
                    .arg(floors.copy, 0, 'f', 3));
  stretches.note = QStringLiteral("%1x faster than encoding them").arg(full.seconds / allCopied.seconds, 0, 'f', 1);
  bench::printRow(options, stretches);
}

void printWholeRow(const bench::BenchOptions& options, const Exports& exports, const Floors& floors, double share,
                   qint64 encoded, qint64 frames) {
  const Timed& smart = exports.smart;
  const Timed& allCopied = exports.allCopied;
  const double perFrameFull = exports.full.seconds / frames;
  bench::Row whole;
  whole.name = QStringLiteral("smart export, whole");
  whole.unit = QStringLiteral("s");
  whole.figure = smart.seconds;
  whole.peer(QStringLiteral("floors: tool decode of the written file + AAC encode of the range"),
             floors.ran() ? floors.decode + floors.sound : -1, 1.25);
  const double samplesDecode = floors.cameraDecode * share;
  const double allCopiedFloors = floors.copiedDecode + floors.sound;
  whole.why(QStringLiteral("the floors leave out two costs of the program's own rules: the check's samples decode the "
                           "camera's copied groups once more (tool: %1 s), and the title's groups are encoded one "
                           "packet per picture to fit between the camera's (this export less the one without the "
                           "title: %2 s; their share of the full re-encode: %3 s); without the title the export is "
                           "%4 s, %5x the floors of its own file (%6 s)")
                .arg(samplesDecode, 0, 'f', 2)
                .arg(smart.seconds - allCopied.seconds, 0, 'f', 2)
                .arg(perFrameFull * double(encoded), 0, 'f', 2)
                .arg(allCopied.seconds, 0, 'f', 2)
                .arg(allCopied.seconds / std::max(1e-3, allCopiedFloors), 0, 'f', 2)
                .arg(allCopiedFloors, 0, 'f', 2));
  whole.note = QStringLiteral("%1x a full re-encode").arg(smart.seconds / exports.full.seconds, 0, 'f', 2);
  bench::printRow(options, whole);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::BenchOptions options = bench::startBench(argc, argv, "bench_export_smart");
  QGuiApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const int seconds = std::max(6, int(options.restNumber(0, options.quick ? 6 : 60)));
  const qint64 frames = qint64(seconds) * kRate;
  const QDir folder(bench::scratchFolder());
  const QString source = folder.filePath(QStringLiteral("camera.mp4"));
  MediaItem camera;
  if (!makeCamera(source, seconds, &camera)) return 1;

  Project project = cutProject(camera, frames);
  const Project untitled = project;  // the same cut without the title: every group is copied
  const qint64 titleStart = frames / 2 - kRate;
  if (!addTitle(&project, titleStart)) return 1;
  Exports exports;
  if (!runExports(project, untitled, folder, &exports)) return 1;

  const qint64 copied = exports.smart.result.copiedFrames;
  const qint64 encoded = frames - copied;
  Floors floors;
  const double firstEncoded = double(titleStart / kRate * kRate) / kRate;
  floors.copy = bench::runTimed(QStringLiteral("ffmpeg"), {"-y", "-v", "error", "-t", QString::number(firstEncoded),
                                                           "-i", source, "-c", "copy",
                                                           folder.filePath(QStringLiteral("peer.mp4"))});
  const PacketCheck packets = comparePackets(exports.smart.result.outputPath, source, titleStart);
  measureFloors(exports, source, seconds, &floors);
  const double share = double(copied) / double(frames);
  bench::printNote(QStringLiteral("%1 s of 1080p30 camera, cut once, a 2 s title over the middle; %2 of %3 frames copied; "
                                  "full re-encode %4 s; every group copied (no title) %5 s; tool decode of the written "
                                  "file %6 s, of the camera %7 s; tool AAC encode %8 s")
                       .arg(seconds)
                       .arg(copied)
                       .arg(frames)
                       .arg(exports.full.seconds, 0, 'f', 2)
                       .arg(exports.allCopied.seconds, 0, 'f', 2)
                       .arg(floors.decode, 0, 'f', 2)
                       .arg(floors.cameraDecode, 0, 'f', 2)
                       .arg(floors.sound, 0, 'f', 2));
  printStretchesRow(options, exports, floors, share);
  printWholeRow(options, exports, floors, share, encoded, frames);
  bench::printNote(QStringLiteral("framemd5 of the copied packets: %1 of %2 equal to the source's")
                       .arg(packets.equal)
                       .arg(packets.compared));
  if (packets.equal != packets.compared || packets.compared == 0) {
    std::fprintf(stderr, "the copied packets differ from the source's\n");
    return 1;
  }
  return bench::finishBench();
}
