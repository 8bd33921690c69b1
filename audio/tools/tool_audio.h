#pragma once

// What the audio test tools share: a whole file decoded at its own sample rate, and a float WAV
// writer. Command-line use only, one thread.

#include <QString>

#include <vector>

namespace kd::tools {

struct DecodedSound {
  int sampleRate = 0;
  int sourceChannels = 0;      // of the file's stream
  std::vector<float> samples;  // interleaved stereo
  int frames() const { return int(samples.size() / 2); }
};

// Decodes the file's audio as stereo float at the file's own rate; false with a translated message.
bool decodeWholeFile(const QString& path, DecodedSound* sound, QString* error);

// Writes interleaved stereo 32-bit float samples as a WAV file, atomically.
bool writeFloatWav(const QString& path, const std::vector<float>& samples, int sampleRate, QString* error);

}  // namespace kd::tools
