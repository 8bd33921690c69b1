#include "ai/pipe_name.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kd::ai {
namespace {

#ifdef Q_OS_UNIX
// lstat, not stat: a symbolic link planted in place of the folder must not pass.
bool isPrivateFolder(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}
#endif

}  // namespace

QString pipeBaseName() {
  const QByteArray digest =
      QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("kadrelino-ai-") + QString::fromLatin1(digest.left(12));
}

QString privateRuntimeFolder() {
#ifdef Q_OS_UNIX
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) return runtime;

  const QString own = QDir::tempPath() + QStringLiteral("/kadrelino-") + QString::number(::geteuid());
  // mkdir fails harmlessly when the folder exists; the test below decides whether it is ours.
  ::mkdir(QFile::encodeName(own).constData(), 0700);
  if (isPrivateFolder(own)) return own;
  return QString();
#else
  // Elsewhere the server's user-only access option guards the name.
  return QString();
#endif
}

QString pipeName() {
  QString name = qEnvironmentVariable("KADRELINO_AI_PIPE");
  if (name.isEmpty()) name = pipeBaseName();
  if (QDir::isAbsolutePath(name)) return name;
  const QString folder = privateRuntimeFolder();
  if (folder.isEmpty()) return name;
  return folder + QLatin1Char('/') + name;
}

}  // namespace kd::ai
