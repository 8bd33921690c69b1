// The export passes beside the ffmpeg tool in the same run, on a 1080p30 camera-like source with sound:
//  1. a three-layer composite (a crossfade between two clips, a scaled picture-in-picture and a
//     title over them) against ffmpeg's xfade + scale + overlay graph; goal: real time or better on
//     8 cores;
//  2. the loudness passes of a WAV export against loudnorm's two passes;
//  3. the file-size loop's final size and pass count against ffmpeg's two-pass encode at the same
//     bitrate.
//
// Usage: bench_export_passes [seconds]   (default 20)

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <thread>

#include "bench_tools.h"
#include "export/export_run.h"
#include "export/export_rules.h"
#include "media/ffmpeg_compat.h"
#include "media/media_import_queue.h"
#include "model/project.h"

using namespace kd;

namespace {

constexpr int kRate = 30;

struct Timed {
  ExportResult result;
  double seconds = 0;
  int passes = 0;
};

Timed exportTimed(const Project& project, const ExportSettings& settings) {
  ExportRun run(std::make_shared<const Project>(project), settings);
  Timed timed;
  qint64 last = -1;
  QElapsedTimer timer;
  timer.start();
  timed.result = runExport(run, [&](const ExportProgress& p) {
    if (p.framesDone < last || last < 0) ++timed.passes;  // every pass reports from frame 1 again
    last = p.framesDone;
  });
  timed.seconds = timer.nsecsElapsed() / 1e9;
  return timed;
}

Clip mediaClip(const QString& id, const MediaItem& media, qint64 start, qint64 duration, qint64 sourceFrame) {
  Clip clip;
  clip.id = id;
  clip.mediaId = media.id;
  clip.start = start;
  clip.duration = duration;
  clip.sourceInUs = sourceFrame * 1000000 / kRate;
  return clip;
}

Track videoTrack(const QString& id) {
  Track track;
  track.id = id;
  track.kind = TrackKind::Video;
  track.name = id;
  return track;
}

void report(const char* what, const Timed& ours, double peer, const char* peerName) {
  std::printf("  %-34s Kadrelino %.2f s, %s %.2f s (%.2f x)%s\n", what, ours.seconds, peerName, peer,
              peer > 0 ? ours.seconds / peer : 0.0,
              ours.result.ok ? "" : qPrintable(QStringLiteral(" FAILED: ") + ours.result.message));
}

// loudnorm's measuring pass, then the pass that applies the measured values.
double loudnormTwoPass(const QString& source, const QString& output) {
  QString log;
  const double first = bench::runTimed(
      QStringLiteral("ffmpeg"),
      {"-y", "-hide_banner", "-nostats", "-i", source, "-vn", "-af", "loudnorm=I=-14:TP=-1:LRA=11:print_format=json",
       "-f", "null", "-"},
      &log);
  if (first < 0) return -1;
  const int open = log.lastIndexOf(QLatin1Char('{'));
  const QJsonObject m = QJsonDocument::fromJson(log.mid(open).toUtf8()).object();
  const QString filter =
      QStringLiteral("loudnorm=I=-14:TP=-1:LRA=11:measured_I=%1:measured_TP=%2:measured_LRA=%3:measured_thresh=%4:"
                     "offset=%5:linear=true")
          .arg(m.value("input_i").toString(), m.value("input_tp").toString(), m.value("input_lra").toString(),
               m.value("input_thresh").toString(), m.value("target_offset").toString());
  const double second = bench::runTimed(
      QStringLiteral("ffmpeg"),
      {"-y", "-v", "error", "-i", source, "-vn", "-af", filter, "-ar", "48000", "-c:a", "pcm_s16le", output});
  return second < 0 ? -1 : first + second;
}

// What the three passes share: the source, its item and the timeline's length.
struct Source {
  QDir folder;
  QString path;
  MediaItem media;
  int seconds = 0;
  qint64 frames = 0;
};

// A 1080p30 source with sound, twice as long as the timeline so both sides of the crossfade have
// handles, checked as an import checks it.
bool makeSource(Source* source) {
  if (bench::runTimed(QStringLiteral("ffmpeg"),
                      {"-y", "-v", "error", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(source->seconds * 2), "-f",
                       "lavfi", "-i",
                       QStringLiteral("sine=frequency=440:duration=%1:sample_rate=48000").arg(source->seconds * 2),
                       "-af", "volume=-8dB", "-ac", "2", "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-c:a",
                       "aac", source->path}) < 0) {
    std::fprintf(stderr, "could not make the source\n");
    return false;
  }
  const ImportOutcome outcome = checkImportFile(source->path);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
    return false;
  }
  source->media = outcome.item;
  return true;
}

