#include "model/io/autosave.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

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

struct BackgroundAutosave {
  std::shared_ptr<const Project> project;
  QString folder;
  int keep = 1;
  quint64 removalsSeen = 0;
  QObject* receiver = nullptr;
  AutosaveDone done;
};

// Autosaves are written one at a time, by the calling thread or the autosave thread, and removals take
// the same lock: a write still waiting when the files are removed (after a save) is dropped instead of
// leaving a copy newer than the project file behind.
struct AutosaveFiles {
  std::mutex files;  // held while autosave files are written or deleted
  std::mutex queue;  // guards what follows; never held during a write
  std::condition_variable idle;
  std::map<QString, quint64> removals;  // by autosave folder, counts removeAutosaves
  bool running = false;
  std::optional<BackgroundAutosave> waiting;  // the newest request not yet started
};

AutosaveFiles& autosaveFiles() {
  static AutosaveFiles state;
  return state;
}

QString folderKey(const QString& folder) {
  return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

quint64 removalsOf(const QString& folder) {
  AutosaveFiles& state = autosaveFiles();
  const std::lock_guard<std::mutex> lock(state.queue);
  const auto found = state.removals.find(folderKey(folder));
  return found == state.removals.end() ? 0 : found->second;
}

// Never deleted, like the threads of the other pools: one thread, so autosaves queue behind each other.
QThreadPool& autosavePool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    p->setObjectName(QStringLiteral("Kadrelino Autosave"));
    return p;
  }();
  return *pool;
}

bool writeAutosaveLocked(const Project& project, const QString& autosaveFolder, int keep, QString* error);

// The autosave thread: writes requests until none waits.
void runBackgroundAutosaves() {
  AutosaveFiles& state = autosaveFiles();
  for (;;) {
    std::optional<BackgroundAutosave> request;
    {
      const std::lock_guard<std::mutex> lock(state.queue);
      request.swap(state.waiting);
      if (!request) {
        state.running = false;
        state.idle.notify_all();
        return;
      }
    }
    bool written = false;
    QString error;
    {
      const std::lock_guard<std::mutex> files(state.files);
      // Removed since it was asked for: the project was saved or closed meanwhile.
      if (removalsOf(request->folder) != request->removalsSeen) continue;
      written = writeAutosaveLocked(*request->project, request->folder, request->keep, &error);
    }
    request->project.reset();  // the snapshot goes here, not on the receiver's thread
    if (request->receiver && request->done) {
      QMetaObject::invokeMethod(
          request->receiver, [done = std::move(request->done), written, error] { done(written, error); },
          Qt::QueuedConnection);
    }
  }
}

bool writeAutosaveLocked(const Project& project, const QString& autosaveFolder, int keep, QString* error) {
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
  const std::lock_guard<std::mutex> files(autosaveFiles().files);
  return writeAutosaveLocked(project, autosaveFolder, keep, error);
}

void writeAutosaveInBackground(std::shared_ptr<const Project> project, const QString& autosaveFolder, int keep,
                               QObject* receiver, AutosaveDone done) {
  if (!project) return;
  BackgroundAutosave request{std::move(project), autosaveFolder, keep, removalsOf(autosaveFolder), receiver,
                             std::move(done)};
  AutosaveFiles& state = autosaveFiles();
  const std::lock_guard<std::mutex> lock(state.queue);
  // A request still waiting is replaced: the newer snapshot holds all it held.
  state.waiting = std::move(request);
  if (state.running) return;
  state.running = true;
  autosavePool().start(runBackgroundAutosaves);
}

void waitForBackgroundAutosaves() {
  AutosaveFiles& state = autosaveFiles();
  std::unique_lock<std::mutex> lock(state.queue);
  state.idle.wait(lock, [&] { return !state.running; });
}

void removeAutosaves(const QString& folder) {
  const QString dir = autosaveDirFor(folder);
  AutosaveFiles& state = autosaveFiles();
  const std::lock_guard<std::mutex> files(state.files);
  {
    const std::lock_guard<std::mutex> lock(state.queue);
    ++state.removals[folderKey(dir)];
  }
  deleteAutosaves(dir, 0);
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
