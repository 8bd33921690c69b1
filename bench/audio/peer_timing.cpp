#include "peer_timing.h"

#include <QProcess>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>

namespace kd::bench {

namespace {

double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double childCpuMs(const QString& program, const QStringList& arguments) {
  const double before = childrenCpuMs();
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return -1.0;
  return childrenCpuMs() - before;
}

double ffmpegCpuMs(const QString& file, const QString& filters, int passes) {
  double best = -1.0;
  for (int run = 0; run < 3; ++run) {
    const double ms = childCpuMs(QStringLiteral("ffmpeg"),
                                 {"-hide_banner", "-loglevel", "error", "-threads", "1", "-filter_threads", "1",
                                  "-benchmark", "-stream_loop", QString::number(std::max(1, passes) - 1), "-i", file,
                                  "-af", filters, "-f", "null", "-"});
    if (ms < 0) return -1.0;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

bool pinToOneCore() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  return sched_setaffinity(0, sizeof(one), &one) == 0;
}

}  // namespace kd::bench
