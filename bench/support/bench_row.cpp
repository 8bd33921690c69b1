/*
 * Turns measured figures into printed verdict lines, between a header and a closing count.
 * startBench parses the arguments, pins the process when condition A asks for it, prints the
 * header and leaves the quick flag and a first reading of the processor counters in file-level
 * state. printRow takes its verdict from rowMet and raises one of three counters; finishBench
 * takes a second processor reading, prints the share stolen in between and derives the exit status
 * from the counters. The calls therefore go startBench, then rows and notes, then finishBench.
 */
#include "bench/support/bench_row.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/core/frame_memory.h"
#include "bench/support/bench_timing.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace kd::bench {

namespace {

// A printed row raises exactly one of these three. They are plain integers without a lock, so rows
// have to be printed from one thread at a time.
int rowsMet = 0;
int rowsMissed = 0;
int rowsReported = 0;
bool quickRun = false;

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  const QList<QByteArray> fields = file.readLine().simplified().split(' ');
  QStringList first;
  for (int i = 0; i < std::min<qsizetype>(3, fields.size()); ++i) first << QString::fromLatin1(fields[i]);
  return first.join(QLatin1Char(' '));
}

// Two of the processors this process may use (the lowest two), before any thread exists, so that
// every pool sized from the ideal thread count is two threads.
QString pinToTwoProcessors() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // On failure the affinity stays as it was and this text goes into the header, so the run
  // continues but its reader can tell that it was not pinned.
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return QStringLiteral("affinity unknown");
  if (CPU_COUNT(&allowed) <= 2) return QStringLiteral("already on %1").arg(CPU_COUNT(&allowed));
  cpu_set_t two;
  CPU_ZERO(&two);
  QStringList chosen;
  // Walks up from processor 0 and takes the first two allowed ones: with 3, 5 and 8 allowed the
  // result is "pinned to 3,5".
  for (int cpu = 0; cpu < CPU_SETSIZE && chosen.size() < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &two);
    chosen << QString::number(cpu);
  }
  // Threads started later inherit this mask; threads already running would keep their own.
  if (sched_setaffinity(0, sizeof(two), &two) != 0) return QStringLiteral("could not pin to two processors");
  return QStringLiteral("pinned to %1").arg(chosen.join(QLatin1Char(',')));
#else
  return QStringLiteral("affinity not set on this system");
#endif
}

// The busy and stolen time of the processors this process may use, from /proc/stat: on a virtual
// machine whose host is shared, the host can take a processor from under a running thread, and the
// figures grow with that, whatever the load average says.
struct ProcessorTimes {
  long long total = 0;
  long long steal = 0;
  bool known = false;
};

// Leaves known false when no line could be used, so that finishBench can tell a missing reading
// from a reading of zero.
ProcessorTimes processorTimes() {
  ProcessorTimes times;
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return times;
  QFile file(QStringLiteral("/proc/stat"));
  if (!file.open(QIODevice::ReadOnly)) return times;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // Skips the "cpu" line that sums all processors, whose fourth character is a space, and lines
    // such as "intr"; "cpu0", "cpu1" and so on pass.
    if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    bool ok = false;
    const int cpu = fields[0].mid(3).toInt(&ok);
    // The name and eight counters make nine fields. The guest counters further right are already
    // included in user and nice, so adding them would count that time twice.
    if (!ok || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed) || fields.size() < 9) continue;
    // user nice system idle iowait irq softirq steal
    for (int i = 1; i <= 8; ++i) times.total += fields[i].toLongLong();
    times.steal += fields[8].toLongLong();
    times.known = true;
  }
#endif
  return times;
}

ProcessorTimes startTimes;

[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--condition A|B] [--quick] [--runs N] [arguments]\n", program);
  std::exit(2);
}

// Two decimals would turn a small figure into 0.00, so below 0.1 it keeps three significant
// digits: 0.01234 gives "0.0123", while 12.5 gives "12.50" and zero gives "0.00".
QString number(double value) {
  if (value != 0 && std::abs(value) < 0.1) return QString::number(value, 'g', 3);
  return QString::number(value, 'f', 2);
}

