/*
 * Times callables on the wall clock or the process's processor clock and reduces the samples to a
 * median and a 95th percentile. timeRuns and timeAgainstPeer collect samples through timedMs and
 * hand them to summary; the medianMs forms are shortcuts over timeRuns. printFigure prints a
 * single figure with its peer, goal and processor count.
 */
#include "bench/support/bench_timing.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kd::bench {

// Sorts its own copy, so the caller's order survives. An even count gives the upper middle value:
// 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Rounds down to an index: q 0.95 over 10 values gives 9, the largest. A q of 1 gives the size
  // itself, which the next line pulls back to the last value.
  const auto rank = static_cast<std::size_t>(std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size()));
  return values[std::min(values.size() - 1, rank)];
}

namespace {

// Adds up the time of all threads of this process, so a parallel run can exceed its wall time,
// while sleeping adds nothing.
double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double timedMs(const std::function<void(int)>& run, int i, Clock clock = Clock::Wall) {
  if (clock == Clock::ProcessCpu) {
    const double start = processCpuMs();
    run(i);
    return processCpuMs() - start;
  }
  QElapsedTimer timer;
  timer.start();
  run(i);
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

Timing summary(std::vector<double> runsMs) {
  Timing timing;
  timing.medianMs = median(runsMs);
  timing.p95Ms = percentile(runsMs, 0.95);
  // Moved only after both statistics have taken their copies; the runs stay in the order they were
  // timed.
  timing.runsMs = std::move(runsMs);
  return timing;
}

}  // namespace

Timing timeRuns(int runs, const std::function<void(int)>& run, Clock clock) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(std::max(runs, 0)));
  for (int i = 0; i < runs; ++i) times.push_back(timedMs(run, i, clock));
  return summary(std::move(times));
}

double medianMs(int runs, const std::function<void(int)>& run, Clock clock) {
  return timeRuns(runs, run, clock).medianMs;
}

double medianMs(int runs, const std::function<void()>& run, Clock clock) {
  return timeRuns(
             runs, [&run](int) { run(); }, clock)
      .medianMs;
}

PeerTiming timeAgainstPeer(int runs, const std::function<void(int)>& ours, const std::function<void(int)>& peer) {
  std::vector<double> oursMs;
  std::vector<double> peerMs;
  // Alternates the two sides, so that drift in clock speed or load falls on both instead of on
  // whichever ran last.
  for (int i = 0; i < runs; ++i) {
    oursMs.push_back(timedMs(ours, i));
    peerMs.push_back(timedMs(peer, i));
  }
  return {summary(std::move(oursMs)), summary(std::move(peerMs))};
}

int processorCount() {
#if defined(__linux__)
  cpu_set_t set;
  // Follows the affinity, so it gives 2 once the process is pinned to two processors.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
#endif
  return QThread::idealThreadCount();
}

void printFigure(const Figure& figure) {
  const QByteArray name = figure.name.toUtf8();
  const QByteArray unit = figure.unit.toUtf8();
  std::printf("%-52s %10.2f %-5s", name.constData(), figure.value, unit.constData());
  // A peer value of zero or less is left out, which also keeps the ratio from dividing by zero.
  if (figure.peerValue > 0) {
    std::printf("  peer %s %.2f %s  ratio %.2f", figure.peerName.toUtf8().constData(), figure.peerValue,
                unit.constData(), figure.value / figure.peerValue);
  }
  if (!figure.goal.isEmpty()) std::printf("  goal %s  %s", figure.goal.toUtf8().constData(), figure.met ? "met" : "MISSED");
  std::printf("  cpus %d\n", processorCount());
  std::fflush(stdout);
}

}  // namespace kd::bench
