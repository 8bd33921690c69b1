// The clip clipboard and the keyboard clip edits of the main window: what each command changes, the
// one undo step it makes (or none), and what the status bar says for how long.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "main_window_commands_support.h"
#include "model/ops/linked_clips.h"
#include "playback/playback_controller.h"
#include "ui/timeline/timeline_view.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using namespace kd::test;

// Each test puts clips straight onto the timeline, sets the selection and runs commands by their
// action id, then compares the clips, the number of undo steps and the status text with its
// display time. The clipboard belongs to the window and not to the document, so it outlives a
// change of project, which the test of absent media relies on. Linked clips carry the same link
// id, and several commands must treat such a pair as one although just one half is selected.
// Refused commands are checked as closely as successful ones: they explain themselves or stay
// silent, and add no step.
class ClipboardCommands : public WindowTest {
 protected:
  // The window is built but not shown; commands run through their actions without that. The nudge
  // test, which sends real key presses, shows it itself.
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
  }
  ProjectDocument* document() { return window->document(); }
  const Sequence& sequence() { return document()->sequence(); }
  int clipCount() { return sequence().clipCount(); }
  // Goes through the same action as the menu and the shortcut. The id must exist, as the result is
  // used unchecked.
  void trigger(const char* id) { window->action(QString::fromLatin1(id))->trigger(); }

  std::unique_ptr<MainWindow> window;
};

TEST_F(ClipboardCommands, CopyingAClipWithItsSoundCountsBothAndPastesThemLinkedAnew) {
  // Picture and sound share a link id, which is what makes them a pair.
  Clip picture = mediaClip(QStringLiteral("m1"), 10, 50, QStringLiteral("link-a"));
  Clip sound = mediaClip(QStringLiteral("m1"), 10, 50, QStringLiteral("link-a"));
  placeClips(document(), {{0, 0, picture}, {1, 0, sound}}, {videoItem(QStringLiteral("m1"))});
  // Just the picture is selected; the count of two below comes from following the link.
  document()->setSelection({picture.id});
  // With nothing copied yet, the paste command is switched off.
  EXPECT_FALSE(window->action(QStringLiteral("edit.paste"))->isEnabled());

  trigger("edit.copy");
  EXPECT_EQ(statusText(*window), QStringLiteral("2 clips copied. Ctrl+V pastes them at the playhead."));
  EXPECT_EQ(statusTimeMs(*window), 4000);
  EXPECT_EQ(window->clipboard().clips.size(), 2u);
  EXPECT_TRUE(window->action(QStringLiteral("edit.paste"))->isEnabled());
  EXPECT_EQ(steps(*window), 0);

  // A 50 frame pair pasted at 200 ends at 250, where the playhead is expected at the end.
  window->seek(200);
  trigger("edit.paste");
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Paste"));
  ASSERT_EQ(document()->selection().size(), 2);
  // Takes the link id of the first pasted clip, so the second one can be compared with it.
  QString newLink;
  for (const QString& id : document()->selection()) {
    const Clip* clip = sequence().findClip(id);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->start, 200);
    EXPECT_FALSE(clip->linkId.isEmpty());
    // A reused id would tie the pasted pair to the original pair as well.
    EXPECT_NE(clip->linkId, QStringLiteral("link-a"));
    if (newLink.isEmpty()) newLink = clip->linkId;
    EXPECT_EQ(clip->linkId, newLink);
  }
  // The playhead ends where the pasted material ends.
  EXPECT_EQ(window->playheadFrame(), 250);
}

TEST_F(ClipboardCommands, NothingToCopyKeepsTheClipboardAndSaysNothing) {
  Clip clip = mediaClip(QStringLiteral("m1"), 0, 30);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({clip.id});
  trigger("edit.copy");
  // Removes the text of the first copy, so an empty status bar afterwards shows that the next two
  // commands said nothing.
  window->statusBar()->clearMessage();
  // An id that belongs to no clip: something is selected, yet there is nothing to copy or cut.
  document()->setSelection({QStringLiteral("a-transition-id")});
  trigger("edit.copy");
  trigger("edit.cut");
  EXPECT_EQ(statusText(*window), QString());
  ASSERT_EQ(window->clipboard().clips.size(), 1u);
  // The clip from the first copy is still there, so an empty copy does not wipe the clipboard.
  EXPECT_EQ(window->clipboard().clips.front().clip.id, clip.id);
  EXPECT_EQ(clipCount(), 1);
  EXPECT_EQ(steps(*window), 0);
}

