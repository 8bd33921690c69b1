#pragma once

// Turns SIGTERM and SIGINT into an ordinary close request on the GUI thread, so that a session
// shutdown, `kill` or Ctrl+C in a terminal closes the editor the way its window's close button does
// (the window may still ask about running work). The first signal is handled; the handlers are then
// reset, so a second signal ends the process at once.
//
// Threads: call on the GUI thread once the application object exists; onSignal runs there.
// Failure: returns false (and handles nothing) when the wake-up pipe cannot be made.

#include <QObject>
#include <functional>

namespace kd {

bool closeOnTerminationSignals(QObject* context, std::function<void(int signal)> onSignal);

}  // namespace kd
