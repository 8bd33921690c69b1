#pragma once

// Putting one media item of the library onto the timeline as new clips: a picture clip, a sound
// clip, or a linked pair of both, starting at a frame on given tracks. Model code on the sequence the
// caller owns (an edit's working copy), GUI thread. The work happens on a private copy that replaces
// the sequence only on success.
//
//   insert at 130 (before a's middle):   V1 [a 100..200]       ->  V1 [new 100..][a ...]
//                                        A1 [a's sound]        ->  A1 [new sound][a's sound ...]
//   overwrite at 130:                    V1 [a 100.......300]  ->  V1 [a][new][a']
//
// Failure (empty result, sequence unchanged, the message written to *error when error is given):
// "%1 has no video or audio streams Kadrelino can use.", "The sequence has no video track to place %1
// on.", "The sequence has no audio track to place %1 on.", "Track %1 is locked.", "No room there: ..."
// (as moveClips), or "Unknown placement mode %1: use 0 to insert or 1 to overwrite.".

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "model/media_item.h"
#include "model/sequence.h"

namespace kd::ops {

// The ways placeMedia makes space for the new clips.
enum PlaceMode : int {
  kPlaceInsert = 0,     // snap to the nearest cut and push later clips right
  kPlaceOverwrite = 1,  // cut away what lies under the new clips
};

// Places the media at start (a negative start counts as 0) on the video track videoTrack and the
// audio track audioTrack (indices within each list; only the tracks the media needs are looked at).
// part: an in-point and out-point in source microseconds (ignored for pictures); without one the clip
// gets the media's default length. Returns the new clips' ids, the picture clip's first; empty on
// failure.
QStringList placeMedia(Sequence& sequence, const MediaItem& media, qint64 start, int videoTrack,
                       int audioTrack, QString* error, int mode = kPlaceInsert,
                       std::optional<std::pair<qint64, qint64>> part = std::nullopt);

}  // namespace kd::ops
