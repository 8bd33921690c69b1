// The Multicam commands of the real window, from the Timeline menu's Multicam submenu and the camera
// keys: Create Multicam Clip and Sync Sound to Picture synced by the real sound analysis on cameras
// made by the ffmpeg tool, Cut by Who Speaks with its dialog and its real voice analysis, and the
// runs' progress, cancel and guard through the analysis seams.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "main_window_commands_support.h"
#include "model/ops/place_media.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "smart/multicam_clip.h"
#include "smart/multicam_switching.h"
#include "smart/smart_media.h"
#include "smart/ui/multicam_panel.h"
#include "support/qstring_printer.h"
#include "ui/multicam_commands.h"

namespace kd {
namespace {

using namespace kd::test;

// A camera: testsrc2 pictures with the PCM sound of the file (no sound when empty), 25 fps.
QString cameraMkv(const QString& name, const QString& wav, int seconds = 12) {
  // The test picture is input 0, and the sound file, when there is one, becomes input 1.
  QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=s=160x90:r=25:d=%1").arg(seconds)};
  if (!wav.isEmpty()) arguments << QStringLiteral("-i") << wav;
  // MJPEG codes each picture on its own, and PCM sound has no codec delay that could shift the
  // offset the sync has to find.
  arguments << QStringLiteral("-c:v") << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QStringLiteral("5");
  // With sound, the file ends with the shorter of the two inputs. Without it no audio stream is
  // written at all, which is what the silent camera test needs.
  if (!wav.isEmpty()) arguments << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << QStringLiteral("-shortest");
  return makeMedia(name, arguments);
}

// A voice camera at 30 fps for 10 s: a tone at -10 dBFS over [from, to) s over pink noise near
// -60 dBFS (a tone of 0 Hz: the noise alone).
QString voiceCamera(const QString& name, int hz, double from, double to) {
  // The amplitude 0.316 is about 10 to the power of -10/20, the -10 dBFS of the tone. The gte and
  // lt factors are 1 inside the time span and 0 outside, so 440 Hz from 0 to 5 sounds up to, but
  // not at, second 5.
  const QString tone = hz > 0 ? QStringLiteral("0.316*sin(2*PI*%1*t)*gte(t,%2)*lt(t,%3)").arg(hz).arg(from).arg(to)
                              : QStringLiteral("0");
  // Input 0 is the picture, 1 the tone and 2 the noise. The expression is quoted because its
  // commas would otherwise end the filter. Without normalize=0 the mixer would scale both sounds
  // down and the stated levels would be wrong. The constant seed gives the same noise on every
  // run, and its amplitude of 0.001 is -60 dBFS.
  return makeMedia(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=s=160x90:r=30:d=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("aevalsrc='%1':s=48000:d=10").arg(tone),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("anoisesrc=c=pink:a=0.001:r=48000:d=10:seed=11"), QStringLiteral("-filter_complex"),
                          QStringLiteral("[1][2]amix=inputs=2:duration=first:normalize=0[a]"), QStringLiteral("-map"),
                          QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:v"),
                          QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("5"), QStringLiteral("-c:a"),
                          QStringLiteral("pcm_s16le")});
}

// Walks from the Timeline menu through its Multicam submenu instead of asking the window for the
// action by id. A result therefore also proves that the command can be reached there; null means
// that one of the levels is missing.
QAction* multicamMenuEntry(MainWindow& window, const QString& id) {
  for (QMenu* menu : window.findChildren<QMenu*>()) {
    if (menu->title() != QStringLiteral("&Timeline")) continue;
    for (QAction* entry : menu->actions())
      if (entry->menu() && entry->menu()->title() == QStringLiteral("Multicam"))
        for (QAction* item : entry->menu()->actions())
          if (item->objectName() == id) return item;
  }
  return nullptr;
}

// The current tab of the dock tab bar that has a tab titled `title`; empty when none has.
QString currentDockTab(MainWindow& window, const QString& title) {
  // Docks that share an area also share a tab bar that the main window makes itself, so the bar is
  // recognized by the titles of its tabs. Its current tab tells which dock is in front.
  for (const QTabBar* bar : window.findChildren<QTabBar*>())
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == title) return bar->tabText(bar->currentIndex());
  return {};
}

// A seam answer that holds the run until it is cancelled, counting its calls.
struct HeldRun {
  // Atomic because the run counts on its own thread while the test's timer reads the number on the
  // window's thread.
  std::atomic<int> calls{0};
  SoundSyncResult operator()(const std::vector<SoundSyncInput>&, const std::function<bool(int, int)>& progress) {
    calls += 1;
    while (progress(0, 2)) QThread::msleep(2);
    SoundSyncResult result;
    result.cancelled = true;
    return result;
  }
};

// The offsets run parallel to the inputs, an empty one meaning no match. The reference is an index
// into the same list.
SoundSyncResult syncAnswer(int reference, std::vector<std::optional<SoundSyncOffset>> offsets) {
  SoundSyncResult result;
  result.reference = reference;
  result.offsets = std::move(offsets);
  return result;
}

