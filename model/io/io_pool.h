#pragma once

// The threads that read and write project files share: a small pool of its own ("Kadrelino Project
// Files"), kept for the life of the process, so that a large project's tracks are read side by side and
// the parsed text is freed without holding up the caller.

#include <cstddef>
#include <functional>

namespace kd {

// Calls job(0) .. job(count - 1), each once, on the pool and the calling thread together; returns when
// every call has returned. job must be safe to run on several threads at once; it is not called after
// this returns.
void runInParallel(std::size_t count, const std::function<void(std::size_t)>& job);

// Runs release on the pool, for work nobody waits for (dropping the last reference to a large value).
void releaseOnPool(std::function<void()> release);

}  // namespace kd
