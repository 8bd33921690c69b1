#pragma once

// Widening a set of clip ids by the clips' linked partners, and the track lists of a sequence by kind.
// Pure look-ups on sequence values; allocate only the returned set; any thread on a snapshot.

#include <QSet>
#include <QString>
#include <vector>

#include "model/sequence.h"

namespace kd::ops {

// The given ids plus the id of every clip (video and audio tracks, locked ones included) whose link
// id is not empty and equals the link id of a clip named in the set. One level only: the link ids
// are taken from the named clips. Ids that match no clip stay in the result.
//
//   ids {v1}     V1: [v1 link L]      A1: [a1 link L] [a2 link M]   ->  {v1, a1}
QSet<QString> clipsWithIds(const Sequence& sequence, const QSet<QString>& ids);

// The video list for kind 0, the audio list for any other kind.
std::vector<Track>& tracksOfKind(Sequence& sequence, int kind);
const std::vector<Track>& tracksOfKind(const Sequence& sequence, int kind);

// The track a reference names, or null when its index lies outside its list.
Track* trackAt(Sequence& sequence, const TrackRef& ref);
const Track* trackAt(const Sequence& sequence, const TrackRef& ref);

// The id the media length look-up knows a clip's source by: the nested sequence's id for a
// compound clip, otherwise the media id (empty for titles, effect clips and elements).
QString sourceKey(const Clip& clip);

}  // namespace kd::ops
