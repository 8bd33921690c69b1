#pragma once

// Writing the keys of the animation presets (AnimationPreset in model/animation_presets.h) into a
// clip. GUI thread, on the sequence copy of one edit.
//
// Presets 0-7 come in over the first `length` frames or go out over the last ones and write only
// their own keys (other keys of the same tracks stay):
//
//   Fade In, length 10, opacity o:    key 0: 0 (ease out)   key 10: o (linear)
//   Fade Out on a 30-frame clip:      key 19: o (ease in)   key 29: 0 (linear)
//
// Presets 8-12 are camera moves over the whole clip: they replace the scale tracks (both from the
// horizontal scale) and the horizontal position track.

#include "model/clip.h"

namespace kd {

// Applies the preset (0..12) with its length in timeline frames (taken as 1 when 0 or less and as at
// most duration - 1) for a picture `pictureWidth` pixels wide. False, with the clip unchanged, for
// another number and for Type On on a clip that is not a title.
bool applyAnimationPreset(Clip& clip, int preset, qint64 length, int pictureWidth);

}  // namespace kd
