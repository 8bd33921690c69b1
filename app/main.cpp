// The editor's entry point: prepares the process, starts the program in a fixed order, runs the event
// loop and shuts down in a fixed order. Nothing here stops start-up except the command-line parser
// (help, version or a bad option); every other step that fails is logged or reported and start-up goes on.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <memory>

#include "app/built_in_parts.h"
#include "app/core/crash_guard.h"
#include "app/core/frame_memory.h"
#include "app/core/log.h"
#include "app/core/translation.h"
#include "app/core/version.h"
#include "app/startup_checks.h"
#include "app/startup_steps.h"
#include "app/test_model_table.h"
#include "playback/audio_output.h"
#include "ui/kit/font_warm_up.h"
#include "ui/kit/splash_screen.h"
#include "ui/kit/startup_phases.h"
#include "ui/kit/theme.h"
#include "ui/main_window.h"
#include "update/install_kind.h"
#include "update/ui/update_flow.h"
#include "update/update_source.h"

namespace {

constexpr int kSplashMinimumMs = 900;

}  // namespace

int main(int argc, char** argv) {
  kd::keepFrameMemory();
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  qputenv("ORT_DISABLE_TELEMETRY", "1");

  QApplication application(argc, argv);
  kd::nameApplication();

  const QString logFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                .filePath(QStringLiteral("logs"));
  kd::Log::install(logFolder);
  // After the log moved the last run's file to its "previous" name, which the guard appends to.
  const QString crashNotes = kd::installCrashGuard(logFolder);
  qInfo("Kadrelino %s starting", kd::kVersion);

  const QString askedTextsPath = qEnvironmentVariable("KD_TEXTS_ASKED");
  kd::recordAskedTexts(!askedTextsPath.isEmpty());
  kd::installTranslations(&application);
  const kd::CommandLine commandLine = kd::parseCommandLine(application);

  kd::applyTheme(&application);
  kd::warmUpFonts(&application);
  // Before plugins load: a plugin's effects are added to the catalogue, which then gets built.
  kd::installBuiltInParts();
  kd::applyTestModelTable();

  QElapsedTimer phaseTimer;
  phaseTimer.start();
  const QPointer<kd::SplashScreen> splash = kd::showSplash(commandLine.noSplash);
  const kd::LoadTimes loaded = kd::loadPluginsAndEffects(splash, phaseTimer);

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

  mainWindow.openProjectAtStart(commandLine.project);
  kd::offerProblemReportAfterCrash(mainWindow, crashNotes, logFolder);
  if (commandLine.project.isEmpty()) mainWindow.offerFirstVideoTour();

  // Set up before the phase line, so whoever waits for that line can end the program this way.
  kd::endOnTerminationSignals(mainWindow);

  qInfo("startup: plugins %lld ms, effects %lld ms, main window %lld ms, showing it %lld ms, opening %lld ms",
        static_cast<long long>(loaded.pluginsMs), static_cast<long long>(loaded.effectsMs),
        static_cast<long long>(mainWindowMs), static_cast<long long>(showingMs),
        static_cast<long long>(phaseTimer.elapsed()));

  const kd::update::InstallKind installKind = kd::update::detectInstallKind(QCoreApplication::applicationDirPath());
  auto source = std::make_unique<kd::update::Source>(kd::update::defaultSource());
  qInfo("update: install kind %s", qUtf8Printable(kd::update::installKindName(installKind)));
  std::unique_ptr<kd::UpdateFlow> updateFlow =
      kd::setUpUpdateFlow(mainWindow, *source, installKind, commandLine.updateTest);

  const int exitCode = QApplication::exec();

  kd::removeRunningMarker();
  if (!askedTextsPath.isEmpty()) kd::writeAskedTexts(askedTextsPath);
  updateFlow.reset();
  source.reset();
  return exitCode;
}
