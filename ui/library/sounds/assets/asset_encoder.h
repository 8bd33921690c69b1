#pragma once

// Encoding the generated sounds into Ogg files through the FFmpeg libraries the program links: Vorbis
// for the recordings, Opus for the music. Every bit-exact flag is set, so the same samples always give
// the same bytes.

#include <string>
#include <vector>

namespace kd::assets {

enum class AssetCodec { Vorbis, Opus };

// Writes `samples` (interleaved, `channels` of 1 or 2, 48000 Hz, in [-1, 1]) to `path`. False with a
// reason in *error when the encoder is missing or a step fails.
bool encodeOgg(const std::string& path, AssetCodec codec, int channels, const std::vector<float>& samples,
               std::string* error);

// The largest absolute sample of the file as FFmpeg's decoder gives it back, in its own channels; -1
// when it cannot be decoded. Lossy coding moves peaks a little, so the generator checks the result.
double decodedPeak(const std::string& path);

}  // namespace kd::assets
