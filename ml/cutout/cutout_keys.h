#pragma once

// The small shared services of every cut-out: which clips may have one and which source frames they
// show, the working picture size of a run, the cache key naming a clip's matte file with the one
// process-wide store per key, and the cut-out status under the playhead.
//
// Thread: any. The store registry takes its own mutex only for the look-up; stores lock themselves.

#include <QSize>
#include <QString>

#include <functional>
#include <utility>

#include "ml/cutout/matte_file.h"

namespace kd {

struct Clip;
struct CutoutSettings;
struct MediaItem;
struct Project;
struct Sequence;
class VideoDecoder;

// What the status text at the playhead reports: a clip there with frames still to work out.
struct CutoutStatus {
  bool found = false;
  bool object = false;  // its subject is one clicked object
  int done = 0;         // frames of its range stored
  int total = 0;        // frames in its range
  bool frameReady = false;  // the matte of the source frame under the playhead is stored
};

// Background removal can run in this build.
bool cutoutSupported();
// The first and last source frames the clip shows (inclusive): the frames of its timeline frames'
// source times, the last clamped to the media's last frame and the first to the last; (0, 0) without
// frames and for images.
std::pair<int, int> clipSourceFrameRange(const Sequence& sequence, const Clip& clip, const MediaItem& media);
// The range widened to reach the clicked frame (objectAt, a source frame) of an object cut-out.
std::pair<int, int> includeObjectFrame(const MediaItem& media, const CutoutSettings& settings,
                                       std::pair<int, int> range);
// A media clip of a present, non-audio media item lying on one of the main sequence's video tracks.
bool canCutOutClip(const Project& project, const Clip& clip);
// The picture size a run decodes at: the short side brought down to 1080 and the long side to 4096
// (a matte file holds no side above 4096), never enlarged, each side at least 2.
QSize cutoutWorkingSize(const VideoDecoder& decoder);
QSize cutoutWorkingSize(QSize frameSize);
// SHA-1 (40 lower-case hex digits) of the file's absolute path, size and modification time, the
// subject, and for an object the clicked frame and the points: two clips of one file with the same
// subject and clicks share their mattes, whatever their look.
QString cutoutCacheKey(const MediaItem& media, const CutoutSettings& settings);
// The one open store of that key: "<key>.matte" in the folder "mattes" of the cache location. Never
// null; kept until exit.
MatteStore* matteFilePath(const MediaItem& media, const CutoutSettings& settings);
// The later (in track order) enabled cut-out clip at the timeline frame with frames still missing,
// among the media the filter accepts.
CutoutStatus cutoutStatusAt(const Project& project, qint64 frame,
                            const std::function<bool(const MediaItem&)>& filter);

}  // namespace kd
