#pragma once

// Phase times of the main window's construction, for the start-up log line.
//
// Thread: GUI thread only (the window is built there); no lock.

#include <QString>

namespace kd {

// The phases recorded so far joined with ", " ("docks 12 ms, menus 3 ms"); clears them and (re)starts
// the phase clock.
QString takeStartupPhases();

// While the phase clock runs, records "<name> <ms> ms" with the milliseconds since the previous mark.
void markStartupPhase(const QString& name);

}  // namespace kd
