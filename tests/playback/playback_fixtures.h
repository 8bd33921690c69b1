#pragma once

// Media and projects for the playback tests: sound and video files made by the ffmpeg tool once per
// test process in the scratch folder, probed into media items, and small projects built in code.

#include <QString>
#include <QStringList>
#include <vector>

#include "model/project.h"

namespace kd::test {

// A sound file made from an ffmpeg lavfi audio source expression (e.g. "sine=frequency=1000" or
// "aevalsrc=0.5|-0.25"), seconds long, 48 kHz stereo PCM WAV; the same arguments give the same file.
// The item's id is the name. Empty path (and a failed test assertion by the caller) on failure.
MediaItem soundMedia(const QString& name, const QString& source, double seconds = 2.0);
// An H.264 + AAC file: testsrc2 pictures (size, 30 fps) with a sine tone, seconds long.
MediaItem videoMedia(const QString& name, int width = 320, int height = 180, double seconds = 2.0,
                     int toneHz = 440);

// An empty project: 48 kHz, 30 fps, 320 x 180, the given numbers of video and audio tracks.
Project emptyProject(int videoTracks, int audioTracks);
// A media clip of the item at [start, start + duration) reading from sourceInUs.
Clip soundClip(const QString& id, const MediaItem& media, qint64 start, qint64 duration, qint64 sourceInUs = 0);

// Mixes samples [start, start + frames) of the project's main sequence with a fresh mixer.
std::vector<float> mixRange(const Project& project, qint64 start, int frames, QStringList* problems = nullptr);

// Zero crossings (sign changes) of one channel of interleaved stereo samples.
int zeroCrossings(const std::vector<float>& samples, int channel, size_t firstFrame = 0,
                  size_t frameCount = size_t(-1));
// Largest absolute value of one channel.
float peakOf(const std::vector<float>& samples, int channel, size_t firstFrame = 0, size_t frameCount = size_t(-1));

}  // namespace kd::test
