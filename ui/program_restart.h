#pragma once

// Starting a fresh copy of the program (after a language change or a plugin change), once the
// running one agreed to close. Under an AppImage the program's own file lies in a mount that goes
// away with the running process, so the AppImage itself is started, without the variables its
// runtime set for this process.
//
// Thread: GUI thread.

#include <functional>

namespace kd {

// Starts the new copy detached, with no arguments; false when it could not be started (logged).
bool restartProgram();

// Tests: restartProgram calls the restarter instead of starting anything (empty = start for real).
void setProgramRestarter(std::function<bool()> restarter);

}  // namespace kd
