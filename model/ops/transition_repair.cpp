#include "model/ops/transition_repair.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

#include "model/ops/transitions.h"

namespace kd {

namespace {

const Clip* clipWithId(const Track& track, const QString& id) {
  for (const Clip& clip : track.clips) {
    if (clip.id == id) return &clip;
  }
  return nullptr;
}

// The first clip of each id on a track: a long track has thousands of clips and hundreds of
// transitions, too many to walk the clips once per transition after every edit.
QHash<QString, const Clip*> clipsById(const Track& track) {
  QHash<QString, const Clip*> byId;
  byId.reserve(qsizetype(track.clips.size()));
  for (const Clip& clip : std::as_const(track.clips)) {
    if (!byId.contains(clip.id)) byId.insert(clip.id, &clip);
  }
  return byId;
}

bool clampOrReject(const Clip* outgoing, const Clip* incoming, Transition& t);

// Shortens the transitions at both ends of each clip, one frame at a time, until they fit into it
// together. Returns the ids of the transitions that could not be made to fit.
QSet<QString> fitClipEnds(Track& track) {
  QSet<QString> marked;
  if (track.transitions.empty()) return marked;
  // The first transition into and out of each clip.
  QHash<QString, Transition*> firstIn;
  QHash<QString, Transition*> firstOut;
  for (Transition& t : track.transitions) {
    if (!firstIn.contains(t.to)) firstIn.insert(t.to, &t);
    if (!firstOut.contains(t.from)) firstOut.insert(t.from, &t);
  }
  for (const Clip& clip : std::as_const(track.clips)) {
    Transition* in = firstIn.value(clip.id, nullptr);
    Transition* out = firstOut.value(clip.id, nullptr);
    if (!in || !out) continue;
    for (;;) {
      const qint64 a = transitionOverlap(*in, clip);
      const qint64 b = transitionOverlap(*out, clip);
      if (a + b <= clip.duration) break;
      // The side that covers more gives a frame first; a tie shortens the incoming transition.
      Transition* s = a >= b ? in : out;
      Transition* o = a >= b ? out : in;
      if (s->duration > kMinTransitionFrames) {
        --s->duration;
      } else if (o->duration > kMinTransitionFrames) {
        --o->duration;
      } else {
        marked.insert(out->id);
        break;
      }
    }
  }
  return marked;
}

void repairTrack(Track& track) {
  if (track.clips.empty()) {
    track.transitions.clear();
  } else if (!track.transitions.empty()) {
    const QHash<QString, const Clip*> byId = clipsById(track);
    std::erase_if(track.transitions, [&](Transition& t) {
      return clampOrReject(byId.value(t.from, nullptr), byId.value(t.to, nullptr), t);
    });
  }
  // After the check every transition of one outgoing clip sits on the same cut. Only the first of
  // them is ever drawn or fitted; a later one would overlap it unfitted, so it goes.
  QSet<QString> seenFrom;
  std::erase_if(track.transitions, [&](const Transition& t) {
    if (seenFrom.contains(t.from)) return true;
    seenFrom.insert(t.from);
    return false;
  });

  const QSet<QString> marked = fitClipEnds(track);
  if (!marked.isEmpty()) {
    std::erase_if(track.transitions, [&](const Transition& t) { return marked.contains(t.id); });
  }

  // Clips not written since the document last cleared the marks are as tidy as they were then; the
  // others are looked at without marking them, and written only where a key is out of place.
  if (!track.clips.touched()) return;
  const auto byFrame = [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; };
  const auto untidy = [&byFrame](const Clip& clip) {
    for (const auto& [paramId, keys] : clip.keyframes) {
      if (keys.empty() || !std::is_sorted(keys.keys.begin(), keys.keys.end(), byFrame)) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < track.clips.size(); ++i) {
    if (!untidy(std::as_const(track.clips)[i])) continue;
    Clip& clip = track.clips[i];
    for (auto& [paramId, keys] : clip.keyframes)
      std::stable_sort(keys.keys.begin(), keys.keys.end(), byFrame);
    std::erase_if(clip.keyframes, [](const auto& entry) { return entry.second.empty(); });
  }
}

void tidySubtitles(SubtitleTrack& track) {
  std::vector<SubtitleItem>& items = track.items;
  std::stable_sort(items.begin(), items.end(),
                   [](const SubtitleItem& a, const SubtitleItem& b) { return a.start < b.start; });
  const auto empty = [](const SubtitleItem& item) { return item.end <= item.start; };
  std::erase_if(items, empty);
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (items[i].end > items[i + 1].start) items[i].end = items[i + 1].start;
  }
  std::erase_if(items, empty);
}

}  // namespace

bool clampOrRejectTransition(const Track& track, Transition& t) {
  if (track.clips.empty()) return true;
  return clampOrReject(clipWithId(track, t.from), clipWithId(track, t.to), t);
}

namespace {

bool clampOrReject(const Clip* outgoing, const Clip* incoming, Transition& t) {
  if (!outgoing || !incoming) return true;
  if (outgoing->start + outgoing->duration != incoming->start) return true;
  const int align = transitionAlignment(t);
  if (align == 1 && outgoing->duration <= 1) return true;
  if (align == 2 && incoming->duration <= 1) return true;
  const qint64 room =
      align == 1   ? std::max(outgoing->duration, kMinTransitionFrames)
      : align == 2 ? std::max(incoming->duration, kMinTransitionFrames)
                   : std::max(2 * std::min(outgoing->duration, incoming->duration), kMinTransitionFrames);
  t.duration = t.duration <= 1 ? kMinTransitionFrames : std::min(t.duration, room);
  return false;
}

}  // namespace

void repairTransitions(Sequence& seq) {
  for (auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (Track& track : *list) repairTrack(track);
  }
  for (SubtitleTrack& track : seq.subtitleTracks) tidySubtitles(track);
  for (Sequence& nested : seq.compounds) repairTransitions(nested);
}

}  // namespace kd
