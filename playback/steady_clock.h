#pragma once

// A steady clock in nanoseconds that playback reads through a function, so that tests can drive
// the play clock and the heard-sound clock without sleeping. Any thread.

#include <QtGlobal>
#include <functional>

namespace kd {

using SteadyClock = std::function<qint64()>;

// Nanoseconds of std::chrono::steady_clock.
qint64 steadyNowNs();
// A clock that reads steadyNowNs.
SteadyClock systemSteadyClock();

}  // namespace kd
