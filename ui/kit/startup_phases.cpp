#include "ui/kit/startup_phases.h"

#include <QElapsedTimer>
#include <QStringList>

namespace kd {
namespace {

struct PhaseState {
  QElapsedTimer clock;  // invalid until the first take: marks before that are not start-up phases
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
  if (!state.clock.isValid()) return;
  state.phases.append(QStringLiteral("%1 %2 ms").arg(name).arg(state.clock.restart()));
}

}  // namespace kd
