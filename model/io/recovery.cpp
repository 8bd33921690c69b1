/*
 * Decides whether autosaves left by a process that ended should be offered, by comparing the times
 * of the lock, the first listed autosave and project.json. Both kinds of project pass through
 * examine; for an empty folder it runs once per untitled session and the best candidate is kept.
 * The sessions looked at are handed to adoptUntitledSessions, and loadRecovery later reads the
 * path a candidate carries.
 */
#include "model/io/recovery.h"

#include <QFileInfo>
#include <QStringList>

#include "model/io/autosave.h"
#include "model/io/project_file.h"
#include "model/io/session_lock.h"

namespace kd {

namespace {

// Steps shared by a project folder and one untitled session: the lock, its holder and its time, then
// the newest autosave not older than the lock.
RecoveryCandidate examine(const QString& folder, const QString& lockPath, const QString& autosaveFolder) {
  RecoveryCandidate candidate;
  candidate.folder = folder;
  const QFileInfo lock(lockPath);
  if (!lock.exists() || lockFileHeldElsewhere(lockPath)) return candidate;
  const QDateTime lockTime = lock.lastModified();
  const QStringList autosaves = listAutosaves(autosaveFolder);
  if (autosaves.isEmpty()) return candidate;
  const QDateTime newest = QFileInfo(autosaves.first()).lastModified();
  // Equal times qualify: with a lock at 10:00:00, an autosave at 10:00:00 goes on and one at
  // 09:59:59 does not.
  if (newest < lockTime) return candidate;
  candidate.autosavePath = autosaves.first();
  candidate.autosaveTime = newest;
  if (!folder.isEmpty()) {
    const QFileInfo saved(projectFilePath(folder));
    if (saved.exists()) candidate.savedTime = saved.lastModified();
  }
  // For an untitled session savedTime stays invalid, so reaching this line is enough.
  candidate.available = !candidate.savedTime.isValid() || candidate.savedTime < candidate.autosaveTime;
  return candidate;
}

RecoveryCandidate findUntitledRecovery() {
  RecoveryCandidate best;
  QStringList leftBehind;
  for (const UntitledSession& session : listUntitledSessions()) {
    if (untitledSessionHeldElsewhere(session)) continue;
    // Recorded before the availability test, so sessions with nothing to offer are adopted too.
    leftBehind.append(session.dir);
    const RecoveryCandidate c =
        examine(QString(), session.dir + QStringLiteral("/.session.lock"), session.dir);
    if (!c.available) continue;
    const bool newer = !best.available || c.autosaveTime > best.autosaveTime ||
                       (c.autosaveTime == best.autosaveTime &&
                        QFileInfo(c.autosavePath).fileName() > QFileInfo(best.autosavePath).fileName());
    if (newer) best = c;
  }
  detail::adoptUntitledSessions(leftBehind);
  return best;
}

}  // namespace

RecoveryCandidate findRecovery(const QString& folder) {
  if (folder.isEmpty()) return findUntitledRecovery();
  return examine(folder, sessionLockFor(folder), autosaveDirFor(folder));
}

ProjectLoadResult loadRecovery(const RecoveryCandidate& candidate) {
  return loadProjectFile(candidate.autosavePath);
}

}  // namespace kd
