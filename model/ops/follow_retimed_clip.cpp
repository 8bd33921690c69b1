/*
 * Carries one clip's new timing over to the rest of the sequence. followRetimedClip finds the
 * linked group and its tracks, picks the clips behind it by the old end, moves them by the change
 * of that end, retimes the partners, shortens those that collide, and finally checks and tidies
 * the touched tracks. Followers move first, so partners are measured against the room that
 * results. The list of touched tracks is shared by these steps and grows as clips move.
 */
#include "model/ops/follow_retimed_clip.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/translation.h"
#include "model/int_math.h"
#include "model/ops/linked_clips.h"

namespace kd {

void remapMaskKeyframes(Clip& clip, const Clip& before, const FrameRate& rate) {
  if (clip.animationRepeat > 0) return;
  if (clip.speed <= 0 || before.speed <= 0) return;
  // The keys come from the old state because the clip's own have already been rescaled in
  // proportion to its length; the result overwrites them.
  for (const auto& [paramId, keys] : before.keyframes) {
    if (!paramId.startsWith(QLatin1String("mask."), Qt::CaseSensitive)) continue;
    KeyframeTrack moved;
    for (Keyframe key : keys.keys) {
      // Key frames are clip-local, so the start is added to look up the source time and the new
      // start is taken off afterwards. A key at 20 in a clip whose speed halves, with the same
      // source in-point, lands at 40.
      const double shown = before.sourceTimeAtExact(static_cast<double>(key.frame + before.start), rate);
      const double f = clip.frameAtSourceTime(rate, shown);
      key.frame = detail::subSat(detail::roundToInt64(f), clip.start);
      moved.set(key);
    }
    clip.keyframes[paramId] = std::move(moved);
  }
}

}  // namespace kd

namespace kd::ops {

namespace {

QString runIntoMessage(const Track& track) {
  return tr("At that speed, clips on track %1 would run into each other. Make room there first.")
      .arg(track.name);
}

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// The source in-point is part of the comparison and the media is not: partners with equal numbers
// can take the new values by plain copy, others have to be fitted.
bool sameTiming(const Clip& a, const Clip& b) {
  return a.start == b.start && a.duration == b.duration && a.sourceInUs == b.sourceInUs &&
         a.speed == b.speed && a.reverse == b.reverse && a.speedRamp == b.speedRamp;
}

void addTrackRef(std::vector<TrackRef>& list, const TrackRef& ref) {
  if (std::find(list.begin(), list.end(), ref) == list.end()) list.push_back(ref);
}

// Where the partner P lies when it follows C's new timing over its own source: the first and last of
// C's clip-local frames whose moments P still covers.
void fitPartnerToTiming(Clip& l, const Clip& p, const Clip& b, const Clip& c, const FrameRate& rate,
                        const MediaLengthLookup& lookup) {
  // r is the source time in microseconds that one timeline frame covers at C's speed: 40000 at 25
  // fps and normal speed, 20000 at half. It is a divisor in q, so C's speed must be above zero,
  // which the caller checks.
  const double u = detail::microsPerFrame(rate.num, rate.den);
  const double sign = c.reverse ? -1.0 : 1.0;
  const double r = u * c.speed;

  // How far P's source runs ahead of B's at the same frame (its sync offset).
  double o = 0.0;
  // The offset is read at the first frame both clips covered. Without a shared frame it is read at
  // P's start by extending B's timing beyond its ends, except when B has a ramp and both use the
  // same media, where it stays 0.
  const qint64 s = std::max(p.start, b.start);
  const qint64 e = std::min(p.end(), b.end());
  if (s < e) {
    o = p.sourceTimeAtExact(static_cast<double>(s), rate) - b.sourceTimeAtExact(static_cast<double>(s), rate);
  } else if (b.speedRamp.empty() || p.mediaId != b.mediaId) {
    o = p.sourceTimeAtExact(static_cast<double>(p.start), rate) -
        b.sourceTimeAtExact(static_cast<double>(p.start), rate);
  }

  // P's source stretch; the margin keeps P's first frame inside and its end outside.
  const double a = p.sourceTimeAtExact(static_cast<double>(p.start), rate);
  const double bEnd = p.sourceTimeAtExact(static_cast<double>(p.end()), rate);
  // For a reversed P the end is the lower source time, so the margins swap sides.
  double lo = p.reverse ? bEnd + 10.0 : a - 10.0;
  double hi = p.reverse ? a + 10.0 : bEnd - 10.0;
  lo = std::max(lo, -10.0);
  if (lookup) {
    const qint64 n = lookup(sourceKey(p));
    if (n > 0) hi = std::min(hi, static_cast<double>(n));
  }

  // Turns a source time into a frame position local to C: takes off the sync offset and C's
  // in-point, scales to frames and undoes the ramp. It is the inverse of the in-point formula
  // below.
  const auto q = [&](double v) {
    return rampPositionForSource(c, ((v - o) - static_cast<double>(c.sourceInUs)) * sign / r);
  };
  qint64 first = 0;
  qint64 last = 0;
  if (!c.reverse) {
    // Takes the frames from the first at or after lo to the last before hi. A partner covering
    // source 0 to 4000000 at 25 fps, with C starting at source 0 at half speed and no ramp, gives
    // positions -0.0005 and 199.9995, so first is 0 and last is 199. The small constant absorbs
    // floating-point noise.
    first = detail::roundToInt64(std::ceil(q(lo) - 0.000001));
    last = detail::subSat(detail::roundToInt64(std::ceil(q(hi) - 0.000001)), 1);
  } else {
    // In reverse a higher source time lies at an earlier frame, so hi sets the first frame and lo
    // the last.
    first = detail::addSat(detail::roundToInt64(std::floor(q(hi) + 0.000001)), 1);
    last = detail::roundToInt64(std::floor(q(lo) + 0.000001));
  }
  last = std::max(last, first);

  l.start = detail::addSat(c.start, first);
  l.duration = detail::addSat(detail::subSat(last, first), 1);
  l.sourceInUs = detail::roundToInt64(rampSourceOffset(c, static_cast<double>(first)) * r * sign +
                                      static_cast<double>(c.sourceInUs) + o);
  l.speed = c.speed;
  l.reverse = c.reverse;
  l.speedRamp = c.speedRamp;
  // Ramp points are clip-local, so the copied ramp is moved to P's own first frame.
  l.shiftSpeedRamp(static_cast<double>(first));
}

}  // namespace

bool anyClipOnLockedTrack(const Sequence& seq, const QSet<QString>& clipIds, QString* error) {
  if (clipIds.isEmpty()) return false;
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (const Track& track : *list) {
      if (!track.locked) continue;
      for (const Clip& clip : track.clips) {
        if (clipIds.contains(clip.id)) {
          if (error) *error = tr("Track %1 is locked.").arg(track.name);
          return true;
        }
      }
    }
  }
  return false;
}

