#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/test_media_cache.h"

namespace kd::test {
namespace {

bool runTool(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                                      QStringLiteral("error")} + arguments);
  if (!process.waitForFinished(120000)) return false;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool looksLikePath(const QString& argument) {
  return argument.startsWith(QLatin1Char('/')) && !argument.contains(QLatin1Char('=')) &&
         !argument.contains(QLatin1Char('%'));
}

// The cache's name for a request: the tool itself, the arguments, and the bytes of every input file in
// place of its path (scratch folders differ from process to process). Empty when the request is not
// one the cache can answer: exactly one file made, the last argument, from inputs that are files and
// not lists of other files.
QString cacheKey(const QStringList& arguments) {
  if (arguments.isEmpty() || !looksLikePath(arguments.last()) || QFileInfo::exists(arguments.last())) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const QFileInfo tool(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
  if (!tool.exists()) return {};
  hash.addData(tool.canonicalFilePath().toUtf8());
  hash.addData(QByteArray::number(tool.size()));
  hash.addData(QByteArray::number(tool.lastModified().toMSecsSinceEpoch()));
  // The scratch folder holds the temporary folder the test main gives the process; both are listed.
  const QStringList places = {QDir::tempPath() + QLatin1Char('/'), scratchDir() + QLatin1Char('/'),
                               qEnvironmentVariable("KD_TEST_DATA"), qEnvironmentVariable("KD_TEST_BINARY_DIR")};
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // A file named inside a filter or an option is known by where it lies, not by its bytes: not
    // answerable.
    if (!looksLikePath(argument))
      for (const QString& place : places)
        if (!place.isEmpty() && argument.contains(place)) return {};
    // A list names other files by where they lie: its bytes do not tell what it reads.
    if (argument == QLatin1String("concat")) return {};
    if (looksLikePath(argument)) {
      const QString suffix = QFileInfo(argument).suffix().toLower();
      if (suffix == QLatin1String("txt") || suffix == QLatin1String("ffconcat") || suffix.startsWith(QLatin1String("m3u")))
        return {};
      QFile input(argument);
      if (!QFileInfo(argument).isFile() || !input.open(QIODevice::ReadOnly)) return {};
      hash.addData(QByteArrayLiteral("file:"));
      if (!hash.addData(&input)) return {};
    } else {
      hash.addData(argument.toUtf8());
    }
    hash.addData(QByteArray(1, '\0'));
  }
  const QString suffix = QFileInfo(arguments.last()).suffix();
  return QString::fromLatin1(hash.result().toHex().left(32)) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

}  // namespace

QString scratchDir() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kd-test-XXXXXX"));
  return dir.path();
}

// Media made by the tool are kept in a folder every test program on this machine shares
// (KD_TEST_MEDIA_CACHE_DIR, or the environment's KD_TEST_MEDIA_CACHE): the same request in another
// program, a later run or another clone copies the file instead of making it again. The lock makes
// programs that ask at the same time wait for one maker.
bool runFfmpeg(const QStringList& arguments) {
  const QString cache = qEnvironmentVariable("KD_TEST_MEDIA_CACHE", QStringLiteral(KD_TEST_MEDIA_CACHE_DIR));
  const QString key = cache.isEmpty() ? QString() : cacheKey(arguments);
  if (key.isEmpty() || !QDir().mkpath(cache)) return runTool(arguments);
  const QString kept = QDir(cache).filePath(key);
  QLockFile lock(kept + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);  // stale only when its maker has died
  if (!lock.tryLock(240000)) return runTool(arguments);
  const QString& output = arguments.last();
  if (QFileInfo(kept).isFile()) {
    // Marked as used, so the clean-up of scripts/test.sh keeps it.
    QFile used(kept);
    if (used.open(QIODevice::ReadOnly)) used.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return QFile::copy(kept, output);
  }
  if (!runTool(arguments)) return false;
  if (QFileInfo(output).isFile()) {
    const QString part = kept + QStringLiteral(".part");
    QFile::remove(part);
    if (QFile::copy(output, part) && !QFile::rename(part, kept)) QFile::remove(part);
  }
  return true;
}

QString dataFile(const QString& name) {
  return QDir(qEnvironmentVariable("KD_TEST_DATA")).filePath(name);
}

}  // namespace kd::test
