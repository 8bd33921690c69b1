#pragma once

// Input and result of tempo and key matching of two recordings of the same music: one source range to
// analyse, the matched moments (pairs of source times that play the same musical moment) and what
// the analysis found out. Plain value types, copied freely.

#include <QString>
#include <QtGlobal>

#include <vector>

namespace kd {

// One source range of a media file.
struct TempoMatchSource {
  QString path;
  qint64 startUs = 0;   // first source time of the range
  qint64 lengthUs = 0;  // length of the range
};

// One matched moment.
struct TempoMatchPair {
  qint64 firstUs = 0;        // source time in the first recording
  qint64 secondUs = 0;       // source time in the second recording at which the same music plays
  bool startsPiece = false;  // first pair after a gap: a new piece begins here

  bool operator==(const TempoMatchPair&) const = default;
};

struct TempoMatchResult {
  double firstBpm = 0.0;   // tempo of the first recording; 0 when decoding failed
  double secondBpm = 0.0;  // tempo of the second; for one recording firstBpm / speed ratio
  int semitones = 0;       // how much higher the second sounds; -5 .. 6
  double alike = 0.0;      // mean chord similarity of the paired beats, -1 .. 1; 1 for one recording
  bool sameRecording = false;
  std::vector<TempoMatchPair> pairs;  // increasing firstUs; empty whenever error is set
  QString error;                      // empty on success, else the translated reason

  // 1 plus the number of pairs that start a piece; 0 without pairs.
  int pieceCount() const {
    if (pairs.empty()) return 0;
    int count = 1;
    for (const TempoMatchPair& pair : pairs) count += pair.startsPiece ? 1 : 0;
    return count;
  }
};

}  // namespace kd
