#pragma once

// Music with beats for the beat tests: a media item whose beats are given, and clips of it.

#include "model/new_id.h"
#include "model/project.h"

namespace kd::test {

// `seconds` of music with a beat every `spacingUs` from 0.
inline MediaItem music(const QString& id, double seconds, qint64 spacingUs = 500000, int firstDownbeat = 0) {
  MediaItem item;
  item.id = id;
  item.name = id + QStringLiteral(".wav");
  item.info.type = MediaType::Audio;
  item.info.hasAudio = true;
  item.info.durationUs = qint64(seconds * 1e6);
  for (qint64 t = 0; t < item.info.durationUs; t += spacingUs) item.beats.beats.push_back(t);
  item.beats.bpm = 60e6 / double(spacingUs);
  item.beats.firstDownbeat = firstDownbeat;
  return item;
}

inline Clip clipOf(const QString& mediaId, qint64 start, qint64 duration, qint64 sourceInUs = 0) {
  Clip clip;
  clip.id = newId();
  clip.mediaId = mediaId;
  clip.name = mediaId;
  clip.start = start;
  clip.duration = duration;
  clip.sourceInUs = sourceInUs;
  return clip;
}

// A project at the rate with tracks V1, V2 and A1, A2.
inline Project beatProject(FrameRate rate = {25, 1}) {
  Project project;
  project.sequence.frameRate = rate;
  for (int i = 0; i < 2; ++i) {
    project.sequence.videoTracks.emplace_back(TrackKind::Video, i);
    project.sequence.audioTracks.emplace_back(TrackKind::Audio, i);
  }
  return project;
}

}  // namespace kd::test
