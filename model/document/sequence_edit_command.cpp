#include "model/document/sequence_edit_command.h"

#include <algorithm>
#include <iterator>

#include "model/document/sequence_copy.h"
#include "model/project.h"

namespace kd {

namespace {

// Below this many clips to compare, one thread is as fast as handing work out.
constexpr std::size_t kParallelCompareClips = 4000;

// Copying an empty track is cheap; constructing one would make a new id only to throw it away.
const Track& blankTrack() {
  static const Track blank;
  return blank;
}

// Every field but the clips. Keep in step with kd::Track (the tests check the sizes).
Track strippedTrack(const Track& track) {
  Track out = blankTrack();
  out.id = track.id;
  out.kind = track.kind;
  out.name = track.name;
  out.muted = track.muted;
  out.hidden = track.hidden;
  out.locked = track.locked;
  out.solo = track.solo;
  out.volume = track.volume;
  out.pan = track.pan;
  out.transitions = track.transitions;
  return out;
}

std::vector<Track> strippedTracks(const std::vector<Track>& tracks) {
  std::vector<Track> out;
  out.reserve(tracks.size());
  for (const Track& track : tracks) out.push_back(strippedTrack(track));
  return out;
}

bool sameLayout(const std::vector<Track>& a, const std::vector<Track>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id) return false;
  }
  return true;
}

}  // namespace

Sequence strippedSequence(const Sequence& sequence) {
  // Keep in step with kd::Sequence (the tests check the sizes).
  Sequence out;
  out.id = sequence.id;
  out.name = sequence.name;
  out.width = sequence.width;
  out.height = sequence.height;
  out.frameRate = sequence.frameRate;
  out.sampleRate = sequence.sampleRate;
  out.inPoint = sequence.inPoint;
  out.outPoint = sequence.outPoint;
  out.videoTracks = strippedTracks(sequence.videoTracks);
  out.audioTracks = strippedTracks(sequence.audioTracks);
  out.markers = sequence.markers;
  out.subtitleTracks = sequence.subtitleTracks;
  out.compounds = sequence.compounds;
  out.multicam = sequence.multicam;
  return out;
}

SequenceEditCommand::SequenceEditCommand(QString label, const Sequence& before, const Sequence& after,
                                         QString mergeKey)
    : label_(std::move(label)), key_(std::move(mergeKey)) {
  build(before, after, nullptr);
}

SequenceEditCommand::SequenceEditCommand(QString label, Sequence& before, const Sequence& after,
                                         QString mergeKey, FromEdit)
    : label_(std::move(label)), key_(std::move(mergeKey)) {
  build(before, after, &before);
}

void SequenceEditCommand::build(const Sequence& before, const Sequence& after, Sequence* takeFrom) {
  if (!sameLayout(before.videoTracks, after.videoTracks) ||
      !sameLayout(before.audioTracks, after.audioTracks)) {
    wholeSequences_ = true;
    before_ = before;
    after_ = after;
    return;
  }
  // Clips are matched by index, not id: the same clips in another order are a change of the track.
  // Tracks are listed video first, each list in index order. After an edit only the tracks whose clip
  // lists were written can differ; the others are not looked at.
  struct Pair {
    const Track* before;
    const Track* after;
    Track* writable;  // the same track as `before`, when the clips are taken
    std::size_t prefix = 0, suffix = 0;
    bool differs = false;
  };
  std::vector<Pair> pairs;
  for (const auto list : {&Sequence::videoTracks, &Sequence::audioTracks}) {
    for (std::size_t i = 0; i < (before.*list).size(); ++i) {
      const Track& a = (after.*list)[i];
      if (takeFrom && !a.clips.touched()) continue;
      pairs.push_back(Pair{&(before.*list)[i], &a, takeFrom ? &(takeFrom->*list)[i] : nullptr});
    }
  }
  std::size_t compared = 0;
  for (const Pair& p : pairs) compared += std::min(p.before->clips.size(), p.after->clips.size());
  // The shared start and end of each pair of lists; pairs are independent, so long ones run in parallel.
  forEachInParallel(pairs.size(), compared >= kParallelCompareClips, [&pairs](std::size_t k) {
    Pair& p = pairs[k];
    const std::vector<Clip>& b = p.before->clips;
    const std::vector<Clip>& a = p.after->clips;
    const auto first = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    p.prefix = static_cast<std::size_t>(first.first - b.begin());
    if (p.prefix == b.size() && p.prefix == a.size()) return;
    p.differs = true;
    const std::size_t room = std::min(b.size(), a.size()) - p.prefix;
    while (p.suffix < room && b[b.size() - 1 - p.suffix] == a[a.size() - 1 - p.suffix]) ++p.suffix;
  });
  for (const Pair& p : pairs) {
    if (!p.differs) continue;
    const std::vector<Clip>& a = p.after->clips;
    const std::size_t endBefore = p.before->clips.size() - p.suffix;
    TrackChange change;
    change.trackId = p.before->id;
    change.index = p.prefix;
    change.after.assign(a.begin() + static_cast<std::ptrdiff_t>(p.prefix),
                        a.end() - static_cast<std::ptrdiff_t>(p.suffix));
    if (!takeFrom) {
      const std::vector<Clip>& b = p.before->clips;
      change.before.assign(b.begin() + static_cast<std::ptrdiff_t>(p.prefix),
                           b.begin() + static_cast<std::ptrdiff_t>(endBefore));
    } else {
      change.before.reserve(endBefore - p.prefix);
    }
    changes_.push_back(std::move(change));
  }
  before_ = strippedSequence(before);
  after_ = strippedSequence(after);
  if (!takeFrom) return;
  // Only now, with every allocation done, are the clips moved out: should one of those allocations
  // fail, the sequence they come from is still whole.
  std::size_t k = 0;
  for (const Pair& p : pairs) {
    if (!p.differs) continue;
    std::vector<Clip>& b = p.writable->clips.mutableItems();
    TrackChange& change = changes_[k++];
    std::move(b.begin() + static_cast<std::ptrdiff_t>(p.prefix),
              b.end() - static_cast<std::ptrdiff_t>(p.suffix), std::back_inserter(change.before));
  }
}

