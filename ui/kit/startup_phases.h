#pragma once

// The start-up phase clock: marks give the line "caches and playback 12 ms, viewer 30 ms, ..." of the
// start-up log, and each mark repaints the splash at once.
//
// Thread: GUI thread only (the window is built there); no lock.

#include <QString>

namespace kd {

// The phases recorded so far joined with ", " ("docks 12 ms, menus 3 ms"); clears them and (re)starts
// the phase clock. Empty when nothing was recorded.
QString takeStartupPhases();

// While the phase clock runs, records "<name> <ms> ms" with the milliseconds since the previous mark;
// (re)starts the clock and ticks the splash screen.
void markStartupPhase(const QString& name);
void markStartupPhase(const char* name);

}  // namespace kd
