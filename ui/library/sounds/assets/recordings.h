#pragma once

// The library's recordings, made in code: one recipe per id, on the synthesis primitives.

#include <string>
#include <vector>

namespace kd::assets {

struct GeneratedSound {
  std::vector<float> samples;  // interleaved, `channels` per frame, 48000 Hz
  int channels = 1;
};

// The recording `id` with exactly lround(length x 48000) frames, peak 0.9, silent at both ends. Empty
// samples for an id without a recipe.
GeneratedSound makeRecording(const std::string& id, double length);

}  // namespace kd::assets
