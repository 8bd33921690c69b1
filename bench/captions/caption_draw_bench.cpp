// Drawing captions on a 1080p sequence at the condition's scale (0.5 at A, 1 at B), from one thread
// (the drawer spreads its own painting over the kernel threads), milliseconds per frame:
//   - a two-line whole-text caption in the default look (48.6 px with a 2.7 px outline at 1080 lines):
//     its first frame (the fonts already loaded, as they are once the program shows its window) and
//     later ones (median);
//   - a word-timed "pop" caption with glow, shadow 0.08 and a key word, played in order: every frame
//     of four seconds at 30 frames a second, twelve words on two lines, a new caption each run so
//     that nothing drawn is kept from before; the median frame, the 95th percentile and the slowest;
//   - four tracks at once (the two above and two more whole-text tracks), played the same way.
// Beside the whole text, ffmpeg's subtitles filter burning the same two-line cue (Fontsize 14.4 and
// Outline 0.8 of its 288-line script, 54 px and 3 px at 1080 lines; it measures font sizes otherwise,
// and its two lines come out narrower than ours, 571 px wide against 657 at 1080 lines, so the look
// does not favour it) on a black clip of the same size, timed per frame with
// bench=start/bench=stop in the same run: its first frame beside ours, the mean of its later frames
// beside our later ones (medians of five runs of the filter). Goal: whole text <= 1.0x the filter,
// every word-timed frame <= 4 ms.
//
// Usage: bench_caption_draw [--condition A|B] [--quick] [--runs N]   (default 60 runs, 6 captions played)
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
#include <functional>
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

double drawMs(const Sequence& sequence, qint64 frame, double scale, QImage& picture) {
  picture.fill(Qt::transparent);
  QElapsedTimer timer;
  timer.start();
  QPainter painter(&picture);
  drawSubtitles(&painter, sequence, frame, scale);
  painter.end();
  return timer.nsecsElapsed() / 1e6;
}

QImage pictureFor(const Sequence& sequence, double scale) {
  return QImage(int(sequence.width * scale), int(sequence.height * scale), QImage::Format_ARGB32_Premultiplied);
}

// Median milliseconds of `runs` draws of one frame, after a first draw that keeps what it keeps.
double medianMs(const Sequence& sequence, qint64 frame, double scale, int runs) {
  QImage picture = pictureFor(sequence, scale);
  drawMs(sequence, frame, scale, picture);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) ms.push_back(drawMs(sequence, frame, scale, picture));
  return kd::bench::median(ms);
}

// Milliseconds of every frame 0..frames-1 drawn in order, for each of `captions` sequences made by
// make(i) (each new to the drawing code), all frames together.
std::vector<double> playedMs(const std::function<Sequence(int)>& make, int captions, qint64 frames, double scale) {
  std::vector<double> ms;
  for (int i = 0; i < captions; ++i) {
    const Sequence sequence = make(i);
    QImage picture = pictureFor(sequence, scale);
    for (qint64 frame = 0; frame < frames; ++frame) ms.push_back(drawMs(sequence, frame, scale, picture));
  }
  return ms;
}

// ffmpeg's subtitles filter on a black clip of that size, from bench=start and bench=stop around the
// filter: its first frame and the mean of the later ones; negative when the tool or the filter is
// missing.
struct PeerMs {
  double first = -1;
  double later = -1;
};

PeerMs ffmpegMs(const QString& folder, int width, int height) {
  const QString srt = QDir(folder).filePath(QStringLiteral("cue.srt"));
  QFile file(srt);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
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
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
  // bench=stop prints "t:<seconds> avg:<seconds> ..." per frame, t being that frame's time.
  const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
  const QRegularExpression frameTime(QStringLiteral("\\bt:([0-9.]+)"));
  std::vector<double> ms;
  for (auto it = frameTime.globalMatch(log); it.hasNext();) ms.push_back(it.next().captured(1).toDouble() * 1000.0);
  if (ms.size() < 2) return {};
  double sum = 0;
  for (std::size_t i = 1; i < ms.size(); ++i) sum += ms[i];
  return {ms.front(), sum / double(ms.size() - 1)};
}
// Twelve words, one every 10 frames, over four seconds.
constexpr qint64 kPlayedFrames = 120;

// The looks of the rows: the default whole text (also at the top and in the middle) and the pop.
struct Looks {
  CaptionStyle plain = defaultCaptionStyle(false, 1080);
  CaptionStyle pop = captionLookStyle(QStringLiteral("pop"), 1080, false);
  CaptionStyle top = plain;
  CaptionStyle middle = plain;
  QStringList pool = QStringLiteral("this caption pops word by word while the speaker keeps on talking").split(u' ');

  Looks() {
    pop.glow = true;
    pop.shadow = 0.08;
    top.position = CaptionPosition::Top;
    middle.position = CaptionPosition::Middle;
  }

  // The word-timed pop track; caption i starts at word i, so that every caption played is new.
  SubtitleTrack timedTrack(int i) const {
    QStringList words;
    for (int k = 0; k < pool.size(); ++k) words << pool[(k + i) % pool.size()];
    if (i >= pool.size()) words.back() += QString::number(i);
    words[5] += u'\n';
    std::vector<qint64> starts;
    for (int k = 0; k < pool.size(); ++k) starts.push_back(10 * k);
    return trackWith(words.join(u' ').replace(QStringLiteral("\n "), QStringLiteral("\n")), pop, starts,
                     {QStringLiteral("pops")});
  }
  Sequence timed(int i) const { return sequenceWith({timedTrack(i)}); }
  Sequence four(int i) const {
    const QString n = QString::number(i);
    return sequenceWith({trackWith(kTwoLines + n, plain), timedTrack(i),
                         trackWith(QStringLiteral("A caption at the top ") + n, top),
                         trackWith(QStringLiteral("One in the middle ") + n, middle)});
  }
};

