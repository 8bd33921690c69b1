/*
 * Finds tracks, clips and nested sequences by id, measures and counts a timeline, and picks or
 * appends tracks for new material. Const and mutable look-ups share one search: for clips the
 * mutable form calls the const one, for tracks and compounds it is the other way round. Measuring
 * the duration relies on lists kept in time order. Id searches stay on this level, while media
 * counts and the picture size go down through the nested sequences.
 */
#include "model/sequence.h"

#include <algorithm>
#include <utility>

#include "model/int_math.h"
#include "model/time_base.h"

namespace kd {

namespace {

// The return type follows the constness of Seq. The expression in decltype is not evaluated, so
// videoTracks may be empty.
template <typename Seq, typename TrackT>
auto findClipIn(Seq& sequence, const QString& clipId, TrackT** trackOut)
    -> decltype(&sequence.videoTracks[0].clips[0]) {
  for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (auto& track : *list) {
      for (auto& clip : track.clips) {
        if (clip.id == clipId) {
          if (trackOut) *trackOut = &track;
          return &clip;
        }
      }
    }
  }
  return nullptr;
}

}  // namespace

Track* Sequence::findTrack(const QString& trackId) {
  for (auto* list : {&videoTracks, &audioTracks}) {
    for (Track& track : *list) {
      if (track.id == trackId) return &track;
    }
  }
  return nullptr;
}

const Track* Sequence::findTrack(const QString& trackId) const {
  return const_cast<Sequence*>(this)->findTrack(trackId);
}

Clip* Sequence::findClip(const QString& clipId, Track** trackOut) {
  // Searched through const lists, so that only the list holding the clip is marked as written.
  const Track* constTrack = nullptr;
  const Clip* found = std::as_const(*this).findClip(clipId, &constTrack);
  if (!found) return nullptr;
  Track* track = const_cast<Track*>(constTrack);
  if (trackOut) *trackOut = track;
  // Reaches the clip by its index through mutable access to the list, rather than casting the
  // pointer found through the const one.
  return &track->clips[static_cast<std::size_t>(found - constTrack->clips.data())];
}

const Clip* Sequence::findClip(const QString& clipId, const Track** trackOut) const {
  return findClipIn(*this, clipId, trackOut);
}

Clip* Sequence::findClipAndTrack(const QString& clipId, Track** trackOut) {
  // findClip leaves *trackOut alone on a miss, so it is cleared beforehand.
  if (trackOut) *trackOut = nullptr;
  return findClip(clipId, trackOut);
}

const Clip* Sequence::findClipAndTrack(const QString& clipId, const Track** trackOut) const {
  if (trackOut) *trackOut = nullptr;
  return findClip(clipId, trackOut);
}

Sequence* Sequence::findCompound(const QString& sequenceId) {
  for (Sequence& s : compounds) {
    if (s.id == sequenceId) return &s;
  }
  return nullptr;
}

const Sequence* Sequence::findCompound(const QString& sequenceId) const {
  return const_cast<Sequence*>(this)->findCompound(sequenceId);
}

const Sequence* Sequence::multicamSequenceOf(const Clip& clip) const {
  if (clip.kind != ClipKind::Compound) return nullptr;
  const Sequence* nested = findCompound(clip.compound);
  return nested && nested->multicam ? nested : nullptr;
}

