// Duration limit and "Apply Transition to All Cuts".

#include "ui/editors/transition_edits.h"

#include <vector>

#include "model/ops/transition_repair.h"
#include "model/ops/transitions.h"

namespace kd {

// Both functions look the transition up by id and work on the track it sits on. The first finds
// its two clips and asks maxTransitionDuration for the room there; the second collects the
// touching cuts, places a copy on each and ends with one repair pass.
qint64 transitionDurationLimit(const Sequence& sequence, const QString& transitionId) {
  const Track* track = nullptr;
  const Transition* t = findTransition(sequence, transitionId, &track);
  if (!t || !track) return kMinTransitionFrames;
  const Clip* from = nullptr;
  const Clip* to = nullptr;
  for (const Clip& c : track->clips) {
    if (c.id == t->from) from = &c;
    if (c.id == t->to) to = &c;
  }
  if (!from || !to) return kMinTransitionFrames;
  return maxTransitionDuration(*track, *from, *to, transitionAlignment(*t));
}

bool applyTransitionToAllCuts(Sequence& sequence, const QString& transitionId) {
  const Track* track = nullptr;
  const Transition* found = findTransition(sequence, transitionId, &track);
  if (!found || !track) return false;
  // Copied by value, because placing on the pattern's own cut replaces it and would leave found
  // dangling.
  const Transition pattern = *found;
  const QString trackId = track->id;
  // Positions are gathered before anything changes: clips at 0 to 50 and 50 to 90 give a cut at
  // 50, while a gap gives none.
  std::vector<qint64> cuts;
  for (std::size_t i = 1; i < track->clips.size(); ++i)
    if (track->clips[i - 1].start + track->clips[i - 1].duration == track->clips[i].start)
      cuts.push_back(track->clips[i].start);
  // A cut that refuses (locked track, a kind audio tracks cannot take) is passed over.
  int placed = 0;
  for (qint64 cut : cuts) {
    const QString id = ops::addTransitionAtCut(sequence, trackId, cut, pattern.type, pattern.duration);
    if (id.isEmpty()) continue;
    if (Transition* added = findTransition(sequence, id)) {
      added->params = pattern.params;
      added->color = pattern.color;
      ++placed;
    }
  }
  if (placed == 0) return false;
  repairTransitions(sequence);
  return true;
}

}  // namespace kd
