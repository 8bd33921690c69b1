// The window's media commands (proxies, the HDR check, image sequences, the media dialogs' entry
// points), the command search's content, the Help offers and the keys focused controls keep.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>

#include "../media/media_fixtures.h"
#include "app/core/shared_settings.h"
#include "media/proxy_manager.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "render/effects/built_in_effects.h"
#include "ui/command_search.h"
#include "ui/focused_key_guard.h"
#include "ui/kit/prompt_seam.h"
#include "ui/library/media_bin_panel.h"
#include "ui/library/missing_media_dialog.h"
#include "ui/main_window.h"
#include "ui/tutorial/tutorial.h"
#include "ui/settings/settings_host.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// The effect rows the search lists; before anything reads the catalogue.
const bool kMediaEffectsInstalled = (installBuiltInEffectParts(), true);

// Fixture for the window tests below. Each test builds its own MainWindow after SetUp has run, so
// a window starts from the state the base fixture prepared.
class WindowMedia : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    // The comma expression behind this constant runs the effect installation during static
    // initialisation and then yields true. Reading it here ties the fixture to that step, which
    // has to come before a window lists its effects.
    ASSERT_TRUE(kMediaEffectsInstalled);
  }
};

// Makes up the metadata instead of probing: whatever the path holds, the item claims to be a
// 10-bit video of two seconds at 25 fps. The file need not exist, and a test that needs other
// values overwrites the fields afterwards.
MediaItem videoItemAt(const QString& id, const QString& path) {
  MediaItem item;
  item.id = id;
  item.name = id;
  item.path = path;
  item.info.type = MediaType::Video;
  item.info.hasVideo = true;
  item.info.durationUs = 2000000;
  item.info.frameRate = FrameRate{25, 1};
  item.info.pixelFormat = QStringLiteral("yuv420p10le");
  return item;
}

// Appends to a copy of the project and swaps the whole project in. This leaves no undo step, so
// tests can count history steps from 0 after calling it.
void putMedia(MainWindow& window, const std::vector<MediaItem>& items) {
  Project project = window.document()->project();
  for (const MediaItem& item : items) project.media.push_back(item);
  window.document()->replaceProject(project, QString());
}

// Looks the item up anew at each call, so a check after openProject sees the reopened project.
// Callers dereference the result at once, so the id must be in the project.
const MediaItem* mediaOf(MainWindow& window, const QString& id) {
  return window.document()->project().findMedia(id);
}

// Three items separate the two conditions for the HDR mark: "a" is a 10-bit PQ file, "b" is 10-bit
// but BT.709, and "c" is the same file as "a" with an 8-bit format stored. As "a" and "c" share a
// file, only the stored pixel format can explain their different results.
TEST_F(WindowMedia, TenBitPqIsMarkedHdrAfterOpeningAndBt709IsNot) {
  const QString pq = test::media::hdrPq();
  const QString sdr = test::media::freshPath(QStringLiteral("ten_bit_709.mp4"));
  ASSERT_FALSE(pq.isEmpty());
  // Ten small frames (0.4 s at 25 fps) in real 10-bit HEVC, with primaries, transfer and matrix
  // all tagged bt709. Bit depth alone must therefore not be enough for the HDR mark.
  ASSERT_TRUE(test::runFfmpeg({"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x64:rate=25", "-t", "0.4",
                               "-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt709", "-color_trc",
                               "bt709", "-colorspace", "bt709", "-x265-params", "log-level=error", sdr}));
  MainWindow window;
  MediaItem eightBit = videoItemAt(QStringLiteral("c"), pq);
  eightBit.info.pixelFormat = QStringLiteral("yuv420p");  // not 10-bit as stored: never probed
  putMedia(window, {videoItemAt(QStringLiteral("a"), pq), videoItemAt(QStringLiteral("b"), sdr), eightBit});
  // A project written before HDR was recognised: saved, then opened again.
  const QString folder = test::media::freshPath(QStringLiteral("hdr_project"));
  QDir().mkpath(folder);
  ASSERT_TRUE(window.saveProjectTo(folder));
  // The marks are expected from opening: putMedia stored the items with the hdr field untouched,
  // and the checks below read the project as loaded back from the folder.
  ASSERT_TRUE(window.openProject(folder));
  EXPECT_TRUE(mediaOf(window, QStringLiteral("a"))->info.hdr);
  EXPECT_FALSE(mediaOf(window, QStringLiteral("b"))->info.hdr);
  EXPECT_FALSE(mediaOf(window, QStringLiteral("c"))->info.hdr);
  EXPECT_TRUE(window.checkHdrMedia().isEmpty());  // nothing left to mark
}

