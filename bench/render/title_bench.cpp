// Milliseconds per frame for drawing a title and laying it over the condition's noisy moving source, at
// the condition's size and scale on the effects pool: every built-in row (static, and half-way into its
// letters for the animated ones), a 40-letter "glow" and "orbit" title, and a depth of 400, each beside
// the ffmpeg tool's drawtext filter (DejaVu Sans Bold with a border and a box) on the same frames in
// the same run. Goal: every row at most the frame budget (drawtext is printed beside it). Then the
// peak memory of the worst-case style (the largest shadow, blur and padding a project file may hold,
// at scale 2).
//
// Run by hand: bench_titles [--condition A|B] [--quick] [--runs N].

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "model/text_style.h"
#include "render/row_bands.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_rendering.h"
#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
#include "bench/support/bench_timing.h"

namespace {

// Draws the title at `time` (negative: static) and lays it over the frame's centre.
double titleMs(const kd::bench::SourceFrames& source, const kd::TextStyle& style, double scale, double time, int runs) {
  return kd::bench::medianOnFramesMs(source, runs, [&](QImage& frame, int i) {
    const double t = time < 0 ? -1 : time + 0.04 * (i % 25);
    const kd::TitleImage title = kd::renderTitle(style, 1, scale, style.fontSize, t, 5);
    QPainter painter(&frame);
    painter.drawImage(QPointF((frame.width() - title.image.width()) / 2.0, (frame.height() - title.image.height()) / 2.0),
                      title.image);
  });
}

double drawtextMs(const kd::bench::SourceFrames& source, double scale, int frames, int attempts) {
  const QString text = QStringLiteral(
                           "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='Your Title':"
                           "fontsize=%1:fontcolor=white:borderw=%2:bordercolor=black:box=1:boxcolor=black@0.6:"
                           "boxborderw=%3:x=(w-text_w)/2:y=(h-text_h)/2")
                           .arg(std::lround(110 * scale))
                           .arg(std::lround(6 * scale))
                           .arg(std::lround(18 * scale));
  return kd::bench::ffmpegFilterShareMs(source, text, frames, kd::bench::processorCount(), attempts);
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_titles");
  QGuiApplication app(argc, argv);
  QTemporaryDir folder;
  kd::bench::SourceFrames source;
  if (!folder.isValid() || !kd::bench::conditionSource(options, folder.path(), QStringLiteral("testsrc2"), &source))
    return 1;
  const int runs = options.runsOr(9);
  const double scale = options.scale();
  const double drawtext = drawtextMs(source, scale, options.quick ? 4 : 60, options.quick ? 1 : 2);
  const QString why = QStringLiteral(
      "glyph outlines, their border, shadow and glow drawn and blurred by QPainter on the calling thread");
  const auto print = [&](const QString& name, double ms, const QString& reason) {
    kd::bench::Row r;
    r.name = name;
    r.figure = ms;
    r.limit(QStringLiteral("budget"), kd::bench::kFrameBudgetMs);
    r.peer(QStringLiteral("drawtext"), drawtext);
    r.peerInGoal = false;
    r.why(reason);
    kd::bench::printRow(options, r);
  };

  auto row = [](const char* id) { return kd::findTitleStyle(QString::fromLatin1(id))->style; };
  const QString forty = QStringLiteral("FORTY LETTERS OF ANIMATED TITLE TEXT HERE ON SCREEN");
  kd::TextStyle glow = row("letters_neon");
  glow.text = forty;
  glow.fontSize = 60;
  kd::TextStyle orbit = row("letters_orbit");
  orbit.text = forty;
  orbit.fontSize = 60;
  kd::TextStyle deep = row("title_gold_block");
  deep.depth = 400;
  print(QStringLiteral("40 letters glow"), titleMs(source, glow, scale, 0.4, runs),
        QStringLiteral("forty letters, each with its own glow blur, drawn on the calling thread"));
  print(QStringLiteral("40 letters orbit"), titleMs(source, orbit, scale, 0.4, runs),
        QStringLiteral("forty letters, each turned and drawn on its own, on the calling thread"));
  print(QStringLiteral("depth 400"), titleMs(source, deep, scale, -1, runs),
        QStringLiteral("400 extrusion layers of the outline drawn one by one"));
  // Every built-in row at its own size, static and (for animated rows) half-way into its letters.
  for (const kd::TitleTemplate& t : kd::titleCatalogue()) {
    const double time = t.style.letterAnim.isEmpty() ? -1 : 0.5 * t.style.letterAnimDuration;
    print(t.id, titleMs(source, t.style, scale, time, std::max(1, runs / 3)), why);
  }

  kd::TextStyle worst = row("title");
  worst.shadow = true;
  worst.shadowOffsetX = 1000;
  worst.shadowOffsetY = 1000;
  worst.shadowBlur = 1000;
  worst.background = true;
  worst.backgroundPadding = 2000;
  worst.outlineWidth = 400;
  worst.depth = 400;
  const long before = peakKilobytes();
  QElapsedTimer timer;
  timer.start();
  const kd::TitleImage picture = kd::renderTitle(worst, 1, 2, worst.fontSize, -1, 0);
  kd::bench::printNote(QStringLiteral("worst-case style at scale 2: %1x%2 picture in %3 ms, peak memory %4 MB (%5 MB more)")
                           .arg(picture.image.width())
                           .arg(picture.image.height())
                           .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 0)
                           .arg(peakKilobytes() / 1024)
                           .arg((peakKilobytes() - before) / 1024));
  return kd::bench::finishBench();
}
