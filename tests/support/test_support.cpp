#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace kd::test {

QString scratchDir() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kd-test-XXXXXX"));
  return dir.path();
}

bool runFfmpeg(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                                      QStringLiteral("error")} + arguments);
  if (!process.waitForFinished(120000)) return false;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString dataFile(const QString& name) {
  return QDir(qEnvironmentVariable("KD_TEST_DATA")).filePath(name);
}

}  // namespace kd::test
