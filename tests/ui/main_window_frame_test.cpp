// The window as a frame: what construction builds, the saved layout, focus mode and dock sizes,
// closing, and the project flows of the File menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QThread>

#include "export/export_run.h"

#include "model/document/project_document.h"
#include "model/io/autosave.h"
#include "model/io/session_lock.h"
#include "support/test_support.h"
#include "export/export_queue.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_panel.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/startup_phases.h"
#include "ui/library/media_bin_panel.h"
#include "ui/timeline/timeline_view.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::BoxAnswerer;
using test::FileAnswer;
using test::waitFor;
using MainWindowFrame = test::WindowTest;

// Names come in the order docks() gives them and are not sorted, so a comparison with this list
// checks the order as well.
QStringList dockNames(const MainWindow& window) {
  QStringList names;
  for (const QDockWidget* dock : window.docks()) names.append(dock->objectName());
  return names;
}

// Saves an unedited document into the scratch folder and returns the path. The check is an EXPECT
// because a failing ASSERT returns without a value, which only works in void functions.
QString makeProject(const QString& name) {
  const QString folder = QDir(test::scratchDir()).filePath(name);
  ProjectDocument saved;
  QString error;
  EXPECT_TRUE(saved.save(folder, &error)) << error.toStdString();
  return folder;
}

TEST_F(MainWindowFrame, ConstructionBuildsTheFrameInItsPhases) {
  // The result is dropped on purpose: taking the phases here clears what earlier windows recorded,
  // so the second take holds those of this window.
  takeStartupPhases();
  MainWindow window;
  const QString phases = takeStartupPhases();
  for (const char* phase : {"caches and playback", "viewer", "actions", "top bar and docks", "menus and shortcuts"})
    EXPECT_TRUE(phases.contains(QString::fromLatin1(phase))) << phase << " in " << phases.toStdString();

  EXPECT_EQ(window.size(), QSize(1600, 960));
  // The value is read without a default, so a missing key would give 0. The 3 therefore has to be
  // stored, and it matches the timer below: 3 * 60 * 1000 = 180000 ms.
  EXPECT_EQ(QSettings().value(QStringLiteral("autosave/minutes")).toInt(), 3);
  EXPECT_TRUE(window.autosaveTimer().isActive());
  EXPECT_EQ(window.autosaveTimer().interval(), 180000);
  // windowTitle() returns the raw text. [*] is Qt's placeholder for the modified mark and stays in
  // the string whether or not the mark is shown.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled[*] - Kadrelino"));
  EXPECT_NE(window.document(), nullptr);
  EXPECT_NE(window.importQueue(), nullptr);
  EXPECT_NE(window.centralWidget(), nullptr);
  EXPECT_EQ(window.centralWidget(), static_cast<QWidget*>(window.viewerPanel()));
  EXPECT_NE(window.playback(), nullptr);
  EXPECT_NE(window.mediaBin(), nullptr);
  EXPECT_NE(window.timelineView(), nullptr);
  EXPECT_NE(window.inspector(), nullptr);
  EXPECT_NE(window.exportQueue(), nullptr);

  EXPECT_EQ(dockNames(window),
            (QStringList{"dock.library", "dock.transcript", "dock.inspector", "dock.exports", "dock.assist",
                         "dock.scopes", "dock.multicam", "dock.timeline"}));
  // tabifiedDockWidgets() leaves out the dock it is asked about, so the inspector is not in the
  // expected list. The names are sorted because the tab order is not under test here.
  auto* inspector = window.findChild<QDockWidget*>(QStringLiteral("dock.inspector"));
  QStringList tabbed;
  for (QDockWidget* dock : window.tabifiedDockWidgets(inspector)) tabbed.append(dock->objectName());
  tabbed.sort();
  EXPECT_EQ(tabbed, (QStringList{"dock.assist", "dock.exports", "dock.multicam", "dock.scopes"}));
  EXPECT_EQ(window.dockWidgetArea(window.findChild<QDockWidget*>(QStringLiteral("dock.library"))),
            Qt::LeftDockWidgetArea);
  EXPECT_EQ(window.dockWidgetArea(window.findChild<QDockWidget*>(QStringLiteral("dock.timeline"))),
            Qt::BottomDockWidgetArea);

  // Every dock: closable only, no title bar drawn.
  for (const QDockWidget* dock : window.findChildren<QDockWidget*>()) {
    // Compared as a whole, not as a single flag, so a dock that also became movable or floatable
    // would fail.
    EXPECT_EQ(dock->features(), QDockWidget::DockWidgetClosable) << dock->objectName().toStdString();
    // A null title bar widget would mean that Qt draws its own title bar. An empty widget without
    // a layout takes its place.
    ASSERT_NE(dock->titleBarWidget(), nullptr);
    EXPECT_EQ(dock->titleBarWidget()->layout(), nullptr);
  }

  auto* exportButton = window.findChild<QPushButton*>(QStringLiteral("exportButton"));
  ASSERT_NE(exportButton, nullptr);
  EXPECT_TRUE(exportButton->property("primary").toBool());
  EXPECT_TRUE(exportButton->toolTip().contains(QStringLiteral("Ctrl+E")));
}

