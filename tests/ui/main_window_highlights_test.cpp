// Auto Highlights from the Timeline menu of the real window: the dialog, the run behind its progress
// dialog, the one undo step with its selection, playhead and music, and the failures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "main_window_commands_support.h"
#include "model/ops/place_media.h"
#include "playback/playback_controller.h"
#include "smart/highlight_clips.h"
#include "smart/smart_media.h"

namespace kd {
namespace {

using namespace kd::test;

// Each test gets a fresh window, held by a pointer so that a test can also destroy it before
// teardown. The window is built after the base SetUp() has run.
class AutoHighlights : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
  }
  ProjectDocument* document() { return window->document(); }
  // The three burst clips one after another on V1/A1, and the clicks in the library.
  void placeBursts() {
    // Changes a copy and hands it back with replaceProject(), which leaves no undo step. The tests
    // count steps afterwards and rely on starting from 0.
    Project project = document()->project();
    project.sequence.frameRate = {25, 1};
    // placeMedia() below is given index 0 for both tracks, so each kind needs at least one.
    if (project.sequence.videoTracks.empty()) project.sequence.addTrack(TrackKind::Video);
    if (project.sequence.audioTracks.empty()) project.sequence.addTrack(TrackKind::Audio);
    for (int n = 0; n < 3; ++n) {
      project.media.push_back(probedMedia(burstClipMp4(n), QStringLiteral("burst%1").arg(n)));
      // The start is the current end of the sequence, which grows with each clip: the first lands
      // at 0, the next where it ends. A failing ASSERT here leaves only this helper, not the test
      // that called it.
      ASSERT_FALSE(
          ops::placeMedia(project.sequence, project.media.back(), project.sequence.duration(), 0, 0, nullptr).isEmpty());
    }
    // Added to the library but not placed, so it can be offered as music without being part of the
    // timeline.
    project.media.push_back(probedMedia(clicksWav(), QStringLiteral("clicks")));
    document()->replaceProject(project, QString());
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(AutoHighlights, FromTheMenuToOneCompoundOverMusic) {
  placeBursts();
  const Sequence before = document()->sequence();
  const qint64 oldEnd = before.duration();
  QAction* command = window->action(QStringLiteral("timeline.autoHighlights"));
  ASSERT_NE(command, nullptr);
  bool inMenu = false;
  for (const QMenu* menu : window->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("&Timeline") && menu->actions().contains(command)) inMenu = true;
  EXPECT_TRUE(inMenu);

  // trigger() blocks while the dialog is open, so the checks are queued first and run inside the
  // dialog's own event loop.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* length = dialog->findChild<QComboBox*>(QStringLiteral("highlightLength"));
    auto* music = dialog->findChild<QComboBox*>(QStringLiteral("highlightMusic"));
    ASSERT_TRUE(length && music);
    EXPECT_EQ(length->count(), 5);
    EXPECT_EQ(length->currentData().toInt(), 30);
    ASSERT_EQ(music->count(), 2);  // "No music" and the clicks; the videos' sound is not offered
    EXPECT_EQ(music->currentText(), QStringLiteral("No music"));
    music->setCurrentIndex(1);
    // Nothing is selected after placeBursts(), so limiting the search to the selection cannot be
    // chosen.
    EXPECT_FALSE(dialog->findChild<QRadioButton*>(QStringLiteral("highlightSelected"))->isEnabled());
    if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty())
      dialog->grab().save(folder + QStringLiteral("/highlights-dialog.png"));
    auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(ok->text(), QStringLiteral("Make Highlights"));
    // Accepting lets the command go on to the analysis. It has finished when trigger() returns, so
    // the checks after it need no waiting.
    ok->click();
  });
  command->trigger();

  // Compound, music and the new audio track have to share one step, or the single undo at the end
  // would leave part of them behind.
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Auto Highlights"));
  const Sequence& after = document()->sequence();
  // Asserted because the next line dereferences begin(), which is not allowed on an empty
  // selection.
  ASSERT_EQ(document()->selection().size(), 1);
  const Clip* compound = after.findClip(*document()->selection().begin());
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(compound->kind, ClipKind::Compound);
  EXPECT_EQ(compound->start, oldEnd);
  EXPECT_EQ(window->playback()->currentFrame, oldEnd);
  const Sequence* inside = after.findCompound(compound->compound);
  ASSERT_NE(inside, nullptr);
  // The number of pieces is read from the compound's first video track and then expected in the
  // status text, so the message must report what was really built.
  const qint64 pieces = qint64(inside->videoTracks[0].clips.size());
  EXPECT_GE(pieces, 3);
  EXPECT_EQ(statusText(*window), QStringLiteral("%1 highlights, 30 s, at the end of the timeline (cut to the music). "
                                                "Double-click to fine-tune.")
                                     .arg(pieces));
  bool musicPlaced = false;
  // The music has to begin with the compound at the old end and may stop earlier, but must not run
  // past it.
  for (const Track& track : after.audioTracks)
    for (const Clip& clip : track.clips)
      if (clip.mediaId == QStringLiteral("clicks")) musicPlaced = clip.start == oldEnd && clip.end() <= compound->end();
  EXPECT_TRUE(musicPlaced);

  // One undo takes the compound, the music and its new track away.
  document()->undo();
  EXPECT_EQ(document()->sequence(), before);
}

