#pragma once

// One timeline: the project's main sequence, or the nested sequence of a compound clip (kept in the
// `compounds` of the sequence whose tracks hold that clip, so nesting is recursive). Plain value.
//
// Look-ups compare ids exactly and return the first match (video tracks before audio tracks, each
// track's clips in order); they allocate nothing. Pointers they return are valid until the sequence
// changes.

#include <QString>
#include <vector>

#include "model/marker.h"
#include "model/subtitle_track.h"
#include "model/track.h"

namespace kd {

struct Sequence {
  QString id;  // empty for the main sequence
  QString name = QStringLiteral("Sequence 1");
  int width = 1920;
  int height = 1080;
  FrameRate frameRate;  // 30/1
  int sampleRate = 48000;
  qint64 inPoint = -1;  // -1 = none
  qint64 outPoint = -1;
  std::vector<Track> videoTracks;
  std::vector<Track> audioTracks;
  std::vector<Marker> markers;
  std::vector<SubtitleTrack> subtitleTracks;
  std::vector<Sequence> compounds;
  bool multicam = false;

  // Every field equal; frame rates as rationals (30/1 equals 60/2). Nested sequences recursively.
  bool operator==(const Sequence& other) const;

  Track* findTrack(const QString& trackId);
  const Track* findTrack(const QString& trackId) const;
  const Track* findTrackConst(const QString& trackId) const { return findTrack(trackId); }
  // When found and trackOut is given, *trackOut is the clip's track; untouched when not found.
  Clip* findClip(const QString& clipId, Track** trackOut = nullptr);
  const Clip* findClip(const QString& clipId, const Track** trackOut = nullptr) const;
  // As findClip, but *trackOut is always written (null when not found).
  Clip* findClipAndTrack(const QString& clipId, Track** trackOut);
  const Clip* findClipAndTrack(const QString& clipId, const Track** trackOut) const;
  // Searches this sequence's own compounds only.
  Sequence* findCompound(const QString& sequenceId);
  const Sequence* findCompound(const QString& sequenceId) const;
  const Sequence* findCompoundConst(const QString& sequenceId) const { return findCompound(sequenceId); }
  // The nested sequence of a compound clip when it is a multicam sequence; null for any other clip, a
  // missing nested sequence or one that is not multicam.
  const Sequence* multicamSequenceOf(const Clip& clip) const;
  // Index within its list (video searched first), its kind (0, 1) to kindOut; -1 when absent.
  int trackIndexOf(const QString& trackId, int* kindOut = nullptr) const;
  // The clip on the same track that touches the given clip after (or before) it, or null.
  Clip* adjacentClip(const QString& clipId, bool after);
  const Clip* adjacentClip(const QString& clipId, bool after) const;

  // End of the last clip of every track and the last item of every subtitle track; 0 when empty.
  qint64 duration() const;
  // Clips on all video and audio tracks (nested sequences not counted).
  int clipCount() const;
  // Sets the picture size of this sequence and of every compound sequence nested in it, at any
  // depth; nothing else changes.
  void setPictureSize(int pictureWidth, int pictureHeight);
  // Clips whose mediaId is the id, nested compound sequences included.
  int mediaUseCount(const QString& mediaId) const;

  // Gives clips of unlocked tracks that lie after a split point the new link id of their group: per
  // clip the entry with the greatest key whose link id matches and whose frame is <= the clip's start.
  void remapLinkIds(const ops::SplitLinkIds& map);

  // Appends a new empty track to the video list (kind 0) or audio list (any other kind), named by
  // its place in that list.
  void addTrack(int kind);
  void addTrack(TrackKind kind) { addTrack(static_cast<int>(kind)); }
  // "V" or "A" with the smallest number from `from` up that no track of the kind carries.
  QString freeTrackName(TrackKind kind, int from) const;

  // The frame whose start lies nearest to the clip's source in-point (tie: the later), at least 0.
  qint64 frameAtSourceIn(const Clip& clip) const;
  // First index (from max(first, 0)) of a run of `count` tracks of the kind that are unlocked and
  // free over [start, end); appends tracks so that the run exists.
  int freeTracksFor(int kind, int first, int count, qint64 start, qint64 end);
  // Index of the first unlocked video track from max(first, 0) on that is free over [start, end);
  // appends a video track when none is.
  int freeVideoTrackFor(int first, qint64 start, qint64 end);
};

}  // namespace kd
