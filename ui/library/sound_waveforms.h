#pragma once

// The shape of each library sound as 160 bar levels, for the sound and music cards. Levels are kept
// in one process-wide cache that a background job fills once for every sound effect, so the cards
// paint from memory; music tracks read ready-made levels from ":/music/<id>.wave" instead of decoding.

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace kd {

constexpr int kSoundWaveformBars = 160;

// The sound's 160 levels, normally 0..1 (square roots of each slice's peak); zeros for an unknown id
// or a missing waveform resource. A copy of the cached levels. Any thread: the cache lock is never
// held while samples are made, so the GUI thread does not wait for the job's synthesis.
std::vector<float> soundWaveform(const QString& id);

// Fills the cache for every sound that is not music, then raises the ready flag. A sound whose samples
// fail (throw) keeps 160 zero levels and is logged once; the job still finishes. Any thread.
void warmSoundWaveforms();

// Starts warmSoundWaveforms on the global thread pool the first time; later calls do nothing.
void startSoundWaveformJob();

// True once the warming job has finished, whether every sound succeeded or not.
bool soundWaveformsReady();

// Tests: the samples the levels are made from (default: soundSamples), and forgetting every level and
// the ready flag.
void setSoundWaveformSamplesForTesting(std::function<std::vector<float>(const QString&)> samples);
void clearSoundWaveformsForTesting();

// The card picture: the sound's bars over a dark gradient in its group's hue, and a white position
// line at `progress` (0..1) when progress > 0. GUI thread or any thread (paints an image only).
QImage soundCardPicture(const QString& id, QSize size, double progress);

}  // namespace kd
