#pragma once

// Where the words of a media item's transcript play on one track: the clips of that media item on
// the track, each frame's source time, one placement per word, and the pauses between placed words.
// Read-only on the sequence; any thread with a snapshot.
//
//   30 fps, clip at 100, in-point 0:   word [0, 100000] us   ->  {clip, 100, 103}
//                                      word [40000, 45000]   ->  {clip, 101, 102} (nearest middle)

#include <QString>
#include <vector>

#include "model/sequence.h"
#include "model/transcript_word.h"

namespace kd {

struct WordPlacement {
  QString clipId;  // empty: the word plays nowhere
  qint64 startFrame = 0;
  qint64 endFrame = 0;  // exclusive

  bool placed() const { return startFrame < endFrame; }
  bool operator==(const WordPlacement&) const = default;
};

// One clip's source time at the middle of each of its frames; points into the sequence it was made
// from and lives only inside one call.
struct ClipFrameTimes {
  const Clip* clip = nullptr;
  std::vector<double> frameTimes;
  double sourceStartUs = 0.0;
  double sourceEndUs = 0.0;
};

struct TranscriptPause {
  int wordIndex = 0;  // the word before the pause
  QString clipId;
  qint64 startFrame = 0;  // end of the earlier word
  qint64 endFrame = 0;    // start of the later word

  bool operator==(const TranscriptPause&) const = default;
};

// Every clip of the track (by id) whose media id is the given one, sorted by start; empty for an
// unknown track or an empty media id.
std::vector<const Clip*> clipsOfMediaOnTrack(const Sequence& sequence, const QString& trackId,
                                             const QString& mediaId);

// The frame tables of those clips, in start order; reversed clips and clips of no frames get none.
std::vector<ClipFrameTimes> clipFrameTimes(const Sequence& sequence, const QString& trackId,
                                           const QString& mediaId);

// The frames of the clip whose middles lie inside the word; a word holding no middle gets the one
// frame nearest its midpoint when that midpoint lies in the clip's stretch, else it is unplaced.
WordPlacement placeWordOnClip(const ClipFrameTimes& table, const TranscriptWord& word);

// One placement per word, in word order: each word in the earliest clip that plays it.
std::vector<WordPlacement> wordRangesToTimeline(const Sequence& sequence, const QString& trackId,
                                                const QString& mediaId, const std::vector<TranscriptWord>& words);

// Gaps of at least shortestFrames (at least 1) between consecutive placed words of one clip.
std::vector<TranscriptPause> findPauses(const Sequence& sequence, const QString& trackId, const QString& mediaId,
                                        const std::vector<TranscriptWord>& words, qint64 shortestFrames);
// The same from placements already made by wordRangesToTimeline.
std::vector<TranscriptPause> findPauses(const std::vector<WordPlacement>& placements, qint64 shortestFrames);

}  // namespace kd
