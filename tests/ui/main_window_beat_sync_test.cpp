// The Beat Sync menu of the real window: its commands reached through Timeline > Beat Sync as a
// person would, with their messages, display times and undo steps, detection through a seam and, at
// the end, on a click track made by the ffmpeg tool with the real detection.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <atomic>

#include "audio/tempo_media.h"
#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "playback/playback_controller.h"
#include "render/effect_catalogue.h"
#include "smart/beat_times.h"
#include "support/wait_for.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using namespace kd::test;

// Timeline > Beat Sync as the window's menu bar holds it.
QMenu* beatSyncMenu(MainWindow& window) {
  // Menus are searched by title with its "&" mnemonic, then the submenu by object name. The result
  // belongs to the window, and is null when either one is absent.
  for (QMenu* menu : window.findChildren<QMenu*>()) {
    if (menu->title() != QStringLiteral("&Timeline")) continue;
    for (QAction* action : menu->actions())
      if (action->menu() && action->menu()->objectName() == QStringLiteral("beatMenu")) return action->menu();
  }
  return nullptr;
}

// Chooses the command in Timeline > Beat Sync (the menu is shown first, as when a person opens it).
void choose(MainWindow& window, const char* id) {
  QMenu* menu = beatSyncMenu(window);
  ASSERT_NE(menu, nullptr);
  // Only the signal is sent and no popup opens, so the handlers that refresh the menu's items run
  // without blocking the test.
  Q_EMIT menu->aboutToShow();
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String(id)) {
      // Triggering a disabled action does nothing in Qt, so without this check a test would fail
      // later for no visible reason.
      ASSERT_TRUE(action->isEnabled()) << id;
      action->trigger();
      return;
    }
  }
  FAIL() << "no " << id << " in Timeline > Beat Sync";
}

// Builds an audio item that seems to have been analysed, with beats from 0 up to but not including
// its end. At the default spacing of 500,000 us, 60 s give 120 beats and 60e6 / 500000 = 120 BPM.
// The path is made up, so such an item suits only tests that do not read the file.
MediaItem musicItem(const QString& id, double seconds, qint64 spacingUs = 500000) {
  MediaItem item;
  item.id = id;
  item.name = id + QStringLiteral(".wav");
  item.path = QStringLiteral("/music/") + item.name;
  item.info.type = MediaType::Audio;
  item.info.hasAudio = true;
  item.info.durationUs = qint64(seconds * 1e6);
  for (qint64 t = 0; t < item.info.durationUs; t += spacingUs) item.beats.beats.push_back(t);
  item.beats.bpm = 60e6 / double(spacingUs);
  return item;
}

class BeatSyncCommands : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
  }
  // The detector hook is static and outlives the window. Left in place, it would call a lambda
  // whose captured locals ended with the test.
  void TearDown() override { MainWindow::setBeatDetectorForTesting({}); }
  ProjectDocument* document() { return window->document(); }
  const Sequence& sequence() { return document()->sequence(); }
  QString undoText() { return document()->history().undoText(); }

  std::unique_ptr<MainWindow> window;
};

