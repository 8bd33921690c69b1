#pragma once

// The undo step of a change to a sequence, built from the sequence before and after the edit.
//
// It keeps clips only of the tracks whose clip lists changed (that track before and after); of
// everything else it keeps two "stripped" copies whose top-level tracks have empty clip lists
// (settings, markers, subtitle tracks, track fields and transitions, and the nested sequences whole).
// Only when the track layout changed (the number or the ids of the video or audio tracks) does it
// keep both sequences whole.
//
//   V1 [a][b-trimmed]   ->  changes: V1 before, V1 after
//   V2 [c][d]                stripped before/after: V1, V2, A1 without clips
//   A1 [e]
//
// GUI thread only. Nothing here fails.

#include <QString>
#include <vector>

#include "model/document/undo_command.h"
#include "model/sequence.h"

namespace kd {

struct TrackChange {
  QString trackId;
  Track before;  // complete, clips included; applying uses only the clips
  Track after;
};

class SequenceEditCommand final : public UndoCommand {
 public:
  SequenceEditCommand(QString label, const Sequence& before, const Sequence& after, QString mergeKey);
  // The same, but the clips of every changed track are moved out of `before` instead of copied. That
  // happens only when the step records track changes, and then it is never empty: the caller puts
  // `after` in place and may rebuild the emptied `before` with apply(before, true).
  struct TakeBeforeClips {};
  SequenceEditCommand(QString label, Sequence& before, const Sequence& after, QString mergeKey,
                      TakeBeforeClips);

  QString text() const override { return label_; }
  void redo(Project& project) override;
  void undo(Project& project) override;
  QString mergeKey() const override { return key_; }
  // Folds a newer step with the same non-empty key into this one; never with whole sequences.
  bool mergeWith(const UndoCommand& newer) override;

  // True when applying the step would change nothing.
  bool isEmpty() const;
  // Puts the state after (redo) or before (undo) into the sequence: non-clip parts from the stored
  // state, the clips of unchanged tracks kept, the stored clips on changed tracks.
  void apply(Sequence& sequence, bool redo) const;

  const std::vector<TrackChange>& changes() const { return changes_; }
  bool wholeSequences() const { return wholeSequences_; }
  // Stripped unless wholeSequences().
  const Sequence& before() const { return before_; }
  const Sequence& after() const { return after_; }

 private:
  void build(const Sequence& before, const Sequence& after, Sequence* takeFrom);

  QString label_;
  QString key_;
  std::vector<TrackChange> changes_;  // video tracks first, each list in index order
  bool wholeSequences_ = false;
  Sequence before_;
  Sequence after_;
};

// A copy of the sequence whose top-level video and audio tracks have empty clip lists; the clips are
// never copied. Everything else is copied, nested sequences whole.
Sequence strippedSequence(const Sequence& sequence);

}  // namespace kd
