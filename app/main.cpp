// The editor's entry point: prepares the process, starts the program in a fixed order, runs the event
// loop and shuts down in a fixed order. Nothing here stops start-up except the command-line parser
// (help, version or a bad option); every other step that fails is logged or reported and start-up goes on.

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

#include "app/built_in_parts.h"
#include "app/core/crash_guard.h"
#include "app/core/log.h"
#include "app/startup_checks.h"
#include "app/core/termination_signals.h"
#include "app/core/translation.h"
#include "app/core/version.h"
#include "playback/audio_output.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "render/effect_catalogue.h"
#include "ui/kit/font_warm_up.h"
#include "ui/main_window.h"
#include "ui/kit/splash_screen.h"
#include "ui/kit/startup_phases.h"
#include "ui/kit/theme.h"
#include "update/install_kind.h"
#include "update/update_flow.h"
#include "update/update_source.h"

namespace {

const QString kShowSplashKey = QStringLiteral("ui/showSplash");
const QString kDisabledPluginsKey = QStringLiteral("plugins/disabled");
constexpr int kSplashMinimumMs = 900;

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  qputenv("ORT_DISABLE_TELEMETRY", "1");

  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationDisplayName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationVersion(QString::fromLatin1(kd::kVersion));

  const QString logFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                .filePath(QStringLiteral("logs"));
  kd::Log::install(logFolder);

  // After the log moved the last run's file to its "previous" name, which the guard appends to.
  const QString crashNotes = kd::installCrashGuard(logFolder);

  qInfo("Kadrelino %s starting", kd::kVersion);

  const QString askedTextsPath = qEnvironmentVariable("KD_TEXTS_ASKED");
  kd::recordAskedTexts(!askedTextsPath.isEmpty());
  kd::installTranslations(&application);

  QCommandLineParser parser;
  parser.setApplicationDescription(kd::tr("Kadrelino - Professional Desktop Video Studio"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("project"), kd::tr("Project folder or project.json to open."));
  const QCommandLineOption noSplashOption(QStringLiteral("no-splash"),
                                          kd::tr("Start without the splash screen."));
  QCommandLineOption updateTestOption(QStringLiteral("update-test"),
                                      kd::tr("Offer the published version as an update."));
  updateTestOption.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(noSplashOption);
  parser.addOption(updateTestOption);
  // process() ends the process for help, version and bad options; this run then closed normally, so
  // its marker must not make the next start report an unclean end.
  if (!parser.parse(QCoreApplication::arguments()) || parser.isSet(QStringLiteral("help")) ||
      parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version")))
    kd::removeRunningMarker();
  parser.process(application);

  kd::applyTheme(&application);
  kd::warmUpFonts(&application);
  // Before plugins load: a plugin's effects are added to the catalogue, which then gets built.
  kd::installBuiltInParts();

  QElapsedTimer phaseTimer;
  phaseTimer.start();

  QPointer<kd::SplashScreen> splash;
  if (!parser.isSet(noSplashOption) && QSettings().value(kShowSplashKey, true).toBool()) {
    splash = new kd::SplashScreen(QString::fromLatin1(kd::kVersion), nullptr);
    splash->present();
    if (splash) splash->setProgress(kd::tr("Loading plugins..."), 0.15);
  }

  const QStringList disabledList = QSettings().value(kDisabledPluginsKey).toStringList();
  const QSet<QString> disabledPlugins(disabledList.begin(), disabledList.end());
  kd::PluginRegistry::instance().loadAll(kd::pluginFolders(), disabledPlugins);
  const qint64 pluginsMs = phaseTimer.restart();

  if (splash) splash->setProgress(kd::tr("Loading effects and transitions..."), 0.35);
  kd::effectCatalogue();
  const qint64 effectsMs = phaseTimer.restart();

  if (splash) splash->setProgress(kd::tr("Preparing the studio..."), 0.55);
  kd::takeStartupPhases();
  kd::MainWindow mainWindow;
  kd::markStartupPhase(QStringLiteral("the rest"));
  const qint64 mainWindowMs = phaseTimer.restart();
  qInfo("startup: main window: %s", kd::takeStartupPhases().toUtf8().constData());

  if (splash) {
    kd::hasAudioOutput();
    splash->playFinalSteps(kSplashMinimumMs, {kd::tr("Loading titles and fonts..."),
                                              kd::tr("Warming up the preview..."), kd::tr("Ready")});
  }

  phaseTimer.restart();
  mainWindow.show();
  const qint64 showingMs = phaseTimer.restart();
  if (splash) splash->finish();

  const QStringList positional = parser.positionalArguments();
  mainWindow.openProjectAtStart(positional.isEmpty() ? QString() : positional.first());

  kd::offerProblemReportAfterCrash(mainWindow, crashNotes, logFolder);

  if (positional.isEmpty()) mainWindow.offerFirstVideoTour();

  // A session shutdown or kill asks the window to close, as its close button does. Set up before the
  // phase line, so whoever waits for that line can close the program this way.
  kd::closeOnTerminationSignals(&mainWindow, [&mainWindow](int signal) {
    qInfo("closing on signal %d", signal);
    mainWindow.close();
  });

  const qint64 openingMs = phaseTimer.elapsed();
  qInfo("startup: plugins %lld ms, effects %lld ms, main window %lld ms, showing it %lld ms, opening %lld ms",
        static_cast<long long>(pluginsMs), static_cast<long long>(effectsMs),
        static_cast<long long>(mainWindowMs), static_cast<long long>(showingMs),
        static_cast<long long>(openingMs));

  const kd::update::InstallKind installKind =
      kd::update::detectInstallKind(QCoreApplication::applicationDirPath());
  auto source = std::make_unique<kd::update::Source>(kd::update::defaultSource());
  qInfo("update: install kind %s", qUtf8Printable(kd::update::installKindName(installKind)));
  std::unique_ptr<kd::UpdateFlow> updateFlow =
      kd::setUpUpdateFlow(mainWindow, *source, installKind, parser.isSet(updateTestOption));

  const int exitCode = QApplication::exec();

  kd::removeRunningMarker();
  if (!askedTextsPath.isEmpty()) {
    // Written whole or not at all, so a tool reading the list never sees half of it.
    QSaveFile asked(askedTextsPath);
    if (asked.open(QIODevice::WriteOnly)) {
      asked.write(kd::askedTextsJson());
      asked.commit();
    }
  }
  updateFlow.reset();
  source.reset();
  return exitCode;
}