TEST_F(AutoHighlights, NothingToLookAtLockedTracksAndCancel) {
  EXPECT_TRUE(window->autoHighlights({}).isEmpty());
  EXPECT_EQ(statusText(*window), QStringLiteral("Put the video clips to look at on the timeline first."));

  placeBursts();
  const Sequence before = document()->sequence();
  // Fires while the outer call below is showing its progress dialog. The inner call must be turned
  // away at once, and cancelling then makes the outer one return empty.
  QTimer::singleShot(0, window.get(), [this] {
    EXPECT_TRUE(window->autoHighlights({}).isEmpty());
    EXPECT_EQ(statusText(*window), QStringLiteral("Wait until the running analysis has finished."));
    window->findChild<QProgressDialog*>(QStringLiteral("autoHighlightsProgress"))->cancel();
  });
  EXPECT_TRUE(window->autoHighlights({}).isEmpty());
  EXPECT_EQ(statusText(*window), QStringLiteral("Auto Highlights cancelled; nothing was changed."));
  EXPECT_EQ(document()->sequence(), before);

  Project project = document()->project();
  // With both tracks of the burst clips locked, the call must fail with its own message and leave
  // no undo step, not even a partial one.
  project.sequence.videoTracks[0].locked = true;
  project.sequence.audioTracks[0].locked = true;
  document()->replaceProject(project, QString());
  EXPECT_TRUE(window->autoHighlights({}).isEmpty());
  EXPECT_EQ(statusText(*window), QStringLiteral("The highlights could not be put together."));
  EXPECT_EQ(steps(*window), 0);
}

// A close during the analysis stops it, applies nothing and closes the window once the run has
// returned (run under the address sanitizer too).
TEST_F(AutoHighlights, ClosingTheWindowDuringTheAnalysisAppliesNothing) {
  placeBursts();
  const Sequence before = document()->sequence();
  window->show();
  BoxAnswerer discard(QStringLiteral("Discard Changes"));
  // The close arrives while autoHighlights() is still on the stack, so the window object has to
  // outlive that call and can only go away after it returns.
  QTimer::singleShot(0, window.get(), [this] { window->close(); });
  EXPECT_TRUE(window->autoHighlights({}).isEmpty());
  EXPECT_EQ(document()->sequence(), before);
  EXPECT_EQ(steps(*window), 0);
  // Hiding may come a little after the call returns, so up to 5 seconds are allowed for it.
  EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }, 5000));
  // Destroys the window inside the test, after the run has returned, so a late access to it would
  // show up here.
  window.reset();
}

}  // namespace
}  // namespace kd
