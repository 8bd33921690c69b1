#include "smart/apply_suggestions.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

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

namespace {

// The tracks of the clip and its linked partners when the silences can be cut as described below, else
// empty. Each partner must span the clip's frames exactly, and the tracks must be unlocked and free of
// transitions; the clips' other link groups on those tracks must stay on them, all before or all after
// the clip, so that each cut moves them as a whole.
std::vector<TrackRef> tracksForSilenceBatch(const Sequence& sequence, const Clip& clip) {
  std::vector<TrackRef> tracks;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& list = ops::tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (const Clip& other : std::as_const(list[i].clips)) {
        const bool partner = other.id == clip.id || (!clip.linkId.isEmpty() && other.linkId == clip.linkId);
        if (!partner) continue;
        if (other.start != clip.start || other.duration != clip.duration) return {};
        tracks.push_back(TrackRef{kind, int(i)});
      }
    }
  }
  QHash<QString, int> sides;  // link id -> 1 before the clip, 2 after it
  for (const TrackRef& ref : tracks) {
    const Track& track = ops::tracksOfKind(sequence, ref.kind)[std::size_t(ref.index)];
    if (track.locked || !track.transitions.empty()) return {};
    for (const Clip& other : std::as_const(track.clips)) {
      if (other.linkId.isEmpty() || other.linkId == clip.linkId) continue;
      sides.insert(other.linkId, other.start < clip.start ? 1 : 2);
    }
  }
  if (sides.isEmpty()) return tracks;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Track>& list = ops::tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const bool ours = std::find(tracks.begin(), tracks.end(), TrackRef{kind, int(i)}) != tracks.end();
      for (const Clip& other : std::as_const(list[i].clips)) {
        const auto side = sides.constFind(other.linkId);
        if (side == sides.constEnd()) continue;
        if (!ours || *side != (other.start < clip.start ? 1 : 2)) return {};
      }
    }
  }
  return tracks;
}

// The usual Apply All: silences the Assistant found in one clip, in time order and apart. Cutting them
// one after another rescans the whole timeline for every cut, and the clip's pieces pile up on it. Here
// the same cuts are made on a sequence holding only the clip and its partners, each finished piece
// set aside, and the other clips of their tracks after the clip move back once by everything removed:
// the result one by one would give. Empty when the list is not of that kind (the caller cuts one by one).
// The clip of a list of silences that all lie in it, in time order and apart; null for any other list.
const Clip* clipOfSilenceList(const Sequence& sequence, const std::vector<Suggestion>& suggestions) {
  const Suggestion& first = suggestions.front();
  const Track* home = nullptr;
  const Clip* clip = sequence.findClipAndTrack(first.clipId, &home);
  if (!clip || home->id != first.trackId) return nullptr;
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    const Suggestion& s = suggestions[i];
    if (s.kind != int(SuggestionKind::RemoveSilence) || s.clipId != first.clipId || s.trackId != first.trackId ||
        s.mediaId != first.mediaId || s.start < clip->start || s.start >= clip->end() || s.end <= s.start)
      return nullptr;
    if (i > 0 && s.start < suggestions[i - 1].end) return nullptr;
  }
  return clip;
}

// Puts the clip's pieces (the finished ones, then the rest) where the clip and its partners were on one
// track, and moves the clips after them back by what the cuts removed.
void replaceByPieces(Track& track, const std::function<bool(const Clip&)>& isPartner, std::vector<Clip>& finished,
                     ClipList& rest, qint64 removed) {
  ClipList::Items result;
  result.reserve(track.clips.size() + finished.size() + rest.size());
  bool after = false;
  for (Clip& other : track.clips) {
    if (isPartner(other)) {
      std::move(finished.begin(), finished.end(), std::back_inserter(result));
      for (Clip& piece : rest) result.push_back(std::move(piece));
      after = true;
      continue;
    }
    if (after) other.start -= removed;
    result.push_back(std::move(other));
  }
  track.clips = std::move(result);
}

std::optional<int> removeSilencesOfOneClip(Sequence& sequence, const std::vector<Suggestion>& suggestions) {
  const Clip* clip = clipOfSilenceList(sequence, suggestions);
  if (!clip) return std::nullopt;
  const std::vector<TrackRef> tracks = tracksForSilenceBatch(sequence, *clip);
  if (tracks.empty()) return std::nullopt;
  // The tracks are rebuilt below: keep what is needed of the clip, not the pointer.
  const QString clipId = clip->id;
  const QString linkId = clip->linkId;
  const auto isPartner = [&](const Clip& other) {
    return other.id == clipId || (!linkId.isEmpty() && other.linkId == linkId);
  };

  Sequence pieces;
  pieces.frameRate = sequence.frameRate;
  std::vector<std::vector<Clip>> finished(tracks.size());
  for (const TrackRef& ref : tracks) {
    const Track& track = ops::tracksOfKind(sequence, ref.kind)[std::size_t(ref.index)];
    Track copy(ref.kind, 0);
    copy.id = track.id;
    copy.name = track.name;
    for (const Clip& other : std::as_const(track.clips)) {
      if (isPartner(other)) copy.clips.push_back(other);
    }
    ops::tracksOfKind(pieces, ref.kind).push_back(std::move(copy));
  }
  const auto pieceTrack = [&](std::size_t t) -> Track& {
    std::vector<Track>& list = ops::tracksOfKind(pieces, tracks[t].kind);
    int before = 0;
    for (std::size_t u = 0; u < t; ++u) before += tracks[u].kind == tracks[t].kind ? 1 : 0;
    return list[std::size_t(before)];
  };

  int applied = 0;
  qint64 removed = 0;
  for (const Suggestion& original : suggestions) {
    Suggestion s = original;
    s.start -= removed;
    s.end -= removed;
    const Clip* at = locateSuggestionClip(pieces, s);
    if (!at) continue;
    const qint64 from = std::max(s.start, at->start);
    const qint64 to = std::min(s.end, at->end());
    const QString id = at->id;
    if (!ops::cutRange(pieces, id, s.start, s.end)) continue;
    ++applied;
    removed += to - from;
    // Pieces before the cut are final: later cuts lie after them and never move them.
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      ClipList& clips = pieceTrack(t).clips;
      auto done = clips.begin();
      while (done != clips.end() && done->end() <= from) ++done;
      std::move(clips.begin(), done, std::back_inserter(finished[t]));
      clips.erase(clips.begin(), done);
    }
  }
  if (applied == 0) return 0;

  for (std::size_t t = 0; t < tracks.size(); ++t) {
    Track& track = ops::tracksOfKind(sequence, tracks[t].kind)[std::size_t(tracks[t].index)];
    replaceByPieces(track, isPartner, finished[t], pieceTrack(t).clips, removed);
  }
  return applied;
}

}  // namespace

int applySuggestions(Sequence& sequence, std::vector<Suggestion>& suggestions) {
  if (suggestions.empty()) return 0;
  std::stable_sort(suggestions.begin(), suggestions.end(),
                   [](const Suggestion& a, const Suggestion& b) { return a.start < b.start; });
  if (const std::optional<int> applied = removeSilencesOfOneClip(sequence, suggestions)) return *applied;
  // Earliest first, each later one moved back by what was taken out before it: what applying them one
  // at a time in the panel gives.
  int applied = 0;
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    const Suggestion done = suggestions[i];
    if (!applySuggestion(sequence, done)) continue;
    ++applied;
    shiftSuggestionsAfterRemoval(suggestions, done);
  }
  return applied;
}

}  // namespace kd