class MulticamCommands : public WindowTest {
 protected:
  // The window is built but not shown. Only a test that needs key presses or the dock tabs has to
  // show and activate it.
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
  }
  // The seams are static, so an answer left in place would reach the next test, and some of them
  // refer to locals of the test that set them. TearDown also runs when an assertion has left the
  // body early.
  void TearDown() override {
    MainWindow::setSoundSyncForTesting({});
    MainWindow::setSpeakerAnalysisForTesting({});
  }
  ProjectDocument* document() { return window->document(); }
  const Sequence& sequence() { return document()->sequence(); }
  // Places each file with its linked sound at the frame on V(i+1)/A(i+1); the picture clips' ids.
  QStringList placeCameras(const std::vector<std::pair<QString, qint64>>& files, FrameRate rate = {25, 1}) {
    Project project = document()->project();
    project.sequence.frameRate = rate;
    QStringList ids;
    for (std::size_t i = 0; i < files.size(); ++i) {
      MediaItem item = probedMedia(files[i].first, QStringLiteral("media%1").arg(i));
      // The ids follow the position in the list: the first file becomes media0, the second media1.
      project.media.push_back(item);
      while (project.sequence.videoTracks.size() <= i) project.sequence.addTrack(TrackKind::Video);
      while (project.sequence.audioTracks.size() <= i) project.sequence.addTrack(TrackKind::Audio);
      // Picture and sound go to the same index, so the second file lands on V2 and A2. The first
      // id returned is that of the picture clip; value(0) gives an empty string if nothing was
      // placed.
      const QStringList made = ops::placeMedia(project.sequence, item, files[i].second, int(i), int(i), nullptr);
      ids.append(made.value(0));
    }
    document()->replaceProject(project, QString());
    return ids;
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(MulticamCommands, RegisteredInTheSubmenuAndOnTheCameraKeys) {
  // The texts are compared with their mnemonics. Of the three only Cut by Who Speaks ends in dots,
  // as it is the one that opens a dialog first.
  const struct {
    const char* id;
    const char* text;
  } entries[] = {{"timeline.makeMulticam", "Create &Multicam Clip"},
                 {"timeline.cutBySpeaker", "Cut by &Who Speaks..."},
                 {"timeline.syncSound", "Sync Sound to &Picture"}};
  for (const auto& entry : entries) {
    QAction* item = multicamMenuEntry(*window, QString::fromLatin1(entry.id));
    ASSERT_NE(item, nullptr) << entry.id;
    EXPECT_EQ(item->text(), QString::fromLatin1(entry.text));
    EXPECT_FALSE(item->statusTip().isEmpty());
  }
  QStringList order;
  for (QMenu* menu : window->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("Multicam"))
      for (QAction* item : menu->actions()) order.append(item->objectName());
  // The submenu must hold exactly these three entries in this order, which the lookups by id above
  // would not notice.
  EXPECT_EQ(order, (QStringList{"timeline.makeMulticam", "timeline.cutBySpeaker", "timeline.syncSound"}));
  // The camera commands exist for their shortcuts alone: each is registered in the window with Alt
  // and its digit, and none may turn up in a menu.
  for (int camera = 1; camera <= 9; ++camera) {
    QAction* key = window->action(QStringLiteral("multicam.angle%1").arg(camera));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(), QStringLiteral("Cut to Camera %1").arg(camera));
    EXPECT_EQ(key->shortcut(), QKeySequence(QStringLiteral("Alt+%1").arg(camera)));
    for (const QMenu* menu : window->findChildren<QMenu*>()) EXPECT_FALSE(menu->actions().contains(key));
  }
  // The dock holds the real panel.
  auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dock.multicam"));
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->widget(), window->multicamPanel());
  EXPECT_EQ(dock->widget()->objectName(), QStringLiteral("multicamPanel"));
}

TEST(MulticamCameraOrder, TrackThenStartThenIdWithoutSoundsOrPictures) {
  Project project;
  for (int i = 0; i < 2; ++i) {
    project.sequence.addTrack(TrackKind::Video);
    project.sequence.addTrack(TrackKind::Audio);
  }
  project.media = {videoItem(QStringLiteral("v")), videoItem(QStringLiteral("w"))};
  MediaItem still = videoItem(QStringLiteral("still"));
  still.info.type = MediaType::Image;
  project.media.push_back(still);
  auto clip = [](const QString& id, const QString& media, qint64 start) {
    // The ids are set by hand, because the tie between clips with the same start is decided by
    // them.
    Clip c = mediaClip(media, start, 10);
    c.id = id;
    return c;
  };
  project.sequence.videoTracks[1].clips = {clip(QStringLiteral("b2"), QStringLiteral("v"), 0)};
  // The clips "z" and "a" both start at frame 0 and are listed in the wrong order on purpose. The
  // still must be left out because it has no moving picture.
  project.sequence.videoTracks[0].clips = {clip(QStringLiteral("z"), QStringLiteral("w"), 0),
                                           clip(QStringLiteral("a"), QStringLiteral("v"), 0),
                                           clip(QStringLiteral("pic"), QStringLiteral("still"), 20),
                                           clip(QStringLiteral("late"), QStringLiteral("v"), 40)};
  project.sequence.audioTracks[0].clips = {clip(QStringLiteral("snd"), QStringLiteral("v"), 0)};
  const QSet<QString> all{"b2", "z", "a", "pic", "late", "snd"};
  // Track 0 comes first with a and z at frame 0, ordered by id, then late at frame 40. The clip b2
  // follows although it starts at 0, because it is on the higher track. The selection is a set, so
  // the order cannot come from it.
  EXPECT_EQ(multicamCameraClips(project, all), (QStringList{"a", "z", "late", "b2"}));
}

