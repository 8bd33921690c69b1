#pragma once

// The retiming edit of Match Tempo: the following clip (and the clips linked to it) is replaced by one
// piece per run of consistently paired beats, each following the kept clip's tempo beat by beat
// through a speed ramp, or at one speed (the least-squares line through its beats), with its pitch
// kept. The kept clip and its linked clips lose the part before the first piece.
//
// A pure function of the sequence copy it edits (run inside ProjectDocument::edit); failure by false
// and a translated message, the sequence then untouched.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "audio/tempo_match_types.h"
#include "model/speed_ramp.h"

namespace kd {

struct Sequence;

// How the other clip follows the kept one.
enum class TempoFollowMode : int { BeatByBeat = 0, OneSpeed = 1 };

// One beat of a run: the timeline frame at which the kept clip plays it, and its time in seconds in
// the following clip's media.
struct TempoPoint {
  double x = 0.0;
  double y = 0.0;
};

// The timing of one run: through its points, or along one line.
struct TempoPiece {
  std::vector<TempoPoint> points;
  double fps = 30.0;
  double averageSpeed = 1.0;  // media seconds per timeline second from the first point to the last
  bool linear = false;
  double slope = 1.0;
  double intercept = 0.0;

  // Media seconds at a timeline frame, and back.
  double mediaAt(double frame) const;
  double frameAt(double media) const;
};

struct BeatRamp {
  std::vector<SpeedRampPoint> points;
  double speed = 1.0;
};

// The ramp that makes a clip placed at [a, b) follow the piece beat by beat: the local tempo ratio
// between beats (0.1 .. 10), changing within half a frame or less around each inner beat; the clip
// speed is then 1. Without a beat inside, no points and the average speed.
BeatRamp beatSpeedRamp(const TempoPiece& piece, double a, double b);

namespace ops {

// pairs: firstUs the kept clip's source time, secondUs the other's (negative: ignored), startsPiece
// a new run. pieceIds (may be null) receives the ids of the other clip's own pieces in time order; the
// first keeps the clip's id.
bool matchTempo(Sequence& sequence, const QString& keptId, const QString& otherId,
                const std::vector<TempoMatchPair>& pairs, int followMode, QString* error, QStringList* pieceIds);

}  // namespace ops
}  // namespace kd
