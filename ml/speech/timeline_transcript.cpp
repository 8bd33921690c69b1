/*
 * Turns the source times of media words into timeline times by walking the clips of the audio
 * tracks. For a compound clip collectTimelineWords calls itself with a frame window and an offset
 * that lead nested frames back to the outermost ones, and all levels append to the same vector.
 * timelineTranscript starts the walk over the whole sequence and sorts once at the end.
 */
#include "ml/speech/timeline_transcript.h"

#include <algorithm>
#include <cmath>

#include "model/time_base.h"

namespace kd {

namespace {

// Divides by the speed, so the caller must have refused speeds of 0 and below. At speed 2 a word
// 1,000,000 us past the in-point is heard after 500,000 us, which is frame 15 at 30 fps.
qint64 playedFrames(const FrameRate& rate, qint64 sourceUs, const Clip& clip) {
  const double us = std::trunc(static_cast<double>(sourceUs - clip.sourceInUs) / clip.speed);
  return microsecondsToFrames(rate, static_cast<qint64>(us));
}

}  // namespace

void collectTimelineWords(const Project& project, const Sequence& sequence, qint64 fromFrame, qint64 toFrame,
                          qint64 offsetFrames, const FrameRate& rate, std::vector<TranscriptWord>& out) {
  for (const Track& track : sequence.audioTracks) {
    for (const Clip& clip : track.clips) {
      if (!clip.enabled || clip.reverse || !(clip.speed > 0.0)) continue;
      const qint64 lo = std::max(fromFrame, clip.start);
      const qint64 hi = std::min(toFrame, clip.end());
      if (lo >= hi) continue;
      if (clip.kind == ClipKind::Compound) {
        const Sequence* nested = sequence.findCompoundConst(clip.compound);
        if (!nested) continue;
        // d leads from a frame here to the nested frame, and the offset takes it back out. A clip
        // at 100 whose in-point is nested frame 20 gives d = -80: window [100, 160) becomes [20,
        // 80), and a nested word at 30 lands on 30 + 80 = 110.
        const qint64 d = sequence.frameAtSourceIn(clip) - clip.start;
        collectTimelineWords(project, *nested, lo + d, hi + d, offsetFrames - d, rate, out);
        continue;
      }
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media) continue;
      for (const TranscriptWord& word : media->words) {
        // A word belongs to the clip in which it starts. Where a clip is split inside a word, the
        // second part skips it here and the first part ends it at hi, so it is listed once.
        if (word.startUs < clip.sourceInUs) continue;
        const qint64 s = clip.start + playedFrames(rate, word.startUs, clip);
        if (s < lo || s >= hi) continue;
        const qint64 e = std::min(clip.start + playedFrames(rate, word.endUs, clip), hi);
        out.push_back({word.text, framesToMicroseconds(rate, s + offsetFrames),
                       framesToMicroseconds(rate, e + offsetFrames), word.certainty});
      }
    }
  }
}

std::vector<TranscriptWord> timelineTranscript(const Project& project, const Sequence& sequence) {
  std::vector<TranscriptWord> words;
  collectTimelineWords(project, sequence, 0, sequence.duration(), 0, sequence.frameRate, words);
  std::stable_sort(words.begin(), words.end(),
                   [](const TranscriptWord& a, const TranscriptWord& b) { return a.startUs < b.startUs; });
  return words;
}

}  // namespace kd
