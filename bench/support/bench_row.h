#pragma once

// The one form every benchmark prints its goals in, and the two conditions they are measured under.
//
// A program calls startBench first thing in main (before any thread pool or application object
// exists): it reads --condition A|B, --quick and --runs N, sets the processor affinity of condition A
// and the offscreen platform unless QT_QPA_PLATFORM is set, and prints the header line (the load
// average first, then the processors and the condition). Each goal is then one line printed by
// printRow:
//
//   row <name> | <A|B> | <figure> <unit> | peer <name> <figure> <unit> | ratio <x> | goal <text> | met
//   row <name> | <A|B> | <figure> <unit> | limit <name> <figure> <unit> | ratio <x> | goal <text> | missed: <reason>
//
// A row may carry both a peer and a limit (the effect goals at A: at most the budget and at most the
// filter); each is printed with its ratio. A peer that could not run makes the row "missed: peer
// missing". A row without a goal (a figure reported beside its peer) ends in "no goal: <why>".
// bench/support/check_bench_form.py reads this form; it asserts nothing about the figures.

#include <QSize>
#include <QString>
#include <QStringList>

namespace kd::bench {

// A: two processors (the program pins itself to two of those it may use, before any pool exists) at
// the viewer's preview quality, quality 0 at 960 x 540. B: every processor at full quality, quality
// 1 at 1920 x 1080.
enum class Condition { A, B };

struct BenchOptions {
  Condition condition = Condition::B;
  // Few runs and short media: the form check's mode, whose figures mean nothing.
  bool quick = false;
  // --runs N, or 0 when not given (the program's own default then).
  int runs = 0;
  // The arguments that are not options, in order (row filters, seconds, ...).
  QStringList rest;

  QString conditionName() const { return condition == Condition::A ? QStringLiteral("A") : QStringLiteral("B"); }
  // The picture size of the condition: 960 x 540 at A, 1920 x 1080 at B.
  QSize pictureSize() const { return condition == Condition::A ? QSize(960, 540) : QSize(1920, 1080); }
  // kd::renderFrame's quality of the condition: 0 at A, 1 at B.
  int quality() const { return condition == Condition::A ? 0 : 1; }
  // The pixels of the picture per canvas unit of the 1080p sequence: 0.5 at A, 1 at B.
  double scale() const { return condition == Condition::A ? 0.5 : 1.0; }
  // The runs to time: --runs when given, else 1 when quick, else fallback.
  int runsOr(int fallback) const;
  // The rest argument at index as a number, or fallback.
  double restNumber(int index, double fallback) const;
};

// Reads the options (KD_BENCH_CONDITION=A|B is the default of --condition), sets condition A's
// affinity, prints the header and returns the options. Unknown --options end the program with a usage
// line. Call before any thread pool or Q*Application exists.
BenchOptions startBench(int argc, char** argv, const char* what);
// Whether startBench was given --quick (for helpers that take no options).
bool isQuickRun();

// The frame budget at 30 frames a second, in milliseconds.
inline constexpr double kFrameBudgetMs = 1000.0 / 30.0;

// Which way a figure is good: times and sizes are good small, speeds good large.
enum class Better { Lower, Higher };

struct Row {
  QString name;
  double figure = 0;
  QString unit = QStringLiteral("ms");
  Better better = Better::Lower;

  // The peer run in the same run right after the figure; peerFigure < 0 means it could not run.
  bool hasPeer = false;
  QString peerName;
  double peerFigure = -1;
  // The goal's ratio to the peer: figure/peer at most this (Lower) or at least this (Higher).
  double peerRatioGoal = 1.0;
  // False: the peer is printed beside the figure with its ratio but the goal is the limit alone.
  bool peerInGoal = true;

  // A fixed limit (the frame budget, 16 ms, 10 x the file size, ...).
  bool hasLimit = false;
  QString limitName;
  double limitFigure = 0;
  double limitRatioGoal = 1.0;

  // Why the row misses when it does (where the time goes, or what fixes the work); required for a
  // miss. A row whose peer is missing gets "peer missing" instead.
  QString reason;
  // A row that only reports its figure beside the peer: why it sets no goal.
  QString noGoal;
  // Set when the figure could not be taken at all: the row misses with this reason.
  QString failure;
  // Figures printed after the verdict (sample count, first-use load, processor time, ...).
  QString note;

  Row& peer(const QString& name, double figure, double ratioGoal = 1.0);
  Row& limit(const QString& name, double figure, double ratioGoal = 1.0);
  Row& why(const QString& text);
};

// A row's verdict: true when every comparison it carries meets its goal (and its peer ran).
bool rowMet(const Row& row);
// Prints the row in the form above and returns whether it met its goal.
bool printRow(const BenchOptions& options, const Row& row);
// A line of context, printed as "# <text>" (the form check ignores it).
void printNote(const QString& text);
// Ends the program: prints how many rows met and missed and returns the exit status (0; 1 when no
// row was printed, which the form check also catches).
int finishBench();

}  // namespace kd::bench