TEST_F(MulticamCommands, CreateMulticamClipSyncsTwoCamerasByTheirSound) {
  const QString camA = cameraMkv(QStringLiteral("camA.mkv"), camAWav());
  const QString camB = cameraMkv(QStringLiteral("camB.mkv"), camBWav());
  ASSERT_FALSE(camA.isEmpty());
  ASSERT_FALSE(camB.isEmpty());
  // Both cameras start at frame 0, so any distance between them inside the multicam clip comes
  // from the sync.
  const QStringList cameras = placeCameras({{camA, 0}, {camB, 0}});
  document()->setSelection({cameras[0], cameras[1]});
  window->show();
  window->activateWindow();
  // Shortcuts reach only an active window, and the keys pressed further down depend on that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QAction* command = multicamMenuEntry(*window, QStringLiteral("timeline.makeMulticam"));
  ASSERT_NE(command, nullptr);
  // The Multicam tab must not be in front yet, or the check after the command would not show that
  // the command raised it.
  EXPECT_NE(currentDockTab(*window, QStringLiteral("Multicam")), QStringLiteral("Multicam"));
  command->trigger();

  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Create Multicam Clip"));
  ASSERT_EQ(sequence().compounds.size(), 1u);
  const Sequence& nested = sequence().compounds[0];
  EXPECT_TRUE(nested.multicam);
  ASSERT_EQ(nested.videoTracks.size(), 2u);
  ASSERT_EQ(nested.videoTracks[1].clips.size(), 1u);
  // Taken as the difference between the two starts, so it holds wherever the first camera lies in
  // the nested sequence.
  const double secondStart = double(nested.videoTracks[1].clips[0].start - nested.videoTracks[0].clips[0].start);
  // The second camera belongs 1.234 s later, which is 30.85 frames at 25 fps. With a tolerance of
  // one frame both 30 and 31 pass.
  EXPECT_NEAR(secondStart, 1.234 * 25, 1.0);
  QString picture, sound;
  // The new clip has a picture piece on a video track and a sound piece on an audio track. Both
  // are looked up by kind, since their ids are made by the command.
  for (const Track& track : sequence().videoTracks)
    for (const Clip& clip : track.clips)
      if (clip.kind == ClipKind::Compound) picture = clip.id;
  for (const Track& track : sequence().audioTracks)
    for (const Clip& clip : track.clips)
      if (clip.kind == ClipKind::Compound) sound = clip.id;
  ASSERT_FALSE(picture.isEmpty());
  ASSERT_FALSE(sound.isEmpty());
  EXPECT_EQ(document()->selection(), (QSet<QString>{picture, sound}));
  EXPECT_EQ(window->playback()->currentFrame, sequence().findClip(picture)->start);
  EXPECT_EQ(currentDockTab(*window, QStringLiteral("Multicam")), QStringLiteral("Multicam"));  // raised
  EXPECT_EQ(statusText(*window), QStringLiteral("Multicam 1: 2 cameras, synced by their sound. Click a camera in the "
                                                "Multicam panel (or Alt+1-9) to cut to it."));
  EXPECT_EQ(statusTimeMs(*window), 10000);
  // The panel sees it, and Alt+2 cuts to camera 2 at the playhead. (A slow run showed its progress
  // dialog, which may still hold the activation.)
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Frame 100 is 4 s into the clip, well inside the 12 s cameras, so the cut has material on both
  // sides.
  window->playback()->seek(100);
  QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Switch to Angle 2"));
  // The panel counts cameras from 0, while the key and the undo text count from 1.
  EXPECT_EQ(window->multicamPanel()->currentCamera(), 1);
  MulticamPanel* panel = window->multicamPanel();
  // The pictures arrive through the watcher's finished signal.
  ASSERT_TRUE(waitFor(
      [&] {
        return !panel->thumbnailsStale() && panel->thumbnailWatcher().isFinished() && panel->thumbnails().size() == 2 &&
               !panel->thumbnails()[0].isNull() && !panel->thumbnails()[1].isNull();
      },
      5000));
  // Writes pictures of the window and the panel only when the environment names a folder; no check
  // depends on them.
  if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty()) {
    window->grab().save(folder + QStringLiteral("/multicam-window.png"));
    panel->grab().save(folder + QStringLiteral("/multicam-dock.png"));
  }
  // Alt+3 on a clip of two cameras, and with the playhead past every multicam clip, switches nothing.
  const int before = steps(*window);
  for (const qint64 frame : {qint64(100), qint64(2000)}) {
    window->playback()->seek(frame);
    // Cleared in each round, so the second round cannot pass on the message of the first.
    window->statusBar()->clearMessage();
    QTest::keyClick(window.get(), Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(statusText(*window), QStringLiteral("Put the playhead on a multicam clip with a camera 3.")) << frame;
    EXPECT_EQ(statusTimeMs(*window), 10000);
  }
  EXPECT_EQ(steps(*window), before);

  // Two more cameras make "Multicam 2" (their sync answered by the seam).
  MainWindow::setSoundSyncForTesting([](const std::vector<SoundSyncInput>&, const std::function<bool(int, int)>&) {
    // The second offset of 400000 microseconds is 0.4 s, or 10 frames at 25 fps.
    return syncAnswer(0, {SoundSyncOffset{0, 1.0}, SoundSyncOffset{400000, 0.9}});
  });
  Project more = document()->project();
  const qint64 end = more.sequence.duration();
  QStringList next;
  for (int i = 0; i < 2; ++i)
    next.append(ops::placeMedia(more.sequence, more.media[std::size_t(i)], end + 10, i, i, nullptr).value(0));
  document()->replaceProject(more, QString());
  document()->setSelection({next[0], next[1]});
  command->trigger();
  EXPECT_TRUE(statusText(*window).startsWith(QStringLiteral("Multicam 2: 2 cameras, synced by their sound.")))
      << statusText(*window).toStdString();
}

