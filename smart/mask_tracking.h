#pragma once

// Mask tracking: following what a clip's mask covers from frame to frame, storing that motion as the
// mask's offset keyframes, and letting another clip's position follow it. The picture tracker itself
// (trackMask's source of samples) is a seam: the program installs one when it has one, tests a
// scripted one; without one trackMask answers with no samples and says so.
//
// Mask geometry is in fractions of the clip's own picture; sample positions are fractions of that
// picture too. Keyframe frames are clip-local (timeline frame minus the clip's start).
//
// Thread: trackMask runs on the calling thread and calls progress before each frame; the rest are
// plain functions on values, any thread.

#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace kd {

struct Clip;
struct Project;

struct MaskTrackSample {
  qint64 frame = 0;      // timeline frame
  double x = 0;          // centre of the followed area, fraction of the picture width
  double y = 0;          // ... of the height
  double visible = 1.0;  // 1 seen, 0 out of sight
};

struct MaskTrackResult {
  std::vector<MaskTrackSample> samples;  // in tracking order (from `from` towards `to`)
  QString message;                       // translated; how the run ended or why it could not start
};

// Frames done so far and the total; false stops the run ("Tracking stopped by user.").
using MaskTrackProgress = std::function<bool(qint64 done, qint64 total)>;
using MaskTracker = std::function<MaskTrackResult(const Project& project, const QString& clipId,
                                                  const QString& maskId, qint64 from, qint64 to,
                                                  const MaskTrackProgress& progress)>;

// Installs the tracker trackMask hands its runs to (an empty one removes it); returns the previous.
MaskTracker setMaskTracker(MaskTracker tracker);

// Follows the mask of the clip from frame `from` to frame `to` (either direction, both included).
// Refuses before any frame with "Tracking needs an online video clip." (no media clip of the
// project's sequence with that id, or its media missing), "Mask not found." and, without a tracker,
// "Mask tracking is not part of this version yet.".
MaskTrackResult trackMask(const Project& project, const QString& clipId, const QString& maskId, qint64 from,
                          qint64 to, const MaskTrackProgress& progress);

// Sets linear keys on the mask's two offset tracks at each sample's clip-local frame so that the
// offset moves by the sample's movement since the first sample, starting from the offset the mask
// has at the first sample's frame. False (nothing changed) without samples or without such a mask.
bool writeMaskTrack(Clip& clip, const QString& maskId, const std::vector<MaskTrackSample>& samples);

// Sets the target's position keys at every key frame of the source mask's offset tracks that lies
// inside the target, so that the target moves with the mask: its position at the first such frame
// plus the change of the offset since then times width and height (pixels of the source picture on
// screen). Returns the frames written; 0 when none lies inside or the source has no such mask.
int applyTrackedMotion(const Clip& source, const QString& maskId, Clip& target, double width, double height);

// The clip's untransformed picture at a timeline frame in picture pixels, centred on the origin:
// an element's bounds, a title's text bounds at its font size then, or the media's size fitted into
// the sequence's picture (the picture itself without usable media).
QRectF clipPictureRect(const Project& project, const Clip& clip, qint64 frame);

}  // namespace kd
