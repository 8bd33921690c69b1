#pragma once

// The library's music tracks, made in code: twelve styles of two tracks each, arranged from the
// synthesis primitives (plucks for guitar, keys and piano; pads for strings; saw and soft-square voices
// through low-passes for bass and leads; sine-sweep kicks and filtered noise for the drums).

#include <string>
#include <vector>

#include "ui/library/sounds/assets/recordings.h"

namespace kd::assets {

// The track `id` in stereo with exactly lround(length x 48000) frames, before mastering. Empty samples
// for an id of no style.
GeneratedSound makeMusic(const std::string& id, double length);

// Brings a track to -16 LUFS integrated (kd::LoudnessMeter) with kd::PeakLimiter holding its peaks at
// ceilingDb; limiting takes off a little loudness, so the gain is measured again until it settles.
void masterMusic(std::vector<float>& samples, double ceilingDb);

}  // namespace kd::assets
