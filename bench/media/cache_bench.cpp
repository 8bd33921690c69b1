// The media caches on noisy 1080p H.264 made by the ffmpeg tool (the pictures checked before encoding), each figure beside its peer timed in the
// same run: posters and filmstrips per second (peer: an ffmpeg select/scale/tile graph), proxy frames
// per second (peer: ffmpeg scale=-2:540, libx264 veryfast crf 23 g 6, goal >= 0.8x), computeWaveform per
// hour of 48 kHz stereo (peer: ffmpeg to 16 kHz f32 into a max-of-160 reducer, goal <= 1.2x) and
// peakBetween over 1000 columns of a one-hour waveform (goal < 2 ms).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
#include "media/ffmpeg_compat.h"
#include "media/media_import_queue.h"
#include "media/proxy_manager.h"
#include "media/thumbnail_cache.h"
#include "media/waveform_cache.h"

namespace {

// Runs the tool to its end and returns true on exit code 0. "-y" lets a repeated run overwrite its
// earlier file, and "-loglevel error" keeps progress lines out. Standard output is handed back
// through `output` when given; a tool that can't start leaves it untouched. Timed callers
// therefore pay for starting the process as well as for its work.
bool ffmpeg(const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-loglevel", "error"} + arguments);
  if (!process.waitForStarted()) return false;
  QByteArray out;
  // Output is drained while the tool runs; a wait that brings nothing ends after 50 ms and the
  // state is looked at again.
  while (process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(50);
    out += process.readAllStandardOutput();
  }
  process.waitForFinished();
  // Picks up whatever arrived between the loop's last read and the exit, so the tail of the
  // samples isn't lost.
  out += process.readAllStandardOutput();
  if (output) *output = out;
  return process.exitCode() == 0;
}

// Reads the timer without stopping it, so callers restart it before the next measurement.
double seconds(const QElapsedTimer& timer) {
  return timer.nsecsElapsed() / 1e9;
}

void print(const kd::bench::BenchOptions& options, const QString& name, const QString& unit, kd::bench::Better better,
           double figure, const QString& peerName, double peer, double goal, const QString& why) {
  kd::bench::Row row;
  row.name = name;
  row.unit = unit;
  row.better = better;
  row.figure = figure;
  // A peer of zero or less is passed as -1, the same value the smart export bench passes when its
  // floors did not run.
  row.peer(peerName, peer > 0 ? peer : -1, goal);
  row.why(why);
  kd::bench::printRow(options, row);
}

// The test media: noisy 1080p H.264 and 48 kHz stereo sound, both imported.
struct Media {
  QString video;
  QString sound;
  // Lengths asked of the tool, not measured afterwards: timeProxy derives the peer's frame count
  // from the first, timeWaveform its scale to an hour from the second.
  int videoSeconds = 0;
  int soundSeconds = 0;
  // Set only after both files pass the import check; their `info` is what the timed calls below
  // are given.
  kd::MediaItem item;
  kd::MediaItem wav;
};

bool makeMedia(const kd::bench::BenchOptions& options, const QTemporaryDir& dir, Media* media) {
  media->video = dir.filePath(QStringLiteral("hd.mp4"));
  media->sound = dir.filePath(QStringLiteral("sound.wav"));
  media->videoSeconds = options.quick ? 2 : 10;
  media->soundSeconds = options.quick ? 60 : 600;
  const QString noisy =
      kd::bench::noisySourceGraph(QStringLiteral("testsrc2"), QSize(1920, 1080)) + QStringLiteral(",format=yuv420p");
  // The generated sources have no end of their own, so "-t" bounds each file. The sound is made
  // only if the video succeeded.
  if (!ffmpeg({"-f", "lavfi", "-i", noisy, "-t", QString::number(media->videoSeconds), "-c:v", "libx264", "-preset",
               "veryfast", media->video}) ||
      !ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t",
               QString::number(media->soundSeconds), "-c:a", "pcm_s16le", media->sound})) {
    std::fprintf(stderr, "the ffmpeg tool could not make the test media\n");
    return false;
  }
  kd::bench::SourceFrames source;
  if (!kd::bench::preparedSource(dir.path(), QStringLiteral("testsrc2"), QSize(1920, 1080), 2, &source)) return false;
  const kd::ImportOutcome imported = kd::checkImportFile(media->video);
  const kd::ImportOutcome wav = kd::checkImportFile(media->sound);
  if (!imported.ok || !wav.ok) return false;
  media->item = imported.item;
  media->wav = wav.item;
  return true;
}

