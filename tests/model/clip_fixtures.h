#pragma once

// The one way the model tests put a clip on a track.

#include <QString>

#include "model/sequence.h"

namespace kd::test {

// Appends a media clip named after its id to the track (kind 0 video, 1 audio) and re-sorts it;
// returns the clip on the track (valid until the track changes).
inline Clip& addClip(Sequence& sequence, int kind, int index, const QString& id, qint64 start,
                     qint64 duration, const QString& linkId = QString(),
                     const QString& mediaId = QStringLiteral("m")) {
  Track& track =
      (kind == 0 ? sequence.videoTracks : sequence.audioTracks).at(static_cast<std::size_t>(index));
  Clip clip;
  clip.id = id;
  clip.name = id;
  clip.mediaId = mediaId;
  clip.linkId = linkId;
  clip.start = start;
  clip.duration = duration;
  track.clips.push_back(clip);
  track.sortClips();
  for (const Clip& c : std::as_const(track.clips)) {
    if (c.id == id) return track.clips[static_cast<std::size_t>(&c - track.clips.data())];
  }
  return track.clips.back();
}

}  // namespace kd::test
