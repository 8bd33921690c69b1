#pragma once

// The direct-decode test of the export's frame producer: whether a sequence frame shows exactly one
// unaltered video clip, so the decoded source frame can go to the encoder as it is instead of being
// composited. Pure; any thread.
//
// It is the tracking-and-layout subsystem's service by name; it lives here because that subsystem's
// folder comes after the export engine in the build's layering.

#include <QtGlobal>

namespace kd {

struct MediaItem;
struct Project;

struct DirectSource {
  const MediaItem* media = nullptr;
  qint64 sourceTimeUs = 0;
  int streamIndex = -1;  // -1: the file's best video stream
  int trackIndex = 0;
  bool found = false;
};

// Found only when exactly one enabled clip of the visible video tracks shows at the frame, no
// transition is there, nothing of the clip changes its pixels (transform, opacity, effects, masks,
// cut-out, blend mode, animation, slow-motion blending, following an object), its media is an SDR
// video file (not a picture sequence, not 10-bit) whose aspect ratio equals the sequence's within 0.2 %,
// and, with subtitles burnt in, no subtitle item shows at the frame.
DirectSource findDirectSource(const Project& project, qint64 sequenceFrame, bool subtitlesBurntIn);

}  // namespace kd
