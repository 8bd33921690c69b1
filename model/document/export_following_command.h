#pragma once

// The undo step of a sequence change that the project's export settings follow (a new picture size or
// frame rate): the sequence's own step plus the export settings before and after, so that undo and
// redo put both back together and an export never keeps a size the timeline no longer has.
//
// Owns its sequence step. Never merges. GUI thread only; nothing here fails.

#include <memory>

#include "model/document/sequence_edit_command.h"
#include "model/export_settings.h"

namespace kd {

class ExportFollowingCommand final : public UndoCommand {
 public:
  ExportFollowingCommand(std::unique_ptr<SequenceEditCommand> sequenceStep, ExportSettings before,
                         ExportSettings after);

  QString text() const override { return sequenceStep_->text(); }
  void redo(Project& project) override;
  void undo(Project& project) override;
  QString mergeKey() const override { return QString(); }
  bool mergeWith(const UndoCommand&) override { return false; }

  const SequenceEditCommand& sequenceStep() const { return *sequenceStep_; }

 private:
  std::unique_ptr<SequenceEditCommand> sequenceStep_;
  ExportSettings before_;
  ExportSettings after_;
};

}  // namespace kd
