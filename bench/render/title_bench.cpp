// Milliseconds per 1920x1080 frame for drawing a title and laying it over the frame, on one thread:
// the built-in rows 1, 5 and 78, a 40-letter "glow" and "orbit" title, and a depth of 400 at scale 2,
// next to the ffmpeg tool's drawtext filter (DejaVu Sans Bold with a border and a box) on the same
// frame size in the same run. Goal: every row and both animated titles real time (at most 33 ms).
// Then the peak memory of the worst-case style (the largest shadow, blur and padding a project file
// may hold, at scale 2).
//
// Run by hand: bench_titles [repeats]. The drawtext figure is the filter's share of a run (the run
// with drawtext minus the same run without it), so process start is not counted.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThreadPool>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "model/text_style.h"
#include "render/row_bands.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_rendering.h"
#include "bench/support/bench_timing.h"

namespace {

constexpr int kFrames = 60;

// Draws the title at `time` (negative: static) and lays it over the frame's centre.
double titleMs(const kd::TextStyle& style, double scale, double time, int repeats) {
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  frame.fill(QColor(40, 60, 90));
  int step = 0;
  return kd::bench::medianMs(
      repeats,
      [&] {
        const double t = time < 0 ? -1 : time + 0.04 * (step++ % 25);
        const kd::TitleImage title = kd::renderTitle(style, 1, scale, style.fontSize, t, 5);
        QPainter painter(&frame);
        painter.drawImage(QPointF(960 - title.image.width() / 2.0, 540 - title.image.height() / 2.0),
                          title.image);
      },
      kd::bench::Clock::ProcessCpu);  // one thread: the process's processor time, not the busy wall clock
}

double ffmpegSeconds(const QString& filter) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("ffmpeg"),
                {"-v", "error", "-threads", "1", "-filter_threads", "1", "-f", "lavfi", "-i",
                 QStringLiteral("color=c=0x283c5a:s=1920x1080:r=30:d=%1").arg(kFrames / 30.0), "-vf", filter,
                 "-f", "null", "-"});
  if (!process.waitForFinished(600000) || process.exitCode() != 0) return -1;
  return timer.nsecsElapsed() / 1e9;
}

double drawtextMs() {
  const QString text = QStringLiteral(
      "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='Your Title':fontsize=110:"
      "fontcolor=white:borderw=6:bordercolor=black:box=1:boxcolor=black@0.6:boxborderw=18:"
      "x=(w-text_w)/2:y=(h-text_h)/2");
  const double with = ffmpegSeconds(text), without = ffmpegSeconds(QStringLiteral("null"));
  if (with < 0 || without < 0) return -1;
  return std::max(0.0, with - without) * 1000 / kFrames;
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  kd::effectsThreadPool()->setMaxThreadCount(1);

  struct Case {
    const char* label;
    kd::TextStyle style;
    double scale;
    double time;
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
  const std::vector<Case> cases = {
      {"row 1 title", row("title"), 1, -1},
      {"row 5 neon", row("neon"), 1, -1},
      {"row 78 gold block", row("title_gold_block"), 1, -1},
      {"40 letters glow", glow, 1, 0.4},
      {"40 letters orbit", orbit, 1, 0.4},
      {"depth 400, scale 2", deep, 2, -1},
  };
  std::printf("title frames, 1920x1080, one thread, median CPU time of %d (goal: at most 33 ms)\n", repeats);
  for (const Case& c : cases)
    std::printf("  %-22s %8.2f ms\n", c.label, titleMs(c.style, c.scale, c.time, repeats));
  // Every built-in row at its own size, static and (for animated rows) half-way into its letters.
  double worstMs = 0;
  QString worstId;
  for (const kd::TitleTemplate& t : kd::titleCatalogue()) {
    const double time = t.style.letterAnim.isEmpty() ? -1 : 0.5 * t.style.letterAnimDuration;
    const double ms = titleMs(t.style, 1, time, std::max(3, repeats / 3));
    if (ms > worstMs) worstMs = ms, worstId = t.id;
  }
  std::printf("  %-22s %8.2f ms  (%s)\n", "slowest built-in row", worstMs, qPrintable(worstId));
  const double drawtext = drawtextMs();
  if (drawtext >= 0)
    std::printf("  %-22s %8.2f ms  (ffmpeg drawtext, DejaVu Sans Bold, border and box)\n", "drawtext",
                drawtext);
  else
    std::printf("  drawtext: the ffmpeg tool did not run\n");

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
  std::printf("worst-case style at scale 2: %dx%d picture in %.0f ms, peak memory %ld MB (%ld MB more)\n",
              picture.image.width(), picture.image.height(), timer.nsecsElapsed() / 1e6,
              peakKilobytes() / 1024, (peakKilobytes() - before) / 1024);
  return 0;
}
