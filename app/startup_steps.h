#pragma once

// The steps of the editor's start and end that main runs in order: the application object's names,
// the command line, the splash screen, plugins and effects, the handling of termination signals and
// the list of asked-for texts written at exit.
//
// Thread: GUI thread, after the application object exists (except nameApplication, right after).

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

class QApplication;

namespace kd {

class MainWindow;
class SplashScreen;

// Organisation, application and display name "Kadrelino" and the version.
void nameApplication();

struct CommandLine {
  QString project;  // the positional argument; empty when none was given
  bool noSplash = false;
  bool updateTest = false;
};
// Parses the arguments; ends the process for --help, --version and bad options (after removing the
// running marker, since that run ended normally).
CommandLine parseCommandLine(QApplication& application);

// The splash screen, unless noSplash or the setting "ui/showSplash" is false (null then).
QPointer<SplashScreen> showSplash(bool noSplash);

struct LoadTimes {
  qint64 pluginsMs = 0;
  qint64 effectsMs = 0;
};
// Loads the plugins not disabled in "plugins/disabled", then builds the effect catalogue (plugin
// effects included), telling the splash; phaseTimer is restarted after each.
LoadTimes loadPluginsAndEffects(SplashScreen* splash, QElapsedTimer& phaseTimer);

// A session shutdown, `kill` or Ctrl+C ends the program in order: the window closes without asking
// (closeOnTermination) and the event loop ends with code 0. False when the signals cannot be
// handled.
bool endOnTerminationSignals(MainWindow& window);

// Writes the texts asked for during the run to path, whole or not at all.
void writeAskedTexts(const QString& path);

}  // namespace kd
