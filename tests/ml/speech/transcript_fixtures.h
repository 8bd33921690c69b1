#pragma once

// Sequences and transcripts for the transcript edit tests: clips of one media item on a track, and
// words given in timeline frames of a clip that starts at frame 0 with in-point 0 and speed 1.

#include <QString>
#include <vector>

#include "model/sequence.h"
#include "model/time_base.h"
#include "model/transcript_word.h"

namespace kd::test {

inline Clip mediaClip(const QString& id, qint64 start, qint64 duration, qint64 sourceInUs = 0,
                      const QString& mediaId = QStringLiteral("m")) {
  Clip c;
  c.id = id;
  c.name = id;
  c.mediaId = mediaId;
  c.start = start;
  c.duration = duration;
  c.sourceInUs = sourceInUs;
  return c;
}

// A 30 fps sequence (or the given rate) with one empty video track V1 and audio track A1 holding the clips.
inline Sequence audioSequence(std::vector<Clip> clips, FrameRate rate = {30, 1}) {
  Sequence seq;
  seq.frameRate = rate;
  seq.videoTracks.emplace_back(0, 0);
  Track audio(1, 0);
  audio.clips = std::move(clips);
  seq.audioTracks.push_back(std::move(audio));
  return seq;
}

inline TranscriptWord wordUs(qint64 startUs, qint64 endUs, const QString& text = QStringLiteral("w")) {
  return {text, startUs, endUs, 1.0};
}

// A word that plays over source frames [from, to) at 30 fps.
inline TranscriptWord wordFrames(qint64 from, qint64 to, const QString& text = QStringLiteral("w")) {
  const FrameRate rate{30, 1};
  return wordUs(framesToMicroseconds(rate, from), framesToMicroseconds(rate, to), text);
}

// count words of 9 frames, one every 15 source frames: word i plays over [15 i, 15 i + 9).
inline std::vector<TranscriptWord> evenWords(int count) {
  std::vector<TranscriptWord> words;
  for (int i = 0; i < count; ++i) words.push_back(wordFrames(15 * i, 15 * i + 9, QStringLiteral("w%1").arg(i)));
  return words;
}

// Sum of the clip durations of media "m" on A1.
inline qint64 playedLength(const Sequence& seq) {
  qint64 total = 0;
  for (const Clip& c : seq.audioTracks[0].clips) {
    if (c.mediaId == QStringLiteral("m")) total += c.duration;
  }
  return total;
}

}  // namespace kd::test
