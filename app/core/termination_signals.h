#pragma once

// Turns SIGTERM and SIGINT into a call on the GUI thread, so that a session shutdown, `kill` or Ctrl+C
// in a terminal can end the editor in order (nobody may be there to answer a question by then). The
// first signal is handled; the handler resets both signals as it runs, so a second one ends the
// process at once, also while the first is still being handled.
//
// Threads: call on the GUI thread once the application object exists; onSignal runs there.
// Failure: returns false (and handles nothing) when the wake-up pipe cannot be made.

#include <QObject>
#include <functional>

namespace kd {

bool closeOnTerminationSignals(QObject* context, std::function<void(int signal)> onSignal);

}  // namespace kd
