/*
 * Runs the wrapped sequence step, then assigns the stored export settings whole, replacing
 * whatever the project holds by then, even settings changed without an undo step.
 */
#include "model/document/export_following_command.h"

#include <utility>

#include "model/project.h"

namespace kd {

// sequenceStep must not be null, since it is dereferenced unchecked.
ExportFollowingCommand::ExportFollowingCommand(std::unique_ptr<SequenceEditCommand> sequenceStep,
                                               ExportSettings before, ExportSettings after)
    : sequenceStep_(std::move(sequenceStep)), before_(std::move(before)), after_(std::move(after)) {}

void ExportFollowingCommand::redo(Project& project) {
  sequenceStep_->redo(project);
  project.exportSettings = after_;
}

void ExportFollowingCommand::undo(Project& project) {
  sequenceStep_->undo(project);
  project.exportSettings = before_;
}

}  // namespace kd