TEST_F(WindowMedia, OpeningAProjectWithMissingMediaOffersToRelinkIt) {
  const QString folder = test::media::freshPath(QStringLiteral("missing_project"));
  QDir().mkpath(folder);
  {
    // This window lives only long enough to write a project whose media file was never created. It
    // is destroyed before the second window opens the folder.
    MainWindow window;
    putMedia(window, {videoItemAt(QStringLiteral("gone"), folder + QStringLiteral("/gone.mp4"))});
    ASSERT_TRUE(window.saveProjectTo(folder));
  }
  MainWindow window;
  QString shown;
  // Polls every 10 ms until the active modal widget is the missing media dialog, then notes its
  // title and rejects it. The function reschedules itself and captures by reference, so it and
  // "shown" must outlive the pending timer.
  std::function<void()> closeTheDialog = [&]() {
    if (auto* dialog = qobject_cast<MissingMediaDialog*>(QApplication::activeModalWidget())) {
      shown = dialog->windowTitle();
      dialog->reject();
    } else {
      QTimer::singleShot(10, closeTheDialog);
    }
  };
  // Queued before openProject, because a modal dialog run inside that call would block the test
  // and nothing after it could close the dialog.
  QTimer::singleShot(0, closeTheDialog);
  ASSERT_TRUE(window.openProject(folder));
  // Covers both orders: the dialog may have come and gone during openProject, or it may open only
  // now, while this wait runs the event loop.
  EXPECT_TRUE(test::waitFor([&] { return !shown.isEmpty(); }, 10000));
  EXPECT_EQ(shown, QStringLiteral("Missing Media"));
  EXPECT_EQ(window.document()->project().media.size(), 1u);  // nothing changed by looking
}

// Four proxy paths, one per case: directly in the folder, in a subfolder, outside it, and a link
// in the folder to the outside file. Only the first file may be deleted, yet all four items must
// forget their proxy.
TEST_F(WindowMedia, DeletingProxiesRemovesOnlyProxyFilesDirectlyInTheProxyFolder) {
  MainWindow window;
  const QString folder = window.findChild<ProxyManager*>()->proxyFolder();
  QDir().mkpath(folder + QStringLiteral("/sub"));
  const QString outside = test::media::freshPath(QStringLiteral("y_720p.mp4"));
  // The upper-case extension is deliberate: this file must be deleted, so matching proxy names may
  // not depend on case.
  const QString inside = folder + QStringLiteral("/x_720p.MP4");
  const QString nested = folder + QStringLiteral("/sub/z_720p.mp4");
  const QString link = folder + QStringLiteral("/w_720p.mp4");
  for (const QString& path : {outside, inside, nested}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("proxy");
  }
  // QFile::link fails when the name is already taken, so a link left by an earlier run has to go
  // first.
  QFile::remove(link);
  ASSERT_TRUE(QFile::link(outside, link));
  std::vector<MediaItem> items;
  const QStringList paths = {inside, nested, outside, link};
  for (int i = 0; i < paths.size(); ++i) {
    MediaItem item = videoItemAt(QStringLiteral("m%1").arg(i), QStringLiteral("/media/m.mp4"));
    item.proxyPath = paths[i];
    item.proxyHeight = 720;
    items.push_back(item);
  }
  putMedia(window, items);
  // Emits the bin's own signal, so the window's connection is tested along with the deletion. The
  // unknown id must not keep the four real ones from being handled.
  Q_EMIT window.mediaBin()->proxyDeleteRequested({"m0", "m1", "m2", "m3", "unknown"});
  EXPECT_FALSE(QFile::exists(inside));
  EXPECT_TRUE(QFile::exists(nested));
  EXPECT_TRUE(QFile::exists(outside));
  // Asks about the link itself. QFile::exists would follow it and report on the outside file
  // instead.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  for (const MediaItem& item : window.document()->project().media) {
    EXPECT_TRUE(item.proxyPath.isEmpty()) << item.id.toStdString();
    EXPECT_EQ(item.proxyHeight, 0);
  }
  QFile::remove(link);
}