TEST_F(MulticamCommands, CreateMulticamClipPromptsCancelsAndSummarises) {
  Project project;
  project.sequence.frameRate = {25, 1};
  for (int i = 0; i < 3; ++i) project.sequence.addTrack(TrackKind::Video);
  QStringList ids;
  for (int i = 0; i < 3; ++i) {
    // These media have no file behind them, so every run that gets as far as the sync has to be
    // answered through the seam.
    project.media.push_back(videoItem(QStringLiteral("v%1").arg(i)));
    // The clips start at frames 0, 10 and 20. The different starts make it visible later which
    // camera stayed in its place.
    Clip clip = mediaClip(project.media.back().id, i * 10, 100);
    ids.append(clip.id);
    project.sequence.videoTracks[std::size_t(i)].clips.push_back(clip);
  }
  document()->replaceProject(project, QString());
  QAction* command = multicamMenuEntry(*window, QStringLiteral("timeline.makeMulticam"));
  ASSERT_NE(command, nullptr);

  // One camera: the prompt and no job.
  auto held = std::make_shared<HeldRun>();
  MainWindow::setSoundSyncForTesting([held](const auto& inputs, const auto& progress) { return (*held)(inputs, progress); });
  {
    BoxAnswerer answerer(QStringLiteral("OK"));
    document()->setSelection({ids[0]});
    command->trigger();
    EXPECT_EQ(answerer.seen().count, 1);
    EXPECT_TRUE(answerer.seen().detail.startsWith(QStringLiteral("Select the video clips of two or more cameras first.")));
  }
  // The refusal has to come before any analysis is started.
  EXPECT_EQ(held->calls, 0);

  // A held run: the dialog is window-modal, the bar stays short of its end, a second trigger starts
  // nothing, and Cancel changes nothing.
  document()->setSelection({ids[0], ids[1]});
  bool sawDialog = false;
  bool sawModal = false;
  int maximumShown = 0;
  // The command blocks until its run is over, so everything done during the run happens in this
  // timer, which fires from the event handling of the progress dialog.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
    auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("multicamProgress"));
    if (!dialog || dialog->wasCanceled()) return;
    sawDialog = true;
    sawModal = dialog->windowModality() == Qt::WindowModal;
    // By default a progress dialog resets and hides itself when it reaches its maximum, which
    // would take the Cancel button away from a run that is still going. Each such moment is
    // counted and none is allowed.
    if (dialog->value() >= dialog->maximum()) maximumShown += 1;
    // The second trigger waits until the first run has reached the seam. The property on the
    // dialog makes it happen once, and the early return leaves the cancel to a later tick.
    if (held->calls == 1 && !dialog->property("triedAgain").toBool()) {
      dialog->setProperty("triedAgain", true);
      command->trigger();
      EXPECT_EQ(statusText(*window), QStringLiteral("Wait until the running analysis has finished."));
      return;
    }
    if (dialog->property("triedAgain").toBool()) dialog->cancel();
  });
  poll.start(50);
  command->trigger();
  poll.stop();
  EXPECT_TRUE(sawDialog);
  EXPECT_TRUE(sawModal);
  EXPECT_EQ(maximumShown, 0);
  // Still one call: the refused second trigger did not get as far as the seam.
  EXPECT_EQ(held->calls, 1);
  EXPECT_EQ(statusText(*window), QStringLiteral("Multicam cancelled; nothing was changed."));
  EXPECT_EQ(steps(*window), 0);
  // Cancelling leaves the selection as it was, so the command can be tried again at once.
  EXPECT_EQ(document()->selection(), (QSet<QString>{ids[0], ids[1]}));

  // Three cameras, camera 2 unmatched: it keeps its start (frame 10), camera 3 moves 0.5 s.
  MainWindow::setSoundSyncForTesting([](const auto&, const auto&) {
    return syncAnswer(0, {SoundSyncOffset{0, 1.0}, std::nullopt, SoundSyncOffset{500000, 0.8}});
  });
  document()->setSelection({ids[0], ids[1], ids[2]});
  command->trigger();
  EXPECT_EQ(statusText(*window), QStringLiteral("Multicam 1: 3 cameras, synced by their sound, except camera 2 (kept in "
                                                "its place). Click a camera in the Multicam panel (or Alt+1-9) to cut to "
                                                "it."));
  ASSERT_EQ(sequence().compounds.size(), 1u);
  const Sequence& nested = sequence().compounds[0];
  EXPECT_EQ(nested.videoTracks[1].clips[0].start, 10);
  // The offset of 500000 microseconds is 12.5 frames, which no clip can start at. The tolerance of
  // half a frame accepts 12 as well as 13, whichever way it is rounded.
  EXPECT_NEAR(double(nested.videoTracks[2].clips[0].start), 12.5, 0.5);  // 0.5 s at 25 fps

  // No matches: they keep their places.
  document()->undo();
  // The empty braces are a missing offset: only the reference matches, and it matches itself.
  MainWindow::setSoundSyncForTesting([](const auto&, const auto&) { return syncAnswer(0, {SoundSyncOffset{0, 1.0}, {}}); });
  document()->setSelection({ids[0], ids[1]});
  command->trigger();
  EXPECT_TRUE(statusText(*window).contains(QStringLiteral(
      "Multicam 1: 2 cameras, not synced: their sound did not match, so they keep their places.")))
      << statusText(*window).toStdString();
}

