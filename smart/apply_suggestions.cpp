#include "smart/apply_suggestions.h"

#include <algorithm>

#include "model/ops/cut_range.h"
#include "model/ops/linked_clips.h"
#include "model/ops/split.h"
#include "model/time_base.h"

namespace kd {
namespace {

bool stillShows(const Clip& clip, const Suggestion& suggestion, const FrameRate& rate, qint64 tolerance) {
  return suggestion.start >= clip.start && suggestion.start < clip.end() &&
         std::llabs(clip.sourceTimeAt(suggestion.start, rate) - suggestion.sourceUs) <= tolerance;
}

}  // namespace

const Clip* locateSuggestionClip(const Sequence& sequence, const Suggestion& suggestion) {
  const FrameRate& rate = sequence.frameRate;
  const qint64 tolerance = framesToMicroseconds(rate, 1) / 2 + 1;
  const Clip* own = sequence.findClip(suggestion.clipId);
  if (own && stillShows(*own, suggestion, rate, tolerance)) return own;
  if (suggestion.trackId.isEmpty()) return nullptr;
  const Track* track = sequence.findTrackConst(suggestion.trackId);
  if (!track) return nullptr;
  for (const Clip& clip : track->clips) {
    if (clip.mediaId == suggestion.mediaId && stillShows(clip, suggestion, rate, tolerance)) return &clip;
  }
  return nullptr;
}

bool applySuggestion(Sequence& sequence, const Suggestion& suggestion) {
  const Clip* clip = locateSuggestionClip(sequence, suggestion);
  if (!clip) return false;
  switch (SuggestionKind(suggestion.kind)) {
    case SuggestionKind::RemoveSilence:
      return ops::cutRange(sequence, clip->id, suggestion.start, suggestion.end);
    case SuggestionKind::SplitAtSceneChange: {
      if (suggestion.start <= clip->start || suggestion.start >= clip->end()) return false;
      const QSet<QString> ids = ops::clipsWithIds(sequence, {clip->id});
      return !ops::splitClipsAt(sequence, suggestion.start, ids).isEmpty();
    }
  }
  return false;
}

int applySuggestions(Sequence& sequence, std::vector<Suggestion>& suggestions) {
  if (suggestions.empty()) return 0;
  std::sort(suggestions.begin(), suggestions.end(),
            [](const Suggestion& a, const Suggestion& b) { return a.start > b.start; });
  int applied = 0;
  for (const Suggestion& suggestion : suggestions) {
    if (applySuggestion(sequence, suggestion)) ++applied;
  }
  return applied;
}

}  // namespace kd