TEST_F(WindowMedia, EmptyingTheProxiesRemovesTheFilesInTheFolderButNothingALinkPointsAt) {
  MainWindow window;
  const SettingsHost host = window.makeSettingsHost();
  QStringList folders;
  for (const CacheKind& kind : host.cacheKinds) folders.append(kind.folder);
  // The order matters as well as the names: the proxies are cleared below through index 2.
  EXPECT_EQ(folders, (QStringList{"thumbnails", "waveforms", "proxies", "render"}));
  const QString folder = window.findChild<ProxyManager*>()->proxyFolder();
  QDir().mkpath(folder + QStringLiteral("/keep"));
  const QString target = test::media::freshPath(QStringLiteral("linked_target.mp4"));
  // One file for each case: a plain proxy, a dot file that a default directory listing would leave
  // out on Unix, a file in a subfolder, and a link target outside the folder. The first two must
  // go and the last two must stay.
  for (const QString& path : QStringList{folder + QStringLiteral("/a_540p.mp4"), folder + QStringLiteral("/.hidden"),
                              folder + QStringLiteral("/keep/b_540p.mp4"), target}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  QFile::remove(folder + QStringLiteral("/link.mp4"));
  ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/link.mp4")));
  host.cacheKinds[2].clear();
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a_540p.mp4")));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/.hidden")));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/keep/b_540p.mp4")));
  // Only the target's survival is checked. Whether clearing removes the link itself is left open,
  // and the removal below simply does nothing if it is already gone.
  EXPECT_TRUE(QFile::exists(target));
  QFile::remove(folder + QStringLiteral("/link.mp4"));
}

TEST_F(WindowMedia, RefusedProxyRequestsReportTheFirstAndCountTheRest) {
  MainWindow window;
  MediaItem missing = videoItemAt(QStringLiteral("gone"), QStringLiteral("/nowhere/a.mp4"));
  missing.missing = true;
  // A copy that differs only in its id, so both items are refused for the same reason.
  MediaItem missing2 = missing;
  missing2.id = QStringLiteral("gone2");
  putMedia(window, {missing, missing2});
  window.createProxies({QStringLiteral("gone"), QStringLiteral("gone2"), QStringLiteral("unknown")}, 540);
  const QString text = window.statusBar()->currentMessage();
  // Two refusals give one reported message plus "+1 more". The unknown id is not counted, or the
  // suffix would read "+2 more".
  EXPECT_TRUE(text.endsWith(QStringLiteral(" (+1 more)"))) << text.toStdString();
  // The suffix must follow a real message; an empty first reason would leave the text starting
  // with the count.
  EXPECT_FALSE(text.startsWith(QStringLiteral(" (+")));
}

TEST_F(WindowMedia, APictureSequenceComesInAsOneItemAndAPictureAloneDoesNot) {
  MainWindow window;
  const QString first = test::media::pictureSequence(QStringLiteral("window_sequence"), 50);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_TRUE(window.finishImageSequenceImport(first, FrameRate{25, 1}));
  ASSERT_EQ(window.document()->project().media.size(), 1u);
  EXPECT_TRUE(window.document()->project().media.front().imageSequence);
  // 50 pictures at 25 fps last 50 / 25 = 2 seconds, hence "0:02.00".
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("50 pictures imported as one video: 0:02.00 long at 25 fps."));
  EXPECT_EQ(window.document()->history().index(), 0);  // not an undo step

  // Set up just before the import that must fail, so the prompt it records can only come from that
  // call.
  ScriptedPrompts prompts;
  EXPECT_FALSE(window.finishImageSequenceImport(test::media::pngAlpha(), FrameRate{25, 1}));
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().front().headline, QStringLiteral("That is not an image sequence"));
  EXPECT_EQ(window.document()->project().media.size(), 1u);
}

