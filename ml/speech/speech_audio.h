#pragma once

// The timeline's sound as speech recognition takes it: 16 kHz mono float samples of a range of the
// project's main sequence, mixed by the playback engine's timeline mixdown (every audible track, with
// the clips' effects, volumes and pans), the sources resampled to 16 kHz by their decoders and the two
// channels averaged.
//
// Thread: any worker thread; it reads only the snapshot and owns its own mixer and decoder pool.

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace kd {

struct Project;

constexpr int kSpeechSampleRate = 16000;

// Frames [startFrame, endFrame) of the sequence. progress (may be empty) gets 0..1 after each second
// mixed; when *cancel is raised the mix stops early and returns what it has. notes (may be null)
// collects the mixdown's decoder problems. An empty or inverted range, or a null project, gives no
// samples.
std::vector<float> mixSpeechAudio(const Project* project, qint64 startFrame, qint64 endFrame,
                                  const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                                  QStringList* notes);

// The sound of a local media file's audio stream for durationUs microseconds, read through the
// media decoder in 4 s blocks (a block it cannot decode is silence). progress (may be empty) gets the
// share read; a raised *cancel gives no samples; a file that cannot be opened gives no samples and
// the decoder's reason in *error (may be null).
std::vector<float> decodeSpeechAudio(const QString& path, qint64 durationUs, const std::function<void(double)>& progress,
                                     const std::atomic<bool>* cancel, QString* error);

}  // namespace kd
