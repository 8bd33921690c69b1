#pragma once

// Painting spread over threads of Qt's global pool. Qt's raster engine hands the spans of a
// translucent fill from any other thread to that pool in small parts and waits for them, so on a
// thread of its own (the kernel pool's, say) every glow and dimmed word paid for a round of thread
// hand-overs; on a thread of that pool it fills them where it is. Which thread paints a picture
// changes no pixel.
//
// Threads: may be called from any thread, also from inside that pool; it blocks until all is done.

#include <functional>

namespace kd {

// Runs `worker` on up to `count` threads at once: on the free threads of Qt's global pool, and on
// the calling thread as well when it belongs to that pool or no pool thread is free. Each call of
// `worker` takes its items itself (an atomic counter, say) until none is left.
void runOnPaintThreads(int count, const std::function<void()>& worker);

}  // namespace kd
