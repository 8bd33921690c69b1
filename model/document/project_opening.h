#pragma once

// Opening a project with its recovery policy, in one call that asks the caller its two questions and
// reports what happened; the window asks (dialogs) and shows (messages), and decides nothing itself.
//
//   openProjectWithRecovery(doc, "/p/Holiday", questions)
//     no project.json                -> NoProject (nothing touched, nothing asked)
//     left-behind newer autosave     -> askRecovery: Recover   -> Recovered (unsaved changes)
//                                                    Discard   -> autosaves deleted, open the file
//                                                    OpenSaved -> open the file, autosaves stay
//     project.json opens             -> Opened (clean)
//     project.json damaged + autosave-> askOpenCopy: yes -> OpenedCopy (unsaved changes) | Failed
//     project.json damaged, no copy  -> Failed (the previous project stays open)
//
// A recovered project or copy takes the folder's name, has its missing media marked and is put in
// place once (one reset of the document, one read of each file). The session lock and the fresh
// autosave after a recovery stay with the caller: questions.leaving lets go of the project being left,
// and ProjectOpenReport::unsavedChanges says when to write an autosave.
//
// GUI thread (the document's).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "model/io/recovery.h"

namespace kd {

class ProjectDocument;

struct OpenQuestions {
  // Called once the path is known to hold a project, before its recovery is examined: the caller lets
  // go of the project being left (its session lock). May be empty.
  std::function<void()> leaving;
  // Asked when an unclean end left newer work in the project's autosaves. Empty: OpenSaved.
  std::function<RecoveryChoice(const RecoveryCandidate&)> askRecovery;
  // Asked when the project file could not be read and an automatic copy exists; error is the load
  // error, copyTime the copy's modification time. True opens the copy. Empty: false.
  std::function<bool(const QString& error, const QDateTime& copyTime)> askOpenCopy;
};

enum class OpenOutcome : int {
  NoProject,   // no project file there (or, for the untitled project, nothing recovered)
  Opened,      // the project file was opened, clean
  Recovered,   // the autosave an unclean end left was put in place as unsaved changes
  OpenedCopy,  // the project file was unreadable; its newest autosave is open as unsaved changes
  Failed,      // nothing was opened; the document holds the project it held before
};

struct ProjectOpenReport {
  OpenOutcome outcome = OpenOutcome::NoProject;
  QString folder;                // the absolute project folder; empty for the untitled project
  bool recoveryOffered = false;  // askRecovery was asked
  RecoveryChoice recoveryChoice = RecoveryChoice::OpenSaved;  // its answer when it was asked
  bool copyOffered = false;                                   // askOpenCopy was asked
  QString error;             // why the project file could not be read; empty otherwise
  QString recoveryError;     // why the recovered autosave could not be read (the file was tried)
  QString copyError;         // why the copy the user chose could not be read
  QStringList notes;         // repairs of the file that was put in place (show as plain text)
  QStringList missingMedia;  // native paths of its missing media files, in library order

  bool opened() const {
    return outcome == OpenOutcome::Opened || outcome == OpenOutcome::Recovered ||
           outcome == OpenOutcome::OpenedCopy;
  }
  // The document holds recovered work that exists only in memory: write a fresh autosave.
  bool unsavedChanges() const {
    return outcome == OpenOutcome::Recovered || outcome == OpenOutcome::OpenedCopy;
  }
};

// Opens a project folder, or the folder of a project.json, following the policy above.
[[nodiscard]] ProjectOpenReport openProjectWithRecovery(ProjectDocument& document, const QString& path,
                                                        const OpenQuestions& questions);

// The start-up offer of untitled work an unclean end left behind: asks when there is some, puts it in
// place as unsaved untitled changes on Recover (Recovered), deletes those autosaves on the other
// answers, and in every case releases the untitled lock the dead session left. NoProject when nothing
// was recovered (recoveryError says why when reading the autosave failed).
[[nodiscard]] ProjectOpenReport recoverUntitledProject(
    ProjectDocument& document, const std::function<RecoveryChoice(const RecoveryCandidate&)>& askRecovery);

}  // namespace kd
