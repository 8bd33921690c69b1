#include "model/document/sequence_edit_command.h"

#include <algorithm>
#include <atomic>

#include "model/document/sequence_copy.h"
#include "model/project.h"

namespace kd {

namespace {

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
                                         QString mergeKey, TakeBeforeClips)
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
  // Long timelines are compared in parallel, in stretches of a track; tracks are listed video first,
  // each list in index order.
  std::vector<std::pair<const Track*, const Track*>> pairs;
  std::vector<Track*> writable;  // the same tracks as pairs[i].first, when the clips are taken
  for (const auto list : {&Sequence::videoTracks, &Sequence::audioTracks}) {
    for (std::size_t i = 0; i < (before.*list).size(); ++i) {
      pairs.emplace_back(&(before.*list)[i], &(after.*list)[i]);
      if (takeFrom) writable.push_back(&(takeFrom->*list)[i]);
    }
  }
  constexpr std::size_t kStretch = 256;
  struct Stretch {
    std::size_t pair, first, end;
  };
  std::vector<Stretch> stretches;
  std::vector<char> differs(pairs.size(), 0);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::vector<Clip>& b = pairs[i].first->clips;
    if (b.size() != pairs[i].second->clips.size()) {
      differs[i] = 1;
      continue;
    }
    for (std::size_t first = 0; first < b.size(); first += kStretch)
      stretches.push_back(Stretch{i, first, std::min(b.size(), first + kStretch)});
  }
  // Each stretch only ever sets its own track's flag to 1, so the racing writes agree.
  std::vector<std::atomic<char>> found(pairs.size());
  forEachInParallel(stretches.size(), worthParallel(before), [&](std::size_t k) {
    const Stretch& s = stretches[k];
    if (found[s.pair].load(std::memory_order_relaxed)) return;
    const std::vector<Clip>& b = pairs[s.pair].first->clips;
    const std::vector<Clip>& a = pairs[s.pair].second->clips;
    if (!std::equal(b.begin() + static_cast<std::ptrdiff_t>(s.first),
                    b.begin() + static_cast<std::ptrdiff_t>(s.end),
                    a.begin() + static_cast<std::ptrdiff_t>(s.first)))
      found[s.pair].store(1, std::memory_order_relaxed);
  });
  std::vector<std::size_t> taken;  // writable tracks whose clips go into changes_[k].before
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!differs[i] && !found[i].load(std::memory_order_relaxed)) continue;
    const Track& b = *pairs[i].first;
    if (takeFrom) {
      changes_.push_back(TrackChange{b.id, strippedTrack(b), *pairs[i].second});
      taken.push_back(i);
    } else {
      changes_.push_back(TrackChange{b.id, b, *pairs[i].second});
    }
  }
  before_ = strippedSequence(before);
  after_ = strippedSequence(after);
  // Only now, with every allocation done, are the clips moved out: should one of those allocations
  // fail, the sequence they come from is still whole.
  for (std::size_t k = 0; k < taken.size(); ++k) {
    changes_[k].before.clips = std::move(writable[taken[k]]->clips);
    writable[taken[k]]->clips.clear();
  }
}

bool SequenceEditCommand::isEmpty() const {
  if (wholeSequences_ || changes_.empty()) return before_ == after_;
  return false;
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
  for (const TrackChange& change : changes_) {
    if (Track* live = sequence.findTrack(change.trackId))
      live->clips = redo ? change.after.clips : change.before.clips;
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
  for (const TrackChange& change : other->changes_) {
    const auto mine = std::find_if(changes_.begin(), changes_.end(),
                                   [&](const TrackChange& c) { return c.trackId == change.trackId; });
    if (mine != changes_.end())
      mine->after = change.after;
    else
      changes_.push_back(change);
  }
  after_ = other->after_;
  return true;
}

}  // namespace kd
