// Milliseconds of one splash frame (SplashScreen::renderFrame) at device pixel ratios 1, 2 and 4, next
// to the splash's 16 ms animation tick and the 8 ms goal for a ratio-2 frame, and of drawing all 72
// vector icons as pixmaps at 16, 24 and 32 px.
//
// Run by hand: bench_ui_kit [--condition A|B] [--quick] [--runs N]. Runs on the offscreen platform unless QT_QPA_PLATFORM is set.
// The machine's load is printed first: on a busy machine elapsed times grow while processor times
// stay. Each figure is the median over the repeats; splash frames cycle through the animation's first
// three seconds so that every layer (sparks, wordmark, tagline, bar) is drawn.

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>

#include <ctime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/support/bench_row.h"
#include "ui/kit/splash_screen.h"
#include "ui/kit/vector_icons.h"

namespace {

double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Figure {
  double wallMs;  // median elapsed time
  double bestMs;  // shortest elapsed time: the figure nearest to an idle machine
  double cpuMs;   // median processor time of all threads (Qt spreads large fills over its own pool)
};

Figure median(int repeats, const std::function<void(int)>& run) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < repeats; ++i) {
    QElapsedTimer clock;
    const double cpuBefore = processCpuMs();
    clock.start();
    run(i);
    wall.push_back(clock.nsecsElapsed() / 1e6);
    cpu.push_back(processCpuMs() - cpuBefore);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], wall.front(), cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_ui_kit");
  QApplication application(argc, argv);
  const int repeats = std::max(options.quick ? 2 : 3, options.runsOr(60));

  kd::SplashScreen splash(QStringLiteral("1.0.0"));
  splash.setProgress(QStringLiteral("Preparing the studio..."), 0.55);
  // Steady frames (from 1 s on, the mark at its final size) and the opening ones (the mark grows, so
  // its blade sprites are painted anew on every frame). The goal is the steady frame at ratio 2; the
  // others stand against the 16 ms animation tick.
  for (const bool opening : {false, true}) {
    for (const double ratio : {1.0, 2.0, 4.0}) {
      splash.renderFrame(1.0, 0.5, ratio);  // warm-up: fonts, gradients, layers
      const Figure f = median(repeats, [&](int i) {
        const double t = opening ? std::fmod(i * 0.0137, 0.75) : 1.0 + std::fmod(i * 0.137, 2.0);
        splash.renderFrame(t, std::min(1.0, t / 3.0), ratio);
      });
      kd::bench::Row row;
      row.name = QStringLiteral("splash %1 frame at dpr %2").arg(opening ? QStringLiteral("opening") : QStringLiteral("steady")).arg(ratio);
      row.figure = f.wallMs;
      const bool goal = ratio == 2.0 && !opening;
      row.limit(goal ? QStringLiteral("8 ms") : QStringLiteral("16 ms tick"), goal ? 8 : 16);
      row.why(opening ? QStringLiteral("the growing mark is two thirds of a frame (on one processor 9.0 ms of 13 at dpr 2, "
                                       "26 of 43 at dpr 4): its size changes every frame, so its blade sprites are "
                                       "painted anew and then drawn turned")
                      : QStringLiteral("the turning mark is nearly half of a frame (on one processor 5.0 ms of 11 at dpr 2, "
                                       "18 of 39 at dpr 4): its blade and shadow pictures are resampled turned, with "
                                       "smoothing, since its angle changes every frame; the glow's radial gradient, whose "
                                       "stops pulse, is a fifth (2.3 and 8.9 ms) and the copy of the kept card an eighth, "
                                       "at %1 times the pixels of dpr 1, painted in two bands of rows on two "
                                       "threads of Qt's global pool; the copy of the card comes first, on one")
                            .arg(ratio * ratio));
      row.note = QStringLiteral("best %1 ms, processor %2 ms").arg(f.bestMs, 0, 'f', 2).arg(f.cpuMs, 0, 'f', 2);
      kd::bench::printRow(options, row);
    }
  }

  for (const int side : {16, 24, 32}) {
    const Figure f = median(repeats, [&](int) {
      for (int id = 0; id < kd::kIconCount; ++id) {
        const QPixmap pixmap = kd::icon(id).pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
        (void)pixmap;
      }
    });
    kd::bench::Row row;
    row.name = QStringLiteral("all %1 icons as %2 px pixmaps").arg(kd::kIconCount).arg(side);
    row.figure = f.wallMs;
    row.limit(QStringLiteral("16 ms"), 16);
    row.noGoal = QStringLiteral("drawn once per size and cached by the style; %1 us per icon")
                     .arg(1000.0 * f.wallMs / kd::kIconCount, 0, 'f', 1);
    kd::bench::printRow(options, row);
  }
  return kd::bench::finishBench();
}
