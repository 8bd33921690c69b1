/*
 * Builds clips and tracks from plain values; trackWith keeps the clips exactly in the order given,
 * without sorting them or checking for overlaps.
 */
#pragma once

// Small builders for model tests.

#include <QString>

#include "model/sequence.h"

namespace kd::test {

inline Clip makeClip(const QString& id, qint64 start, qint64 duration, const QString& linkId = QString()) {
  Clip c;
  c.id = id;
  c.start = start;
  c.duration = duration;
  c.linkId = linkId;
  return c;
}

inline Track trackWith(std::vector<Clip> clips, TrackKind kind = TrackKind::Video, int index = 0) {
  Track t(kind, index);
  t.clips = std::move(clips);
  return t;
}

}  // namespace kd::test
