#pragma once

// The isolated voice of one media item's whole sound, as a stereo 48 kHz WAV file: decoded in blocks
// of 4 seconds, mixed to mono, isolated and written through a save file (nothing is written unless
// the isolator finished).
//
// Thread: a pool thread. It shares with the caller only progress (0..1, 0..0.2 while reading), the
// cancel flag (read) and the error text, which the caller reads after the job has finished.

#include <QString>
#include <atomic>
#include <cstdint>

#include "model/media_item.h"

namespace kd {

// True when the file at outputPath was written; false with the reason in *error (left empty after a
// cancel).
bool isolateMediaVoice(const MediaItem& item, std::atomic<double>* progress, const std::atomic<uint8_t>* cancel,
                       QString* error, const QString& outputPath);

// Test hook: called with the frame count of every block before it is read.
void setIsolationBlockHookForTesting(void (*hook)(int frames));

}  // namespace kd
