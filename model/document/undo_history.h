#pragma once

// The document's linear undo history: named steps, oldest first, with the number of steps in effect
// (index), a clean mark for the state that matches the saved file, at most 500 steps, and folding of
// repeated changes through equal non-empty merge keys.
//
// A plain value member of the document, move-only; each open compound level keeps its parent's
// history aside and starts a fresh one. No operation reports an error. GUI thread only.

#include <QString>
#include <QtGlobal>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/document/undo_command.h"

namespace kd {

class UndoHistory {
 public:
  static constexpr int kLimit = 500;

  UndoHistory() = default;
  UndoHistory(UndoHistory&&) noexcept = default;
  UndoHistory& operator=(UndoHistory&&) noexcept = default;
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Adds a step whose change is already made, dropping the redo tail first, or merges it into the last
  // step; a command that merged is destroyed on return. Returns true when it merged.
  bool push(std::unique_ptr<UndoCommand> command);

  // One step back / forward on the project. False (and nothing changed) at the ends of the history.
  // Both forbid the next push to merge.
  bool undo(Project& project);
  bool redo(Project& project);

  // Names of the step undo would revert / redo would apply; empty at the ends.
  QString undoText() const;
  QString redoText() const;
  // Names of every step, oldest first.
  QStringList texts() const;

  // Destroys every step; the emptied history matches the saved file.
  void clear();
  // Destroys the steps from position n on; index and the clean mark follow; forbids the next merge.
  void truncate(int n);
  // As truncate, handing the steps to the caller instead of destroying them.
  std::vector<std::unique_ptr<UndoCommand>> takeFrom(int n);
  void setClean() { cleanIndex_ = index_; }
  // The saved file holds a state no position of this history reaches (the clean mark becomes -1).
  void setCleanUnreachable() { cleanIndex_ = -1; }
  bool isClean() const { return index_ == cleanIndex_; }

  int index() const { return index_; }
  int count() const { return static_cast<int>(commands_.size()); }
  int cleanIndex() const { return cleanIndex_; }
  int limit() const { return limit_; }
  bool mergeAllowed() const { return mergeAllowed_; }
  // Forbids (false) or allows the next push to merge into the last step; the next push allows again.
  void setMergeAllowed(bool allowed) { mergeAllowed_ = allowed; }
  // The step at a position (0 = oldest), or null outside the history.
  const UndoCommand* command(int position) const;

  // Every pushed step gets a serial from one counter of the process that never repeats (across
  // compound levels, and after the cap dropped old steps); a step merged into keeps its own.
  // The serial of the step undo would revert; 0 when there is none.
  quint64 undoSerial() const;
  // The serial of the step at a position; 0 outside the history.
  quint64 serial(int position) const;
  // True when a step with this serial is in effect (at a position below index()).
  bool inEffect(quint64 serial) const;
  // The newest serial handed out so far (steps pushed after reading it have larger ones).
  static quint64 newestSerial();

 private:
  std::vector<std::unique_ptr<UndoCommand>> commands_;
  std::vector<quint64> serials_;  // one per step, in the same order
  int index_ = 0;       // steps in effect: undo reverts commands_[index_ - 1], redo applies commands_[index_]
  int cleanIndex_ = 0;  // index at which the project equals its saved file; -1 when unreachable
  int limit_ = kLimit;
  bool mergeAllowed_ = true;
};

}  // namespace kd
