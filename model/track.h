#pragma once

// One video or audio track. Plain value.
//
// Invariant kept by every edit: clips sorted by start, every duration > 0, the first clip at frame 0 or
// later and no clip starting before the end of the one before it (touching is allowed).

#include <QSet>
#include <QString>
#include <vector>

#include "model/clip.h"
#include "model/clip_list.h"
#include "model/split_link_ids.h"
#include "model/transition.h"

namespace kd {

enum class TrackKind : int { Video = 0, Audio = 1 };

struct Track {
  QString id;
  TrackKind kind = TrackKind::Video;
  QString name;  // "V1", "A2", ...
  bool muted = false;
  bool hidden = false;
  bool locked = false;
  bool solo = false;
  double volume = 1.0;
  double pan = 0.0;
  ClipList clips;  // a std::vector<Clip> that records writes (clip_list.h)
  std::vector<Transition> transitions;

  // A video track "V1" with a new id.
  Track();
  // A track with a new id named "V" or "A" followed by index + 1; any kind but 0 is audio.
  Track(TrackKind kind, int index);
  Track(int kind, int index);

  bool operator==(const Track&) const = default;

  // The clip covering the frame (binary search), or null.
  Clip* clipAt(qint64 frame);
  const Clip* clipAt(qint64 frame) const;
  // The first transition whose span covers the frame; its span start goes to spanStart.
  Transition* transitionAt(qint64 frame, qint64* spanStart = nullptr);
  const Transition* transitionAt(qint64 frame, qint64* spanStart = nullptr) const;
  // The track invariant above.
  bool clipsAreValid() const;
  // False when locked; else true unless a clip other than ignoredClipId overlaps [from, to).
  bool hasRoomFor(qint64 from, qint64 to, const QString& ignoredClipId) const;

  // Stable sort of the clips by start.
  void sortClips();
  // Makes [from, to) free of clips except those in `keep`: clips inside are removed, clips reaching in
  // are cut or trimmed (source in-point and animations follow), a clip covering the range is split and
  // its right piece gets a new id and the link id linkIdForSplit gives for (its link id, key), the key
  // being linkKey when useLinkKey is set and `to` otherwise. A null map uses one local to the call.
  // Looks at no lock and no transition. Nothing happens unless from < to.
  void clearRange(qint64 from, qint64 to, const FrameRate& rate, const QSet<QString>& keep,
                  ops::SplitLinkIds* linkIds = nullptr, qint64 linkKey = 0, bool useLinkKey = false);
};

// True when tracks[index] is unlocked and none of its clips overlaps [start, start + length)
// (touching does not count).
bool isTrackFree(const std::vector<Track>& tracks, int index, qint64 start, qint64 length);

}  // namespace kd
