/*
 * Makes noisy moving pictures with the ffmpeg tool, checks that they are fit to time on, and
 * measures operations and ffmpeg filters over them. conditionSource leads through preparedSource
 * to makeSourceFrames and checkSource; the result holds the same pictures twice, in memory for
 * medianOnFramesMs and as a raw file that ffmpeg reads as its input. Filter costs come from
 * ffmpegShareMs, which subtracts a baseline run from a run with the filter, and
 * shareOverEnoughFrames repeats that over more frames when the total is too short. A negative time
 * means a failed run and is passed up unchanged.
 */
#include "bench/support/bench_source.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/support/bench_row.h"
#include "bench/support/bench_timing.h"

namespace kd::bench {

// Compares whole 32-bit pixels, so other formats are converted first. A row of four pixels a a b b
// has three neighbour pairs, two of them equal, which gives 0.67.
double equalLeftNeighbourShare(const QImage& picture) {
  const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied || picture.format() == QImage::Format_RGB32 ||
                               picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Without a neighbour pair the division below would be by zero; 1.0 is the worst share, so
  // checkSource refuses such a picture.
  if (image.width() < 2 || image.height() < 1) return 1.0;
  qint64 equal = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 1; x < image.width(); ++x) equal += line[x] == line[x - 1] ? 1 : 0;
  }
  return static_cast<double>(equal) / (static_cast<double>(image.width() - 1) * image.height());
}

QString noisySourceGraph(const QString& pattern, QSize size) {
  QString graph = QStringLiteral("%1=s=1920x1080:r=30").arg(pattern);
  // Scaling goes before the noise, since scaling noisy pictures down would average some of the
  // noise away and make neighbours more alike.
  if (size != QSize(1920, 1080)) graph += QStringLiteral(",scale=%1:%2").arg(size.width()).arg(size.height());
  // The noise goes on full-resolution chroma: on 4:2:0 a dark pixel pair clips to the same black and
  // about 5 % of pixels equal their left neighbour, more than the check allows.
  return graph + QStringLiteral(",format=yuv444p,noise=alls=30:allf=t+u");
}

namespace {

// The first `count` pictures of the tool's output for `arguments` (before the output), as BGRA.
bool readFrames(const QStringList& arguments, const QString& rawPath, QSize size, int count,
                std::vector<QImage>* frames, QString* error) {
  QProcess ffmpeg;
  // The tool's own error messages go to this program's stderr, so the short text in *error need
  // not repeat them.
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                   arguments +
                   QStringList{QStringLiteral("-frames:v"), QString::number(count), QStringLiteral("-f"),
                               QStringLiteral("rawvideo"), rawPath});
  // The wait also returns false when the tool could not be started or is still running after 300
  // seconds.
  if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
    *error = QStringLiteral("the ffmpeg tool could not make the frames");
    return false;
  }
  QFile raw(rawPath);
  // Four bytes a pixel: a 1920 x 1080 frame takes 8,294,400 bytes, eight of them 66,355,200.
  // Widening before multiplying keeps the product out of int.
  const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 4;
  if (!raw.open(QIODevice::ReadOnly) || raw.size() < frameBytes * count) {
    *error = QStringLiteral("the frames are missing or short");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    // One read can fill the whole picture because rows of 32-bit pixels carry no padding. The
    // file's B, G, R, A byte order is that of the ARGB32 formats on a little-endian machine.
    if (raw.read(reinterpret_cast<char*>(frame.bits()), frameBytes) != frameBytes) {
      *error = QStringLiteral("the frames could not be read");
      return false;
    }
    frames->push_back(std::move(frame));
  }
  return true;
}

}  // namespace

