#pragma once

// Mask tracking: the object model follows what a clip's mask covers from the playhead to one end of
// the clip, the motion is kept as the mask's offset keys, and another clip's position can follow it.
// It shares the object tracker's pass (object_tracker.h) but runs one way and writes without
// smoothing.
//
// Mask offsets are fractions of the clip's own picture; sample points are fractions of the video
// picture, which is the same picture for a media clip. Keys are set at timeline frames and stored
// clip-local.
//
// Thread: trackMask runs on the calling thread (the window's, under a modal progress dialog whose
// callable lets events run) on the project it is given, from which it copies the clip and media path
// at its start; the rest are plain functions on values.

#include <QRectF>
#include <QString>
#include <vector>

#include "smart/motion/object_tracker.h"

namespace kd {

struct Clip;
struct Project;

// Follows the mask from frame `start` to frame `end` (timeline frames, either direction, both
// included). Samples are in tracking order, the first the mask's centre at `start`. Refuses with no
// samples: "Tracking needs an online video clip.", "Mask not found.", the model's or the decoder's
// message, "Kadrelino could not decode the start frame." and, for a region under 8 pixels at the
// working size, "The mask area is too small to track. Make it cover a textured part of the image.".
ObjectTrack trackMask(const Project& project, const QString& clipId, const QString& maskId, qint64 start, qint64 end,
                      const ObjectTrackProgress& progress);

// Linear keys on the mask's two offset tracks at the samples' frames: the offset the mask has at the
// first sample's frame plus the movement since that sample. False (nothing changed) without samples
// or without such a mask.
bool applyMaskTrack(Clip& clip, const QString& maskId, const std::vector<ObjectTrackSample>& samples);

// Position keys on the follower at every key frame of the mask's offset tracks that lies inside it:
// its position at the first such frame plus the offset's change since then times scaleX and scaleY
// (the masked clip's picture size on the canvas). The frames keyed; 0 when none lies inside or the
// clip has no such mask.
int followMaskWithClip(const Clip& masked, const QString& maskId, Clip& follower, double scaleX, double scaleY);

// The clip's untransformed picture at a timeline frame in picture pixels, centred on the origin:
// an element's bounds, a title's text bounds at its font size then, or the media's size fitted into
// the sequence's picture (the picture itself without usable media).
QRectF clipPictureRect(const Project& project, const Clip& clip, qint64 frame);

}  // namespace kd
