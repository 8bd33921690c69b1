// Drawing captions on a 1920 x 1080 sequence at scale 1 and at scale 2 (3840 x 2160), single-threaded,
// milliseconds per frame (median of the runs):
//   - a two-line whole-text caption in the default look (54 px, outline 3);
//   - a word-timed "pop" caption with glow, shadow 0.08 and a key word, in its second word;
//   - four tracks at once (the two above and two more whole-text tracks).
// Beside them, ffmpeg's subtitles filter burning the same two-line cue (Fontsize 14.4 and Outline 0.8
// are 54 px and 3 px at 1080 lines) on a black clip of each size, timed per frame with
// bench=start/bench=stop in the same run. Goal: whole text <= 1.0x the filter, the word-timed case
// <= 4 ms at 1080p.
//
// Usage: bench_caption_draw [runs]   (default 60)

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
                QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("null"),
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
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 60;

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
  std::printf("%-28s %12s %12s\n", "", "1920x1080", "3840x2160");
  auto row = [&](const char* what, const Sequence& sequence, qint64 frame) {
    std::printf("%-28s %9.2f ms %9.2f ms\n", what, medianMs(sequence, frame, 1.0, runs),
                medianMs(sequence, frame, 2.0, runs));
  };
  double first1 = 0;
  double first2 = 0;
  const double kept1 = medianMs(whole, 15, 1.0, runs, &first1);
  const double kept2 = medianMs(whole, 15, 2.0, runs, &first2);
  std::printf("%-28s %9.2f ms %9.2f ms\n", "whole text, first frame", first1, first2);
  std::printf("%-28s %9.2f ms %9.2f ms\n", "whole text, later frames", kept1, kept2);
  row("word-timed pop (goal <= 4)", timed, 15);
  row("four tracks", four, 15);
  std::printf("%-28s %9.2f ms %9.2f ms   (ffmpeg subtitles filter, same cue, one thread)\n", "peer",
              ffmpegMs(folder.path(), 1920, 1080), ffmpegMs(folder.path(), 3840, 2160));
  std::printf("goal: whole text <= 1.0x the filter\n");
  return 0;
}
