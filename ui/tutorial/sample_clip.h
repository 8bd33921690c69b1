#pragma once

// The tour's sample clip: compiled into the program (":/samples/first-steps.mp4" and its still
// ":/samples/first-steps.jpg"), written out to the application-data folder when the user takes it,
// so the import command can import it like any file.
//
// Thread: GUI thread.

#include <QString>

namespace kd {

inline constexpr char kSampleClipResource[] = ":/samples/first-steps.mp4";
inline constexpr char kSampleStillResource[] = ":/samples/first-steps.jpg";

// "<AppData>/samples/<Kadrelino sample clip>.mp4" (the name translated), copied from the resources
// unless a file of the resource's size stands there already. Empty on failure, and *error (when
// given) says "The sample clip could not be written to %1." with the native path.
QString writeSampleClip(QString* error = nullptr);

}  // namespace kd
