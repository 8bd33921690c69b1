#pragma once

// One named step of the document's undo history. A step is built after its change was made: the
// document edits a copy, builds the step from the state before and the state after, puts the new state
// in place and pushes the step. Pushing never applies a step; only undo and redo do.
//
// A step owns full copies of the data it needs and never points into the project. Owned by the
// history (std::unique_ptr). GUI thread only.

#include <QString>

namespace kd {

struct Project;

class UndoCommand {
 public:
  virtual ~UndoCommand() = default;

  // The step's name: the Undo and Redo action texts, the History list, AI tool answers.
  virtual QString text() const = 0;
  // Apply the change again / revert it in the project. Neither fails.
  virtual void redo(Project& project) = 0;
  virtual void undo(Project& project) = 0;
  // Key under which repeated changes of one setting fold into one step; empty: never merges.
  virtual QString mergeKey() const = 0;
  // Absorbs a newer step into this one; true when it was absorbed (the caller then destroys it).
  virtual bool mergeWith(const UndoCommand& newer) = 0;

 protected:
  UndoCommand() = default;
  UndoCommand(const UndoCommand&) = default;
  UndoCommand& operator=(const UndoCommand&) = default;
};

}  // namespace kd
