/*
 * Finds, measures, adds and removes the transitions that sit on the cut between two clips of a
 * track. A transition names its clips by id, and its alignment decides how its frames are split
 * between them; the overlap and room calculations both build on that split. The editing operations
 * check the track before they change it, so a refused edit leaves the sequence as it was.
 */
#include "model/ops/transitions.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/ops/transition_kinds.h"

namespace kd {

// The fraction is cut off, so 1.9 counts as 1. A missing, non-finite or other value gives 0, the
// centred placement.
int transitionAlignment(const Transition& t) {
  const auto it = t.params.find(QStringLiteral("align"));
  if (it == t.params.end() || !std::isfinite(it->second)) return 0;
  // Compared as a double so that huge values from a file never reach an integer conversion.
  const double a = std::trunc(it->second);
  if (a == 1.0) return 1;
  if (a == 2.0) return 2;
  return 0;
}

// A centred transition of 25 frames covers 12 of the outgoing clip and 13 of the incoming one, so
// the parts add up to the whole. The clip must be one of the transition's two: whatever is not the
// incoming clip is treated as the outgoing one.
qint64 transitionOverlap(const Transition& t, const Clip& clip) {
  const qint64 d = t.duration;
  const qint64 h = d / 2;
  const int align = transitionAlignment(t);
  qint64 frames = 0;
  if (clip.id == t.to) {
    frames = align == 1 ? 0 : align == 2 ? d : d - h;
  } else {
    frames = align == 1 ? d : align == 2 ? 0 : h;
  }
  return std::max<qint64>(frames, 0);
}

// Transitions at the far ends of the two clips use up room, but one on this cut does not. If 10 of
// 100 outgoing frames are taken and the incoming clip has 40 free, a centred transition may last
// 80. The minimum is returned even when no room is left.
qint64 maxTransitionDuration(const Track& track, const Clip& outgoing, const Clip& incoming, int alignment) {
  qint64 roomOut = outgoing.duration;
  qint64 roomIn = incoming.duration;
  for (const Transition& t : track.transitions) {
    if (t.to == outgoing.id) roomOut -= transitionOverlap(t, outgoing);
    if (t.from == incoming.id) roomIn -= transitionOverlap(t, incoming);
  }
  if (alignment == 1) return std::max(roomOut, kMinTransitionFrames);
  if (alignment == 2) return std::max(roomIn, kMinTransitionFrames);
  return std::max(2 * std::min(roomOut, roomIn), kMinTransitionFrames);
}

// When nothing is found, trackOut keeps its old value; the overload below clears it instead.
const Transition* findTransition(const Sequence& seq, const QString& id, const Track** trackOut) {
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (const Track& track : *list) {
      for (const Transition& t : track.transitions) {
        if (t.id == id) {
          if (trackOut) *trackOut = &track;
          return &t;
        }
      }
    }
  }
  return nullptr;
}

Transition* findTransition(Sequence& seq, const QString& id, Track** trackOut) {
  if (trackOut) *trackOut = nullptr;
  const Track* track = nullptr;
  // The cast selects the const overload; without it this function would call itself. Casting the
  // results back is allowed because the caller passed a modifiable sequence.
  const Transition* t = findTransition(static_cast<const Sequence&>(seq), id, &track);
  if (!t) return nullptr;
  if (trackOut) *trackOut = const_cast<Track*>(track);
  return const_cast<Transition*>(t);
}

}  // namespace kd

namespace kd::ops {

// False with no error text means that no track holds the id; a locked track is the one case that
// sets the message.
bool removeTransition(Sequence& seq, const QString& id, QString* error) {
  for (auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (Track& track : *list) {
      const auto has = [&](const Transition& t) { return t.id == id; };
      if (std::none_of(track.transitions.begin(), track.transitions.end(), has)) continue;
      // A locked track keeps its transitions like its clips.
      if (track.locked) {
        if (error) *error = tr("Track %1 is locked.").arg(track.name);
        return false;
      }
      std::erase_if(track.transitions, has);
      return true;
    }
  }
  return false;
}

namespace {

QString fail(QString* error, const QString& message) {
  if (error) *error = message;
  return QString();
}

}  // namespace

QString addTransitionAtCut(Sequence& seq, const QString& trackId, qint64 cutFrame, const QString& type,
                           qint64 duration, QString* error) {
  Track* track = seq.findTrack(trackId);
  if (!track) return fail(error, tr("Track not found."));
  if (track->locked) return fail(error, tr("Track %1 is locked.").arg(track->name));
  if (track->kind == TrackKind::Audio && type != QLatin1String("crossfade")) {
    return fail(error, tr("Audio tracks support the Crossfade transition only."));
  }
  const Clip* outgoing = nullptr;
  const Clip* incoming = nullptr;
  for (const Clip& clip : track->clips) {
    if (clip.start + clip.duration == cutFrame) outgoing = &clip;
    if (clip.start == cutFrame) incoming = &clip;
  }
  if (!outgoing || !incoming) {
    return fail(error,
                tr("A transition needs two clips that touch at the cut. Move the clips together first."));
  }

  Transition t;
  t.id = newId();
  t.type = type;
  t.from = outgoing->id;
  t.to = incoming->id;
  // Clips of 30 and 50 frames allow at most 60, twice the shorter one, as for a centred
  // transition. Transitions at the clips' other ends are not counted here.
  t.duration = duration <= 1
                   ? kMinTransitionFrames
                   : std::min(duration, std::max(2 * std::min(outgoing->duration, incoming->duration),
                                                 kMinTransitionFrames));
  if (const PluginTransitionKind* kind = findPluginTransitionKind(type); kind && kind->usesColor) {
    t.color = kind->color;
  }
  const QString outgoingId = outgoing->id;
  // The new transition replaces one that already leaves the same clip. This comes after all
  // refusals, so a failed call keeps the old one.
  std::erase_if(track->transitions, [&](const Transition& old) { return old.from == outgoingId; });
  track->transitions.push_back(t);
  return t.id;
}

}  // namespace kd::ops
