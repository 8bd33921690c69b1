#pragma once

// Autosave files: complete project files written from time to time while the document is modified,
// into the project's "autosave" folder, or for a project without a folder into this process's
// untitled session folder "autosave/untitled/session-<pid>" under the per-user application data.
// Files are named "autosave-yyyyMMdd-HHmmss-zzz.json" (local time) and only the newest few are kept.
//
// Newest means: latest modification time first; of two equal times the name that sorts later.
//
// Every process of the program gets its own untitled session folder, so a second instance that
// closes can never delete the untitled work of one still running (or one that crashed meanwhile);
// recovery looks at all of them.
//
// GUI thread, except that writeAutosaveInBackground writes on the autosave thread. Writes and removals
// of autosave files never overlap, from any thread. Failures to delete are ignored (the next write
// prunes again).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "model/project.h"

class QObject;

namespace kd {

// The per-user folder that holds the untitled session folders; not created here.
QString untitledAutosaveDir();
// untitledAutosaveDir() + "/session-<pid>"; for pid 0, this process's.
QString untitledSessionDir(qint64 pid = 0);
// autosaveDir of the folder, or this process's untitled session folder for an empty folder.
QString autosaveDirFor(const QString& folder);

// Paths of the regular files "autosave-*.json" (letter case ignored) in the folder, newest first;
// symbolic links are never listed. A missing folder gives an empty list.
QStringList listAutosaves(const QString& autosaveFolder);
// Writes one autosave file into the folder (created when missing) and keeps the `keep` newest (at least
// one). False with the text of saveProjectFile when writing failed; nothing is pruned then. A folder
// that is a symbolic link is refused (false, a translated reason and a logged warning), since nothing
// could be pruned there.
[[nodiscard]] bool writeAutosave(const Project& project, const QString& autosaveFolder, int keep,
                                 QString* error);
// What a background autosave reports: writeAutosave's result and its error text.
using AutosaveDone = std::function<void(bool written, const QString& error)>;
// writeAutosave of the snapshot on the autosave thread, so that the caller never waits for a large
// project's text. One autosave is written at a time: a request made while one is written waits, and a
// newer request replaces one still waiting. A request is dropped unwritten (done is not called) when
// removeAutosaves cleared its folder after it was made. done runs on receiver's thread through its
// event loop; the receiver must outlive the write (call waitForBackgroundAutosaves before destroying
// it). receiver may be null (nothing is reported).
void writeAutosaveInBackground(std::shared_ptr<const Project> project, const QString& autosaveFolder, int keep,
                               QObject* receiver, AutosaveDone done);
// Blocks until no background autosave is written or waiting.
void waitForBackgroundAutosaves();
// Deletes every autosave file of autosaveDirFor(folder) (waiting first for one being written there); other files stay, and nothing is deleted
// through a symbolic link in the folder's place (a warning is logged). For the untitled project also those of the untitled
// sessions findRecovery("") found left behind.
void removeAutosaves(const QString& folder);

// An untitled session folder and the process id in its name.
struct UntitledSession {
  QString dir;
  qint64 pid = 0;
};
// Every "session-<digits>" folder of untitledAutosaveDir() (no symbolic links), ordered by name.
std::vector<UntitledSession> listUntitledSessions();
// Its owner runs: the process in its name or in its lock is another process that exists.
bool untitledSessionHeldElsewhere(const UntitledSession& session);

namespace detail {
// Sessions left behind that this process takes over at the start-up recovery decision: their files go
// with this process's own untitled files. Filled by findRecovery(""); GUI thread.
void adoptUntitledSessions(const QStringList& dirs);
// Deletes the autosaves (and with `lockToo` the lock and the emptied folder) of every adopted
// session that no running process holds.
void removeAdoptedSessions(bool lockToo);
}  // namespace detail

}  // namespace kd
