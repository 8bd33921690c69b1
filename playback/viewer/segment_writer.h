#pragma once

// Renders render-preview segments into the render cache: each segment's frames composed at full
// quality from the media files themselves (never proxies, subtitles left out: the reader draws them
// live) and encoded as an H.264 MP4 without sound at the render size, written under a temporary
// name and moved into place when complete. Runs inside the render-preview job.
//
// A segment whose frames report problems (missing media or effects, undecodable media, a matte that
// could not be made) is not kept: most such causes do not change its key, so its broken picture
// would stay after the cause is fixed. The job then ends with the first problem as its failure.
//
// Thread: the calling (pool) thread, with a decoder pool and render context of its own.

#include <QString>
#include <functional>
#include <vector>

#include "playback/render_keys.h"

namespace kd {

class RenderCache;
struct Project;

// Writes the segments the cache does not hold yet, in order. progress(done, total) in frames is
// asked before every frame; false cancels ("Render preview cancelled."). False with a translated
// text in *error on a cancel, an encoder or file failure, or a frame with problems; segments
// finished before stay in the cache.
bool renderPreviewSegments(const Project& project, const std::vector<RenderSegment>& segments, RenderCache* cache,
                           const std::function<bool(int done, int total)>& progress, QString* error);

}  // namespace kd
