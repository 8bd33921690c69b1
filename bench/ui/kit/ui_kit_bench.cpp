// Milliseconds of one splash frame (SplashScreen::renderFrame) at device pixel ratios 1, 2 and 4, next
// to the splash's 16 ms animation tick and the 8 ms goal for a ratio-2 frame, and of drawing all 72
// vector icons as pixmaps at 16, 24 and 32 px.
//
// Run by hand: bench_ui_kit [repeats]. Runs on the offscreen platform unless QT_QPA_PLATFORM is set.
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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int repeats = argc > 1 ? std::max(3, atoi(argv[1])) : 60;

  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) std::printf("load average %.1f on %d processors\n", load[0], QThread::idealThreadCount());

  kd::SplashScreen splash(QStringLiteral("1.0.0"));
  splash.setProgress(QStringLiteral("Preparing the studio..."), 0.55);
  std::printf("splash frame (720 x 420 logical), median of %d frames; animation tick 16 ms, goal at ratio 2: "
              "under 8 ms\n",
              repeats);
  // Steady frames (from 1 s on, the mark at its final size) and the opening ones (the mark grows, so
  // its blade sprites are painted anew on every frame).
  for (const bool opening : {false, true}) {
    std::printf(opening ? "  opening frames, t in 0..0.75 s:\n" : "  steady frames, t in 1..3 s:\n");
    for (const double ratio : {1.0, 2.0, 4.0}) {
      splash.renderFrame(1.0, 0.5, ratio);  // warm-up: fonts, gradients, layers
      const Figure f = median(repeats, [&](int i) {
        const double t = opening ? std::fmod(i * 0.0137, 0.75) : 1.0 + std::fmod(i * 0.137, 2.0);
        splash.renderFrame(t, std::min(1.0, t / 3.0), ratio);
      });
      std::printf("    ratio %.0f: %7.2f ms elapsed (best %6.2f), %7.2f ms processor   (%.0f%% of the 16 ms tick)%s\n",
                  ratio, f.wallMs, f.bestMs, f.cpuMs, 100.0 * f.wallMs / 16.0,
                  ratio == 2.0 && !opening ? (f.wallMs < 8.0 ? "   goal met" : "   goal missed") : "");
    }
  }

  std::printf("all %d icons as pixmaps, median of %d runs\n", kd::kIconCount, repeats);
  for (const int side : {16, 24, 32}) {
    const Figure f = median(repeats, [&](int) {
      for (int id = 0; id < kd::kIconCount; ++id) {
        const QPixmap pixmap = kd::icon(id).pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
        (void)pixmap;
      }
    });
    std::printf("  %2d px: %7.3f ms elapsed (best %6.3f), %7.3f ms processor   (%.1f us per icon)\n", side,
                f.wallMs, f.bestMs, f.cpuMs, 1000.0 * f.wallMs / kd::kIconCount);
  }
  return 0;
}