TEST_F(BeatSyncCommands, TheMenuAndItsButton) {
  QMenu* menu = beatSyncMenu(*window);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), QStringLiteral("&Beat Sync"));
  // Flattens the menu into strings to compare order and grouping at once: "# " marks a separator
  // with a heading, "-" a plain one, and other entries give their object names.
  QStringList items;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator())
      items << (action->text().isEmpty() ? QStringLiteral("-") : QStringLiteral("# ") + action->text());
    else
      items << action->objectName();
  }
  EXPECT_EQ(items, (QStringList{"beat.detect", "beat.matchTempo", "beat.fitMusic", "# Cut selected clips to the beat",
                                "beat.cut1", "beat.cut2", "beat.cutBar", "beat.cut2Bars", "# Effects on the beat",
                                "beat.pulse", "beat.pulseBars", "beat.effects", "beat.markers", "-", "beat.clear"}));
  EXPECT_EQ(window->action(QStringLiteral("beat.detect"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+B")));
  EXPECT_EQ(window->action(QStringLiteral("beat.cut2Bars"))->text(), QStringLiteral("Cut on Every 2 Bars"));

  auto* button = window->findChild<QToolButton*>(QStringLiteral("beatSyncButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
  // The button shares the very same menu object, so there is no second copy to keep in step.
  EXPECT_EQ(button->defaultAction()->menu(), menu);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Beat Sync: detect the beats of the music, cut clips to the beat, zoom pulses"));

  // "beat.effects" shows only while the catalogue has an effect with both a tempo and a shift.
  QAction* effects = window->action(QStringLiteral("beat.effects"));
  // The effect catalogue is shared by the whole process and registered effects stay in it. The
  // expected visibility is therefore worked out first, so the test holds in whatever order the
  // tests run.
  bool registered = false;  // by an earlier test of this process
  for (const EffectDefinition* d : visibleEffectsOfKind(effectCatalogue(), 0)) registered = registered || d->id.startsWith(QStringLiteral("test.beat"));
  Q_EMIT menu->aboutToShow();
  EXPECT_EQ(effects->isVisible(), registered);
  EffectDefinition beat;
  beat.id = QStringLiteral("test.beatSync");
  beat.name = QStringLiteral("Beat Test");
  beat.parameters = {numberParameter(QStringLiteral("tempo"), QStringLiteral("Tempo"), {}, 40, 200, 120),
                     numberParameter(QStringLiteral("shift"), QStringLiteral("Shift"), {}, -1000, 1000, 0)};
  registerEffect(mutableEffectCatalogue(), std::move(beat));
  // Visibility is brought up to date when the menu is about to open, so the signal is sent again
  // after registering.
  Q_EMIT menu->aboutToShow();
  EXPECT_TRUE(effects->isVisible());
}

TEST_F(BeatSyncCommands, DetectBeatsStoresTheResultOnTheMedia) {
  const MediaItem a = musicItem(QStringLiteral("a"), 60);
  const MediaItem b = musicItem(QStringLiteral("b"), 60);
  // Atomic because the detector runs on worker threads while the test sets and reads these. Each
  // job spins until its own flag is set, which lets the test decide which file finishes first.
  std::atomic<bool> releaseA{false};
  std::atomic<bool> releaseB{false};
  std::atomic<int> started{0};
  MainWindow::setBeatDetectorForTesting([&](const QString& path, qint64, QString* error) {
    // Counted before the wait, so the test can tell that both jobs are running while neither can
    // finish.
    ++started;
    const bool isB = path.endsWith(QStringLiteral("b.wav"));
    while (!(isB ? releaseB : releaseA).load()) QThread::msleep(2);
    BeatAnalysis analysis;
    if (isB) {
      *error = QStringLiteral("No steady beat found.");
      return analysis;
    }
    analysis.bpm = 120.4;
    // 498,339 us is one beat at 120.4 BPM: 60,000,000 / 120.4, rounded.
    for (int i = 0; i < 512; ++i) analysis.beats.push_back(qint64(i) * 498339);
    analysis.firstDownbeat = 2;
    return analysis;
  });
  // The items go in without beats, so whatever is found on them later must have come from the
  // detection.
  MediaItem plainA = a;
  plainA.beats = {};
  MediaItem plainB = b;
  plainB.beats = {};
  const Clip one = mediaClip(a.id, 0, 100);
  const Clip two = mediaClip(a.id, 200, 100);
  const Clip three = mediaClip(b.id, 400, 100);
  placeClips(document(), {{1, 0, one}, {1, 0, two}, {1, 0, three}}, {plainA, plainB});
  document()->setSelection({one.id, two.id, three.id});

  choose(*window, "beat.detect");
  EXPECT_TRUE(waitFor([&] { return started.load() == 2; }, 5000));  // two files, two jobs
  EXPECT_EQ(window->beatJobsRunning(), 2);
  // With both jobs still held back, a second request must start nothing and only say so.
  choose(*window, "beat.detect");
  EXPECT_EQ(statusText(*window), QStringLiteral("Beat detection is already running."));
  EXPECT_EQ(statusTimeMs(*window), 6000);

  releaseA = true;
  // File a finishes while b is still held, so its result has to be stored without waiting for the
  // other job.
  ASSERT_TRUE(waitFor([&] { return window->beatJobsRunning() == 1; }, 5000));
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(undoText(), QStringLiteral("Detect Beats"));
  EXPECT_EQ(statusText(*window),
            QStringLiteral("a.wav: 120 BPM, 512 beats. Clips now snap to the beats; see Timeline > Beat Sync."));
  EXPECT_EQ(statusTimeMs(*window), 12000);
  const MediaItem* stored = document()->project().findMedia(a.id);
  // The full value is stored; only the message rounds 120.4 to 120.
  EXPECT_DOUBLE_EQ(stored->beats.bpm, 120.4);
  EXPECT_EQ(stored->beats.beats.size(), 512u);
  EXPECT_EQ(stored->beats.firstDownbeat, 2);

  releaseB = true;
  ASSERT_TRUE(waitFor([&] { return window->beatJobsRunning() == 0; }, 5000));
  EXPECT_EQ(statusText(*window), QStringLiteral("b.wav: No steady beat found."));
  EXPECT_EQ(statusTimeMs(*window), 6000);
  // The failed file changes nothing in the document, so the count stays at the one step made for
  // a.
  EXPECT_EQ(steps(*window), 1);
  EXPECT_FALSE(document()->project().findMedia(b.id)->beats.analysed());

  // Nothing selected, no music under the playhead: the selection is asked for.
  document()->setSelection({});
  // The last clip ends at frame 500, so nothing lies under a playhead at 5000.
  window->playback()->seek(5000);
  {
    ScriptedPrompts prompts;
    choose(*window, "beat.detect");
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].detail,
              QStringLiteral("Select a music clip (or put the playhead over one) to detect its beats. Click it on the "
                             "timeline, then choose the command again."));
  }

  // Remove Detected Beats forgets them silently, as a media step.
  document()->setSelection({one.id});
  choose(*window, "beat.clear");
  EXPECT_EQ(undoText(), QStringLiteral("Remove Beats"));
  EXPECT_FALSE(document()->project().findMedia(a.id)->beats.analysed());
  // With no beats left to remove, the command must not leave an empty undo step.
  const int before = steps(*window);
  choose(*window, "beat.clear");
  EXPECT_EQ(steps(*window), before);
}

TEST_F(BeatSyncCommands, MediaRemovedWhileDetectingClaimsNothing) {
  MediaItem a = musicItem(QStringLiteral("a"), 60);
  a.beats = {};
  std::atomic<bool> release{false};
  MainWindow::setBeatDetectorForTesting([&](const QString&, qint64, QString*) {
    while (!release.load()) QThread::msleep(2);
    BeatAnalysis analysis;
    analysis.bpm = 120;
    analysis.beats = {0, 500000, 1000000};
    return analysis;
  });
  const Clip clip = mediaClip(a.id, 0, 100);
  placeClips(document(), {{1, 0, clip}}, {a});
  document()->setSelection({clip.id});
  choose(*window, "beat.detect");
  EXPECT_EQ(statusText(*window), QStringLiteral("Detecting beats in a.wav..."));
  // The media and its clip disappear while the job is still held. The flag is set only afterwards,
  // so the result arrives for an id that the project no longer has.
  Project without = document()->project();
  without.media.clear();
  without.sequence.audioTracks[0].clips.clear();
  document()->replaceProject(without, QString());
  release = true;
  ASSERT_TRUE(waitFor([&] { return window->beatJobsRunning() == 0; }, 5000));
  EXPECT_EQ(steps(*window), 0);
  // The "Detecting beats" message has to go as well, though there is no result to put in its
  // place.
  EXPECT_TRUE(statusText(*window).isEmpty()) << statusText(*window).toStdString();
}

TEST_F(BeatSyncCommands, MessagesTimesAndUndoSteps) {
  // 30 fps; music with a beat every 0.5 s (15 frames) on A1, three video clips on V1.
  const MediaItem song = musicItem(QStringLiteral("song"), 60);
  const MediaItem shortSong = musicItem(QStringLiteral("short"), 10);
  // The video's own sound has beats too (every 0.4 s): as a's linked sound it is no beat source for
  // cutting a, so the cut lands on the music's bars.
  MediaItem video = videoItem(QStringLiteral("v"), 1920, 1080, 60);
  // 0.4 s are 12 frames at 30 fps, against 15 for the music, so a cut placed on the wrong beats
  // would land on a different frame.
  for (qint64 t = 0; t < video.info.durationUs; t += 400000) video.beats.beats.push_back(t);
  const Clip music = mediaClip(song.id, 0, 1800);
  // The shared "la" links this picture to the sound clip below, which is what marks that sound as
  // belonging to a video.
  Clip a = mediaClip(video.id, 0, 20, QStringLiteral("la"));
  const Clip aSound = mediaClip(video.id, 0, 20, QStringLiteral("la"));
  const Clip b = mediaClip(video.id, 20, 50);
  // Starts at 70 and lasts 830 frames, so the picture ends at 900 while the music runs to 1800 and
  // has to be shortened.
  const Clip c = mediaClip(video.id, 70, 830);  // the picture ends at 900
  placeClips(document(), {{1, 0, music}, {0, 0, a}, {1, 1, aSound}, {0, 0, b}, {0, 0, c}}, {song, shortSong, video});

  // One command with the selection it runs on and what must follow: either a status with its
  // display time, or a prompt. The undo text is separate, as some commands report a status without
  // making a step.
  struct Case {
    const char* what;
    QSet<QString> selection;
    const char* id;
    QString status;  // empty: a prompt with this detail instead
    int timeMs;
    QString undo;  // empty: no step
    QString prompt;
  };
  const QString detect = QStringLiteral("Detect the beats of a music clip first (Timeline > Beat Sync > Detect Beats).");
  // The rows run in order on one document and build on each other. Fitting first cuts the music to
  // 900 frames, or 15 bars of 60. Cutting then stretches a's sound to 120 frames, which gives it
  // bar starts at 0, 48 and 96. The marker row needs both results for its 17, and each "again" row
  // needs the one before it.
  const std::vector<Case> cases = {
      {"fit with two clips", {a.id, b.id}, "beat.fitMusic", {}, 0, {},
       QStringLiteral("Select the music clip on the timeline first.")},
      {"fit a video clip", {b.id}, "beat.fitMusic",
       QStringLiteral("Select a music clip on an audio track (not the sound that belongs to a video)."), 8000, {}, {}},
      {"fit the music", {music.id}, "beat.fitMusic",
       QStringLiteral("The music ends with the video and keeps its own ending. Bars were taken out of its middle: "
                      "listen to the join at 00:00:20:00."),
       12000, QStringLiteral("Fit Music to the Video"), {}},
      {"cut every 2 bars", {a.id}, "beat.cut2Bars", QStringLiteral("1 clips now cut on the beat."), 6000,
       QStringLiteral("Cut to the Beat"), {}},
      {"cut again", {a.id}, "beat.cut2Bars", QStringLiteral("The clips already sit on the beat."), 6000, {}, {}},
      {"pulse nothing", {}, "beat.pulse", {}, 0, {}, QStringLiteral("Select the video clips that should pulse.")},
      {"pulse", {b.id}, "beat.pulse", QStringLiteral("Zoom pulse added. Its keyframes are on the Video page."), 6000,
       QStringLiteral("Zoom Pulse on Beats"), {}},
      {"pulse bars", {c.id}, "beat.pulseBars", QStringLiteral("Zoom pulse added. Its keyframes are on the Video page."),
       6000, QStringLiteral("Zoom Pulse on Bars"), {}},
      {"beat effects nothing", {}, "beat.effects", {}, 0, {},
       QStringLiteral("Select the clips whose beat effects should follow the music.")},
      {"beat effects none", {b.id}, "beat.effects",
       QStringLiteral("The selected clips have no effect with a Tempo setting."), 6000, {}, {}},
      // The music's 15 bar starts, and a's sound's at 48 and 96 (its first falls on the music's).
      {"markers", {}, "beat.markers", QStringLiteral("Added 17 bar markers."), 6000, QStringLiteral("Add Beat Markers"),
       {}},
      {"markers again", {}, "beat.markers", QStringLiteral("Added 0 bar markers."), 6000, {}, {}},
  };
  for (const Case& c : cases) {
    document()->setSelection(c.selection);
    // Counted for each row, because the steps of the earlier rows stay in the history.
    const int before = steps(*window);
    // A new one for each row, so its list holds only the prompts of that row's command.
    ScriptedPrompts prompts;
    choose(*window, c.id);
    if (!c.prompt.isEmpty()) {
      ASSERT_EQ(prompts.prompts().size(), 1) << c.what;
      EXPECT_EQ(prompts.prompts()[0].detail,
                c.prompt + QStringLiteral(" Click it on the timeline, then choose the command again."))
          << c.what;
    } else {
      EXPECT_TRUE(prompts.prompts().isEmpty()) << c.what;
      EXPECT_EQ(statusText(*window), c.status) << c.what;
      EXPECT_EQ(statusTimeMs(*window), c.timeMs) << c.what;
    }
    // A row without undo text must leave the history as it was, whether it ended in a prompt or a
    // message.
    EXPECT_EQ(steps(*window), before + (c.undo.isEmpty() ? 0 : 1)) << c.what;
    if (!c.undo.isEmpty()) {
      EXPECT_EQ(undoText(), c.undo) << c.what;
    }
  }
  // Every 2 bars: a's linked sound is no beat source and follows a; bars every 60 frames, the 2nd
  // bar start is 120.
  EXPECT_EQ(sequence().findClip(a.id)->duration, 120);
  EXPECT_EQ(sequence().findClip(aSound.id)->duration, 120);
  EXPECT_FALSE(sequence().findClip(b.id)->keyframes.empty());
  EXPECT_EQ(sequence().markers.front().name, QStringLiteral("Bar 1"));
  EXPECT_EQ(sequence().markers.front().color, QStringLiteral("#5fb87a"));

  // Pulse lengths: a quarter of a second, at least two frames.
  for (const auto& [rate, length] : {std::pair{FrameRate{30, 1}, qint64(8)}, std::pair{FrameRate{4, 1}, qint64(2)}}) {
    Project project = document()->project();
    project.sequence.frameRate = rate;
    project.sequence.markers.clear();
    Clip& pulsed = *project.sequence.findClip(c.id);
    // This clip was already pulsed on the bars in the table above; without clearing, those old
    // keys could be the ones measured.
    pulsed.keyframes.clear();
    document()->replaceProject(project, QString());
    document()->setSelection({c.id});
    choose(*window, "beat.pulse");
    const auto& keys = sequence().findClip(c.id)->keyframes.at(QStringLiteral("transform.scaleX")).keys;
    // Guards the indexing below, which reads the second and third keys.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[2].frame - keys[1].frame, length) << rate.num;
  }
}

TEST_F(BeatSyncCommands, FitMusicOutcomesAndBeatEffects) {
  EffectDefinition beat;
  beat.id = QStringLiteral("test.beatFit");
  beat.name = QStringLiteral("Beat Fit");
  beat.parameters = {numberParameter(QStringLiteral("tempo"), QStringLiteral("Tempo"), {}, 40, 200, 120),
                     numberParameter(QStringLiteral("shift"), QStringLiteral("Shift"), {}, -1000, 1000, 0)};
  registerEffect(mutableEffectCatalogue(), std::move(beat));
  // 10 s of music are 300 frames for a picture of 750, so it has to be repeated. The other item is
  // long enough but has no beats, which leads to the fade instead.
  const MediaItem song = musicItem(QStringLiteral("song"), 10);
  MediaItem plain = musicItem(QStringLiteral("plain"), 60);
  plain.beats = {};
  const MediaItem video = videoItem(QStringLiteral("v"), 1920, 1080, 60);
  Clip picture = mediaClip(video.id, 0, 750);
  picture.addEffect(QStringLiteral("test.beatFit"), {});
  const Clip repeated = mediaClip(song.id, 0, 300);
  const Clip faded = mediaClip(plain.id, 0, 1800);
  // The first number picks the kind of track, 0 for video and 1 for audio, and the second its
  // index, so the two pieces of music lie on separate audio tracks.
  placeClips(document(), {{0, 0, picture}, {1, 0, repeated}, {1, 1, faded}}, {song, plain, video});

  document()->setSelection({repeated.id});
  choose(*window, "beat.fitMusic");
  EXPECT_EQ(statusText(*window),
            QStringLiteral("The music was shorter than the video: it is repeated and fades out at the end."));
  EXPECT_EQ(statusTimeMs(*window), 12000);
  // 750 frames need two and a half lengths of 300, hence three clips on the track.
  EXPECT_EQ(sequence().audioTracks[0].clips.size(), 3u);
  document()->setSelection({faded.id});
  choose(*window, "beat.fitMusic");
  EXPECT_EQ(statusText(*window), QStringLiteral("The music ends with the video and fades out. With its beats detected "
                                                "first (Beat Sync > Detect Beats) it can keep its own ending."));
  // Without beats there are no bars to take out, so the clip is simply cut from 1800 frames to the
  // picture's 750.
  EXPECT_EQ(sequence().findClip(faded.id)->duration, 750);

  document()->setSelection({picture.id});
  choose(*window, "beat.effects");
  EXPECT_EQ(statusText(*window), QStringLiteral("1 effect now hits on the beat of the music."));
  EXPECT_EQ(undoText(), QStringLiteral("Beat Effects to the Music"));
  // The tempo is that of the repeated song, the only item here with beats: one every 0.5 s.
  EXPECT_DOUBLE_EQ(sequence().findClip(picture.id)->effects[0].params.at(QStringLiteral("tempo")), 120.0);
}

// A probed media item of a file, named after its file.
MediaItem itemOf(const QString& id, const QString& name, const QString& path) {
  MediaItem item;
  item.id = id;
  item.name = name;
  item.path = path;
  const ProbeResult probe = probeMedia(path);
  // EXPECT and not ASSERT, as the function returns a value. After a failed probe the item is still
  // returned, with the failure on record.
  EXPECT_TRUE(probe.ok) << path.toStdString();
  item.info = probe.info;
  return item;
}

TEST_F(BeatSyncCommands, ClickTrackEndToEnd) {
  const QString clicks = clickTrack(120.0, 20.0);
  ASSERT_FALSE(clicks.isEmpty());
  const QString picture = scratchDir() + QStringLiteral("/beat-picture.mp4");
  // 2 s at 30 fps are 60 frames, so each of the three clips placed below shows the whole file.
  ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=160x90:rate=30:duration=2"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), picture}));
  const MediaItem music = itemOf(QStringLiteral("click"), QStringLiteral("click.wav"), clicks);
  const MediaItem video = itemOf(QStringLiteral("picture"), QStringLiteral("picture.mp4"), picture);
  const Clip track = mediaClip(music.id, 0, 600);
  std::vector<Clip> clips;
  for (int i = 0; i < 3; ++i) clips.push_back(mediaClip(video.id, i * 60, 60));
  placeClips(document(), {{1, 0, track}, {0, 0, clips[0]}, {0, 0, clips[1]}, {0, 0, clips[2]}}, {music, video});
  // The frame distances below hold only at 30 fps, where a beat at 120 BPM takes 15 frames and a
  // bar of four beats 60.
  ASSERT_EQ(sequence().frameRate, (FrameRate{30, 1}));

  document()->setSelection({track.id});
  choose(*window, "beat.detect");
  // A longer wait than in the other tests, as the file is really decoded and analysed here.
  ASSERT_TRUE(waitFor([&] { return window->beatJobsRunning() == 0; }, 60000));
  // Only the start is compared: the number of beats found by the real detection is not fixed in
  // advance.
  EXPECT_TRUE(statusText(*window).startsWith(QStringLiteral("click.wav: 120 BPM, "))) << statusText(*window).toStdString();
  EXPECT_EQ(steps(*window), 1);
  EXPECT_NEAR(document()->project().findMedia(music.id)->beats.bpm, 120.0, 0.5);
  const std::vector<qint64> beats = timelineBeatTimes(document()->project(), {});
  // 20 s at 120 BPM hold about 40 beats; asking for more than 30 allows for some missed ones.
  ASSERT_GT(beats.size(), 30u);
  // Beats are rounded to whole frames, so neighbours may be 14 to 16 frames apart.
  for (std::size_t i = 1; i < beats.size(); ++i) EXPECT_NEAR(double(beats[i] - beats[i - 1]), 15.0, 1.0) << i;

  document()->setSelection({clips[0].id, clips[1].id, clips[2].id});
  choose(*window, "beat.cut1");
  EXPECT_EQ(steps(*window), 2);
  EXPECT_EQ(statusText(*window), QStringLiteral("3 clips now cut on the beat."));
  // Taken again because the project has changed since the first list; the clip ends must match the
  // beats as they are now.
  const std::vector<qint64> after = timelineBeatTimes(document()->project(), {});
  for (const Clip& clip : sequence().videoTracks[0].clips) {
    // The search needs a sorted list and finds exact values only, so a clip that ends even one
    // frame off a beat fails.
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), clip.end())) << clip.end();
  }

  choose(*window, "beat.markers");
  EXPECT_EQ(steps(*window), 3);
  const auto& markers = sequence().markers;
  ASSERT_GE(markers.size(), 4u);
  // Markers stand on bar starts, four beats of 15 frames apart, with the same one-frame allowance
  // for rounding.
  for (std::size_t i = 1; i < markers.size(); ++i) EXPECT_NEAR(double(markers[i].frame - markers[i - 1].frame), 60.0, 1.0);
}

}  // namespace
}  // namespace kd
