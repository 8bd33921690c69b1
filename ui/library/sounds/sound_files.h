#pragma once

// Turning a catalogue sound into audio: samples in memory (for waveforms) and a WAV file on disk that
// the program imports like any media file. Failures come back as an empty result and, where a message
// pointer is given, a translated message; nothing here shows or logs it.

#include <QString>
#include <vector>

namespace kd {

struct SoundDefinition;

constexpr int kSoundFileVersion = 3;

// The sound's samples: interleaved stereo floats in [-1, 1] at 48000 Hz and lround(length x 48000)
// frames. A computed sound is faded in over 2 ms and out over 20 ms and normalised to a peak of 0.9; a
// recording or music track is decoded as it is stored. Empty when no sound has the id or its file
// cannot be read. Made anew on every call; any thread.
std::vector<float> soundSamples(const QString& id);

// The decoded samples of a recording or music track: lround(length x 48000) stereo frames from time 0
// (zeros past the file's end), limited to [-1, 1], no fade and no normalisation. The decoder reads
// real files only, so the resource goes through a temporary copy that is removed afterwards. Empty on
// failure, with "Cannot read the recording of ..." or "Cannot decode the recording of ..." when
// `error` is given. Any thread.
std::vector<float> decodeSoundResource(const SoundDefinition& definition, QString* error = nullptr);

// Writes 16-bit PCM stereo WAV of `samples` (interleaved; an odd last float is dropped) at
// `sampleRate` through a save file, so a failed write leaves any earlier file untouched. False with
// "Cannot write %1: %2" on failure.
bool writeWavFile(const QString& path, const std::vector<float>& samples, int sampleRate, QString* error = nullptr);

// The sound's WAV file "<name> (Kadrelino v3).wav" in `folder`, made now (folder included) or found
// there from an earlier call (any file of more than 44 bytes is taken as it is). Empty with a message
// on failure: an unknown id, a folder that cannot be made, a resource that cannot be decoded, a failed
// write. Calling thread; a music track's first call decodes about a minute and a half of sound.
QString materializeSound(const QString& id, const QString& folder, QString* error = nullptr);

// "sounds" under the application's local data folder; not created here.
QString soundsFolder();

}  // namespace kd
