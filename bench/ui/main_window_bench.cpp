// Milliseconds of the editor window's own work on the GUI thread, each beside its goal:
//   - the window's construction, phase by phase as the start-up log names them (no goal: the figure
//     to watch when a panel is added);
//   - one keystroke in the command search over everything it finds (the menu commands plus every
//     effect, transition, title, element and sound; about 600 entries), from a fresh one-letter
//     query to a three-word one (goal: under 16 ms, one frame), once the window's start-up work on
//     the shared pool is done.
//
// Run by hand: bench_ui [--condition A|B] [--quick] [--runs N]. Runs on the offscreen platform unless QT_QPA_PLATFORM is set, with
// its own temporary HOME and cache folders. Each figure is the median over the repeats.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/built_in_parts.h"
#include "ui/command_search.h"
#include "ui/kit/startup_phases.h"
#include "ui/main_window.h"
#include "bench/support/bench_row.h"
#include "bench/support/bench_timing.h"

namespace {

kd::bench::BenchOptions options;

void print(const char* what, double ms, double goalMs, const char* why) {
  kd::bench::Row row;
  row.name = QString::fromUtf8(what);
  row.figure = ms;
  row.limit(QStringLiteral("one frame"), goalMs);
  row.why(QString::fromUtf8(why));
  kd::bench::printRow(options, row);
}

void construction(int repeats) {
  QStringList phases;
  const double ms = kd::bench::medianMs(repeats, [&](int) {
    (void)kd::takeStartupPhases();  // starts the phase clock
    kd::MainWindow window;
    phases.append(kd::takeStartupPhases());
  });
  kd::bench::Row row;
  row.name = QStringLiteral("main window construction (whole)");
  row.figure = ms;
  row.limit(QStringLiteral("none"), 0);
  row.noGoal = QStringLiteral("the figure to watch when a panel is added");
  kd::bench::printRow(options, row);
  // The phases of the last run, as the start-up log line has them.
  kd::bench::printNote(QStringLiteral("phases: %1").arg(phases.last()));
}

void commandSearch(int repeats) {
  kd::MainWindow window;
  window.show();
  window.action(QStringLiteral("help.findCommand"))->trigger();
  auto* search = window.findChild<kd::CommandSearch*>(QStringLiteral("commandSearch"));
  if (!search) {
    kd::bench::Row row;
    row.name = QStringLiteral("command search keystroke");
    row.limit(QStringLiteral("one frame"), 16);
    row.failure = QStringLiteral("the command search did not open");
    kd::bench::printRow(options, row);
    return;
  }
  kd::bench::printNote(QStringLiteral("command search entries: %1").arg(search->entries().size()));
  // The window starts background work on the shared pool (the sound cards' shapes are synthesised):
  // on two processors it would share them with the keystrokes. The keystroke is timed once it is done.
  QElapsedTimer settling;
  settling.start();
  const bool settled = QThreadPool::globalInstance()->waitForDone(120000);
  QCoreApplication::processEvents();
  kd::bench::printNote(QStringLiteral("the window's start-up work on the shared pool %1 after %2 ms")
                           .arg(settled ? QStringLiteral("finished") : QStringLiteral("was still running"))
                           .arg(settling.elapsed()));
  // What a person types, one keystroke at a time; each keystroke ranks and refills the whole list.
  const QStringList keystrokes = {QStringLiteral("b"),     QStringLiteral("bl"),       QStringLiteral("blu"),
                                  QStringLiteral("blur"),  QStringLiteral("s"),        QStringLiteral("sp"),
                                  QStringLiteral("split"), QStringLiteral("green sc"), QStringLiteral("add title at")};
  double worst = 0;
  for (const QString& text : keystrokes) {
    const double ms = kd::bench::medianMs(repeats, [&](int) { search->filter(text); });
    worst = std::max(worst, ms);
  }
  const double empty = kd::bench::medianMs(repeats, [&](int) { search->filter(QString()); });
  print("command search keystroke, slowest of nine queries", worst, 16,
        "each keystroke scores every entry's words against the query and refills the list, its columns sized by the first 40 rows");
  print("command search, empty query (all menu commands)", empty, 16, "every menu command is listed and drawn again");
  search->close();
}

}  // namespace

int main(int argc, char** argv) {
  options = kd::bench::startBench(argc, argv, "bench_ui");
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kadrelino-bench"));
  kd::installBuiltInParts();
  const int repeats = options.runsOr(5);
  construction(repeats);
  commandSearch(options.quick ? 2 : repeats * 4);
  return kd::bench::finishBench();
}
