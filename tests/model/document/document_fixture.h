#pragma once

// Small sequences and commands for the document tests.

#include <QString>
#include <ostream>
#include <string>

#include "model/document/undo_command.h"
#include "model/project.h"
#include "model/sequence.h"
#include "support/qstring_printer.h"
#include "tests/model/clip_fixtures.h"

namespace kd::test {

// A sequence at 30/1 with empty tracks V1.. and A1.. whose ids are "v1".., "a1"...
inline Sequence makeSequence(int videoTracks, int audioTracks) {
  Sequence s;
  for (int i = 0; i < videoTracks; ++i) {
    s.videoTracks.emplace_back(TrackKind::Video, i);
    s.videoTracks.back().id = QStringLiteral("v%1").arg(i + 1);
  }
  for (int i = 0; i < audioTracks; ++i) {
    s.audioTracks.emplace_back(TrackKind::Audio, i);
    s.audioTracks.back().id = QStringLiteral("a%1").arg(i + 1);
  }
  return s;
}

// A step that only records what was done with it; its "value" lives in Project::name.
class NoteCommand final : public UndoCommand {
 public:
  NoteCommand(QString label, QString key, QString before, QString after)
      : label_(std::move(label)),
        key_(std::move(key)),
        before_(std::move(before)),
        after_(std::move(after)) {}
  QString text() const override { return label_; }
  void redo(Project& p) override { p.name = after_; }
  void undo(Project& p) override { p.name = before_; }
  QString mergeKey() const override { return key_; }
  bool mergeWith(const UndoCommand& newer) override {
    after_ = static_cast<const NoteCommand&>(newer).after_;
    return true;
  }

 private:
  QString label_, key_, before_, after_;
};

}  // namespace kd::test