namespace {

// The group's clips other than c (its partners), and the tracks the group lies on.
void findPartners(const Sequence& seq, const QSet<QString>& group, const QString& clipId,
                  std::vector<Clip>& partners, std::vector<TrackRef>& touched) {
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& list = tracksOfKind(seq, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (const Clip& clip : list[i].clips) {
        if (!group.contains(clip.id)) continue;
        addTrackRef(touched, TrackRef{kind, static_cast<int>(i)});
        // These are copies, so the partners' old timing stays readable after their clips in the
        // sequence have been changed.
        if (clip.id != clipId) partners.push_back(clip);
      }
    }
  }
}

// The clips after the group on the tracks it touches (by the retimed clip's old end).
QSet<QString> clipsAfterGroup(const Sequence& seq, const QSet<QString>& group, const Clip& before,
                              const std::vector<TrackRef>& touched) {
  QSet<QString> following;
  for (const TrackRef& ref : touched) {
    const Track* track = trackAt(seq, ref);
    qint64 limit = 0;
    for (const Clip& clip : track->clips) {
      if (!group.contains(clip.id)) continue;
      // The sequence already holds the new timing of the retimed clip, so its old end is used;
      // slowing 0..100 to 0..200 would otherwise miss a neighbour at 100.
      limit = std::max(limit, clip.id == before.id ? before.end() : clip.end());
    }
    for (const Clip& clip : track->clips) {
      if (!group.contains(clip.id) && clip.start >= limit) following.insert(clip.id);
    }
  }
  return following;
}

// The following clips that move with their linked clips: none of those lies on a locked track, or on a
// touched track without following there too.
QSet<QString> movingClips(const Sequence& seq, const QSet<QString>& following, const std::vector<TrackRef>& touched) {
  QSet<QString> moving;
  for (const QString& id : following) {
    const QSet<QString> h = clipsWithIds(seq, {id});
    bool mayMove = true;
    for (int kind = 0; kind < 2 && mayMove; ++kind) {
      const std::vector<Track>& list = tracksOfKind(seq, kind);
      for (std::size_t i = 0; i < list.size() && mayMove; ++i) {
        const bool isTouched =
            std::find(touched.begin(), touched.end(), TrackRef{kind, static_cast<int>(i)}) != touched.end();
        for (const Clip& clip : list[i].clips) {
          if (!h.contains(clip.id)) continue;
          // Linked clips move together or not at all. A partner on a touched track that does not
          // follow, for example one lying before the group, holds its whole set back.
          if (list[i].locked || (isTouched && !following.contains(clip.id))) {
            mayMove = false;
            break;
          }
        }
      }
    }
    if (mayMove) moving.unite(h);
  }
  return moving;
}

