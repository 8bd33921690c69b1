/*
 * Carries out single steps of the program's start and end for main, which calls them in order and
 * holds what they return. The application's names come first, because the settings read later for
 * the splash screen and the disabled plugins are found by them. The parsed command line then helps
 * decide whether there is a splash screen for the loading step to update. The signal handler
 * leaves through the event loop, so main's own shutdown still runs.
 */
#include "app/startup_steps.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSaveFile>
#include <QSet>
#include <QSettings>

#include "app/core/crash_guard.h"
#include "app/core/termination_signals.h"
#include "app/core/translation.h"
#include "app/core/version.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "render/effect_catalogue.h"
#include "ui/kit/splash_screen.h"
#include "ui/main_window.h"

namespace kd {
namespace {

const QString kShowSplashKey = QStringLiteral("ui/showSplash");
const QString kDisabledPluginsKey = QStringLiteral("plugins/disabled");

}  // namespace

void nameApplication() {
  QApplication::setOrganizationName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationDisplayName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

CommandLine parseCommandLine(QApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(kd::tr("Kadrelino - Professional Desktop Video Studio"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("project"), kd::tr("Project folder or project.json to open."));
  const QCommandLineOption noSplashOption(QStringLiteral("no-splash"), kd::tr("Start without the splash screen."));
  QCommandLineOption updateTestOption(QStringLiteral("update-test"),
                                      kd::tr("Offer the published version as an update."));
  // Hidden from the help text only; the parser accepts --update-test like the others.
  updateTestOption.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(noSplashOption);
  parser.addOption(updateTestOption);
  // process() ends the process for help, version and bad options; this run then closed normally, so
  // its marker must not make the next start report an unclean end.
  if (!parser.parse(QCoreApplication::arguments()) || parser.isSet(QStringLiteral("help")) ||
      parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version")))
    removeRunningMarker();
  // Parses the arguments a second time; the values read below come from this call.
  parser.process(application);
  CommandLine line;
  const QStringList positional = parser.positionalArguments();
  if (!positional.isEmpty()) line.project = positional.first();
  line.noSplash = parser.isSet(noSplashOption);
  line.updateTest = parser.isSet(updateTestOption);
  return line;
}

QPointer<SplashScreen> showSplash(bool noSplash) {
  QPointer<SplashScreen> splash;
  if (noSplash || !QSettings().value(kShowSplashKey, true).toBool()) return splash;
  // Has no parent, and the QPointer does not own it; the pointer turns null once the splash is
  // deleted, so test it before use.
  splash = new SplashScreen(QString::fromLatin1(kVersion), nullptr);
  splash->present();
  return splash;
}

LoadTimes loadPluginsAndEffects(SplashScreen* splash, QElapsedTimer& phaseTimer) {
  LoadTimes times;
  if (splash) splash->setProgress(kd::tr("Loading plugins..."), 0.15);
  const QStringList disabledList = QSettings().value(kDisabledPluginsKey).toStringList();
  const QSet<QString> disabledPlugins(disabledList.begin(), disabledList.end());
  PluginRegistry::instance().loadAll(pluginFolders(), disabledPlugins);
  // restart() returns the milliseconds since the last start and begins the next phase, so the two
  // times do not overlap; the timer must already run.
  times.pluginsMs = phaseTimer.restart();

  if (splash) splash->setProgress(kd::tr("Loading effects and transitions..."), 0.35);
  effectCatalogue();
  times.effectsMs = phaseTimer.restart();
  return times;
}

bool endOnTerminationSignals(MainWindow& window) {
  return closeOnTerminationSignals(&window, [&window](int signal) {
    qInfo("closing on signal %d", signal);
    window.closeOnTermination();
    // Makes exec() in main return 0. The lambda holds window by reference, so window must outlive
    // the handler.
    QCoreApplication::exit(0);
  });
}

void writeAskedTexts(const QString& path) {
  // Written whole or not at all, so a tool reading the list never sees half of it.
  QSaveFile asked(path);
  if (asked.open(QIODevice::WriteOnly)) {
    asked.write(askedTextsJson());
    // The data goes to a temporary file first; commit() puts it in place of path, and after a
    // failed write the old file stays.
    asked.commit();
  }
}

}  // namespace kd
