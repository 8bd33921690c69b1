// Drawing captions on a 1080p sequence at the condition's scale (0.5 at A, 1 at B), single-threaded,
// milliseconds per frame (median of the runs):
//   - a two-line whole-text caption in the default look (54 px, outline 3), its first frame and later ones;
//   - a word-timed "pop" caption with glow, shadow 0.08 and a key word, in its second word;
//   - four tracks at once (the two above and two more whole-text tracks).
// Beside the whole text, ffmpeg's subtitles filter burning the same two-line cue (Fontsize 14.4 and
// Outline 0.8 are 54 px and 3 px at 1080 lines) on a black clip of the same size, timed per frame with
// bench=start/bench=stop in the same run. Goal: whole text <= 1.0x the filter, the word-timed case
// <= 4 ms.
//
// Usage: bench_caption_draw [--condition A|B] [--quick] [--runs N]   (default 60 runs)
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_row.h"
#include "bench/support/bench_timing.h"
#include "captions/caption_drawing.h"
#include "captions/caption_looks.h"
#include "model/project.h"

namespace {

using namespace kd;

const QString kTwoLines = QStringLiteral("The quick brown fox jumps\nover the lazy dog again");

SubtitleTrack trackWith(const QString& text, const CaptionStyle& style, std::vector<qint64> words = {},
                        QStringList key = {}) {
  SubtitleTrack track = SubtitleTrack::makeNew();
  track.style = style;
  SubtitleItem item;
  item.id = QStringLiteral("item-%1").arg(text.size());
  item.start = 0;
  item.end = 300;
  item.text = text;
  item.words = std::move(words);
  item.key = std::move(key);
  track.items.push_back(item);
  return track;
}

Sequence sequenceWith(std::vector<SubtitleTrack> tracks) {
  Sequence sequence = makeNewProject().sequence;
  sequence.subtitleTracks = std::move(tracks);
  return sequence;
}

// Median milliseconds of `runs` draws; *firstMs (when given) gets the first draw's, before anything
// was kept.
double medianMs(const Sequence& sequence, qint64 frame, double scale, int runs, double* firstMs = nullptr) {
  QImage picture(int(sequence.width * scale), int(sequence.height * scale), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    picture.fill(Qt::transparent);
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&picture);
    drawSubtitles(&painter, sequence, frame, scale);
    painter.end();
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  if (firstMs) *firstMs = ms.front();
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// ffmpeg's per-frame time of its subtitles filter on a black clip of that size, from bench=start and
// bench=stop around the filter (mean per frame); negative when the tool or the filter is missing.
double ffmpegMs(const QString& folder, int width, int height) {
  const QString srt = QDir(folder).filePath(QStringLiteral("cue.srt"));
  QFile file(srt);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
  file.write(QStringLiteral("1\n00:00:00,000 --> 00:00:10,000\n%1\n\n").arg(kTwoLines).toUtf8());
  file.close();
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("color=c=black:size=%1x%2:rate=30:duration=2").arg(width).arg(height),
                QStringLiteral("-vf"),
                QStringLiteral("bench=start,subtitles=%1:force_style='Fontsize=14.4,Outline=0.8',bench=stop").arg(srt),
                QStringLiteral("-threads"), QString::number(kd::bench::processorCount()), QStringLiteral("-f"), QStringLiteral("null"),
                QStringLiteral("-")});
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return -1;
  // bench=stop prints "t:<seconds> avg:<seconds> ..." per frame; the last line's average counts.
  const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
  const QRegularExpression average(QStringLiteral("avg:([0-9.]+)"));
  double last = -1;
  for (auto it = average.globalMatch(log); it.hasNext();) last = it.next().captured(1).toDouble() * 1000.0;
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_caption_draw");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int runs = std::max(2, options.runsOr(60));
  const double scale = options.scale();
  const QSize size = options.pictureSize();

  const CaptionStyle plain = defaultCaptionStyle(false, 1080);
  CaptionStyle pop = captionLookStyle(QStringLiteral("pop"), 1080, false);
  pop.glow = true;
  pop.shadow = 0.08;
  const Sequence whole = sequenceWith({trackWith(kTwoLines, plain)});
  // Six words, one every 10 frames; frame 15 is inside the second word.
  const Sequence timed = sequenceWith(
      {trackWith(QStringLiteral("this caption pops word by word"), pop, {0, 10, 20, 30, 40, 50}, {QStringLiteral("pops")})});
  CaptionStyle top = plain;
  top.position = CaptionPosition::Top;
  CaptionStyle middle = plain;
  middle.position = CaptionPosition::Middle;
  const Sequence four = sequenceWith({trackWith(kTwoLines, plain),
                                      trackWith(QStringLiteral("this caption pops word by word"), pop,
                                                {0, 10, 20, 30, 40, 50}, {QStringLiteral("pops")}),
                                      trackWith(QStringLiteral("A caption at the top"), top),
                                      trackWith(QStringLiteral("One in the middle"), middle)});

  QTemporaryDir folder;
  double first = 0;
  const double kept = medianMs(whole, 15, scale, runs, &first);
  const double peer = ffmpegMs(folder.path(), size.width(), size.height());
  const auto print = [&](const QString& name, double ms, bool againstPeer, double limitMs, const QString& why) {
    kd::bench::Row row;
    row.name = name;
    row.figure = ms;
    if (againstPeer) row.peer(QStringLiteral("subtitles"), peer);
    if (limitMs > 0) row.limit(limitMs < 10 ? QStringLiteral("word-timed budget") : QStringLiteral("budget"), limitMs);
    row.why(why);
    kd::bench::printRow(options, row);
  };
  print(QStringLiteral("whole text, first frame"), first, true, 0,
        QStringLiteral("the first frame lays out both lines and builds the outlined text picture that later frames reuse"));
  print(QStringLiteral("whole text, later frames"), kept, true, 0,
        QStringLiteral("the kept text picture drawn over the frame"));
  print(QStringLiteral("word-timed pop"), medianMs(timed, 15, scale, runs), false, 4,
        QStringLiteral("the animated caption is laid out and drawn with its glow and shadow every frame"));
  print(QStringLiteral("four tracks"), medianMs(four, 15, scale, runs), false, kd::bench::kFrameBudgetMs,
        QStringLiteral("four captions laid out and drawn, one of them word-timed"));
  kd::bench::Row large;
  large.name = QStringLiteral("word-timed pop at 3840x2160");
  large.figure = medianMs(timed, 15, 2.0, runs);
  large.limit(QStringLiteral("word-timed budget"), 4);
  large.noGoal = QStringLiteral("the 4K figure is printed for comparison; the goal is the sequence size");
  kd::bench::printRow(options, large);
  return kd::bench::finishBench();
}