TEST_F(MainWindowFrame, AiDockSitsBetweenAssistantAndScopesWhenTheAiConnectionIsAvailable) {
  // The variable has to be set before the constructor builds the docks. It is unset right after
  // it, so windows in later tests do not get the extra dock.
  qputenv("KADRELINO_AI", "1");
  MainWindow window;
  qunsetenv("KADRELINO_AI");
  EXPECT_EQ(dockNames(window),
            (QStringList{"dock.library", "dock.transcript", "dock.inspector", "dock.exports", "dock.assist",
                         "dock.ai", "dock.scopes", "dock.multicam", "dock.timeline"}));
}

// Three windows follow one another and pass the layout on through the settings: each close writes
// it and the next constructor reads it. A layout with library, timeline and inspector all closed
// is dropped, one with the timeline still open is kept.
TEST_F(MainWindowFrame, SavedLayoutWithTheMainDocksClosedGivesTheBuiltInOne) {
  {
    MainWindow window;
    window.show();
    for (const char* name : {"dock.library", "dock.timeline", "dock.inspector"})
      window.findChild<QDockWidget*>(QString::fromLatin1(name))->close();
    // Asserted, because the next window has nothing to read if this close was refused.
    ASSERT_TRUE(window.close());
  }
  {
    MainWindow window;
    window.show();
    for (const char* name : {"dock.library", "dock.timeline", "dock.inspector"})
      EXPECT_TRUE(window.findChild<QDockWidget*>(QString::fromLatin1(name))->isVisible()) << name;
    // Only the timeline closed: the saved layout is kept.
    window.findChild<QDockWidget*>(QStringLiteral("dock.library"))->close();
    // Library and inspector are now closed and the timeline stays open, so one of the three main
    // docks is left and the third window must take this layout over.
    window.findChild<QDockWidget*>(QStringLiteral("dock.inspector"))->close();
    ASSERT_TRUE(window.close());
  }
  MainWindow window;
  window.show();
  EXPECT_FALSE(window.findChild<QDockWidget*>(QStringLiteral("dock.library"))->isVisible());
  EXPECT_TRUE(window.findChild<QDockWidget*>(QStringLiteral("dock.timeline"))->isVisible());
}

TEST_F(MainWindowFrame, AutosaveIntervalFollowsTheSetting) {
  struct Case {
    int minutes;
    bool active;
    // Only compared when the timer is active; it is minutes * 60000, so 10 minutes give 600000.
    int intervalMs;
  };
  // Zero and negative minutes both switch autosave off. The setting is written before each window
  // is built, because the timer is checked straight after construction.
  for (const Case& c : {Case{0, false, 0}, Case{-2, false, 0}, Case{1, true, 60000}, Case{10, true, 600000}}) {
    QSettings().setValue(QStringLiteral("autosave/minutes"), c.minutes);
    MainWindow window;
    EXPECT_EQ(window.autosaveTimer().isActive(), c.active) << c.minutes;
    if (c.active) {
      EXPECT_EQ(window.autosaveTimer().interval(), c.intervalMs);
    }
  }
}