QString ratioText(double ratio) {
  return QStringLiteral("%1x").arg(ratio, 0, 'f', 2);
}

// Both bounds are inclusive: a ratio equal to the goal meets it.
bool meets(Better better, double ratio, double goal) {
  return better == Better::Lower ? ratio <= goal : ratio >= goal;
}

// Joins the comparisons that count, the limit first: a Lower row with a limit named "budget" and a
// peer, both at ratio 1, gives "<= 1x budget and <= 1x peer".
QString goalText(const Row& row) {
  const QString sign = row.better == Better::Lower ? QStringLiteral("<=") : QStringLiteral(">=");
  QStringList parts;
  // The peer's own name can be a whole filter graph; it stands in its field already.
  if (row.hasLimit) parts << QStringLiteral("%1 %2x %3").arg(sign, QString::number(row.limitRatioGoal), row.limitName);
  if (row.hasPeer && row.peerInGoal) parts << QStringLiteral("%1 %2x peer").arg(sign, QString::number(row.peerRatioGoal));
  return parts.join(QStringLiteral(" and "));
}

}  // namespace

int BenchOptions::runsOr(int fallback) const {
  // An explicit --runs wins over --quick: "--quick --runs 5" gives 5, "--quick" alone gives 1.
  if (runs > 0) return runs;
  return quick ? 1 : fallback;
}

// An index past the end leaves ok false, as text that is not a number does, so both give the
// fallback. The index must not be negative.
double BenchOptions::restNumber(int index, double fallback) const {
  bool ok = false;
  const double value = index < rest.size() ? rest[index].toDouble(&ok) : 0;
  return ok ? value : fallback;
}

BenchOptions startBench(int argc, char** argv, const char* what) {
  // The program keeps its frame memory as the editor does.
  kd::keepFrameMemory();
  // Before any application object exists: the goal programs draw offscreen unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  BenchOptions options;
  const QByteArray fromEnvironment = qgetenv("KD_BENCH_CONDITION").toUpper();
  // Only A needs handling, since B is already the default. The argument loop comes later, so
  // --condition overrides the environment.
  if (fromEnvironment == "A") options.condition = Condition::A;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--condition" && i + 1 < argc) {
      const QByteArray c = QByteArray(argv[++i]).toUpper();
      if (c != "A" && c != "B") usage(argv[0]);
      options.condition = c == "A" ? Condition::A : Condition::B;
    } else if (a == "--quick") {
      options.quick = true;
    } else if (a == "--runs" && i + 1 < argc) {
      // Text that is not a number parses as 0 and is raised to 1, because a stored 0 means that
      // --runs was not given.
      options.runs = std::max(1, QByteArray(argv[++i]).toInt());
    } else if (a.startsWith("--") && a != "--dump") {
      usage(argv[0]);
    } else {
      options.rest << QString::fromLocal8Bit(a);
    }
  }
  // Has to precede the header, whose processor count is read from the affinity.
  const QString affinity = options.condition == Condition::A ? pinToTwoProcessors() : QStringLiteral("all processors");
  const QSize size = options.pictureSize();
  std::printf("# load average %s | processors %d (%s) | condition %s: quality %d at %dx%d%s | %s\n",
              qPrintable(loadAverage()), processorCount(), qPrintable(affinity), qPrintable(options.conditionName()),
              options.quality(), size.width(), size.height(), options.quick ? " | quick: the figures mean nothing" : "",
              what);
  std::fflush(stdout);
  quickRun = options.quick;
  // Read after pinning, so that this reading and the one in finishBench cover the same processors.
  startTimes = processorTimes();
  return options;
}

bool isQuickRun() { return quickRun; }

Row& Row::peer(const QString& name, double value, double ratioGoal) {
  hasPeer = true;
  peerName = name;
  peerFigure = value;
  peerRatioGoal = ratioGoal;
  return *this;
}

Row& Row::limit(const QString& name, double value, double ratioGoal) {
  hasLimit = true;
  limitName = name;
  limitFigure = value;
  limitRatioGoal = ratioGoal;
  return *this;
}

Row& Row::why(const QString& text) {
  reason = text;
  return *this;
}

