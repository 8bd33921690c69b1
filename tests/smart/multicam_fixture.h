#pragma once

// Sequences for the multicam tests: camera clips made by hand at 25 fps, and a multicam clip with its
// pieces laid out directly.

#include "model/new_id.h"
#include "model/sequence.h"

namespace kd::test {

inline Clip cameraClip(const QString& id, qint64 start, qint64 duration, const QString& linkId = {}) {
  Clip clip;
  clip.id = id;
  clip.mediaId = QStringLiteral("media-") + id;
  clip.name = id;
  clip.linkId = linkId;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

// 25 fps with tracks V1, V2 and A1, A2.
inline Sequence twoByTwo() {
  Sequence s;
  s.frameRate = {25, 1};
  for (int i = 0; i < 2; ++i) {
    s.videoTracks.emplace_back(TrackKind::Video, i);
    s.audioTracks.emplace_back(TrackKind::Audio, i);
  }
  return s;
}

// A multicam sequence "M" of `cameras` angles (one media clip per track, 2000 frames) and, on V1 and
// A1 of a 25 fps sequence, one picture piece and one linked sound piece over [0, length).
inline Sequence withMulticamPieces(int cameras = 2, qint64 length = 800) {
  Sequence s = twoByTwo();
  Sequence m;
  m.id = QStringLiteral("M");
  m.frameRate = s.frameRate;
  m.multicam = true;
  for (int i = 0; i < cameras; ++i) {
    m.videoTracks.emplace_back(TrackKind::Video, i);
    m.audioTracks.emplace_back(TrackKind::Audio, i);
    m.videoTracks.back().clips.push_back(cameraClip(QStringLiteral("cam%1").arg(i), 0, 2000));
    m.audioTracks.back().clips.push_back(cameraClip(QStringLiteral("snd%1").arg(i), 0, 2000));
  }
  s.compounds.push_back(m);
  for (int kind = 0; kind < 2; ++kind) {
    Clip piece;
    piece.id = kind == 0 ? QStringLiteral("P") : QStringLiteral("S");
    piece.kind = ClipKind::Compound;
    piece.compound = QStringLiteral("M");
    piece.linkId = QStringLiteral("L");
    piece.duration = length;
    (kind == 0 ? s.videoTracks : s.audioTracks)[0].clips.push_back(piece);
  }
  return s;
}

}  // namespace kd::test