TEST_F(MainWindowFrame, DefaultDockSizesAfterTheFirstShowAndFocusModeKeepsTheLayout) {
  MainWindow window;
  window.show();
  auto* timeline = window.findChild<QDockWidget*>(QStringLiteral("dock.timeline"));
  auto* inspector = window.findChild<QDockWidget*>(QStringLiteral("dock.inspector"));
  auto* library = window.findChild<QDockWidget*>(QStringLiteral("dock.library"));
  // Sizes are recorded some time after show(), so the test waits for a non-zero entry. Index 0 is
  // the library's width and index 2 the timeline's height.
  ASSERT_TRUE(waitFor([&]() { return window.dockSizes()[2] > 0; }, 2000));
  EXPECT_NEAR(timeline->height(), 400, 2);
  EXPECT_GE(inspector->width(), 380);
  EXPECT_GE(library->width(), 300);
  EXPECT_EQ(window.dockSizes()[0], library->width());

  // The version number is part of the bytes saveState() returns. It has to be the one the window
  // uses for "window/state", or the comparison at the end of this test fails even with the same
  // layout.
  const QByteArray before = window.saveState(9);
  window.action(QStringLiteral("view.focusViewer"))->trigger();
  EXPECT_TRUE(window.focusMode());
  EXPECT_FALSE(timeline->isVisible());
  EXPECT_TRUE(window.action(QStringLiteral("view.focusViewer"))->isChecked());
  // While in focus mode, a close saves the layout from before.
  window.action(QStringLiteral("view.focusViewer"))->trigger();
  EXPECT_FALSE(window.focusMode());
  // Leaving focus mode must bring back the layout byte for byte, not just show the docks again.
  EXPECT_EQ(window.saveState(9), before);

  // Closes from inside focus mode: the state written must be the one from before it, otherwise the
  // next start would come up with the docks hidden.
  window.setFocusMode(true);
  ASSERT_TRUE(window.close());
  EXPECT_EQ(QSettings().value(QStringLiteral("window/state")).toByteArray(), before);
}

TEST_F(MainWindowFrame, DockSizesComeBackWhenTheWindowGrowsAgain) {
  MainWindow window;
  window.show();
  auto* timeline = window.findChild<QDockWidget*>(QStringLiteral("dock.timeline"));
  ASSERT_TRUE(waitFor([&]() { return window.dockSizes()[2] > 0; }, 2000));
  // Copied before the window shrinks, so the later checks compare against the full-size height.
  const int recorded = window.dockSizes()[2];
  window.resize(1200, 440);
  // The condition is never true, so this just lets events run for 100 ms while the smaller size
  // takes effect. The returned false is of no interest.
  waitFor([] { return false; }, 100);
  EXPECT_LT(timeline->height(), recorded);
  window.resize(1600, 960);
  // Growing back to the recorded height shows that the forced shrink did not overwrite the record.
  // Two pixels either way are accepted.
  ASSERT_TRUE(waitFor([&]() { return std::abs(timeline->height() - recorded) <= 2; }, 2000))
      << timeline->height() << " vs " << recorded;

  // A dock the user closed is recorded as 0.
  window.findChild<QDockWidget*>(QStringLiteral("dock.library"))->close();
  window.recordDockSizes();
  EXPECT_EQ(window.dockSizes()[0], 0);
}