TEST_F(MulticamCommands, SyncSoundToPictureMovesTheExternalSound) {
  const QString camA = cameraMkv(QStringLiteral("camA.mkv"), camAWav());
  ASSERT_FALSE(camA.isEmpty());
  const QStringList cameras = placeCameras({{camA, 0}});
  Project project = document()->project();
  project.media.push_back(probedMedia(camBWav(), QStringLiteral("recorder")));
  project.sequence.addTrack(TrackKind::Audio);
  // Placed at frame 200, far from where it belongs, so the sync has to move it. It goes on the
  // second audio track because the camera's own sound is on the first.
  Clip external = mediaClip(QStringLiteral("recorder"), 200, 250);
  external.name = QStringLiteral("camB.wav");
  project.sequence.audioTracks[1].clips.push_back(external);
  document()->replaceProject(project, QString());
  // Read after the project has been replaced, from the sequence that the command will work on.
  const QString ownSound = sequence().audioTracks[0].clips[0].id;

  QAction* command = multicamMenuEntry(*window, QStringLiteral("timeline.syncSound"));
  ASSERT_NE(command, nullptr);
  // The video with only its own sound: the prompt.
  {
    BoxAnswerer answerer(QStringLiteral("OK"));
    // The sound that belongs to the camera itself does not count as a separate recording, so this
    // selection is refused like one with no sound at all.
    document()->setSelection({cameras[0], ownSound});
    command->trigger();
    EXPECT_TRUE(answerer.seen().detail.startsWith(QStringLiteral(
        "Select a video clip or a multicam clip and the sound recorded with it (a sound file on an audio track).")));
  }
  EXPECT_EQ(steps(*window), 0);

  // The camera's own sound is not selected this time; the command finds it by itself and switches
  // it off.
  document()->setSelection({cameras[0], external.id});
  command->trigger();
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Sync Sound to Picture"));
  const Clip* placed = sequence().findClip(external.id);
  ASSERT_NE(placed, nullptr);
  // The recording begins 1.234 s after the camera: 30.85 frames at 25 fps, rounded to 31.
  EXPECT_EQ(placed->start, sequence().findClip(cameras[0])->start + 31);
  EXPECT_FALSE(sequence().findClip(ownSound)->enabled);
  EXPECT_EQ(statusText(*window),
            QStringLiteral("Synced. The camera's own sound is switched off; switch it on on its clip if you want both."));
  EXPECT_EQ(statusTimeMs(*window), 8000);
}

TEST_F(MulticamCommands, SyncSoundToPictureOutcomes) {
  const QString silent = cameraMkv(QStringLiteral("silentcam.mkv"), QString(), 4);
  ASSERT_FALSE(silent.isEmpty());
  // Builds a project from nothing for each case: the silent video at frame 0, and each recorder on
  // an audio track of its own at frame 300, all of them selected. As nothing carries over, the
  // step counts below belong to one case.
  const auto setUp = [&](FrameRate rate, int sounds) {
    Project project;
    project.sequence.frameRate = rate;
    project.sequence.addTrack(TrackKind::Video);
    project.media.push_back(probedMedia(silent, QStringLiteral("silent")));
    Clip video = mediaClip(QStringLiteral("silent"), 0, 100);
    project.sequence.videoTracks[0].clips.push_back(video);
    QSet<QString> selection{video.id};
    for (int i = 0; i < sounds; ++i) {
      project.sequence.addTrack(TrackKind::Audio);
      MediaItem recorder = probedMedia(camBWav(), QStringLiteral("rec%1").arg(i));
      project.media.push_back(recorder);
      Clip sound = mediaClip(recorder.id, 300, 100);
      sound.name = QStringLiteral("Recorder %1").arg(i + 1);
      project.sequence.audioTracks.back().clips.push_back(sound);
      selection.insert(sound.id);
    }
    document()->replaceProject(project, QString());
    document()->setSelection(selection);
    return selection;
  };
  QAction* command = multicamMenuEntry(*window, QStringLiteral("timeline.syncSound"));
  ASSERT_NE(command, nullptr);

  // The real analysis: the video has no sound to sync by.
  setUp({25, 1}, 1);
  command->trigger();
  EXPECT_EQ(statusText(*window), QStringLiteral("The video has no sound of its own to sync by."));
  EXPECT_EQ(steps(*window), 0);

  // The first offset belongs to the video and the others to the recorders in track order. The
  // number of recorders is therefore the size of the list less one.
  struct Case {
    std::vector<std::optional<SoundSyncOffset>> offsets;
    FrameRate rate;
    const char* message;
    qint64 firstStart;  // -1: not moved
  };
  // In the first case a match was found, but its 0.2 is too weak to be used. In the second, 2.5 s
  // at 30000/1001 fps is 74.925 frames, rounded to 75. In the third, 2.5 s at 30 fps is exactly
  // 75, and the recorder without a match is named in the message.
  const Case cases[] = {
      {{SoundSyncOffset{0, 1.0}, SoundSyncOffset{1000000, 0.2}}, {25, 1},
       "No clear match: the sound does not seem to be of the same moment.", -1},
      {{SoundSyncOffset{0, 1.0}, SoundSyncOffset{2500000, 0.9}}, {30000, 1001},
       "Synced. The camera's own sound is switched off; switch it on on its clip if you want both.", 75},
      {{SoundSyncOffset{0, 1.0}, SoundSyncOffset{2500000, 0.9}, std::nullopt}, {30, 1},
       "Synced 1; no clear match for Recorder 2.", 75},
  };
  for (const Case& c : cases) {
    MainWindow::setSoundSyncForTesting([&c](const auto&, const auto&) { return syncAnswer(0, c.offsets); });
    setUp(c.rate, int(c.offsets.size()) - 1);
    // Has to be read after setUp, which makes new clips for every case.
    const QString first = sequence().audioTracks[0].clips[0].id;
    command->trigger();
    EXPECT_EQ(statusText(*window), QString::fromLatin1(c.message));
    // A partial match is still one step; a case in which nothing was moved leaves no step behind.
    EXPECT_EQ(steps(*window), c.firstStart < 0 ? 0 : 1);
    if (c.firstStart >= 0) {
      EXPECT_EQ(sequence().findClip(first)->start, c.firstStart) << c.message;
    }
  }
}

// --- Cut by Who Speaks ---

