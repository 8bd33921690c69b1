#pragma once

// The reference voice the natural voice imitates: a sound or video file turned into mono float
// samples at 24 kHz with its silence trimmed, checked to hold at least 3 seconds of sound. Reads at
// most 30 seconds of a user's clip (10 seconds of the built-in voice), whatever the file's length.
//
// Thread: any; nothing is kept between calls.

#include <QString>
#include <vector>

namespace kd {

// isUserClip: a clip the user chose (its first 10 seconds from the first sound are kept) rather than
// the built-in default_voice.wav (kept from its very start up to its last sample that is not 0).
// Empty with the reason in *error (when given) on failure.
std::vector<float> referenceVoiceFromFile(const QString& path, bool isUserClip, QString* error = nullptr);
// referenceVoiceFromFile(path, true, error).
std::vector<float> referenceVoiceFromClip(const QString& path, QString* error = nullptr);

}  // namespace kd
