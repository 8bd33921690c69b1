// Joining touching clips that continue each other.

#include "model/ops/join_clips.h"

#include <algorithm>

namespace kd::ops {

namespace {

bool hasTransitionBetween(const Track& track, const QString& before, const QString& after) {
  return std::any_of(track.transitions.begin(), track.transitions.end(),
                     [&](const Transition& t) { return t.from == before && t.to == after; });
}

// The first clip takes over the second: its length, its fade-out and the transitions leaving it.
void joinPair(Track& track, std::size_t first) {
  // The erase comes last because a and b are references into track.clips; once it has run, b no
  // longer names the removed clip.
  Clip& a = track.clips[first];
  const Clip& b = track.clips[first + 1];
  a.duration += b.duration;
  a.audio.fadeOut = b.audio.fadeOut;
  const QString removed = b.id;
  // The clip keeps the first id, so a transition that started at the removed clip must be renamed
  // or it would name a clip that is gone.
  for (Transition& t : track.transitions)
    if (t.from == removed) t.from = a.id;
  track.clips.erase(track.clips.begin() + std::ptrdiff_t(first + 1));
}

}  // namespace

// Collects the pair and its partner pairs first and joins only after the last test has passed, so
// a refusal needs no undoing.
bool joinClips(Sequence& sequence, Track& track, int index) {
  if (index < 0 || std::size_t(index) + 1 >= track.clips.size()) return false;
  const Clip& a = track.clips[std::size_t(index)];
  const Clip& b = track.clips[std::size_t(index) + 1];
  if (!sequence.canJoinClips(a, b)) return false;
  if (hasTransitionBetween(track, a.id, b.id)) return false;
  if (a.linkId.isEmpty() != b.linkId.isEmpty()) return false;

  struct Pair {
    Track* track;
    std::size_t index;
  };
  std::vector<Pair> pairs;
  if (!a.linkId.isEmpty()) {
    int linkedToA = 0;
    for (auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
      for (Track& other : *list) {
        for (std::size_t i = 0; i < other.clips.size(); ++i) {
          const Clip& t = other.clips[i];
          if (t.id == a.id || t.id == b.id) continue;
          if (t.linkId == a.linkId) ++linkedToA;
          if (t.linkId != b.linkId) continue;
          // A partner of the second clip at index 0 has no clip before it to be merged into.
          if (i == 0 || other.locked) return false;
          const Clip& u = other.clips[i - 1];
          if (u.linkId != a.linkId || !sequence.canJoinClips(u, t) || hasTransitionBetween(other, u.id, t.id))
            return false;
          pairs.push_back({&other, i - 1});
        }
      }
    }
    // Catches a partner of the first clip that nothing continues: with sound on two tracks for a
    // but on one for b, linkedToA is 2 and pairs holds 1. The main pair is added afterwards so
    // that it does not disturb this count.
    if (int(pairs.size()) != linkedToA) return false;
  }
  pairs.push_back({&track, std::size_t(index)});
  // Later clips first, so that a join never moves a pair still to come on the same track.
  std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.index > y.index; });
  for (const Pair& pair : pairs) joinPair(*pair.track, pair.index);
  return true;
}

}  // namespace kd::ops