TEST_F(MainWindowFrame, ClosingAsksAboutUnsavedChangesAndLetsGoOfTheLock) {
  MainWindow window;
  window.show();
  // An empty path starts an untitled project. Its session lock is filed under the empty path too,
  // which is why sessionLockPid() is asked with QString() below.
  window.openProjectAtStart(QString());
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Add Marker"), [](Sequence& sequence) {
    sequence.markers.push_back(Marker{QStringLiteral("m"), 5, QStringLiteral("M"), {}, {}});
    return true;
  }));
  {
    // The answerer has to exist before close(), which does not return until the box is answered.
    // The block ends its life before the next one with another answer is made.
    BoxAnswerer cancel(QStringLiteral("Cancel"));
    EXPECT_FALSE(window.close());
    EXPECT_EQ(cancel.seen().count, 1);
    EXPECT_TRUE(cancel.seen().headline.contains(QStringLiteral("Save the changes?")));
    QStringList buttons = cancel.seen().buttons;
    // The order of buttons in a message box depends on the platform, so only the set of names is
    // compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Discard Changes", "Save"}));
  }
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.document()->isModified());
  // A cancelled close must keep the lock, since the project is still open in this process. After
  // the discard the same call gives 0, meaning that nobody holds it.
  EXPECT_EQ(sessionLockPid(QString()), QCoreApplication::applicationPid());

  BoxAnswerer discard(QStringLiteral("Discard Changes"));
  EXPECT_TRUE(window.close());
  EXPECT_EQ(sessionLockPid(QString()), 0);
  EXPECT_FALSE(QSettings().value(QStringLiteral("window/state")).toByteArray().isEmpty());
  EXPECT_FALSE(QSettings().value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
}

TEST_F(MainWindowFrame, SavingWritesTheProjectAndPutsItsFolderFirstInRecentProjects) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("First Video"));
  MainWindow window;
  window.openProjectAtStart(QString());
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Add Video Track"), [](Sequence& sequence) {
    sequence.addTrack(TrackKind::Video);
    return true;
  }));
  window.autosaveNow();
  ASSERT_TRUE(window.saveProjectTo(folder));
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("project.json"))));
  EXPECT_FALSE(window.document()->isModified());
  // The title takes its name from the last part of the folder path.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("First Video[*] - Kadrelino"));
  // value(0) gives an empty string for an empty list, so a missing entry fails the check instead
  // of stopping the program.
  EXPECT_EQ(QSettings().value(QStringLiteral("recentProjects")).toStringList().value(0), folder);
  // The lock moves with the project: the new folder is held by this process and the entry for the
  // untitled project is gone.
  EXPECT_EQ(sessionLockPid(folder), QCoreApplication::applicationPid());
  EXPECT_EQ(sessionLockPid(QString()), 0);

  // Open Recent lists it; a project opened by its project.json is remembered by its folder.
  MainWindow second;
  ASSERT_TRUE(second.openProject(QDir(folder).filePath(QStringLiteral("project.json"))));
  EXPECT_EQ(second.document()->sequence(), window.document()->sequence());
  // The whole list is compared, so opening by project.json must neither add the file's own path
  // nor list the folder twice.
  EXPECT_EQ(QSettings().value(QStringLiteral("recentProjects")).toStringList(), QStringList{folder});
}