// A multicam clip of the cameras (all at frame 0) on V1/A1 of a 30 fps sequence; its picture piece.
QString packCameras(ProjectDocument* document, const std::vector<MediaItem>& cameras, qint64 frames = 300) {
  Project project;
  project.sequence.frameRate = {30, 1};
  std::vector<MulticamCamera> list;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    project.media.push_back(cameras[i]);
    // Both tracks are added even for a camera without sound, so that the camera number is the
    // index of its picture track and of its sound track.
    project.sequence.addTrack(TrackKind::Video);
    project.sequence.addTrack(TrackKind::Audio);
    Clip picture = mediaClip(cameras[i].id, 0, frames, QStringLiteral("link%1").arg(i));
    picture.name = cameras[i].name;
    // The sound is a copy of the picture clip, so it shares the link that ties the two together.
    // It needs an id of its own because clips are found by id.
    Clip sound = picture;
    sound.id = newId();
    project.sequence.videoTracks[i].clips.push_back(picture);
    if (cameras[i].info.hasAudio) project.sequence.audioTracks[i].clips.push_back(sound);
    list.push_back({picture.id, 0});
  }
  const auto made = ops::createMulticamClip(project.sequence, list, QStringLiteral("Multicam 1"), nullptr);
  // The multicam clip is made in the local project, so a failure leaves the document as it was.
  // The callers check for the empty id.
  if (!made) return {};
  document->replaceProject(project, QString());
  return made->pictureClipId;
}

// Opens the dialog from the menu, hands it to inspect and closes it with OK or Cancel.
void withSpeakerDialog(MainWindow& window, const std::function<void(QDialog&)>& inspect, bool accept = false) {
  QAction* command = multicamMenuEntry(window, QStringLiteral("timeline.cutBySpeaker"));
  ASSERT_NE(command, nullptr);
  bool seen = false;
  QTimer shot;  // dies with the call: a shot that never ran must not run in a later one
  shot.setSingleShot(true);
  // The command blocks while the dialog is open, so the dialog can only be reached from a timer
  // started before the trigger. With accept set, the trigger returns after the analysis that
  // follows OK has finished too.
  QObject::connect(&shot, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // If something else is in front, it is left alone and seen stays false, which fails the check
    // at the end.
    if (!dialog || dialog->objectName() != QStringLiteral("speakerCutDialog")) return;
    seen = true;
    inspect(*dialog);
    if (accept)
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    else
      dialog->reject();
  });
  shot.start(0);
  command->trigger();
  EXPECT_TRUE(seen);
}

