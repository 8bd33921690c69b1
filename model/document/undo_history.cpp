/*
 * Keeps commands_ and serials_ as parallel lists that index_ splits into steps in effect and steps
 * that can be redone. A push cuts off the redo part, then folds the command into the last step or
 * appends it with a new serial. Undo and redo move index_ by one and run the step it passes, which
 * also blocks merging until the next push.
 */
#include "model/document/undo_history.h"

#include <algorithm>
#include <atomic>

namespace kd {
namespace {

// Incremented before use, so the first serial is 1 and 0 stays free to mean "no step".
std::atomic<quint64> lastSerial{0};

}  // namespace

bool UndoHistory::push(std::unique_ptr<UndoCommand> command) {
  if (!command) return false;
  if (index_ < count()) {
    commands_.erase(commands_.begin() + index_, commands_.end());
    serials_.erase(serials_.begin() + index_, serials_.end());
    // The saved state lay in the dropped redo tail.
    if (cleanIndex_ > index_) cleanIndex_ = -1;
  }

  // Never into a step that was just undone or redone, into the state just saved, or into nothing.
  const QString key = command->mergeKey();
  // With the redo tail gone, index_ > 0 also means that back() exists and is the step in effect.
  // mergeWith comes last because it changes that step.
  if (mergeAllowed_ && index_ > 0 && index_ != cleanIndex_ && !key.isEmpty() &&
      commands_.back()->mergeKey() == key && commands_.back()->mergeWith(*command)) {
    return true;
  }

  mergeAllowed_ = true;
  commands_.push_back(std::move(command));
  serials_.push_back(++lastSerial);
  ++index_;

  // With a limit of 500, the 501st step drops the oldest: index_ goes from 501 back to 500 and a
  // clean mark at 3 moves to 2.
  if (count() > limit_) {
    commands_.erase(commands_.begin());
    serials_.erase(serials_.begin());
    --index_;
    // A saved state before the oldest step can no longer be reached.
    cleanIndex_ = cleanIndex_ - 1 < 0 ? -1 : cleanIndex_ - 1;
  }
  return false;
}

bool UndoHistory::undo(Project& project) {
  if (index_ < 1) return false;
  --index_;
  commands_[static_cast<std::size_t>(index_)]->undo(project);
  mergeAllowed_ = false;
  return true;
}

bool UndoHistory::redo(Project& project) {
  if (index_ >= count()) return false;
  ++index_;
  commands_[static_cast<std::size_t>(index_ - 1)]->redo(project);
  mergeAllowed_ = false;
  return true;
}

QString UndoHistory::undoText() const {
  return index_ < 1 ? QString() : commands_[static_cast<std::size_t>(index_ - 1)]->text();
}

QString UndoHistory::redoText() const {
  return index_ >= count() ? QString() : commands_[static_cast<std::size_t>(index_)]->text();
}

QStringList UndoHistory::texts() const {
  QStringList result;
  result.reserve(count());
  for (const auto& command : commands_) result.append(command->text());
  return result;
}

void UndoHistory::clear() {
  commands_.clear();
  serials_.clear();
  index_ = 0;
  cleanIndex_ = 0;
  mergeAllowed_ = true;
}

void UndoHistory::truncate(int n) { (void)takeFrom(n); }

std::vector<std::unique_ptr<UndoCommand>> UndoHistory::takeFrom(int n) {
  n = std::max(n, 0);
  std::vector<std::unique_ptr<UndoCommand>> taken;
  if (n < count()) {
    // Moving leaves null pointers behind, which the erase below removes.
    taken.assign(std::make_move_iterator(commands_.begin() + n), std::make_move_iterator(commands_.end()));
    commands_.erase(commands_.begin() + n, commands_.end());
    serials_.erase(serials_.begin() + n, serials_.end());
  }
  // Steps taken while in effect are not reverted in the project; only the count shrinks.
  index_ = std::min(n, index_);
  // A mark equal to n survives, since the n remaining steps still lead to that state.
  if (n < cleanIndex_) cleanIndex_ = -1;
  mergeAllowed_ = false;
  return taken;
}

const UndoCommand* UndoHistory::command(int position) const {
  if (position < 0 || position >= count()) return nullptr;
  return commands_[static_cast<std::size_t>(position)].get();
}

quint64 UndoHistory::undoSerial() const { return serial(index_ - 1); }

quint64 UndoHistory::serial(int position) const {
  return position < 0 || position >= count() ? 0 : serials_[static_cast<std::size_t>(position)];
}

bool UndoHistory::inEffect(quint64 serial) const {
  if (serial == 0) return false;
  // The search stops at index_, so a step that has been undone does not count.
  return std::find(serials_.begin(), serials_.begin() + index_, serial) != serials_.begin() + index_;
}

quint64 UndoHistory::newestSerial() { return lastSerial.load(); }

}  // namespace kd
