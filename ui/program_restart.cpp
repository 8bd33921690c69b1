/*
 * Launches a detached second process of this program and reports whether it started; ending the
 * running one is left to the caller. A stored hook, when set, replaces the launch and supplies the
 * result.
 */
#include "ui/program_restart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace kd {
namespace {

std::function<bool()>& restarter() {
  static std::function<bool()> hook;
  return hook;
}

}  // namespace

bool restartProgram() {
  if (restarter()) return restarter()();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Read before the loop below removes it, because it decides which file is started.
  const QString appImage = environment.value(QStringLiteral("APPIMAGE"));
  for (const char* name : {"APPIMAGE", "APPDIR", "ARGV0", "OWD"}) environment.remove(QString::fromLatin1(name));
  QProcess process;
  process.setProgram(appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage);
  process.setProcessEnvironment(environment);
  const bool started = process.startDetached();
  if (!started) qWarning("restart: could not start %s", qUtf8Printable(process.program()));
  return started;
}

void setProgramRestarter(std::function<bool()> hook) {
  restarter() = std::move(hook);
}

}  // namespace kd
