#pragma once

// Working mattes out: a clicked object followed forward and backward from its frame through a range
// of source frames, or the people of each frame found and kept; every matte appended to the clip's
// matte file as soon as it exists. A run works only on frames not stored yet, so a stopped run resumes
// where it stopped (an object run keeps its tracking memory between runs for that).
//
// Every run blocks its caller's thread (a job's worker, an export, a render thread) and reads one
// frame ahead on a thread of its own. A run never throws: whatever the model or a read-ahead throws
// (out of memory at 25 MB of features a frame) ends it with a message.

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>

namespace kd {

struct CutoutSettings;
struct MediaItem;
struct Project;

using CutoutProgressFunction = std::function<void(int done, int total)>;

// True when every frame of first..last has its matte. False with the reason in *error, or with
// *error untouched when *cancel was set. Object settings go to the object run, any other subject to
// background removal.
bool runCutout(const MediaItem& media, const CutoutSettings& settings, int first, int last,
               const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error);
bool runObjectCutout(const MediaItem& media, const CutoutSettings& settings, int first, int last,
                     const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error);
bool runBackgroundRemoval(const MediaItem& media, const CutoutSettings& settings, int first, int last,
                          const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error);

// Before an export of timeline frames [from, to): works out the whole source range of every enabled
// cut-out media clip on a video track that overlaps it (media present). Stops at the first failure.
bool workOutMattesInRange(const Project& project, qint64 from, qint64 to, const std::atomic<bool>* cancel,
                          QString* error);
// One frame's matte on the spot (the stored one when there is one); null on failure.
QImage workOutMatteAt(const MediaItem& media, const CutoutSettings& settings, int frame, QString* error);

// Test hook: a read-ahead that throws this instead of reading (null restores reading).
void setReadAheadFailureForTesting(std::function<void()> thrower);

}  // namespace kd
