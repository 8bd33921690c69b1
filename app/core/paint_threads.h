#pragma once

// Painting spread over threads of Qt's global pool. Qt's raster engine hands the spans of a
// translucent fill from any other thread to that pool in small parts and waits for them, so on a
// thread of its own (the kernel pool's, say) every glow and dimmed word paid for a round of thread
// hand-overs; on a thread of that pool it fills them where it is. Which thread of the pool paints a
// picture changes no pixel; a thread outside it would (its fills, cut in parts, come out a level
// apart in places), so nothing is painted outside it.
//
// Threads: may be called from any thread, also from inside that pool; it blocks until all is done.

#include <functional>

namespace kd {

// Runs `worker` on up to `count` threads at once, every one of them a thread of Qt's global pool:
// from outside the pool, `count` calls are queued on it and the caller waits; from a thread of the
// pool, that thread calls it too, beside as many free pool threads as there are. Each call of
// `worker` takes its items itself (an atomic counter, say) until none is left.
void runOnPaintThreads(int count, const std::function<void()>& worker);

// Runs `worker` on the calling thread and on up to `count` - 1 free threads of Qt's global pool at
// once, waiting only for the threads that started: for work that must never wait for a pool thread
// to come free (its callers are often that pool's own threads) and whose result does not depend on
// the thread. Each call of `worker` takes its items itself until none is left.
void runWithFreePoolThreads(int count, const std::function<void()>& worker);

}  // namespace kd