void shiftClips(Sequence& seq, const QSet<QString>& moving, qint64 delta, std::vector<TrackRef>& touched) {
  if (delta == 0 || moving.isEmpty()) return;
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<Track>& list = tracksOfKind(seq, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
      bool moved = false;
      for (Clip& clip : list[i].clips) {
        if (!moving.contains(clip.id)) continue;
        clip.start = detail::addSat(clip.start, delta);
        moved = true;
      }
      if (moved) addTrackRef(touched, TrackRef{kind, static_cast<int>(i)});
    }
  }
}

// Partners take c's new timing over their own source.
void retimePartners(Sequence& seq, const std::vector<Clip>& partners, const Clip& before, const Clip& c,
                    const FrameRate& rate, const MediaLengthLookup& lookup) {
  for (const Clip& p : partners) {
    Clip* l = seq.findClip(p.id);
    if (!l) continue;
    // A freeze frame has no source rate to fit a partner to; it can only take the timing as it is.
    if (sameTiming(p, before) || !(c.speed > 0)) {
      l->start = c.start;
      l->duration = c.duration;
      l->sourceInUs = c.sourceInUs;
      l->speed = c.speed;
      l->reverse = c.reverse;
      l->speedRamp = c.speedRamp;
    } else {
      fitPartnerToTiming(*l, p, before, c, rate, lookup);
    }
    l->rescaleAnimation(p.duration, l->duration);
    remapMaskKeyframes(*l, p, rate);
  }
}

// Partners that no longer fit are shortened into the room their track has; false when one has none.
bool fitPartnersIntoRoom(Sequence& seq, const std::vector<Clip>& partners, const FrameRate& rate, QString* error) {
  for (const Clip& p : partners) {
    Track* track = nullptr;
    Clip* l = seq.findClip(p.id, &track);
    if (!l) continue;
    if (l->start < 0) {
      if (-l->start >= l->duration) return fail(error, runIntoMessage(*track));
      l->trimStartBy(-l->start, rate);
    }
    for (const Clip& other : track->clips) {
      if (&other == l) continue;
      if (!(other.start < l->end() && l->start < other.end())) continue;
      // A clip that starts earlier or at the same frame costs the partner its front, a later one
      // its end. A partner at 10..30 beside 0..15 and 25..40 is left with 15..25.
      if (other.start <= l->start) {
        const qint64 v = other.end() - l->start;
        if (v >= l->duration) return fail(error, runIntoMessage(*track));
        l->trimStartBy(v, rate);
      } else {
        l->duration = other.start - l->start;
      }
    }
  }
  return true;
}

// Sorts the touched tracks, checks them, and fits the group's ramps, fades and transitions to their
// new lengths.
bool tidyTouchedTracks(Sequence& seq, const std::vector<TrackRef>& touched, const QSet<QString>& group,
                       const Clip& c, QString* error) {
  for (const TrackRef& ref : touched) {
    Track* track = trackAt(seq, ref);
    // Starts were changed in place, so the order is restored before it is checked.
    track->sortClips();
    if (!track->clipsAreValid()) return fail(error, runIntoMessage(*track));
    for (Clip& k : track->clips) {
      if (!group.contains(k.id)) continue;
      if (k.id != c.id && k.speedRamp != c.speedRamp) {
        k.shiftSpeedRamp(0.0);
        for (SpeedRampPoint& point : k.speedRamp)
          point.frame = std::round(point.frame * 1000000.0) / 1000000.0;
      }
      k.audio.fadeIn = std::min(k.audio.fadeIn, k.duration);
      k.audio.fadeOut = std::min(k.audio.fadeOut, k.duration);
      for (Transition& t : track->transitions) {
        if (t.from != k.id && t.to != k.id) continue;
        // Each group clip at either side caps the transition in turn, so the shortest decides; a
        // length of zero or less becomes 1 frame.
        t.duration = t.duration <= 0 ? 1 : std::min(t.duration, k.duration);
      }
    }
  }
  return true;
}

}  // namespace

bool followRetimedClip(Sequence& seq, const Clip& before, const MediaLengthLookup& lookup, QString* error) {
  const FrameRate rate = seq.frameRate;
  const Clip* found = seq.findClip(before.id);
  if (!found) return fail(error, tr("The clip no longer exists."));
  // This is a copy because sorting the tracks later moves the clips that a pointer into them would
  // refer to.
  const Clip c = *found;
  const QSet<QString> group = clipsWithIds(seq, {c.id});

  std::vector<Clip> partners;
  std::vector<TrackRef> touched;
  findPartners(seq, group, c.id, partners, touched);
  // The clips after the group on the tracks it touches follow its end.
  const QSet<QString> moving = movingClips(seq, clipsAfterGroup(seq, group, before, touched), touched);
  shiftClips(seq, moving, detail::subSat(c.end(), before.end()), touched);
  retimePartners(seq, partners, before, c, rate, lookup);
  if (!fitPartnersIntoRoom(seq, partners, rate, error)) return false;
  return tidyTouchedTracks(seq, touched, group, c, error);
}

}  // namespace kd::ops
