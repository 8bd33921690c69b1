#include "model/track.h"

#include <algorithm>
#include <cmath>

#include "model/new_id.h"

namespace kd {

Track::Track() : Track(TrackKind::Video, 0) {}

Track::Track(TrackKind trackKind, int index) : id(newId()), kind(trackKind) {
  name = QStringLiteral("%1%2")
             .arg(kind == TrackKind::Video ? QStringLiteral("V") : QStringLiteral("A"))
             .arg(index + 1);
}

Track::Track(int trackKind, int index) : Track(trackKind == 0 ? TrackKind::Video : TrackKind::Audio, index) {}

Clip* Track::clipAt(qint64 frame) {
  // The last clip whose start is not after the frame is the only one that can cover it.
  auto it = std::upper_bound(clips.begin(), clips.end(), frame,
                             [](qint64 f, const Clip& c) { return f < c.start; });
  if (it == clips.begin()) return nullptr;
  --it;
  return frame < it->start + it->duration ? &*it : nullptr;
}

const Clip* Track::clipAt(qint64 frame) const {
  return const_cast<Track*>(this)->clipAt(frame);
}

Transition* Track::transitionAt(qint64 frame, qint64* spanStart) {
  for (Transition& transition : transitions) {
    const Clip* fromClip = nullptr;
    for (const Clip& clip : clips) {
      if (clip.id == transition.from) fromClip = &clip;
    }
    if (!fromClip) continue;
    const qint64 cut = fromClip->start + fromClip->duration;
    double align = 0.0;
    if (const auto a = transition.params.find(QStringLiteral("align")); a != transition.params.end()) {
      align = std::isfinite(a->second) ? std::trunc(a->second) : 0.0;
    }
    const qint64 first = align == 1.0   ? cut - transition.duration
                         : align == 2.0 ? cut
                                        : cut - transition.duration / 2;
    if (first <= frame && frame < first + transition.duration) {
      if (spanStart) *spanStart = first;
      return &transition;
    }
  }
  return nullptr;
}

const Transition* Track::transitionAt(qint64 frame, qint64* spanStart) const {
  return const_cast<Track*>(this)->transitionAt(frame, spanStart);
}

bool Track::clipsAreValid() const {
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].duration <= 0) return false;
    if (i == 0 ? clips[i].start < 0 : clips[i].start < clips[i - 1].start + clips[i - 1].duration)
      return false;
  }
  return true;
}

void Track::sortClips() {
  const auto earlier = [](const Clip& a, const Clip& b) { return a.start < b.start; };
  // Tracks are nearly always in order already (every file we write is): a merge sort would still move
  // every clip through a buffer several times, and a clip is a large value.
  if (std::is_sorted(std::as_const(clips).begin(), std::as_const(clips).end(), earlier)) return;
  std::stable_sort(clips.begin(), clips.end(), earlier);
}

void Track::clearRange(qint64 from, qint64 to, const FrameRate& rate, const QSet<QString>& keep,
                       ops::SplitLinkIds* linkIds, qint64 linkKey, bool useLinkKey) {
  if (from >= to) return;
  ops::SplitLinkIds localMap;
  ops::SplitLinkIds& map = linkIds ? *linkIds : localMap;
  const qint64 key = useLinkKey ? linkKey : to;
  const auto byStart = [](const Clip& a, const Clip& b) { return a.start < b.start; };

  // Read through a const view first: a range that meets no clip of a sorted track leaves the list
  // untouched, so the document need not compare it (cutting many ranges of a long timeline would
  // otherwise rebuild every track once per range).
  const ClipList& view = clips;
  const bool sorted = std::is_sorted(view.begin(), view.end(), byStart);
  const bool meets = std::any_of(view.begin(), view.end(), [&](const Clip& clip) {
    return !keep.contains(clip.id) && clip.start + clip.duration > from && clip.start < to;
  });
  if (sorted && !meets) return;

  std::vector<Clip> result;
  result.reserve(view.size() + 1);
  for (Clip& clip : clips) {
    const qint64 s = clip.start;
    const qint64 e = clip.start + clip.duration;
    if (keep.contains(clip.id) || e <= from || s >= to) {
      result.push_back(std::move(clip));
      continue;
    }
    if (s < from) {
      Clip left = clip;
      left.duration = from - s;
      left.shiftSpeedRamp(0.0);
      result.push_back(std::move(left));
    }
    if (to < e) {
      Clip right = std::move(clip);
      right.trimStartBy(to - s, rate);
      if (s < from) {
        right.id = newId();
        right.linkId = ops::linkIdForSplit(map, right.linkId, key);
      }
      result.push_back(std::move(right));
    }
  }
  clips = std::move(result);
  if (!sorted || !std::is_sorted(std::as_const(clips).begin(), std::as_const(clips).end(), byStart)) sortClips();
}

bool isTrackFree(const std::vector<Track>& tracks, int index, qint64 start, qint64 length) {
  if (index < 0 || index >= static_cast<int>(tracks.size())) return false;
  const Track& track = tracks[static_cast<std::size_t>(index)];
  if (track.locked) return false;
  const qint64 end = start + length;
  return std::none_of(track.clips.begin(), track.clips.end(),
                      [&](const Clip& c) { return c.start < end && c.start + c.duration > start; });
}

}  // namespace kd
