// Milliseconds of the settings dialogs' work on the GUI thread, each beside its goal:
//   - one keystroke in the shortcuts dialog's search field and one clash check, over 600 actions in
//     six menus (goal: under 16 ms each, one frame);
//   - "Change Project Format" from 30 to 60 fps on 10,000 clips with 10 keyframes each, through the
//     document (goal: under 100 ms, one user action);
//   - the settings dialog built with the real main window's host over a thumbnail folder of 20,000
//     files, which the Storage page measures while it is built (goal: under 200 ms).
//
// Run by hand: bench_ui_settings [repeats]. Runs on the offscreen platform unless QT_QPA_PLATFORM is
// set, with its own temporary HOME and cache folders. Each figure is the median over the repeats.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "model/document/project_document.h"
#include "ui/main_window.h"
#include "ui/settings/project_settings_dialog.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/shortcuts_dialog.h"
#include "bench/support/bench_timing.h"

namespace {

void print(const char* what, double ms, double goalMs) {
  kd::bench::printFigure({QString::fromUtf8(what), ms, QStringLiteral("ms"), {}, 0,
                          QStringLiteral("< %1 ms").arg(goalMs), ms < goalMs});
}

// A key no other of the first 104 actions has (Ctrl, Alt, Ctrl+Alt or Alt+Shift with a letter); the
// rest have none, so that the clash check walks the whole list without stopping.
QKeySequence uniqueKey(int n) {
  if (n >= 26 * 4) return {};
  const Qt::KeyboardModifiers modifiers[] = {Qt::ControlModifier, Qt::AltModifier,
                                             Qt::ControlModifier | Qt::AltModifier, Qt::ShiftModifier | Qt::AltModifier};
  return QKeySequence(QKeyCombination(modifiers[n / 26], Qt::Key(Qt::Key_A + n % 26)));
}

void shortcuts(int repeats) {
  QMenuBar bar;
  QList<QAction*> actions;
  for (int menu = 0; menu < 6; ++menu) {
    QMenu* group = bar.addMenu(QStringLiteral("&Menu %1").arg(menu));
    for (int i = 0; i < 100; ++i) {
      auto* action = new QAction(QStringLiteral("Command &%1 of menu %2...").arg(i).arg(menu), &bar);
      action->setShortcut(uniqueKey(int(actions.size())));
      action->setProperty("defaultShortcut", QVariant::fromValue(action->shortcut()));
      group->addAction(action);
      actions << action;
    }
  }
  kd::ShortcutsDialog dialog(&bar, actions);
  const QStringList typed = {QStringLiteral("c"), QStringLiteral("co"), QStringLiteral("com"),
                             QStringLiteral("ctrl+a"), QStringLiteral("zzz"), QString()};
  print("shortcuts: one filter keystroke, 600 actions",
        kd::bench::medianMs(repeats * 6, [&](int i) { dialog.applyFilter(typed[i % typed.size()]); }), 16);
  QString clash;
  print("shortcuts: one clash check, 600 actions", kd::bench::medianMs(repeats * 6, [&](int) { clash = dialog.clashText(); }), 16);
  if (!clash.isEmpty()) std::printf("  (unexpected clash: %s)\n", qPrintable(clash));
}

void formatChange(int repeats) {
  kd::Project project = kd::makeNewProject();
  kd::Track& track = project.sequence.videoTracks.front();
  for (int i = 0; i < 10000; ++i) {
    kd::Clip clip;
    clip.id = QStringLiteral("c%1").arg(i);
    clip.mediaId = QStringLiteral("m");
    clip.start = qint64(i) * 30;
    clip.duration = 30;
    for (int k = 0; k < 10; ++k) clip.keyframes[QStringLiteral("transform.opacity")].setKey(k * 3, k / 10.0);
    track.clips.push_back(clip);
  }
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    kd::ProjectDocument document;
    document.replaceProject(project, QString());
    QElapsedTimer clock;
    clock.start();
    const bool changed = kd::changeProjectFormat(&document, QSize(1920, 1080), {60, 1});
    times.push_back(clock.nsecsElapsed() / 1e6);
    if (!changed) std::printf("  (the format did not change)\n");
  }
  std::sort(times.begin(), times.end());
  print("Change Project Format 30 -> 60 fps, 10,000 clips x 10 keys", times[times.size() / 2], 100);
}

void settingsDialog(int repeats) {
  const QString thumbnails =
      QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("thumbnails"));
  kd::MainWindow window;
  QDir().mkpath(thumbnails);
  const QByteArray bytes(2048, 'x');
  for (int i = 0; i < 20000; ++i) {
    QFile file(QDir(thumbnails).filePath(QStringLiteral("t%1.jpg").arg(i)));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }
  print("settings dialog with the window's host, 20,000 thumbnails", kd::bench::medianMs(repeats, [&](int) {
          kd::SettingsDialog dialog(window.makeSettingsHost(), &window);
        }),
        200);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kadrelino-bench"));
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  shortcuts(repeats);
  formatChange(repeats);
  settingsDialog(repeats);
  return 0;
}