// Posters and filmstrips.
void timeThumbnails(const kd::bench::BenchOptions& options, const QTemporaryDir& dir, const Media& media) {
  const kd::MediaItem& item = media.item;
  const int runs = options.runsOr(5);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < runs; ++i) kd::renderPosterThumbnail(item.path, 0, item.info);
  const double posters = runs / seconds(timer);
  timer.restart();
  // One process per poster, as a rate over the same number of runs: 5 runs in 0.5 s give 10 per
  // second. "-ss" stands before "-i", so the tool seeks in the input instead of decoding up to 1
  // s.
  for (int i = 0; i < runs; ++i)
    ffmpeg({"-ss", "1", "-i", media.video, "-frames:v", "1", "-vf", "scale=192:108",
            dir.filePath(QStringLiteral("peer.jpg"))});
  const double peerPosters = runs / seconds(timer);
  timer.restart();
  for (int i = 0; i < runs; ++i) kd::renderFilmstrip(item.path, 0, item.info);
  const double strips = runs / seconds(timer);
  timer.restart();
  // Keeps frames 0, 30, 60 and so on, and tiles ten of them into one picture. At 30 frames per
  // second the 10 s clip fills the strip; the 2 s quick clip supplies only two.
  for (int i = 0; i < runs; ++i)
    ffmpeg({"-i", media.video, "-vf", "select='not(mod(n\\,30))',scale=96:54,tile=10x1", "-frames:v", "1",
            dir.filePath(QStringLiteral("strip.jpg"))});
  const double peerStrips = runs / seconds(timer);
  const auto higher = kd::bench::Better::Higher;
  print(options, QStringLiteral("posters"), QStringLiteral("1/s"), higher, posters, QStringLiteral("ffmpeg seek+scale"),
        peerPosters, 1.0, QStringLiteral("the decoder opens the file and seeks for each poster"));
  print(options, QStringLiteral("filmstrips"), QStringLiteral("1/s"), higher, strips,
        QStringLiteral("ffmpeg select/scale/tile"), peerStrips, 1.0,
        QStringLiteral("ten frames decoded forward through the clip (seeking only across far gaps), the "
                       "unreferenced frames before each left out; the peer decodes every frame once"));
}

void timeProxy(const kd::bench::BenchOptions& options, const QTemporaryDir& dir, const Media& media) {
  QElapsedTimer timer;
  timer.start();
  QString error;
  int frames = 0;
  kd::ProxyManager::transcode(media.item, 540, dir.filePath(QStringLiteral("proxy.mp4")),
                              [&](int done, int) { frames = done; return true; }, &error);
  const double proxyFps = frames / seconds(timer);
  timer.restart();
  ffmpeg({"-i", media.video, "-vf", "scale=-2:540", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-g", "6",
          "-an", dir.filePath(QStringLiteral("peer.mp4"))});
  // The peer's frames are counted from the length at 30 per second: 300 for 10 s, 60 when quick.
  const double peerFps = media.videoSeconds * 30 / seconds(timer);
  print(options, QStringLiteral("proxy frames"), QStringLiteral("frames/s"), kd::bench::Better::Higher, proxyFps,
        QStringLiteral("ffmpeg scale=-2:540 libx264 veryfast crf 23 g 6"), peerFps, 0.8,
        QStringLiteral("decoding and encoding alternate on one thread"));
}

