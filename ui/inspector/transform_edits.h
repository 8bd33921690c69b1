#pragma once

// The edits behind the video tab's transform buttons, run inside ProjectDocument::edit on the sequence
// copy. Each returns whether it found its clip (and, where said, whether it changed anything).
//
// Thread: any (pure functions on values); the inspector calls them on the GUI thread.

#include <QString>

namespace kd {

struct Clip;
struct Sequence;

// Position, scale, rotation, anchor, opacity and flips back to their defaults, every "transform."
// keyframe track removed, and following a tracked object stopped.
bool resetClipTransform(Sequence& sequence, const QString& clipId);
// The whole picture (width x height pixels) inside the frame: scale 1 (or, turned by 90 degrees, the
// scale at which the turned picture fits), position 0; scale and position keys removed.
void fitClipToFrame(double width, double height, Clip& clip, const Sequence& sequence);
// The frame covered by the picture, cropping what sticks out; scale and position keys removed.
void fillFrameWithClip(double width, double height, Clip& clip, const Sequence& sequence);
// The blend mode id ("normal" is stored as empty); true only when it changed.
bool setClipBlendMode(Sequence& sequence, const QString& clipId, const QString& modeId);
// A quarter turn clockwise: the static rotation snapped to a multiple of 90 plus 90 (fmod 360), and
// every rotation key 90 degrees more, so the picture turns also when the rotation is keyed.
void rotateClip90(Clip& clip);

}  // namespace kd