// Clears the frames of an earlier use first. On failure *out may already hold the pattern, the
// path and some frames, so it should be used only after true.
bool makeSourceFrames(const QString& folder, const QString& pattern, QSize size, int count, SourceFrames* out,
                      QString* error) {
  out->pattern = pattern;
  out->size = size;
  out->frames.clear();
  out->rawPath = QStringLiteral("%1/%2-%3x%4.bgra").arg(folder, pattern).arg(size.width()).arg(size.height());
  // The noise graph ends in 4:4:4 YUV; this converts it to the four-byte pixels that readFrames
  // counts on.
  const QString graph = noisySourceGraph(pattern, size) + QStringLiteral(",format=bgra");
  if (!readFrames({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph}, out->rawPath, size, count,
                  &out->frames, error)) {
    *error = QStringLiteral("%1: %2").arg(pattern, *error);
    return false;
  }
  return true;
}

// Judges by the worst picture, not the average, so a single flat frame fails the whole source. An
// empty source counts as still.
bool checkSource(const SourceFrames& source) {
  double worst = 0;
  // One picture is a still however noisy: a run of at least two different frames is needed.
  bool moving = false;
  for (std::size_t i = 0; i < source.frames.size(); ++i) {
    worst = std::max(worst, equalLeftNeighbourShare(source.frames[i]));
    // One differing pair of successive frames is enough to count as moving.
    if (i > 0 && source.frames[i] != source.frames[i - 1]) moving = true;
  }
  const bool ok = !source.frames.empty() && worst < 0.02 && moving;
  QStringList faults;
  if (worst >= 0.02) faults << QStringLiteral("too flat");
  if (!moving) faults << QStringLiteral("still");
  const QString failure = QStringLiteral("FAILED, ") + faults.join(QStringLiteral(" and "));
  printNote(QStringLiteral("source check: %1 %2x%3, %4 frames; at most %5 % of pixels equal their "
                           "left neighbour (limit 2 %): %6")
                .arg(source.pattern)
                .arg(source.size.width())
                .arg(source.size.height())
                .arg(source.frames.size())
                .arg(worst * 100, 0, 'f', 2)
                .arg(ok ? QStringLiteral("ok") : failure));
  return ok;
}

bool preparedSource(const QString& folder, const QString& pattern, QSize size, int count, SourceFrames* out) {
  QString error;
  if (!makeSourceFrames(folder, pattern, size, count, out, &error)) {
    printNote(QStringLiteral("source check: FAILED, %1").arg(error));
    return false;
  }
  if (checkSource(*out)) return true;
  std::fprintf(stderr, "the source pictures are too flat to time on; stopping\n");
  return false;
}

bool conditionSource(const BenchOptions& options, const QString& folder, const QString& pattern, SourceFrames* out) {
  return preparedSource(folder, pattern, options.pictureSize(), options.quick ? 2 : 8, out);
}

