/*
 * Reads std::chrono::steady_clock in nanoseconds and offers that reading as a replaceable function
 * object.
 */
#include "playback/steady_clock.h"

#include <chrono>

namespace kd {

qint64 steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SteadyClock systemSteadyClock() { return &steadyNowNs; }

}  // namespace kd
