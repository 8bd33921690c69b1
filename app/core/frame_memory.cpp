#include "app/core/frame_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kd {

void keepFrameMemory() {
#if defined(__GLIBC__)
  // Setting either also stops the library from moving both as blocks are freed.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

}  // namespace kd
