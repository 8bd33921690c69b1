#pragma once

// The two projects the save-loop helper writes in turn; the test that kills it reads them back.

#include <QString>

#include "model/project.h"

namespace kd::test {

// "small": one clip; "big": 4 tracks of 200 clips with keyframes, over a megabyte of JSON, so that
// a kill often lands in the middle of writing it.
inline Project makeSaveLoopProject(bool big) {
  Project p = makeNewProject();
  p.name = big ? QStringLiteral("big") : QStringLiteral("small");
  MediaItem m;
  m.id = QStringLiteral("m");
  m.name = QStringLiteral("media");
  m.path = QStringLiteral("/nonexistent/media.mp4");
  p.media.push_back(m);
  const int tracks = big ? 4 : 1;
  const int clips = big ? 200 : 1;
  p.sequence.videoTracks.clear();
  for (int t = 0; t < tracks; ++t) {
    Track track(TrackKind::Video, t);
    track.id = QStringLiteral("t%1").arg(t);
    for (int i = 0; i < clips; ++i) {
      Clip c;
      c.id = QStringLiteral("c%1-%2").arg(t).arg(i);
      c.mediaId = QStringLiteral("m");
      c.name = QStringLiteral("Clip %1").arg(i);
      c.start = i * 10;
      c.duration = 10;
      for (int k = 0; k < 8; ++k) c.keyframes[param::Opacity].setKey(k, k / 8.0);
      track.clips.push_back(std::move(c));
    }
    p.sequence.videoTracks.push_back(std::move(track));
  }
  return p;
}

}  // namespace kd::test