// The source's sound over the whole timeline.
Clip soundClip(const Source& source) { return mediaClip(QStringLiteral("s"), source.media, 0, source.frames, 0); }

// The video settings of the composite and the size target.
ExportSettings videoSettings() {
  ExportSettings settings;
  settings.preferHardware = false;
  settings.burnSubtitles = false;
  return settings;
}

// Three layers: A crossfades into B on V1, a picture-in-picture on V2, a title on V3.
Project compositeProject(const Source& source) {
  const MediaItem& media = source.media;
  const qint64 frames = source.frames;
  Project composite = makeNewProject();
  composite.media.push_back(media);
  Sequence& sequence = composite.sequence;
  while (sequence.videoTracks.size() < 3)
    sequence.videoTracks.push_back(videoTrack(QStringLiteral("V%1").arg(sequence.videoTracks.size() + 1)));
  const qint64 half = frames / 2;
  sequence.videoTracks[0].clips.push_back(mediaClip(QStringLiteral("a"), media, 0, half, 0));
  sequence.videoTracks[0].clips.push_back(mediaClip(QStringLiteral("b"), media, half, frames - half, frames));
  Transition fade;
  fade.id = QStringLiteral("t");
  fade.from = QStringLiteral("a");
  fade.to = QStringLiteral("b");
  fade.duration = 30;
  sequence.videoTracks[0].transitions.push_back(fade);
  Clip pip = mediaClip(QStringLiteral("p"), media, 0, frames, source.seconds * kRate / 2);
  pip.transform.scaleX = pip.transform.scaleY = 0.35;
  pip.transform.positionX = 560;
  pip.transform.positionY = -300;
  sequence.videoTracks[1].clips.push_back(pip);
  Clip title;
  title.id = QStringLiteral("title");
  title.kind = ClipKind::Text;
  title.duration = frames;
  title.text.text = QStringLiteral("Summer trip");
  sequence.videoTracks[2].clips.push_back(title);
  sequence.audioTracks[0].clips.push_back(soundClip(source));
  return composite;
}

// 1. The three layers beside ffmpeg's xfade + scale + overlay graph (without the title).
Timed timeComposite(const Source& source) {
  ExportSettings settings = videoSettings();
  settings.outputPath = source.folder.filePath(QStringLiteral("composite.mp4"));
  const Timed layered = exportTimed(compositeProject(source), settings);
  const int seconds = source.seconds;
  const qint64 frames = source.frames;
  const qint64 half = frames / 2;
  const double fadeStart = double(half - 15) / kRate;
  const QString graph =
      QStringLiteral("[0:v]trim=0:%1,setpts=PTS-STARTPTS[a];[0:v]trim=%2:%3,setpts=PTS-STARTPTS[b];"
                     "[a][b]xfade=transition=fade:duration=1:offset=%4[ab];"
                     "[0:v]trim=%5:%6,setpts=PTS-STARTPTS,scale=672:378[p];[ab][p]overlay=1184:162[v]")
          .arg(double(half + 15) / kRate)
          .arg(double(frames - 15) / kRate)
          .arg(double(frames * 2 - half) / kRate)
          .arg(fadeStart)
          .arg(double(seconds) / 2)
          .arg(double(seconds) * 1.5);
  const double graphPeer = bench::runTimed(
      QStringLiteral("ffmpeg"),
      {"-y", "-v", "error", "-i", source.path, "-filter_complex", graph, "-map", "[v]", "-map", "0:a", "-t",
       QString::number(seconds), "-c:v", "libx264", "-preset", "medium", "-crf", "20", "-c:a", "aac", "-b:a", "192k",
       source.folder.filePath(QStringLiteral("composite-cli.mp4"))});
  report("three layers:", layered, graphPeer, "ffmpeg graph (no title)");
  std::printf("    %.2f x real time (goal 1.0 x or better on 8 cores)\n",
              layered.seconds > 0 ? seconds / layered.seconds : 0.0);
  return layered;
}