bool SequenceEditCommand::isEmpty() const {
  if (wholeSequences_ || changes_.empty()) return before_ == after_;
  return false;
}

void SequenceEditCommand::splice(ClipList& clips, std::size_t index, const std::vector<Clip>& from,
                                 const std::vector<Clip>& to) {
  std::vector<Clip>& live = clips.mutableItems();
  // A state the step was not made from (a broken file's duplicate track ids) is clamped, never overrun.
  index = std::min(index, live.size());
  const std::size_t removed = std::min(from.size(), live.size() - index);
  const std::size_t kept = std::min(removed, to.size());
  const auto at = live.begin() + static_cast<std::ptrdiff_t>(index);
  std::copy(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(kept), at);
  if (removed > kept) {
    live.erase(at + static_cast<std::ptrdiff_t>(kept), at + static_cast<std::ptrdiff_t>(removed));
  } else if (to.size() > kept) {
    live.insert(at + static_cast<std::ptrdiff_t>(kept), to.begin() + static_cast<std::ptrdiff_t>(kept),
                to.end());
  }
}

void SequenceEditCommand::apply(Sequence& sequence, bool redo) const {
  if (wholeSequences_) {
    sequence = redo ? after_ : before_;
    return;
  }
  Sequence state = redo ? after_ : before_;
  // The live sequence is replaced whole below, so its clip lists are moved over, not copied. A track
  // id listed twice (a broken file) gets a copy of what the first one took.
  std::vector<std::pair<const Track*, const Track*>>
      taken;  // live track, the state's track holding its clips
  for (const auto list : {&Sequence::videoTracks, &Sequence::audioTracks}) {
    for (Track& track : state.*list) {
      Track* live = sequence.findTrack(track.id);
      if (!live) continue;
      const auto earlier =
          std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return t.first == live; });
      if (earlier != taken.end()) {
        track.clips = earlier->second->clips;
      } else {
        track.clips = std::move(live->clips);
        taken.emplace_back(live, &track);
      }
    }
  }
  sequence = std::move(state);
  const auto put = [&sequence, redo](const TrackChange& change) {
    if (Track* live = sequence.findTrack(change.trackId))
      splice(live->clips, change.index, redo ? change.before : change.after,
             redo ? change.after : change.before);
  };
  if (redo) {
    for (const TrackChange& change : changes_) put(change);
  } else {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) put(*it);
  }
}

void SequenceEditCommand::redo(Project& project) {
  apply(project.sequence, true);
}

void SequenceEditCommand::undo(Project& project) {
  apply(project.sequence, false);
}

bool SequenceEditCommand::mergeWith(const UndoCommand& newer) {
  const auto* other = dynamic_cast<const SequenceEditCommand*>(&newer);
  if (!other || other->key_ != key_ || key_.isEmpty() || wholeSequences_ || other->wholeSequences_)
    return false;
  // The newer stretches apply to the clips this step leaves, so they simply follow.
  changes_.insert(changes_.end(), other->changes_.begin(), other->changes_.end());
  after_ = other->after_;
  return true;
}

}  // namespace kd