int Sequence::trackIndexOf(const QString& trackId, int* kindOut) const {
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& list = kind == 0 ? videoTracks : audioTracks;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == trackId) {
        if (kindOut) *kindOut = kind;
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

Clip* Sequence::adjacentClip(const QString& clipId, bool after) {
  Track* track = nullptr;
  const Clip* clip = findClip(clipId, &track);
  if (!clip) return nullptr;
  const qint64 start = clip->start;
  const qint64 end = clip->start + clip->duration;
  for (Clip& other : track->clips) {
    // Touching means equal frames: for a clip at 100..150 the next must start at 150 and the
    // previous end at 100. A gap of one frame gives null.
    if (after ? other.start == end : other.start + other.duration == start) return &other;
  }
  return nullptr;
}

const Clip* Sequence::adjacentClip(const QString& clipId, bool after) const {
  return const_cast<Sequence*>(this)->adjacentClip(clipId, after);
}

qint64 Sequence::duration() const {
  qint64 end = 0;
  for (const auto* list : {&videoTracks, &audioTracks}) {
    for (const Track& track : *list) {
      // Reads the last clip only, which has the latest end as long as the list is sorted by start
      // and its clips do not overlap.
      if (!track.clips.empty()) end = std::max(end, track.clips.back().start + track.clips.back().duration);
    }
  }
  for (const SubtitleTrack& track : subtitleTracks) {
    if (!track.items.empty()) end = std::max(end, track.items.back().end);
  }
  return end;
}

int Sequence::clipCount() const {
  std::size_t n = 0;
  for (const Track& t : videoTracks) n += t.clips.size();
  for (const Track& t : audioTracks) n += t.clips.size();
  return static_cast<int>(n);
}

void Sequence::setPictureSize(int pictureWidth, int pictureHeight) {
  width = pictureWidth;
  height = pictureHeight;
  for (Sequence& nested : compounds) nested.setPictureSize(pictureWidth, pictureHeight);
}

int Sequence::mediaUseCount(const QString& mediaId) const {
  int n = 0;
  for (const auto* list : {&videoTracks, &audioTracks}) {
    for (const Track& track : *list) {
      n += static_cast<int>(std::count_if(track.clips.begin(), track.clips.end(),
                                          [&](const Clip& c) { return c.mediaId == mediaId; }));
    }
  }
  // Adds each nested sequence once, however many compound clips show it.
  for (const Sequence& nested : compounds) n += nested.mediaUseCount(mediaId);
  return n;
}

void Sequence::remapLinkIds(const ops::SplitLinkIds& map) {
  if (map.empty()) return;
  for (auto* list : {&videoTracks, &audioTracks}) {
    for (Track& track : *list) {
      if (track.locked) continue;
      for (Clip& clip : track.clips) {
        // Walks from the greatest key down, so the latest split at or before the clip wins. With
        // entries for one group at 100 and 200, a clip starting at 250 takes the id from 200, one
        // at 150 that from 100, and one at 50 keeps its own. The break keeps the new id from being
        // matched again.
        for (auto it = map.rbegin(); it != map.rend(); ++it) {
          if (it->first.first == clip.linkId && it->first.second <= clip.start) {
            clip.linkId = it->second;
            break;
          }
        }
      }
    }
  }
}

void Sequence::addTrack(int kind) {
  const TrackKind trackKind = kind == 0 ? TrackKind::Video : TrackKind::Audio;
  std::vector<Track>& list = kind == 0 ? videoTracks : audioTracks;
  // Named by its place, unless a track of the kind already carries that name: then the next number no
  // track of the kind uses, so no two tracks answer to one name.
  const QString name = freeTrackName(trackKind, static_cast<int>(list.size()) + 1);
  // The name is picked before the append, so the new track itself does not count as a holder. With
  // V1 and V3 present the search starts at 3, finds V3 taken and gives V4.
  list.emplace_back(trackKind, static_cast<int>(list.size()));
  list.back().name = name;
}

QString Sequence::freeTrackName(TrackKind kind, int from) const {
  const std::vector<Track>& list = kind == TrackKind::Video ? videoTracks : audioTracks;
  const QString letter = kind == TrackKind::Video ? QStringLiteral("V") : QStringLiteral("A");
  for (int n = std::max(1, from);; ++n) {
    const QString name = letter + QString::number(n);
    if (std::none_of(list.begin(), list.end(), [&](const Track& track) { return track.name == name; })) return name;
  }
}

qint64 Sequence::frameAtSourceIn(const Clip& clip) const {
  const qint64 half = framesToMicroseconds(frameRate, 1) / 2;
  // Half a frame is added to get the nearest frame. At 25 fps a frame is 40000 us: an in-point of
  // 60000 becomes 80000, frame 2, while 59999 becomes 79999, frame 1.
  return std::max<qint64>(0, frameAtMicroseconds(frameRate, detail::addSat(clip.sourceInUs, half)));
}

int Sequence::freeTracksFor(int kind, int first, int count, qint64 start, qint64 end) {
  std::vector<Track>& list = kind == 0 ? videoTracks : audioTracks;
  first = std::max(first, 0);
  auto passes = [&](int index) {
    // Places past the end count as free, since those tracks are appended below; this also makes
    // the search end.
    if (index >= static_cast<int>(list.size())) return true;
    return isTrackFree(list, index, start, end - start);
  };
  for (int i = 0; i < count;) {
    if (passes(first + i)) {
      ++i;
    } else {
      // A track that does not pass restarts the run one place further on. For two tracks from 0
      // where only track 1 of three is busy, the start moves to 1, then 2, and track 2 and a new
      // track 3 form the run.
      ++first;
      i = 0;
    }
  }
  while (static_cast<int>(list.size()) < first + count) addTrack(kind == 0 ? 0 : 1);
  return first;
}

int Sequence::freeVideoTrackFor(int first, qint64 start, qint64 end) {
  for (int i = std::max(first, 0); i < static_cast<int>(videoTracks.size()); ++i) {
    if (isTrackFree(videoTracks, i, start, end - start)) return i;
  }
  addTrack(0);
  return static_cast<int>(videoTracks.size()) - 1;
}

// A field takes part only when it is named here, so a new member of the struct needs its own term.
bool Sequence::operator==(const Sequence& other) const {
  // Field order; the cheap scalars first so that most differences end the walk early.
  return id == other.id && name == other.name && width == other.width && height == other.height &&
         sameRate(frameRate, other.frameRate) && sampleRate == other.sampleRate && inPoint == other.inPoint &&
         outPoint == other.outPoint && videoTracks == other.videoTracks && audioTracks == other.audioTracks &&
         markers == other.markers && subtitleTracks == other.subtitleTracks && compounds == other.compounds &&
         multicam == other.multicam;
}

}  // namespace kd
