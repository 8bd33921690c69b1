#pragma once

// The undo step of a change to a sequence, built from the sequence before and after the edit.
//
// Of the clips it keeps only those that changed: for each track whose clips differ, the stretch between
// the clips the two lists share at their start and at their end (the clips there before, and the clips
// there after). Of everything else it keeps two "stripped" copies whose top-level tracks have empty clip
// lists (settings, markers, subtitle tracks, track fields and transitions, and the nested sequences
// whole). Only when the track layout changed (the number or the ids of the video or audio tracks) does
// it keep both sequences whole.
//
//   V1 [a][b][c][d]  ->  V1 [a][b'][c][d]    change: V1 at 1, before [b], after [b']
//   V2 [e][f]             (V2 unchanged)      stripped before/after: V1, V2 without clips
//
// GUI thread only. Nothing here fails.

#include <QString>
#include <vector>

#include "model/document/undo_command.h"
#include "model/sequence.h"

namespace kd {

// One stretch of a track's clips replaced by another. Applied in the order of the step's list on redo
// and in the reverse order on undo, each on the clips as the earlier ones left them.
struct TrackChange {
  QString trackId;
  std::size_t index = 0;     // position of the first clip of the stretch
  std::vector<Clip> before;  // the stretch before the change
  std::vector<Clip> after;   // the stretch after it
};

class SequenceEditCommand final : public UndoCommand {
 public:
  SequenceEditCommand(QString label, const Sequence& before, const Sequence& after, QString mergeKey);
  // For the document's edit: `after` is a copy of `before` whose track clip lists had their write marks
  // cleared (ClipList::clearTouched) before the edit ran, so that lists not marked since are known to be
  // equal and are not compared. The changed stretches are moved out of `before` instead of copied
  // (moved-from clips stay in their places): the caller puts `after` in place and may bring the
  // emptied `before` up to date with apply(before, true).
  struct FromEdit {};
  SequenceEditCommand(QString label, Sequence& before, const Sequence& after, QString mergeKey, FromEdit);

  QString text() const override { return label_; }
  void redo(Project& project) override;
  void undo(Project& project) override;
  QString mergeKey() const override { return key_; }
  // Folds a newer step with the same non-empty key into this one (its stretches follow this one's);
  // never with whole sequences.
  bool mergeWith(const UndoCommand& newer) override;

  // True when applying the step would change nothing.
  bool isEmpty() const;
  // Puts the state after (redo) or before (undo) into the sequence: non-clip parts from the stored
  // state, the clips of unchanged tracks kept, the stored stretches put in place on changed tracks. The
  // sequence must be in the state the step leaves (redo: the state before it, undo: after it).
  void apply(Sequence& sequence, bool redo) const;

  const std::vector<TrackChange>& changes() const { return changes_; }
  bool wholeSequences() const { return wholeSequences_; }
  // Stripped unless wholeSequences().
  const Sequence& before() const { return before_; }
  const Sequence& after() const { return after_; }

 private:
  void build(const Sequence& before, const Sequence& after, Sequence* takeFrom);
  // Replaces a stretch of the live clips: `from` at index becomes `to`.
  static void splice(ClipList& clips, std::size_t index, const std::vector<Clip>& from,
                     const std::vector<Clip>& to);

  QString label_;
  QString key_;
  std::vector<TrackChange> changes_;  // in the order they apply; one edit lists video tracks first
  bool wholeSequences_ = false;
  Sequence before_;
  Sequence after_;
};

// A copy of the sequence whose top-level video and audio tracks have empty clip lists; the clips are
// never copied. Everything else is copied, nested sequences whole.
Sequence strippedSequence(const Sequence& sequence);

}  // namespace kd
