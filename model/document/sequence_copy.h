#pragma once

// Copying and discarding whole sequences fast. Every edit copies the sequence being edited, compares
// the copy with it afterwards and discards the one it does not keep; on a long timeline (tens of
// thousands of clips) each of these touches every clip. The clip lists of the tracks are independent,
// so they are copied and compared in parallel, and a discarded sequence is freed off the GUI thread.
//
// Workers run on the document's own small thread pool (never the global one, which long analyses may
// fill); the calling thread takes part, so a busy pool slows a call down but never stalls it. Nothing
// here fails.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "model/project.h"
#include "model/document/undo_command.h"
#include "model/sequence.h"

namespace kd {

// Runs job(0) .. job(count - 1), spread over the calling thread and the pool when `parallel` is set,
// and returns when all are done. Jobs must not touch shared state.
void forEachInParallel(std::size_t count, bool parallel, const std::function<void(std::size_t)>& job);

// True when a sequence has enough clips for parallel work to pay off.
bool worthParallel(const Sequence& a);

// A full copy, equal to `Sequence copy = sequence;`.
Sequence copySequence(const Sequence& sequence);
// The same for a project (snapshots for the worker threads).
Project copyProject(const Project& project);

// Frees the sequence on a pool thread. Safe because the sequence owns all it holds apart from
// implicitly shared Qt texts and lists, whose reference counts are atomic.
void discardInBackground(Sequence&& sequence);
// The same for undo steps taken out of a history (they own everything they hold).
void discardInBackground(std::vector<std::unique_ptr<UndoCommand>>&& steps);

}  // namespace kd