// 2. Loudness: a WAV export of the sound, evened out to -14 LUFS, and the same without.
Timed timeLoudness(const Source& source) {
  Project soundOnly = makeNewProject();
  soundOnly.media.push_back(source.media);
  soundOnly.sequence.audioTracks[0].clips.push_back(soundClip(source));
  ExportSettings wav;
  wav.container = QStringLiteral("wav");
  wav.audioCodec = QStringLiteral("pcm_s16le");
  wav.outputPath = source.folder.filePath(QStringLiteral("plain.wav"));
  const Timed plain = exportTimed(soundOnly, wav);
  wav.normalizeLoudness = true;
  wav.loudnessTarget = -14.0;
  wav.outputPath = source.folder.filePath(QStringLiteral("loud.wav"));
  const Timed loud = exportTimed(soundOnly, wav);
  const double loudnorm = loudnormTwoPass(source.path, source.folder.filePath(QStringLiteral("loudnorm.wav")));
  report("WAV evened out to -14 LUFS:", loud, loudnorm, "loudnorm two-pass");
  std::printf("    of which the loudness passes: %.2f s (the same WAV without: %.2f s); measured %.1f LUFS, gain %.1f dB\n",
              loud.seconds - plain.seconds, plain.seconds, loud.result.loudnessLufs, loud.result.loudnessGainDb);
  return loud;
}

// 3. A size target: the loop's passes and final size, and ffmpeg's two passes at the bitrate it would choose.
Timed timeSizeTarget(const Source& source) {
  const int seconds = source.seconds;
  Project single = makeNewProject();
  single.media.push_back(source.media);
  single.sequence.videoTracks[0].clips.push_back(mediaClip(QStringLiteral("v"), source.media, 0, source.frames, 0));
  single.sequence.audioTracks[0].clips.push_back(soundClip(source));
  ExportSettings sized = videoSettings();
  sized.bitrateMode = QStringLiteral("size");
  sized.targetSizeMB = std::max(2, seconds / 4);
  sized.outputPath = source.folder.filePath(QStringLiteral("sized.mp4"));
  const Timed looped = exportTimed(single, sized);
  const double targetBytes = sized.targetSizeMB * 1024.0 * 1024.0;
  const qint64 videoKbps = qint64(targetBytes * 8 / seconds / 1000) - sized.audioBitrateKbps;
  const QString twoPassOut = source.folder.filePath(QStringLiteral("twopass.mp4"));
  const QString passLog = source.folder.filePath(QStringLiteral("x264pass"));
  const QStringList common{"-i", source.path, "-t", QString::number(seconds), "-c:v", "libx264", "-preset", "medium",
                           "-b:v", QStringLiteral("%1k").arg(videoKbps), "-passlogfile", passLog};
  const double p1 = bench::runTimed(QStringLiteral("ffmpeg"),
                                    QStringList{"-y", "-v", "error"} + common + QStringList{"-pass", "1", "-an", "-f", "mp4", "/dev/null"});
  const double p2 = bench::runTimed(QStringLiteral("ffmpeg"),
                                    QStringList{"-y", "-v", "error"} + common +
                                        QStringList{"-pass", "2", "-c:a", "aac", "-b:a", "192k", twoPassOut});
  report(qPrintable(QStringLiteral("size target %1 MB:").arg(sized.targetSizeMB)), looped, p1 < 0 || p2 < 0 ? -1 : p1 + p2,
         "ffmpeg two-pass");
  std::printf("    Kadrelino: %d passes, %.2f MB; ffmpeg two-pass at %lld kbit/s: %.2f MB\n", looped.passes,
              QFileInfo(sized.outputPath).size() / 1048576.0, static_cast<long long>(videoKbps),
              QFileInfo(twoPassOut).size() / 1048576.0);
  if (!looped.result.sizeNote.isEmpty()) std::printf("    %s\n", qPrintable(looped.result.sizeNote));
  return looped;
}

}  // namespace

int main(int argc, char** argv) {
  // Titles need fonts, so a picture application; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  Source source;
  source.seconds = argc > 1 ? std::max(4, atoi(argv[1])) : 20;
  source.frames = qint64(source.seconds) * kRate;
  source.folder = QDir(bench::scratchFolder());
  source.path = source.folder.filePath(QStringLiteral("src.mp4"));
  if (!makeSource(&source)) return 1;
  std::printf("%d s at 1080p30 on %u threads:\n", source.seconds, std::thread::hardware_concurrency());
  const Timed layered = timeComposite(source);
  const Timed loud = timeLoudness(source);
  const Timed looped = timeSizeTarget(source);
  return layered.result.ok && loud.result.ok && looped.result.ok ? 0 : 1;
}