// The type cannot be deduced from the arguments, so each call names it. The result is null when
// the name belongs to a widget of another type.
template <typename T>
T* dialogChild(QDialog& dialog, const char* name) {
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

TEST_F(MulticamCommands, SpeakerDialogRowsSummaryAndRange) {
  // Two cameras that recorded sound.
  const QString piece = packCameras(document(), {videoItem(QStringLiteral("c1")), videoItem(QStringLiteral("c2"))});
  ASSERT_FALSE(piece.isEmpty());
  document()->setSelection({piece});
  withSpeakerDialog(*window, [](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cut by Who Speaks"));
    // With as many voices as cameras each voice starts on the camera that recorded it. The data
    // holds the camera counted from 0, while the text shown counts from 1.
    EXPECT_EQ(dialogChild<QComboBox>(dialog, "speakerVoice1")->currentData().toInt(), 0);
    EXPECT_EQ(dialogChild<QComboBox>(dialog, "speakerVoice2")->currentData().toInt(), 1);
    EXPECT_EQ(dialogChild<QComboBox>(dialog, "speakerVoice1")->itemText(0), QStringLiteral("Camera 1: c1.mp4"));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(ok->text(), QStringLiteral("Cut by Who Speaks"));
    EXPECT_TRUE(ok->property("primary").toBool());
    EXPECT_EQ(dialogChild<QLabel>(dialog, "speakerSummary")->text(),
              QStringLiteral("Listens to 2 voices, then cuts. One step to undo."));
    if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty())
      dialog.grab().save(folder + QStringLiteral("/speaker-dialog.png"));
    // The sound plays camera 1 only: the every-sound box shows, until one voice has no camera.
    auto* every = dialogChild<QCheckBox>(dialog, "speakerEverySound");
    EXPECT_FALSE(every->isHidden());
    EXPECT_TRUE(every->isChecked());
    // Entries 0 and 1 are the two cameras, and entry 2 after them is the one for nobody.
    dialogChild<QComboBox>(dialog, "speakerVoice2")->setCurrentIndex(2);
    EXPECT_TRUE(every->isHidden());
    auto* range = dialogChild<QComboBox>(dialog, "speakerRange");
    EXPECT_EQ(range->count(), 1);
    // 300 frames at 30 fps are 10 s, given here in microseconds. Without In and Out this is the
    // only range, so there is nothing to choose and the box is disabled.
    EXPECT_EQ(range->itemText(0), QStringLiteral("The whole multicam clip (%1)").arg(formatDurationSeconds(10000000)));
    EXPECT_FALSE(range->isEnabled());
    EXPECT_EQ(dialogChild<QComboBox>(dialog, "speakerWide")->currentData().toInt(), -1);
    EXPECT_DOUBLE_EQ(dialogChild<QDoubleSpinBox>(dialog, "speakerShortest")->value(), 2.0);
  });

  // In and Out inside the clip; the sound already plays every camera: no sound row.
  ASSERT_TRUE(document()->edit(QStringLiteral("setup"), [](Sequence& s) {
    s.inPoint = 60;
    s.outPoint = 150;
    // The angle -1 stands for the sound of every camera, the state that the every-sound box would
    // otherwise bring about.
    ops::setMulticamSound(s, s.compounds[0].id, -1);
    return true;
  }));
  withSpeakerDialog(*window, [](QDialog& dialog) {
    auto* range = dialogChild<QComboBox>(dialog, "speakerRange");
    ASSERT_EQ(range->count(), 2);
    // When In and Out lie inside the clip, their range is offered and already chosen. From 60 to
    // 150 are 90 frames, or 3 s.
    EXPECT_EQ(range->currentIndex(), 1);
    EXPECT_EQ(range->currentText(), QStringLiteral("Between In and Out (%1)").arg(formatDurationSeconds(3000000)));
    EXPECT_TRUE(range->isEnabled());
    EXPECT_TRUE(dialogChild<QCheckBox>(dialog, "speakerEverySound")->isHidden());
  });

  // A third voice on an audio track (its names shown as typed): every row starts on nobody.
  Project project = document()->project();
  project.media.push_back(videoItem(QStringLiteral("mic")));
  project.media.back().info.type = MediaType::Audio;
  // A sound file on a track outside the multicam clip counts as a voice of its own. That makes
  // three voices for two cameras, so the dialog no longer pairs them by itself.
  project.media.back().info.hasVideo = false;
  project.sequence.addTrack(TrackKind::Audio);
  project.sequence.audioTracks.back().name = QStringLiteral("<b>x</b>");
  Clip mic = mediaClip(QStringLiteral("mic"), 0, 300);
  mic.name = QStringLiteral("<i>mic</i>");
  project.sequence.audioTracks.back().clips.push_back(mic);
  // A value of -1 means that the point is not set, which takes the range of the last part away
  // again.
  project.sequence.inPoint = -1;
  project.sequence.outPoint = -1;
  document()->replaceProject(project, QString());
  document()->setSelection({piece});
  withSpeakerDialog(*window, [](QDialog& dialog) {
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    for (const char* name : {"speakerVoice1", "speakerVoice2", "speakerVoice3"})
      EXPECT_EQ(dialogChild<QComboBox>(dialog, name)->currentText(), QStringLiteral("Nobody on camera")) << name;
    EXPECT_FALSE(ok->isEnabled());
    auto* summary = dialogChild<QLabel>(dialog, "speakerSummary");
    EXPECT_EQ(summary->text(), QStringLiteral("Choose the camera of at least one voice."));
    auto* form = dialog.findChild<QFormLayout*>();
    auto* label = qobject_cast<QLabel*>(form->labelForField(dialogChild<QComboBox>(dialog, "speakerVoice3")));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("<b>x</b>: <i>mic</i>"));
    // The names contain tags on purpose. By default a label guesses the format and would show them
    // as bold and italic text; as plain text they appear exactly as the user typed them.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // One voice with a camera is enough to go ahead. The summary counts only the voices that have
    // one and changes to the singular.
    dialogChild<QComboBox>(dialog, "speakerVoice3")->setCurrentIndex(0);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(summary->text(), QStringLiteral("Listens to 1 voice, then cuts. One step to undo."));
  });

  // No voices: the warning box and OK stays disabled.
  MediaItem mute1 = videoItem(QStringLiteral("m1"));
  MediaItem mute2 = videoItem(QStringLiteral("m2"));
  mute1.info.hasAudio = mute2.info.hasAudio = false;
  ASSERT_FALSE(packCameras(document(), {mute1, mute2}).isEmpty());
  // Nothing is selected in this part, so the command has to find the multicam clip under the
  // playhead at frame 10.
  window->playback()->seek(10);
  document()->setSelection({});
  withSpeakerDialog(*window, [](QDialog& dialog) {
    auto* box = dialog.findChild<QFrame*>(QStringLiteral("speakerNoVoices"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("state").toString(), QStringLiteral("warning"));
    EXPECT_TRUE(box->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) != nullptr);
    bool warned = false;
    for (const QLabel* label : box->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("There is no sound here to tell who speaks"))) warned = true;
    EXPECT_TRUE(warned);
    EXPECT_FALSE(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(dialogChild<QLabel>(dialog, "speakerSummary")->text().isEmpty());
  });
}

TEST(SpeakerCutClip, SelectionFirstThenTheTopShownTrack) {
  Sequence s;
  Sequence m;
  m.id = QStringLiteral("M");
  m.multicam = true;
  m.videoTracks.emplace_back(TrackKind::Video, 0);
  s.compounds.push_back(m);
  // Three pieces of the same multicam sequence lie on top of each other at frames 0 to 99, one on
  // each track, so only the selection or the track order can decide between them.
  for (int i = 0; i < 3; ++i) {
    s.addTrack(TrackKind::Video);
    Clip piece;
    piece.id = QStringLiteral("P%1").arg(i + 1);
    piece.kind = ClipKind::Compound;
    piece.compound = QStringLiteral("M");
    piece.duration = 100;
    s.videoTracks.back().clips.push_back(piece);
  }
  Clip plain;
  plain.id = QStringLiteral("plain");
  plain.kind = ClipKind::Compound;
  // Names a compound that does not exist, so this clip is of the right kind but has no multicam
  // sequence behind it.
  plain.compound = QStringLiteral("nothing");
  plain.start = 200;
  plain.duration = 10;
  s.videoTracks[0].clips.push_back(plain);
  // With two selected pieces the one on the lower track is taken, whichever was named first.
  EXPECT_EQ(speakerCutClip(s, {"P2", "P1"}, 50), QStringLiteral("P1"));
  // Without a selection the highest track wins, since its picture covers the others. Once that
  // track is hidden, the next one below takes its place.
  EXPECT_EQ(speakerCutClip(s, {}, 50), QStringLiteral("P3"));
  s.videoTracks[2].hidden = true;
  EXPECT_EQ(speakerCutClip(s, {}, 50), QStringLiteral("P2"));
  // At frame 205 only the plain clip is present, and being selected does not make it usable: the
  // result is empty.
  EXPECT_EQ(speakerCutClip(s, {"plain"}, 205), QString());
}