TEST_F(WindowMedia, MediaDialogEntryPointsOpenNothingWhenThereIsNothingToDo) {
  MainWindow window;
  MediaItem still = videoItemAt(QStringLiteral("still"), test::media::pngAlpha());
  // Only the type is changed. The item still says it has video, so the type must be what rules out
  // choosing a part.
  still.info.type = MediaType::Image;
  putMedia(window, {still});
  // A still and an unknown id have no part to choose: no dialog, nothing placed.
  Q_EMIT window.mediaBin()->partRequested(QStringLiteral("still"));
  window.choosePart(QStringLiteral("unknown"));
  EXPECT_EQ(window.document()->history().index(), 0);
  // Nothing missing: the relink command says so.
  EXPECT_FALSE(window.showMissingMedia());
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("All project media is online."));
  window.action(QStringLiteral("file.relink"))->trigger();
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("All project media is online."));
}

TEST_F(WindowMedia, APartGoesOnTheTimelineAtThePlayheadWithItsOwnLength) {
  MainWindow window;
  const QString file = test::media::h264Aac();
  ASSERT_FALSE(file.isEmpty());
  MediaItem item = videoItemAt(QStringLiteral("v"), file);
  item.info.hasAudio = true;
  item.info.durationUs = 3000000;
  putMedia(window, {item});
  window.seek(12);
  // The last two arguments are the start and end of the part in the source, in microseconds:
  // second 1 to second 2 of a three-second file.
  window.addPartAtPlayhead(QStringLiteral("v"), 1000000, 2000000);
  const Sequence& sequence = window.document()->sequence();
  ASSERT_EQ(sequence.videoTracks.front().clips.size(), 1u);
  const Clip& clip = sequence.videoTracks.front().clips.front();
  EXPECT_EQ(clip.start, 12);
  // The length is counted in the sequence's frames, not the file's 25 fps: one second in a 30 fps
  // sequence would be 30 frames.
  EXPECT_EQ(clip.duration, microsecondsToFrames(sequence.frameRate, 1000000));
  // Less than nothing is never placed.
  window.addPartAtPlayhead(QStringLiteral("v"), -5, 10);
  window.addPartAtPlayhead(QStringLiteral("v"), 100, 100);
  // Just the one good part made an undo step. The negative start and the empty range 100 to 100
  // added none, and neither did putMedia.
  EXPECT_EQ(window.document()->history().index(), 1);
}

// --- Command search content ---

std::vector<CommandSearch::Entry> searchEntries(MainWindow& window) {
  window.action(QStringLiteral("help.findCommand"))->trigger();
  auto* search = window.findChild<CommandSearch*>(QStringLiteral("commandSearch"));
  // Copies the entries before the search is closed, so the caller's list does not depend on the
  // widget. If no search was found the list is empty and the caller's counts fail.
  std::vector<CommandSearch::Entry> entries = search ? search->entries() : std::vector<CommandSearch::Entry>();
  if (search) search->close();
  return entries;
}

