#pragma once

// The effect rows of the effect benchmarks: one catalogue effect timed on the condition's noisy
// source frames on the effects pool (as the compositor runs it), then its ffmpeg filter on the same
// frames with as many threads, and printed in the one row form. Goal at condition A: at most the
// frame budget and at most the filter; at B: at most the filter (the budget where there is none).

#include <QString>

#include <map>

#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"

namespace kd {
struct EffectDefinition;
}

namespace kd::bench {

struct EffectRowSpec {
  QString name;     // the printed row name (the effect id, or id plus its setting)
  QString effectId;
  std::map<QString, double> numbers;   // settings over the defaults
  std::map<QString, QString> strings;  // file settings
  QString peer;     // the ffmpeg filter (applied after format=rgba), empty for none
  QString why;      // where the time goes when the row misses
  QString note;     // printed after the verdict
};

// Times the row and prints it; false when the effect is not in the catalogue (printed as a miss).
void timeEffectRow(const BenchOptions& options, const SourceFrames& source, const EffectRowSpec& spec);

// Runs and peer frames of the mode: few when quick.
int effectRuns(const BenchOptions& options);
int peerFrames(const BenchOptions& options);

}  // namespace kd::bench