// Waveforms: ten minutes of sound, scaled to an hour.
void timeWaveform(const kd::bench::BenchOptions& options, const Media& media) {
  kd::Waveform waveform;
  QElapsedTimer timer;
  timer.start();
  kd::computeWaveform(media.sound, media.wav.info.durationUs, waveform);
  // 600 s of sound gives a factor of 6, the quick 60 s a factor of 60. Fixed costs such as opening
  // the file are multiplied too, so they weigh more in a quick run.
  const double hourFactor = 3600.0 / media.soundSeconds;
  const double ours = seconds(timer) * hourFactor;
  // The peer's time covers both the tool's run and the reduction below.
  timer.restart();
  QByteArray pcm;
  ffmpeg({"-i", media.sound, "-ac", "2", "-ar", "16000", "-f", "f32le", "-"}, &pcm);
  // Points into `pcm`, which must stay alive and unmodified while the samples are read.
  const float* samples = reinterpret_cast<const float*>(pcm.constData());
  const qsizetype count = pcm.size() / qsizetype(sizeof(float));
  std::vector<std::uint8_t> peers;
  // The samples are interleaved stereo, so 160 floats are 80 per channel, or 5 ms at 16 kHz. A
  // last block shorter than 160 is dropped.
  for (qsizetype block = 0; block + 160 <= count; block += 160) {
    float m = 0;
    for (int i = 0; i < 160; ++i) m = std::max(m, std::fabs(samples[block + i]));
    // Full scale and above become 255, so a peak over 1 can't wrap in the byte; 0.5 gives 127.5,
    // rounded to 128.
    peers.push_back(std::uint8_t(m < 1 ? lroundf(m * 255) : 255));
  }
  const double peer = seconds(timer) * hourFactor;
  print(options, QStringLiteral("computeWaveform per hour of 48 kHz stereo"), QStringLiteral("s"),
        kd::bench::Better::Lower, ours, QStringLiteral("ffmpeg to 16 kHz f32 + max-of-160 reducer"), peer, 1.2,
        QStringLiteral("the whole file decoded and resampled before the peaks are taken"));
}

// peakBetween for one repaint of a 1000-pixel clip of an hour.
void timePeakBetween(const kd::bench::BenchOptions& options) {
  kd::Waveform hour;
  // One hour at 5 ms per peak: 3600 s / 0.005 s.
  hour.peaks.resize(720000);
  // 7919 is odd, so the values run through all 256 bytes before repeating: 0, 239, 222 and so on.
  for (size_t i = 0; i < hour.peaks.size(); ++i) hour.peaks[i] = std::uint8_t((i * 7919) % 256);
  hour.coveredUs = qint64(hour.peaks.size()) * 5000;
  QElapsedTimer timer;
  timer.start();
  float sum = 0;
  // 3.6 s per column, or 720 peaks. The LL matters: 3600 * 1000000 doesn't fit a 32-bit int.
  const qint64 columnUs = 3600LL * 1000000 / 1000;
  // Each column starts where the previous one ends, and the last ends exactly at `coveredUs`.
  for (int column = 0; column < 1000; ++column) sum += hour.peakBetween(column * columnUs, (column + 1) * columnUs);
  kd::bench::Row row;
  row.name = QStringLiteral("peakBetween, 1000 columns of a one-hour clip");
  row.figure = timer.nsecsElapsed() / 1e6;
  row.limit(QStringLiteral("2 ms"), 2);
  row.why(QStringLiteral("each column scans its share of the 720000 peaks"));
  // Printing the sum gives the loop a visible result, so the optimiser can't discard the work
  // being timed.
  row.note = QStringLiteral("checksum %1").arg(sum, 0, 'f', 1);
  kd::bench::printRow(options, row);
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_media_caches");
  QCoreApplication application(argc, argv);
  // Quiets the libraries inside this process; the tool gets its own "-loglevel".
  av_log_set_level(AV_LOG_ERROR);
  // Holds every file the timings read and write, so it must outlive them; the folder is removed
  // when main returns.
  QTemporaryDir dir;
  Media media;
  if (!makeMedia(options, dir, &media)) return 1;
  timeThumbnails(options, dir, media);
  timeProxy(options, dir, media);
  timeWaveform(options, media);
  timePeakBetween(options);
  return kd::bench::finishBench();
}
