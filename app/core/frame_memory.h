#pragma once

// How the process keeps the memory of frame-sized pictures and planes.
//
// Threads: call once at start, before other threads allocate.

namespace kd {

// Keeps blocks of up to 32 MB in the heap once freed, and up to 128 MB of free heap at its top, so
// that the pictures and planes every frame makes and frees again reuse the same memory. By default
// the C library maps blocks of a few megabytes afresh and hands them back as they are freed, and the
// system zeroes every page of them again on first touch: up to half an effect's time at the preview
// size. Nothing where the C library has no such settings.
void keepFrameMemory();

}  // namespace kd