TEST_F(MulticamCommands, CutByWhoSpeaksCutsToTheSecondVoice) {
  // The first voice stops at 5 s and the second starts at 5.5 s, which leaves half a second of
  // pause for the cut to fall into.
  const QString one = voiceCamera(QStringLiteral("voice1.mkv"), 440, 0, 5);
  const QString two = voiceCamera(QStringLiteral("voice2.mkv"), 660, 5.5, 10);
  ASSERT_FALSE(one.isEmpty());
  ASSERT_FALSE(two.isEmpty());
  const QString piece = packCameras(document(), {probedMedia(one, QStringLiteral("v1")), probedMedia(two, QStringLiteral("v2"))});
  ASSERT_FALSE(piece.isEmpty());
  document()->setSelection({piece});
  // Puts the playhead away from the start, so the check for frame 0 below shows that the command
  // has moved it.
  window->playback()->seek(200);
  // Nothing is changed in the dialog, so the run uses the rows and values it opens with.
  withSpeakerDialog(*window, [](QDialog&) {}, true);

  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Cut by Who Speaks"));
  std::vector<std::pair<qint64, int>> pieces;
  for (const Clip& clip : sequence().videoTracks[0].clips) pieces.emplace_back(clip.start, clip.angle);
  // The cut is at frame 159, which is 5.3 s at 30 fps. That is inside the pause and 6 frames
  // before the second voice starts at frame 165, so the new camera is already there when its
  // person begins to talk.
  EXPECT_EQ(pieces, (std::vector<std::pair<qint64, int>>{{0, 0}, {159, 1}}));
  for (const Track& track : sequence().audioTracks)
    for (const Clip& clip : track.clips)
      if (clip.kind == ClipKind::Compound) {
        // The every-sound box was ticked, so the sound pieces play all cameras and do not jump
        // along with the picture.
        EXPECT_EQ(clip.angle, -1);
      }
  EXPECT_EQ(statusText(*window), QStringLiteral("Cut by who speaks: 1 cut between cameras. One step to undo."));
  EXPECT_EQ(statusTimeMs(*window), 10000);
  EXPECT_EQ(window->playback()->currentFrame, 0);

  // A locked track holding the picture piece: the engine's refusal, no step.
  document()->undo();
  // Locked through an edit, which adds a step of its own. The count to compare with is therefore
  // taken afterwards.
  ASSERT_TRUE(document()->edit(QStringLiteral("lock"), [](Sequence& s) {
    s.videoTracks[0].locked = true;
    return true;
  }));
  const int before = steps(*window);
  withSpeakerDialog(*window, [](QDialog&) {}, true);
  // The lock does not keep the dialog from opening. The refusal comes after OK and leaves the
  // history alone.
  EXPECT_EQ(statusText(*window), QStringLiteral("Track V1 is locked."));
  EXPECT_EQ(steps(*window), before);
}

TEST_F(MulticamCommands, CutByWhoSpeaksNoTalkCancelAndGuard) {
  // At 0 Hz the tone is silent and only the faint noise remains. The files do have sound, so the
  // dialog offers two voices, but neither of them ever talks.
  const QString quiet1 = voiceCamera(QStringLiteral("quiet1.mkv"), 0, 0, 0);
  const QString quiet2 = voiceCamera(QStringLiteral("quiet2.mkv"), 0, 0, 0);
  ASSERT_FALSE(quiet1.isEmpty());
  ASSERT_FALSE(quiet2.isEmpty());
  const QString piece =
      packCameras(document(), {probedMedia(quiet1, QStringLiteral("q1")), probedMedia(quiet2, QStringLiteral("q2"))});
  ASSERT_FALSE(piece.isEmpty());
  document()->setSelection({piece});
  withSpeakerDialog(*window, [](QDialog&) {}, true);
  EXPECT_EQ(statusText(*window), QStringLiteral("Nobody talks for a second or longer there, so nothing was cut. Check "
                                                "that each voice is set to the camera that shows its person."));
  EXPECT_EQ(statusTimeMs(*window), 10000);
  EXPECT_EQ(steps(*window), 0);

  // Held until cancelled: window-modal, never at its end, a second run refused.
  std::atomic<int> calls{0};
  MainWindow::setSpeakerAnalysisForTesting(
      [&calls](const Project&, const std::vector<Sequence>&, qint64, qint64, const std::function<bool(double)>& progress) {
        calls += 1;
        while (progress(1.0)) QThread::msleep(2);
        SpeakerAnalysis result;
        result.cancelled = true;
        return result;
      });
  bool sawModal = false;
  bool atEnd = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
    auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("speakerProgress"));
    // Does nothing before the run has reached the seam or after it has been cancelled.
    if (!dialog || dialog->wasCanceled() || calls == 0) return;
    sawModal = dialog->windowModality() == Qt::WindowModal;
    if (dialog->value() >= 1000) atEnd = true;
    if (dialog->value() < 999) return;  // the bar has caught up with the job's 1.0
    // Starts the other multicam command on purpose: the guard is shared, so a speaker run also
    // holds back a sound sync.
    window->makeMulticamClip();
    EXPECT_EQ(statusText(*window), QStringLiteral("Wait until the running analysis has finished."));
    dialog->cancel();
  });
  poll.start(50);
  // A finished run moves the playhead to the start of the clip. Starting from frame 40 shows that
  // a cancelled one leaves it where it is.
  window->playback()->seek(40);
  withSpeakerDialog(*window, [](QDialog&) {}, true);
  poll.stop();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(sawModal);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(statusText(*window), QStringLiteral("Cut by who speaks cancelled; nothing was changed."));
  EXPECT_EQ(steps(*window), 0);
  EXPECT_EQ(window->playback()->currentFrame, 40);
}

}  // namespace
}  // namespace kd
