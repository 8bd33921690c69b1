#pragma once

// Following a surface through the clip under a picture, forward and back from the frame its corners
// were picked on, over the stretch both clips share; and the corner pin that puts the picture on it.
//
// Both run on the GUI thread: trackSurface under a progress dialog whose callable keeps events
// flowing (so it must be given a project snapshot, never the live document's), addCornerPin inside
// the pin command's edit.

#include <QString>
#include <functional>

#include "smart/motion/surface_types.h"

namespace kd {

struct Clip;
struct Project;

// (done, total); false cancels.
using SurfaceProgress = std::function<bool(int done, int total)>;

// corners are normalised to the clip under's picture; the result's corners too. Frames are decoded
// at most 640 x 640.
SurfaceTrack trackSurface(const Project& project, const QString& underClipId, const Quad& corners, qint64 startFrame,
                          qint64 rangeStart, qint64 rangeEnd, const SurfaceProgress& progress);

// Keys the last "corner_pin" of topClip (adding one when there is none) on every followed frame
// inside it, so that its picture lies on the surface whatever both clips' transforms are.
bool addCornerPin(const Project& project, const SurfaceTrack& track, const QString& underClipId, Clip& topClip,
                  QString* error);

}  // namespace kd