TEST_F(WindowMedia, TheSearchFindsEffectsTransitionsTitlesElementsAndSounds) {
  MainWindow window;
  window.show();
  const std::vector<CommandSearch::Entry> entries = searchEntries(window);
  int transitions = 0, keying = 0, looks = 0, titles = 0, elements = 0, sounds = 0;
  for (const CommandSearch::Entry& entry : entries) {
    // Entries with an action are skipped. Those left have no action to trigger, so each must bring
    // its own run function.
    if (entry.action) continue;
    EXPECT_TRUE(bool(entry.run)) << entry.label.toStdString();
    if (entry.path.startsWith(QStringLiteral("Transitions \u203a "))) ++transitions;
    if (entry.path == QStringLiteral("Effects \u203a Keying")) {
      ++keying;
      EXPECT_EQ(entry.keywords, QStringLiteral("green screen greenscreen background"));
    }
    if (entry.path == QStringLiteral("Effects \u203a Looks")) {
      ++looks;
      EXPECT_EQ(entry.keywords, QStringLiteral("filter filters"));
    }
    if (entry.path.startsWith(QStringLiteral("Titles \u203a "))) ++titles;
    if (entry.path.startsWith(QStringLiteral("Elements \u203a "))) ++elements;
    if (entry.path.startsWith(QStringLiteral("Sounds \u203a ")) || entry.path.startsWith(QStringLiteral("Music \u203a ")))
      ++sounds;
  }
  // This count and the one for sounds and music together are exact, so adding or removing a
  // catalogue entry means changing the number here. The other groups only need to be present.
  EXPECT_EQ(transitions, 70);
  EXPECT_GT(keying, 0);
  EXPECT_GT(looks, 0);
  EXPECT_GT(titles, 0);
  EXPECT_GT(elements, 0);
  EXPECT_EQ(sounds, 104);
  // No inspector rows while the inspector shows no clip.
  for (const CommandSearch::Entry& entry : entries) EXPECT_FALSE(entry.path.startsWith(QStringLiteral("Inspector")));
}

TEST_F(WindowMedia, ATitleEntryRunAfterMovingThePlayheadAddsTheTitleThere) {
  MainWindow window;
  window.show();
  window.action(QStringLiteral("help.findCommand"))->trigger();
  auto* search = window.findChild<CommandSearch*>(QStringLiteral("commandSearch"));
  ASSERT_NE(search, nullptr);
  const CommandSearch::Entry* title = nullptr;
  for (const CommandSearch::Entry& entry : search->entries())
    if (!entry.action && entry.path.startsWith(QStringLiteral("Titles \u203a "))) {
      title = &entry;
      break;
    }
  ASSERT_NE(title, nullptr);
  // "title" points into the search's own list, so the function is copied out before the search
  // closes.
  const std::function<void()> run = title->run;
  search->close();
  // The playhead moves after the entry was listed. A clip at frame 45 shows that the entry reads
  // the position when it runs, not when the list was built.
  window.seek(45);
  run();
  bool found = false;
  for (const Track& track : window.document()->sequence().videoTracks)
    for (const Clip& clip : track.clips) found = found || clip.start == 45;
  EXPECT_TRUE(found);
}

// --- Help ---

TEST_F(WindowMedia, TheTourIsOfferedOnceAfterStartAndFromHelp) {
  {
    MainWindow window;
    window.show();
    window.offerFirstVideoTour();
    QWidget* card = window.findChild<QWidget*>(QStringLiteral("tutorialCard"));
    ASSERT_NE(card, nullptr);
    // The card already exists but stays hidden for a while after the call. This first wait checks
    // that it does not come early, the next that it comes at all.
    QTest::qWait(800);
    EXPECT_FALSE(card->isVisible());  // not before its time
    ASSERT_TRUE(waitFor([&] { return card->isVisible(); }, 3000));
    EXPECT_TRUE(tutorialWasOffered());
    EXPECT_EQ(window.tutorial()->state(), TutorialState::Offer);
  }
  {
    // Offered once: a later start stays quiet, and Help still offers it.
    MainWindow window;
    window.show();
    window.offerFirstVideoTour();
    // Waits well past the 800 ms at which the first window's card was still hidden, so a late
    // offer would have time to show. The first window left the tour marked as offered, and that
    // mark must hold across windows.
    QTest::qWait(1800);
    EXPECT_EQ(window.tutorial()->state(), TutorialState::Idle);
    window.action(QStringLiteral("help.tutorial"))->trigger();
    EXPECT_EQ(window.tutorial()->state(), TutorialState::Offer);
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("tutorialCard"))->isVisible());
  }
}