// Cut copies a clip with its linked partner; it must remove the partner too, or a paste would
// leave two copies of the sound.
TEST_F(ClipboardCommands, CutRemovesExactlyWhatItCopiedSoAPasteBringsBackOneOfEach) {
  Clip picture = mediaClip(QStringLiteral("m1"), 0, 40, QStringLiteral("link-a"));
  Clip sound = mediaClip(QStringLiteral("m1"), 0, 40, QStringLiteral("link-a"));
  // An unlinked clip of the same media, which shows that the cut follows links and not the media.
  Clip other = mediaClip(QStringLiteral("m1"), 100, 40);
  placeClips(document(), {{0, 0, picture}, {1, 0, sound}, {0, 0, other}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({picture.id});

  trigger("edit.cut");
  // The pair leaves in one step, so a single undo is enough for both halves.
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(sequence().findClip(picture.id), nullptr);
  EXPECT_EQ(sequence().findClip(sound.id), nullptr);
  EXPECT_NE(sequence().findClip(other.id), nullptr);
  EXPECT_EQ(statusText(*window), QString());

  window->seek(300);
  trigger("edit.paste");
  // The untouched clip plus one picture and one sound. A sound left behind by the cut would make
  // it four.
  EXPECT_EQ(clipCount(), 3);
  EXPECT_EQ(sequence().audioTracks.front().clips.size(), 1u);
}

TEST_F(ClipboardCommands, PasteNamesMediaTheProjectLacks) {
  Clip a = mediaClip(QStringLiteral("m1"), 0, 30);
  Clip b = mediaClip(QStringLiteral("m2"), 30, 30);
  placeClips(document(), {{0, 0, a}, {0, 0, b}}, {videoItem(QStringLiteral("m1")), videoItem(QStringLiteral("m2"))});
  document()->setSelection({a.id, b.id});
  trigger("edit.copy");

  // Knows m1 but not m2, so one of the two copied clips can be pasted and the other has to be
  // named.
  Project other;
  other.media.push_back(videoItem(QStringLiteral("m1")));
  document()->replaceProject(other, QString());
  trigger("edit.paste");
  EXPECT_EQ(clipCount(), 1);
  EXPECT_EQ(statusText(*window), QStringLiteral("Pasted without the clips of m2.mp4: it is not in this project. "
                                                "Import it to paste them too."));
  EXPECT_EQ(statusTimeMs(*window), 8000);

  // With no media at all nothing can be pasted. The message then names both files, and no step is
  // made.
  document()->replaceProject(Project(), QString());
  trigger("edit.paste");
  EXPECT_EQ(clipCount(), 0);
  EXPECT_EQ(steps(*window), 0);
  EXPECT_EQ(statusText(*window), QStringLiteral("Nothing pasted: m1.mp4, m2.mp4 are not in this project. Import "
                                                "them, then paste again."));
}

TEST_F(ClipboardCommands, DuplicatePutsTheCopiesWhereTheSelectionEnds) {
  Clip a = mediaClip(QStringLiteral("m1"), 100, 50);
  Clip b = mediaClip(QStringLiteral("m1"), 150, 100);
  placeClips(document(), {{0, 0, a}, {0, 0, b}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({a.id, b.id});
  trigger("edit.duplicate");
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Duplicate"));
  ASSERT_EQ(document()->selection().size(), 2);
  // A start value far beyond any frame used here, so the first clip of the selection replaces it.
  qint64 earliest = 1 << 30;
  for (const QString& id : document()->selection()) earliest = std::min(earliest, sequence().findClip(id)->start);
  // The selection runs from 100 to 250, so the first copy starts at 250. The new selection holds
  // the copies, not the originals.
  EXPECT_EQ(earliest, 250);
  // Duplicating does not go through the clipboard, so what the user copied earlier would be kept.
  EXPECT_TRUE(window->clipboard().clips.empty());
}

TEST_F(ClipboardCommands, ThreeNudgeKeysAreOneUndoStepAndNoRoomPushesNothing) {
  Clip clip = mediaClip(QStringLiteral("m1"), 0, 30);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({clip.id});
  window->show();
  window->activateWindow();
  // Shortcuts reach the window when it is active, so the key presses wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

  // The clip is at frame 0, and one step to the left would put it before the start of the
  // timeline.
  QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(statusText(*window), QStringLiteral("No room: another clip or the start of the timeline is in the way."));
  EXPECT_EQ(statusTimeMs(*window), 3000);
  EXPECT_EQ(steps(*window), 0);

  // Three presses in a row move the clip to frame 3 but are merged into one step, and a single
  // undo brings it back to 0.
  for (int press = 0; press < 3; ++press) QTest::keyClick(window.get(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(sequence().findClip(clip.id)->start, 3);
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Nudge"));
  document()->undo();
  EXPECT_EQ(sequence().findClip(clip.id)->start, 0);
}

TEST_F(ClipboardCommands, NudgeRefusesALinkedClipOnALockedTrack) {
  Clip picture = mediaClip(QStringLiteral("m1"), 10, 30, QStringLiteral("link-a"));
  Clip sound = mediaClip(QStringLiteral("m1"), 10, 30, QStringLiteral("link-a"));
  placeClips(document(), {{0, 0, picture}, {1, 0, sound}}, {videoItem(QStringLiteral("m1"))});
  // Returning true tells the document that the sequence changed. Locking is an edit of its own
  // here, so the test looks at the clip's position instead of counting steps.
  ASSERT_TRUE(document()->edit(QStringLiteral("Lock"), [](Sequence& s) {
    s.audioTracks.front().locked = true;
    return true;
  }));
  document()->setSelection({picture.id});
  // Called directly, so the window need not be shown or active.
  window->nudgeClips(1);
  EXPECT_EQ(statusText(*window), QStringLiteral("Track A1 is locked."));
  // The whole move is refused: shifting the picture alone would put it out of step with its locked
  // sound.
  EXPECT_EQ(sequence().findClip(picture.id)->start, 10);
}

TEST_F(ClipboardCommands, TrimToThePlayheadCutsTheClipsUnderItOrSaysWhy) {
  Clip a = mediaClip(QStringLiteral("m1"), 0, 100);
  Clip b = mediaClip(QStringLiteral("m1"), 20, 100);
  placeClips(document(), {{0, 0, a}, {0, 1, b}}, {videoItem(QStringLiteral("m1"))});
  // Set explicitly so that the result does not depend on a stored preference; with gaps left open,
  // the trimmed clips begin at the playhead.
  QSettings().setValue(QStringLiteral("timeline/closeGaps"), false);

  // The first clip starts exactly at 0. A playhead on that edge does not count as under it, since
  // there is nothing to trim off.
  window->seek(0);
  trigger("timeline.trimStart");
  EXPECT_EQ(steps(*window), 0);
  EXPECT_EQ(statusText(*window), QStringLiteral("No clip under the playhead."));

  // Frame 50 is inside both clips, 0 to 100 and 20 to 120. With nothing selected both are trimmed,
  // and they become the selection.
  window->seek(50);
  trigger("timeline.trimStart");
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Trim Start to Playhead"));
  ASSERT_EQ(document()->selection().size(), 2);
  for (const QString& id : document()->selection()) EXPECT_EQ(sequence().findClip(id)->start, 50);

  // Both selected clips now start at 50, so frame 10 lies outside them. Because there is a
  // selection, the message speaks of it and not of the playhead alone.
  window->seek(10);
  trigger("timeline.trimEnd");
  EXPECT_EQ(statusText(*window), QStringLiteral("The playhead is not inside the selected clips."));
  EXPECT_EQ(statusTimeMs(*window), 4000);
}

TEST_F(ClipboardCommands, SlipAndSlideRefusalsSayWhy) {
  // Built by hand because a title has no media behind it, and so no recording that could be
  // slipped.
  Clip title;
  title.id = newId();
  title.kind = ClipKind::Text;
  title.start = 0;
  title.duration = 30;
  Clip a = mediaClip(QStringLiteral("m1"), 100, 30);
  placeClips(document(), {{0, 0, title}, {0, 1, a}}, {videoItem(QStringLiteral("m1"))});

  document()->setSelection({title.id});
  trigger("timeline.slipLater");
  EXPECT_EQ(statusText(*window),
            QStringLiteral("Nothing to slip: the recording ends here, or the clip is a photo or a title."));

  ScriptedPrompts prompts;
  // Sliding works on one clip. Two selected clips bring up a prompt instead of a status text.
  document()->setSelection({title.id, a.id});
  trigger("timeline.slideRight");
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().front().objectName, QStringLiteral("selectFirst"));
  EXPECT_EQ(prompts.prompts().front().detail,
            QStringLiteral("Select one clip to slide. Click it on the timeline, then choose the command again."));

  document()->setSelection({a.id});
  trigger("timeline.slideRight");
  // Still the one prompt from before: with a single clip selected, the refusal goes to the status
  // bar.
  EXPECT_EQ(prompts.prompts().size(), 1);
  // The clip stands alone on its track from 100 to 130, so it has no neighbour on either side to
  // give or take frames.
  EXPECT_EQ(statusText(*window), QStringLiteral("No room to slide: the clip needs a clip touching it on both sides, "
                                                "and they need recording left."));
  EXPECT_EQ(statusTimeMs(*window), 5000);
  EXPECT_EQ(steps(*window), 0);
}

TEST_F(ClipboardCommands, TheTimelineAsksToPasteAtAFrame) {
  Clip clip = mediaClip(QStringLiteral("m1"), 0, 30);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({clip.id});
  trigger("edit.copy");
  // The frame comes with the signal. The test does not move the playhead to 90, so landing there
  // shows that the request's frame is used.
  Q_EMIT window->timelineView()->pasteRequested(90);
  ASSERT_EQ(document()->selection().size(), 1);
  EXPECT_EQ(sequence().findClip(*document()->selection().begin())->start, 90);
}

}  // namespace
}  // namespace kd