// Each counted comparison must hold: a Lower row of 20 ms against a peer of 25 and a limit of 40,
// both at ratio 1, has ratios 0.8 and 0.5 and is met. A failure text overrides any figures.
bool rowMet(const Row& row) {
  if (!row.failure.isEmpty()) return false;
  const bool peerCounts = row.hasPeer && row.peerInGoal;
  if (peerCounts && row.peerFigure <= 0) return false;
  // A row with nothing to compare against is not met. A limit of zero or less adds no comparison
  // but still counts as carrying one.
  bool met = peerCounts || row.hasLimit;
  if (peerCounts) met = met && meets(row.better, row.figure / row.peerFigure, row.peerRatioGoal);
  if (row.hasLimit && row.limitFigure > 0) met = met && meets(row.better, row.figure / row.limitFigure, row.limitRatioGoal);
  return met;
}

bool printRow(const BenchOptions& options, const Row& row) {
  QStringList fields;
  fields << QStringLiteral("row %1").arg(row.name) << options.conditionName()
         << QStringLiteral("%1 %2").arg(number(row.figure), row.unit);
  const bool peerMissing = row.hasPeer && row.peerFigure <= 0;
  // A missing peer is shown in its field either way, but it becomes the reason for a miss only
  // when the goal depends on it.
  const bool peerMissingCounts = peerMissing && row.peerInGoal;
  if (row.hasPeer) {
    fields << (peerMissing ? QStringLiteral("peer %1 missing").arg(row.peerName)
                           : QStringLiteral("peer %1 %2 %3").arg(row.peerName, number(row.peerFigure), row.unit));
    fields << (peerMissing ? QStringLiteral("ratio n/a") : QStringLiteral("ratio %1").arg(ratioText(row.figure / row.peerFigure)));
  }
  if (row.hasLimit && row.limitFigure <= 0) {
    // A figure reported without a bound of its own.
    fields << QStringLiteral("limit none") << QStringLiteral("ratio n/a");
  } else if (row.hasLimit) {
    fields << QStringLiteral("limit %1 %2 %3").arg(row.limitName, number(row.limitFigure), row.unit);
    fields << QStringLiteral("ratio %1").arg(ratioText(row.figure / row.limitFigure));
  }
  const bool met = rowMet(row);
  // A row without a goal is counted apart whatever its figures say; the return value is still
  // rowMet's verdict.
  if (!row.noGoal.isEmpty()) {
    fields << QStringLiteral("goal none") << QStringLiteral("no goal: %1").arg(row.noGoal);
    ++rowsReported;
  } else {
    fields << QStringLiteral("goal %1").arg(goalText(row));
    if (met) {
      fields << QStringLiteral("met");
      ++rowsMet;
    } else {
      // The most basic cause comes first: no figure at all, then no peer, then the row's own
      // reason.
      const QString reason = !row.failure.isEmpty() ? row.failure
                             : peerMissingCounts ? QStringLiteral("peer missing")
                             : row.reason.isEmpty() ? QStringLiteral("no reason given")
                                                    : row.reason;
      fields << QStringLiteral("missed: %1").arg(reason);
      ++rowsMissed;
    }
  }
  if (!row.note.isEmpty()) fields << row.note;
  std::printf("%s\n", qPrintable(fields.join(QStringLiteral(" | "))));
  std::fflush(stdout);
  return met;
}

void printNote(const QString& text) {
  std::printf("# %s\n", qPrintable(text));
  std::fflush(stdout);
}

int finishBench() {
  const ProcessorTimes end = processorTimes();
  // The total must have grown, or the division below would be by zero. With 2000 more ticks in
  // total and 50 more stolen, 2.5 % is printed.
  if (startTimes.known && end.known && end.total > startTimes.total) {
    std::printf("# steal: the host took %.1f %% of its processors' time while this ran\n",
                100.0 * double(end.steal - startTimes.steal) / double(end.total - startTimes.total));
  }
  std::printf("# rows: %d met, %d missed, %d without a goal\n", rowsMet, rowsMissed, rowsReported);
  std::fflush(stdout);
  // Missed rows do not change the status; only a run that printed no row at all returns 1.
  return rowsMet + rowsMissed + rowsReported > 0 ? 0 : 1;
}

}  // namespace kd::bench
