#pragma once

// Making sure the cut-out mattes an export needs exist before its first frame is drawn.
//
// Threads: any thread (the export's worker); the cancel flag is written by others.

#include <QString>
#include <QtGlobal>

#include <atomic>

namespace kd {

struct Project;

// For every enabled clip of the sequence that uses background removal and overlaps [startFrame,
// endFrame), works out the mattes still missing for its source frames, polling *cancelled. True when
// all are there or nothing needs them; false with *error set when the work was cancelled or cannot be
// done. No model computes mattes in this build yet, so nothing is worked out here: a clip without its
// mattes is drawn uncut and listed among the render problems, as in the viewer.
bool ensureMattesForRange(const Project& snapshot, qint64 startFrame, qint64 endFrame,
                          const std::atomic<bool>* cancelled, QString* error);

}  // namespace kd
