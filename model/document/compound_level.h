#pragma once

// One open compound level of the project document: while it is open the document edits the nested
// sequence of a compound clip as if it were the timeline, with a history and a selection of its own,
// and keeps the parent's aside. Move-only (it holds a history). GUI thread only.

#include <QSet>
#include <QString>
#include <optional>

#include "model/document/undo_history.h"
#include "model/sequence.h"

namespace kd {

struct CompoundLevel {
  Sequence parentSequence;  // what was being edited when the level was entered
  QString compoundId;       // id of the nested sequence within parentSequence.compounds
  UndoHistory parentHistory;
  QSet<QString> parentSelection;
  Sequence entrySequence;                 // the nested sequence as it was when entered
  std::optional<Sequence> savedSequence;  // as last saved while this level was open
};

}  // namespace kd