void printDrawRow(const kd::bench::BenchOptions& options, const QString& name, double ms, double peerMs, double limitMs,
                  const QString& why, const QString& note = {}) {
  kd::bench::Row row;
  row.name = name;
  row.figure = ms;
  if (peerMs != 0) row.peer(QStringLiteral("subtitles"), peerMs);
  if (limitMs > 0) row.limit(limitMs < 10 ? QStringLiteral("word-timed budget") : QStringLiteral("budget"), limitMs);
  row.why(why);
  row.note = note;
  kd::bench::printRow(options, row);
}

// The whole text's first and later frames, beside the filter's.
void timeWholeText(const kd::bench::BenchOptions& options, const Looks& looks, int runs, const QString& folder) {
  const double scale = options.scale();
  const QSize size = options.pictureSize();
  // The fonts load once, with the program's first text; a caption of other words first.
  medianMs(sequenceWith({trackWith(QStringLiteral("Fonts loaded"), looks.plain)}), 15, scale, 1);
  std::vector<double> firsts;
  for (int i = 0; i < std::min(runs, 9); ++i) {
    const Sequence whole = sequenceWith({trackWith(i == 0 ? kTwoLines : kTwoLines + QString::number(i), looks.plain)});
    QImage picture = pictureFor(whole, scale);
    firsts.push_back(drawMs(whole, 15, scale, picture));
  }
  const double kept = medianMs(sequenceWith({trackWith(kTwoLines, looks.plain)}), 15, scale, runs);
  // The filter's first frame is one figure per run: the median of a few runs.
  std::vector<double> peerFirsts, peerLaters;
  for (int i = 0; i < (options.quick ? 1 : 5); ++i) {
    const PeerMs run = ffmpegMs(folder, size.width(), size.height());
    if (run.first < 0) break;
    peerFirsts.push_back(run.first);
    peerLaters.push_back(run.later);
  }
  const PeerMs peer = peerFirsts.empty() ? PeerMs{}
                                         : PeerMs{kd::bench::median(peerFirsts), kd::bench::median(peerLaters)};
  printDrawRow(options, QStringLiteral("whole text, first frame"), kd::bench::median(firsts), peer.first, 0,
               QStringLiteral("the first frame lays out both lines and builds the outlined text picture that later frames reuse"),
               QStringLiteral("median of %1 new captions").arg(firsts.size()));
  printDrawRow(options, QStringLiteral("whole text, later frames"), kept, peer.later, 0,
               QStringLiteral("the kept text picture drawn over the frame"));
}

// The median, 95th percentile and slowest of every frame of `captions` captions played in order.
void printPlayedRows(const kd::bench::BenchOptions& options, const QString& name,
                     const std::function<Sequence(int)>& make, int captions, double limitMs, const QString& why,
                     const QString& whySlowest) {
  const std::vector<double> ms = playedMs(make, captions, kPlayedFrames, options.scale());
  const QString figures = QStringLiteral("%1 frames").arg(ms.size());
  printDrawRow(options, name, kd::bench::median(ms), 0, limitMs, why, figures);
  printDrawRow(options, name + QStringLiteral(", 95th percentile frame"), kd::bench::percentile(ms, 0.95), 0, limitMs,
               why);
  printDrawRow(options, name + QStringLiteral(", slowest frame"), *std::max_element(ms.begin(), ms.end()), 0, limitMs,
               whySlowest);
}

void timePlayed(const kd::bench::BenchOptions& options, const Looks& looks, int captions) {
  const auto timed = [&](int i) { return looks.timed(i); };
  printPlayedRows(
      options, QStringLiteral("word-timed pop"), timed, captions, 4,
      QStringLiteral("half the frames are a word's first five, at each of which the spoken word, at a new scale, "
                     "is painted afresh as one picture on one processor: shadowed, outlined, filled and glowed (three "
                     "translucent strokes 0.24, 0.15 and 0.08 of the font height wide about it, about two thirds of "
                     "the time), some 4 ms at 540 lines and 9 ms at 1080; the words beside it move aside by whole "
                     "pixels and are laid down again from their kept pictures"),
      QStringLiteral("the slowest frames are a new caption's first: all twelve words are new pictures, each "
                     "shadowed, outlined and filled and the spoken one glowed, some 15 ms of painting at 540 "
                     "lines and 39 ms at 1080 shared by the processors"));
  printPlayedRows(options, QStringLiteral("four tracks"), [&](int i) { return looks.four(i); }, captions,
                  kd::bench::kFrameBudgetMs, QStringLiteral("four captions laid out and drawn, one of them word-timed"),
                  QStringLiteral("the slowest frames are a new caption's first, which lays out and paints all four "
                                 "captions, every word of the word-timed one, and the word-timed caption's pop frames"));
  kd::bench::Row large;
  large.name = QStringLiteral("word-timed pop at 3840x2160");
  const std::vector<double> largeMs = playedMs(timed, 1, kPlayedFrames, 2.0);
  large.figure = kd::bench::median(largeMs);
  large.limit(QStringLiteral("word-timed budget"), 4);
  large.noGoal = QStringLiteral("the 4K figure is printed for comparison; the goal is the sequence size");
  large.note = QStringLiteral("95th percentile %1 ms").arg(kd::bench::percentile(largeMs, 0.95), 0, 'g', 3);
  kd::bench::printRow(options, large);
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_caption_draw");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int runs = std::max(2, options.runsOr(60));
  const int captions = options.quick ? 1 : 6;
  const Looks looks;
  QTemporaryDir folder;
  timeWholeText(options, looks, runs, folder.path());
  timePlayed(options, looks, captions);
  return kd::bench::finishBench();
}
