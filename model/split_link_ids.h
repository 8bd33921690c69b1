#pragma once

// The map that gives the second pieces of clips split by one edit a shared new link id.

#include <QString>
#include <map>
#include <utility>

namespace kd {

// Where a track lies in a sequence: kind 0 the video list, 1 the audio list, and the index within it.
struct TrackRef {
  int kind = 0;
  int index = 0;

  bool operator==(const TrackRef&) const = default;
};

namespace ops {

// (old link id, key frame) -> new link id. Lives for one edit; every split of that edit shares it so
// that partners split under the same key stay linked to each other.
using SplitLinkIds = std::map<std::pair<QString, qint64>, QString>;

// The new link id for a second piece: empty for an empty old id, else the map's entry for
// (oldLinkId, key), made with newId the first time.
QString linkIdForSplit(SplitLinkIds& map, const QString& oldLinkId, qint64 key);

}  // namespace ops
}  // namespace kd
