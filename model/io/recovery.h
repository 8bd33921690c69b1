#pragma once

// Finding work that an unclean end (a crash, a kill, a power cut) left in autosave files, and reading
// it back. The dialog that asks the user is ui/recovery_dialog.h.
//
// Recovery is offered for a folder when its session lock was left behind (no running process other
// than this one holds it), its newest autosave is not older than the lock, and the folder's
// project.json is older than that autosave (or missing). For the untitled project every untitled
// session folder whose owner no longer runs is examined and the newest autosave among those offered.
//
// Start-up flow for the untitled project: findRecovery(""), ask, then for Start New or Discard
// removeAutosaves(""), and in every case releaseSessionLock(""): both delete the files of the sessions
// findRecovery("") examined (those left behind at that moment) with this process's own, and never
// those of a process still running or of one that ended after the look.
//
// GUI thread. Nothing on disk is changed here; findRecovery("") remembers the sessions it examined for
// the deletions above.

#include <QDateTime>
#include <QString>

#include "model/io/project_load_result.h"

namespace kd {

struct RecoveryCandidate {
  bool available = false;  // recovery should be offered
  QString folder;          // the project folder examined; empty for the untitled project
  QString autosavePath;    // the newest qualifying autosave; empty when none
  QDateTime autosaveTime;  // its modification time; invalid when none
  QDateTime savedTime;     // modification time of the folder's project.json; invalid when none
};

enum class RecoveryChoice : int { Recover = 0, OpenSaved = 1, Discard = 2 };

RecoveryCandidate findRecovery(const QString& folder);
// loadProjectFile of the candidate's autosave; media paths resolve against the autosave folder.
ProjectLoadResult loadRecovery(const RecoveryCandidate& candidate);

}  // namespace kd
