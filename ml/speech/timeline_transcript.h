#pragma once

// Every transcript word heard on the timeline, in timeline microseconds: the words of the media
// under the clips of the audio tracks, compound clips included, moved to where and as fast as they
// play. Reads the project and sequence only; any thread with a snapshot.

#include <vector>

#include "model/project.h"
#include "model/sequence.h"
#include "model/transcript_word.h"

namespace kd {

// Words with startUs and endUs in timeline microseconds, sorted by start (equal starts keep track,
// clip and word order).
std::vector<TranscriptWord> timelineTranscript(const Project& project, const Sequence& sequence);

// The worker: appends the words of the audio tracks of `sequence` that start in [fromFrame, toFrame),
// shifted by offsetFrames, converted at `rate` (the rate of the sequence the walk began on).
void collectTimelineWords(const Project& project, const Sequence& sequence, qint64 fromFrame, qint64 toFrame,
                          qint64 offsetFrames, const FrameRate& rate, std::vector<TranscriptWord>& out);

}  // namespace kd
