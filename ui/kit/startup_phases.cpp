/*
 * Turns successive marks into a list of durations, each measured from the previous call; the first
 * call only starts the clock, whichever function it is.
 */
#include "ui/kit/startup_phases.h"

#include <QElapsedTimer>
#include <QStringList>

#include "ui/kit/splash_screen.h"

namespace kd {
namespace {

struct PhaseState {
  QElapsedTimer clock;  // invalid until first started: marks before that record nothing
  QStringList phases;
};

PhaseState& phaseState() {
  static PhaseState state;
  return state;
}

}  // namespace

QString takeStartupPhases() {
  PhaseState& state = phaseState();
  const QString text = state.phases.join(QStringLiteral(", "));
  state.phases.clear();
  state.clock.start();
  return text;
}

void markStartupPhase(const QString& name) {
  PhaseState& state = phaseState();
  if (state.clock.isValid()) state.phases.append(QStringLiteral("%1 %2 ms").arg(name).arg(state.clock.elapsed()));
  // Restarted before the tick, so the time spent repainting the splash counts towards the next
  // phase.
  state.clock.start();
  tickSplashScreen();
}

void markStartupPhase(const char* name) { markStartupPhase(QString::fromUtf8(name)); }

}  // namespace kd
