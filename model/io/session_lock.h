#pragma once

// The session lock: a small file beside the project that names the process holding the project open
// (the decimal digits of its id, nothing else). A lock whose process no longer runs tells the next
// start that the project was left without being closed, which is the condition for offering
// recovery (recovery.h).
//
// Every function takes the project folder, or an empty string for the untitled project. Each running
// process keeps its untitled work in a session folder of its own (autosave.h), so the untitled lock
// is that folder's ".session.lock" and one process never removes another's.
//
// GUI thread. Nothing here fails loudly: a lock that cannot be written is logged as a warning.

#include <QString>

namespace kd {

// sessionLockPath of the folder, or ".session.lock" in this process's untitled session folder.
QString sessionLockFor(const QString& folder);

// Writes this process's id into the folder's lock (creating folders; a symbolic link in the lock's
// place is replaced, never followed). Whoever writes last owns the lock.
void writeSessionLock(const QString& folder);
// The id stored in the folder's lock; 0 when there is none or it is not a plain decimal number.
qint64 sessionLockPid(const QString& folder);
// Removes the lock unless another running process holds it. For the untitled project it also removes
// this process's untitled autosaves and those of the sessions findRecovery("") found left behind.
void releaseSessionLock(const QString& folder);
// Lets go of the lock but leaves it in place naming no process (unless another running process holds
// it), as an end that had no time to ask leaves it: the next start offers the autosaves written after
// this as unsaved work. Nothing is removed.
void leaveSessionLockUnowned(const QString& folder);

// The lock file at lockPath names another process that exists (pid not 0 and not this process's).
bool lockFileHeldElsewhere(const QString& lockPath);
// The id stored in the lock file at lockPath; 0 when unreadable or not a plain decimal number.
qint64 readLockFilePid(const QString& lockPath);
// pid is a possible process id other than this process's and that process exists.
bool otherProcessAlive(qint64 pid);

}  // namespace kd