TEST_F(MainWindowFrame, SavingIntoAForeignFolderThatIsNotEmptyAsksFirst) {
  const QString other = makeProject(QStringLiteral("Other Project"));
  const QString cluttered = QDir(test::scratchDir()).filePath(QStringLiteral("Cluttered"));
  QDir().mkpath(cluttered);
  QFile note(QDir(cluttered).filePath(QStringLiteral("notes.txt")));
  // Opening for writing creates the file. It stays empty, since its presence alone makes the
  // folder cluttered.
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.close();

  MainWindow window;
  struct Case {
    QString folder;
    QString answer;
    const char* headline;
    bool saved;
  };
  // The order matters because all cases share one window. The refused saves come first and leave
  // it without a folder; the accepted one comes last and makes the cluttered folder its own, which
  // the check after the loop relies on.
  for (const Case& c : {Case{cluttered, "Cancel", "This folder already has other files", false},
                        Case{other, "Cancel", "This folder already holds another project", false},
                        Case{cluttered, "Save Here", "This folder already has other files", true}}) {
    BoxAnswerer answer(c.answer);
    EXPECT_EQ(window.saveProjectTo(c.folder), c.saved) << c.headline;
    EXPECT_EQ(answer.seen().count, 1);
    EXPECT_TRUE(answer.seen().headline.contains(QString::fromLatin1(c.headline))) << answer.seen().headline.toStdString();
  }
  EXPECT_TRUE(QFile::exists(QDir(cluttered).filePath(QStringLiteral("notes.txt"))));
  // Its own folder again: no question.
  BoxAnswerer none(QStringLiteral("Cancel"));
  // The extra "/./" spells the same folder differently, so paths have to be compared in a
  // normalized form for the question to stay away.
  EXPECT_TRUE(window.saveProjectTo(cluttered + QStringLiteral("/./")));
  EXPECT_EQ(none.seen().count, 0);
}

TEST_F(MainWindowFrame, SaveAsUsesAProjectFileItsFolderAndAsksAboutAClutteredOne) {
  const QString existing = makeProject(QStringLiteral("Existing"));
  MainWindow window;
  {
    // Picking a project.json stands for the folder around it. No box appears although that folder
    // holds another project, while saveProjectTo() with such a folder does ask.
    FileAnswer file({QDir(existing).filePath(QStringLiteral("project.json"))});
    BoxAnswerer answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(window.saveProjectAs());
    EXPECT_EQ(answer.seen().count, 0);
    EXPECT_EQ(window.document()->folderPath(), existing);
  }
  const QString cluttered = QDir(test::scratchDir()).filePath(QStringLiteral("Save As Cluttered"));
  // mkpath() creates both levels at once. The subfolder is the only content, so a folder without a
  // single file still counts as not empty.
  QDir().mkpath(QDir(cluttered).filePath(QStringLiteral("footage")));
  FileAnswer file({cluttered});
  BoxAnswerer answer(QStringLiteral("Cancel"));
  EXPECT_FALSE(window.saveProjectAs());
  EXPECT_EQ(answer.seen().count, 1);
  EXPECT_FALSE(QFile::exists(QDir(cluttered).filePath(QStringLiteral("project.json"))));
}

TEST_F(MainWindowFrame, DamagedProjectWithAnAutosaveOffersTheCopy) {
  const QString folder = makeProject(QStringLiteral("Damaged"));
  Project copy;
  // The added track makes the autosaved copy differ from the project saved on disk, so the track
  // count at the end tells which of them was opened.
  copy.sequence.addTrack(TrackKind::Video);
  QString error;
  ASSERT_TRUE(writeAutosave(copy, autosaveDirFor(folder), 5, &error)) << error.toStdString();
  QFile file(QDir(folder).filePath(QStringLiteral("project.json")));
  // Overwrites the saved project with text that does not parse as JSON. The autosave is left
  // intact, so it is the only readable version.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("{ not json");
  file.close();

  MainWindow window;
  BoxAnswerer answer(QStringLiteral("Open the Copy"));
  ASSERT_TRUE(window.openProject(folder));
  EXPECT_TRUE(answer.seen().headline.contains(QStringLiteral("The project could not be opened")));
  EXPECT_EQ(window.document()->folderPath(), folder);
  // The document belongs to the original folder but its content comes from the copy, so it counts
  // as unsaved until it is written there.
  EXPECT_TRUE(window.document()->isModified());
  EXPECT_EQ(window.document()->sequence().videoTracks.size(), copy.sequence.videoTracks.size());
}

