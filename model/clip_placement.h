#pragma once

// The building blocks of timeline edits: collecting clips with their places, checking a move before
// it is carried out, and making the clips that place a media item. Model code on sequence values,
// GUI thread (an edit's working copy); nothing here shows anything.
//
// Tracks' lock flags: checkMove refuses clips on, and moves onto, locked tracks; placedClipsWithIds
// and makeMediaClip do not look at locks.

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/media_item.h"
#include "model/sequence.h"
#include "model/split_link_ids.h"

namespace kd::ops {

// A full copy of a clip with the track it lay on when collected.
struct PlacedClip {
  TrackRef track;
  Clip clip;
};

struct MoveResult {
  bool ok = false;
  qint64 frameDelta = 0;  // after clamping
  int trackDelta = 0;     // after clamping
  QString error;          // translated, when not ok
};

// Copies of the clips whose ids are in the set, video tracks then audio tracks, in track order.
std::vector<PlacedClip> placedClipsWithIds(const Sequence& sequence, const QSet<QString>& ids);

// Clamps a move so no clip goes before frame 0 and clips of kind `trackKind` stay on existing tracks;
// fails with "No clips selected." or "Track %1 is locked." (source tracks first, then targets).
// Room at the target is not checked.
MoveResult checkMove(const Sequence& sequence, const QSet<QString>& ids, qint64 frameDelta, int trackDelta,
                     int trackKind);

// Makes the clips of one media placement: set up once with the media, the placement's shared link id,
// start and duration in frames and the source in-point (none: 0); the returned function is then called
// with (track kind, track index) for each track that receives a clip and appends a new clip (new id)
// with that place to `out`. A spherical video on a video track gets one "view360" effect. `out` must
// outlive the function.
std::function<void(int kind, int index)> makeMediaClip(const MediaItem& media, const QString& linkId,
                                                       qint64 start, qint64 duration,
                                                       std::optional<qint64> sourceInUs,
                                                       std::vector<PlacedClip>& out);

}  // namespace kd::ops
