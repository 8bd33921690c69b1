#pragma once

// The timing of every benchmark: median and 95th percentile over N runs, our operation and the peer's
// run in the same process turn by turn (so that other work on the machine weighs on both alike), and
// one line per figure: "figure, peer, ratio, goal, verdict", with the processor count on every line.

#include <QString>
#include <functional>
#include <vector>

namespace kd::bench {

// The middle value (the upper one of the two middles for an even count); 0 for none.
double median(std::vector<double> values);
// The value below which the fraction q (0..1) of the values lie, by nearest rank; 0 for none.
double percentile(std::vector<double> values, double q);

// What a run is timed by: the wall clock, or the processor time of the whole process (for work on
// one thread on a busy machine, where the wall clock also counts the time other programs ran).
enum class Clock { Wall, ProcessCpu };

struct Timing {
  double medianMs = 0;
  double p95Ms = 0;
  std::vector<double> runsMs;
};

// Runs run(i) for i = 0..runs-1 and times each run.
Timing timeRuns(int runs, const std::function<void(int)>& run, Clock clock = Clock::Wall);
// The median of timeRuns, for a run with or without its index.
double medianMs(int runs, const std::function<void(int)>& run, Clock clock = Clock::Wall);
double medianMs(int runs, const std::function<void()>& run, Clock clock = Clock::Wall);

struct PeerTiming {
  Timing ours;
  Timing peer;
};

// Our operation and the peer's, each run `runs` times, in turns: ours(i), peer(i), ours(i+1), ...
PeerTiming timeAgainstPeer(int runs, const std::function<void(int)>& ours, const std::function<void(int)>& peer);

// The processors this process may use.
int processorCount();

// One printed figure. A peer value of 0 or less means there is no peer figure; the ratio is then
// left out. The verdict is the caller's: whether the goal is met.
struct Figure {
  QString name;
  double value = 0;
  QString unit = QStringLiteral("ms");
  QString peerName;
  double peerValue = 0;
  QString goal;
  bool met = true;
};

// Prints the figure as one line:
//   <name>  <value> <unit>  peer <peerName> <value> <unit>  ratio <x>  goal <goal>  <met|MISSED>  cpus <n>
void printFigure(const Figure& figure);

}  // namespace kd::bench