TEST_F(MainWindowFrame, MaybeSaveCancelKeepsEverythingAndSaveAsCancelledKeepsTheChanges) {
  MainWindow window;
  EXPECT_TRUE(window.maybeSave());  // unmodified: nothing asked
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Add Audio Track"), [](Sequence& sequence) {
    sequence.addTrack(TrackKind::Audio);
    return true;
  }));
  {
    BoxAnswerer cancel(QStringLiteral("Cancel"));
    window.newProject();
    EXPECT_EQ(cancel.seen().count, 1);
  }
  EXPECT_TRUE(window.document()->isModified());
  // A new document starts with one audio track and the edit added another, so 2 shows that
  // newProject() replaced nothing.
  EXPECT_EQ(window.document()->sequence().audioTracks.size(), 2u);
  // Save chosen, Save As cancelled: still modified, nothing replaced.
  FileAnswer none({});
  // The project has no folder yet, so Save leads to the Save As dialog, which the empty FileAnswer
  // cancels. maybeSave() must then return false, or its caller would go on and lose the changes.
  BoxAnswerer save(QStringLiteral("Save"));
  EXPECT_FALSE(window.maybeSave());
  EXPECT_TRUE(window.document()->isModified());
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// The export queue with a runner that works until it is cancelled.
void useEndlessExports(ExportQueue* queue) {
  // Checks the flag every 5 ms and returns only once it is set, so an export is certain to be
  // still running when a test closes the window.
  queue->setRunner([](ExportRun& run, const ExportProgressCallback&) {
    while (!run.cancelled.load()) QThread::msleep(5);
    ExportResult result;
    result.cancelled = true;
    return result;
  });
}

TEST_F(MainWindowFrame, ClosingWhileExportsRunOrWaitAsksFirstAndCountsThem) {
  struct Case {
    bool running;
    int waiting;
    bool paused;
    int asked;     // message boxes shown
    qint64 count;  // the number in the question
  };
  // The number asked about is running plus waiting: 1 + 2 = 3 in the first case, 1 + 0 = 1 in the
  // second. In the third, two exports wait in a paused queue and the window closes without a
  // question.
  for (const Case& c : {Case{true, 2, false, 1, 3}, Case{true, 0, false, 1, 1}, Case{false, 2, true, 0, 0}}) {
    MainWindow window;
    window.show();
    useEndlessExports(window.exportQueue());
    auto project = window.document()->wholeProjectShared();
    if (c.running) window.exportQueue()->enqueue(project, ExportSettings(), QStringLiteral("first"));
    // The first export is queued before the pause so that it can start, the others after it so
    // that they cannot. The case's own pause state is set once all are queued.
    window.exportQueue()->setPaused(true);
    for (int i = 0; i < c.waiting; ++i) window.exportQueue()->enqueue(project, ExportSettings());
    window.exportQueue()->setPaused(c.paused);
    // Playback is started so that the check below can see close() stop it, even when the answer
    // keeps the window open.
    window.playback()->play();
    {
      BoxAnswerer keep(QStringLiteral("Keep Exporting"));
      const bool closed = window.close();
      EXPECT_EQ(keep.seen().count, c.asked) << c.running << c.waiting << c.paused;
      if (c.asked > 0) {
        EXPECT_FALSE(closed);
        EXPECT_EQ(keep.seen().headline, QStringLiteral("Exports are still running"));
        // The space after the number makes the match exact: "3 " does not accept a text starting
        // with 30.
        EXPECT_TRUE(keep.seen().detail.startsWith(QString::number(c.count) + QLatin1Char(' ')))
            << keep.seen().detail.toStdString();
        EXPECT_FALSE(window.playback()->playing);
      } else {
        EXPECT_TRUE(closed);
      }
    }
    // The endless runner ends only by being cancelled, so this second close is needed to finish
    // the running cases before the window is destroyed. In the paused case the window is closed
    // already.
    BoxAnswerer quit(QStringLiteral("Quit and Cancel"));
    window.close();
    EXPECT_FALSE(window.exportQueue()->hasPendingWork());
  }
}

}  // namespace
}  // namespace kd
