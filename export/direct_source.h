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

struct DirectSourceFrame {
  const MediaItem* media = nullptr;  // the project's, not owned
  qint64 sourceUs = 0;               // source time shown at the frame
  qint32 decoderSlot = 0;            // 2 x video track index + (index in the track's clips mod 2)
  bool ok = false;
};

// Ok only when exactly one clip of the visible video tracks shows at the frame, no transition is
// there, and it is an enabled media clip with nothing that changes its pixels (enabled effects,
// masks, background removal, transform, animation, blend mode, slow-motion frames, following an
// object); its media is present, an SDR video file (not spherical, not a picture sequence, not
// 10-bit) whose aspect ratio equals the sequence's within 0.2 %; and, with checkCaptions, no visible
// caption shows at the frame. Disabled effects do not count.
DirectSourceFrame directSourceFrameAt(const Project& project, qint64 frame, bool checkCaptions);

}  // namespace kd
