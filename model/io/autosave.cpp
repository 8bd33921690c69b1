#include "model/io/autosave.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "app/core/translation.h"
#include "model/io/project_file.h"
#include "model/io/session_lock.h"

namespace kd {

namespace {

QStringList& adopted() {
  static QStringList dirs;
  return dirs;
}

// "session-" followed by digits only; the pid they spell, or 0.
qint64 sessionPidFromName(const QString& name) {
  static const QLatin1String prefix("session-");
  if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 19) return 0;
  for (qsizetype i = prefix.size(); i < name.size(); ++i) {
    if (!name.at(i).isDigit() || name.at(i).unicode() > 127) return 0;
  }
  return name.mid(prefix.size()).toLongLong();
}

// Deletes the listed autosaves from position `from` on. Nothing goes when the folder itself is a
// symbolic link (a project folder from someone else could point it anywhere), and only regular files
// directly inside the folder are removed.
void deleteAutosaves(const QString& folder, qsizetype from) {
  const QFileInfo dir(folder);
  if (dir.isSymLink()) {
    qWarning("autosave: %s is a symbolic link; nothing is deleted through it",
             qUtf8Printable(QDir::toNativeSeparators(folder)));
    return;
  }
  const QString absolute = dir.absoluteFilePath();
  const QStringList files = listAutosaves(folder);
  for (qsizetype i = from; i < files.size(); ++i) {
    const QFileInfo file(files.at(i));
    if (!file.isSymLink() && file.absolutePath() == absolute) QFile::remove(file.absoluteFilePath());
  }
}

}  // namespace

QString untitledAutosaveDir() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
         QStringLiteral("/autosave/untitled");
}

QString untitledSessionDir(qint64 pid) {
  if (pid == 0) pid = QCoreApplication::applicationPid();
  return untitledAutosaveDir() + QStringLiteral("/session-") + QString::number(pid);
}

QString autosaveDirFor(const QString& folder) {
  return folder.isEmpty() ? untitledSessionDir() : autosaveDir(folder);
}

QStringList listAutosaves(const QString& autosaveFolder) {
  if (autosaveFolder.isEmpty()) return {};
  const QDir dir(autosaveFolder);
  QFileInfoList files =
      dir.entryInfoList({QStringLiteral("autosave-*.json")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
  std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
    const QDateTime ta = a.lastModified();
    const QDateTime tb = b.lastModified();
    if (ta != tb) return ta > tb;
    return a.fileName().compare(b.fileName(), Qt::CaseSensitive) > 0;
  });
  QStringList paths;
  paths.reserve(files.size());
  for (const QFileInfo& file : files) paths.append(file.absoluteFilePath());
  return paths;
}

bool writeAutosave(const Project& project, const QString& autosaveFolder, int keep, QString* error) {
  // Written only where they can also be pruned: through a link they would pile up without limit
  // wherever it points.
  if (QFileInfo(autosaveFolder).isSymLink()) {
    const QString native = QDir::toNativeSeparators(autosaveFolder);
    qWarning("autosave: %s is a symbolic link; no automatic copy is written through it",
             qUtf8Printable(native));
    if (error)
      *error = kd::tr(
                   "The autosave folder %1 is a symbolic link. Kadrelino writes no automatic copies "
                   "through it; replace it with a real folder.")
                   .arg(native);
    return false;
  }
  QDir().mkpath(autosaveFolder);
  const QString name = QStringLiteral("autosave-%1.json")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
  if (!saveProjectFile(project, QDir(autosaveFolder).filePath(name), error)) return false;
  deleteAutosaves(autosaveFolder, std::max(keep, 1));
  return true;
}

void removeAutosaves(const QString& folder) {
  deleteAutosaves(autosaveDirFor(folder), 0);
  if (folder.isEmpty()) detail::removeAdoptedSessions(false);
}

std::vector<UntitledSession> listUntitledSessions() {
  std::vector<UntitledSession> sessions;
  const QDir dir(untitledAutosaveDir());
  const QFileInfoList entries = dir.entryInfoList(
      {QStringLiteral("session-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const qint64 pid = sessionPidFromName(entry.fileName());
    if (pid > 0) sessions.push_back(UntitledSession{entry.absoluteFilePath(), pid});
  }
  return sessions;
}

bool untitledSessionHeldElsewhere(const UntitledSession& session) {
  return otherProcessAlive(session.pid) ||
         lockFileHeldElsewhere(session.dir + QStringLiteral("/.session.lock"));
}

namespace detail {

void adoptUntitledSessions(const QStringList& dirs) {
  for (const QString& dir : dirs) {
    if (!adopted().contains(dir)) adopted().append(dir);
  }
}

void removeAdoptedSessions(bool lockToo) {
  const QString own = untitledSessionDir();
  QStringList remaining;
  for (const QString& dir : adopted()) {
    const UntitledSession session{dir, sessionPidFromName(QFileInfo(dir).fileName())};
    // Checked again: the id may have been given to a new process since it was adopted.
    if (dir == own || untitledSessionHeldElsewhere(session)) continue;
    deleteAutosaves(dir, 0);
    if (!lockToo) {
      remaining.append(dir);
      continue;
    }
    QFile::remove(dir + QStringLiteral("/.session.lock"));
    QDir().rmdir(dir);
  }
  adopted() = remaining;
}

}  // namespace detail

}  // namespace kd