// The source must hold at least one frame, as the index is taken modulo their number: with 8
// frames, run 9 uses frame 1. Fewer than one run is raised to one.
double medianOnFramesMs(const SourceFrames& source, int runs, const std::function<void(QImage&, int)>& op) {
  std::vector<double> times;
  for (int i = 0; i < std::max(1, runs); ++i) {
    // A deep copy keeps op's writes out of the source and spares the timed part the detach that a
    // shared picture would need on its first write.
    QImage picture = source.frames[static_cast<std::size_t>(i) % source.frames.size()].copy();
    QElapsedTimer timer;
    timer.start();
    op(picture, i);
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return median(std::move(times));
}

// The clock starts before the process does, so the figure includes the tool's start-up;
// ffmpegShareMs cancels that by subtraction.
double ffmpegWallMs(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")} + arguments);
  if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return -1;
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Raw video has no header, so size, pixel format and rate must be stated, and before -i to apply
// to this input. The endless loop means that the caller has to bound the output, as ffmpegShareMs
// does with -frames:v.
QStringList rawInputArguments(const SourceFrames& source) {
  return {QStringLiteral("-f"),           QStringLiteral("rawvideo"),
          QStringLiteral("-pix_fmt"),     QStringLiteral("bgra"),
          QStringLiteral("-s"),           QStringLiteral("%1x%2").arg(source.size.width()).arg(source.size.height()),
          QStringLiteral("-framerate"),   QStringLiteral("30"),
          QStringLiteral("-stream_loop"), QStringLiteral("-1"),
          QStringLiteral("-i"),           source.rawPath};
}

// Takes the lowest time of each graph separately, as other load can only add time. With baselines
// of 100 and 104 ms, graph runs of 160 and 150 ms and 10 frames, the result is (150 - 100) / 10 =
// 5 ms. The number of frames must be above zero.
double ffmpegShareMs(const std::vector<const SourceFrames*>& inputs, const QString& baseline, const QString& graph,
                     int frames, int threads, int attempts) {
  QStringList common = {QStringLiteral("-threads"), QString::number(threads), QStringLiteral("-filter_threads"),
                        QString::number(threads), QStringLiteral("-filter_complex_threads"), QString::number(threads)};
  for (const SourceFrames* input : inputs) common << rawInputArguments(*input);
  const auto run = [&](const QString& g) {
    // The null output discards the frames, so neither encoding nor writing is timed.
    return ffmpegWallMs(common + QStringList{QStringLiteral("-filter_complex"), g, QStringLiteral("-frames:v"),
                                             QString::number(frames), QStringLiteral("-f"), QStringLiteral("null"),
                                             QStringLiteral("-")});
  };
  // A quick run (whose figures mean nothing) takes each baseline once: half the tool's runs.
  static QHash<QString, double> quickBaselines;
  // Holds whatever can change the baseline's time: threads, inputs, graph and frame count. Leaving
  // one out would let a quick run reuse another measurement's baseline.
  const QString baselineKey = common.join(QLatin1Char(' ')) + QLatin1Char('|') + baseline + QLatin1Char('|') +
                              QString::number(frames);
  double base = -1, with = -1;
  for (int i = 0; i < std::max(1, attempts); ++i) {
    const bool kept = isQuickRun() && quickBaselines.contains(baselineKey);
    // Baseline and graph run one after the other in each attempt, so a slow spell on the machine
    // tends to touch both.
    const double b = kept ? quickBaselines.value(baselineKey) : run(baseline), w = run(graph);
    if (b < 0 || w < 0) return -1;
    if (isQuickRun()) quickBaselines.insert(baselineKey, b);
    base = base < 0 ? b : std::min(base, b);
    with = with < 0 ? w : std::min(with, w);
  }
  // A filter cheaper than the noise of two process runs still costs something: never report 0.
  return std::max(0.01, (with - base) / frames);
}

// Treats the first result as an estimate of how many frames are needed. At 2 ms over 30 frames the
// total is 60 ms, so the scale is 300 / 60 = 5 and the second call takes 150 frames; its result
// replaces the first.
double shareOverEnoughFrames(int frames, const std::function<double(int frames)>& share) {
  constexpr double kWantedShareMs = 300;
  const double first = share(frames);
  if (first < 0 || isQuickRun() || first * frames >= kWantedShareMs) return first;
  // The divisor is held at 30 ms or more, so a tiny first total cannot produce a huge scale before
  // the cap of ten applies.
  const int scale = std::min(10, int(std::ceil(kWantedShareMs / std::max(first * frames, kWantedShareMs / 10))));
  return scale > 1 ? share(frames * scale) : first;
}

double ffmpegFilterShareMs(const SourceFrames& source, const QString& filter, int frames, int threads, int attempts) {
  // The filter works alike on every frame of the looping source.
  return shareOverEnoughFrames(frames, [&](int count) {
    // Both graphs contain the rgba conversion, so its cost drops out and the filter's own remains.
    return ffmpegShareMs({&source}, QStringLiteral("[0:v]format=rgba"), QStringLiteral("[0:v]format=rgba,%1").arg(filter),
                         count, threads, attempts);
  });
}

}  // namespace kd::bench