TEST_F(WindowMedia, NoTourIsOfferedOverADialogAndNothingIsMarked) {
  MainWindow window;
  window.show();
  QDialog dialog(&window);
  dialog.setModal(true);
  // Shown with show() rather than exec(), which would block here. The dialog must be up before the
  // tour is requested.
  dialog.show();
  window.offerFirstVideoTour();
  QTest::qWait(1800);
  EXPECT_EQ(window.tutorial()->state(), TutorialState::Idle);
  // A null value means the key was never written, so an offer held back by a dialog does not use
  // up the single one.
  EXPECT_TRUE(QSettings().value(QStringLiteral("tutorial/offered")).isNull());
}

// The history runs from newest to oldest, and the first entry not above the running version wins.
// For 1.4.3 both 1.5.0 and 1.4.6 are too new, which leaves 1.4.0; for 1.3 all three are, and the
// result is empty.
TEST(WhatsNew, ShowsTheFirstReleaseNotNewerThanTheRunningOne) {
  const QStringList history = {"1.5.0", "1.4.6", "1.4.0"};
  EXPECT_EQ(MainWindow::whatsNewVersion(history, QStringLiteral("1.4.6")), QStringLiteral("1.4.6"));
  EXPECT_EQ(MainWindow::whatsNewVersion(history, QStringLiteral("1.4.3")), QStringLiteral("1.4.0"));
  EXPECT_EQ(MainWindow::whatsNewVersion(history, QStringLiteral("1.3")), QString());
  EXPECT_EQ(MainWindow::whatsNewVersion(history, QStringLiteral("2.0.0")), QStringLiteral("1.5.0"));
}

// --- Keys of focused controls ---

TEST_F(WindowMedia, FocusedControlsKeepTheirOwnKeysFromTheWindowShortcuts) {
  // One key press with the expected answer of controlUsesKey for a slider and for a list. The
  // label is asked about the same keys and must claim none.
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool slider, list;
  };
  // Modifiers count: Shift+Up stays with the control, while Alt+Left goes to the window although
  // plain Left does not. Space, K and Escape are left to the window by both controls.
  const Row rows[] = {{Qt::Key_Left, Qt::NoModifier, true, true},    {Qt::Key_Up, Qt::ShiftModifier, true, true},
                      {Qt::Key_Space, Qt::NoModifier, false, false},  {Qt::Key_Home, Qt::NoModifier, true, true},
                      {Qt::Key_Left, Qt::AltModifier, false, false}, {Qt::Key_K, Qt::NoModifier, false, false},
                      {Qt::Key_Escape, Qt::NoModifier, false, false}};
  QSlider slider;
  QLabel label;
  QListWidget listWidget;
  for (const Row& row : rows) {
    EXPECT_EQ(controlUsesKey(&slider, row.key, row.modifiers), row.slider) << row.key;
    EXPECT_EQ(controlUsesKey(&listWidget, row.key, row.modifiers), row.list) << row.key;
    EXPECT_FALSE(controlUsesKey(&label, row.key, row.modifiers));
  }

  // In the real window: Right moves the focused slider, not the playhead; on the window it steps.
  MainWindow window;
  // Horizontal and starting at 0, so one press of Right moves it by Qt's default single step, to
  // 1.
  auto* probe = new QSlider(Qt::Horizontal, window.statusBar());
  probe->setRange(0, 100);
  window.statusBar()->addWidget(probe);
  window.show();
  QApplication::setActiveWindow(&window);
  // A widget gets keyboard focus only in the active window, so activation has to be confirmed
  // before setFocus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  probe->setFocus();
  ASSERT_TRUE(waitFor([&] { return probe->hasFocus(); }, 2000));
  const qint64 before = window.playheadFrame();
  QTest::keyClick(probe, Qt::Key_Right);
  EXPECT_EQ(probe->value(), 1);
  // Both checks are needed: the slider's value shows that the key arrived, and the unchanged
  // playhead that the window's shortcut did not act on it too.
  EXPECT_EQ(window.playheadFrame(), before);
}

}  // namespace
}  // namespace kd
