#include "model/document/sequence_edit_command.h"

#include <algorithm>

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
  if (!sameLayout(before.videoTracks, after.videoTracks) ||
      !sameLayout(before.audioTracks, after.audioTracks)) {
    wholeSequences_ = true;
    before_ = before;
    after_ = after;
    return;
  }
  // Clips are matched by index, not id: the same clips in another order are a change of the track.
  for (const auto list : {&Sequence::videoTracks, &Sequence::audioTracks}) {
    const std::vector<Track>& b = before.*list;
    const std::vector<Track>& a = after.*list;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (b[i].clips != a[i].clips) changes_.push_back(TrackChange{b[i].id, b[i], a[i]});
    }
  }
  before_ = strippedSequence(before);
  after_ = strippedSequence(after);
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
