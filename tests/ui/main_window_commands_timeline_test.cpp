// Adding at the playhead, the speed menu and its commands, and the compound clip commands of the main
// window: each change one undo step with its label, each refusal none, and what the user is told.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "main_window_commands_support.h"
#include "render/titles/title_template_store.h"
#include "ui/kit/prompt_seam.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_view.h"

namespace kd {
namespace {

using namespace kd::test;

// Each test gets a window of its own, so its undo history starts at step 0 and counts such as
// steps() == 1 refer to that test's commands alone. Commands run either through their QAction, as
// a menu would run them, or through the window's own method where the test needs the returned id.
class TimelineCommands : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
  }
  ProjectDocument* document() { return window->document(); }
  // This follows the level being edited: once a compound clip is open it gives the nested
  // sequence, not the outer one. Ask for it again after opening or closing a level.
  const Sequence& sequence() { return document()->sequence(); }
  // The action is used without a null check, so the id must name one that the window has
  // registered.
  void trigger(const char* id) { window->action(QString::fromLatin1(id))->trigger(); }
  // Null unless exactly one id is selected, so assert on it before use. The pointer leads into the
  // live sequence, where tracks hold their clips by value; do not keep it across an edit.
  const Clip* selectedClip() {
    return document()->selection().size() == 1 ? sequence().findClip(*document()->selection().begin()) : nullptr;
  }

  std::unique_ptr<MainWindow> window;
};

// --- Adding at the playhead ---

TEST_F(TimelineCommands, AddTitleOnASequenceWithOnlyV1AddsV2AndATitleThere) {
  // The starting condition that gives the test its meaning: with V1 alone, the title can reach a
  // second track only if the command creates it in the same step.
  ASSERT_EQ(sequence().videoTracks.size(), 1u);
  trigger("timeline.addTitle");
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Add Title"));
  ASSERT_EQ(sequence().videoTracks.size(), 2u);
  ASSERT_EQ(sequence().videoTracks[1].clips.size(), 1u);
  const Clip& title = sequence().videoTracks[1].clips.front();
  EXPECT_EQ(title.kind, ClipKind::Text);
  EXPECT_EQ(title.start, 0);
  // 150 frames are 5 s at the 30 fps these tests count in.
  EXPECT_EQ(title.duration, 150);
  ASSERT_NE(selectedClip(), nullptr);
  EXPECT_EQ(selectedClip()->id, title.id);
  // The style fades in over half a second: the playhead moves to where the title is fully there.
  EXPECT_EQ(window->playheadFrame(), 15);
  // An unknown style is refused with an empty id, and the count stays at the one step made above.
  EXPECT_EQ(window->addTitleAt(QStringLiteral("no-such-style"), 0, -1), QString());
  EXPECT_EQ(steps(*window), 1);
}

TEST_F(TimelineCommands, ATitleSavedAsATemplateIsAddedAgainFromIt) {
  const QString first = window->addTitleAt(QStringLiteral("lower_third"), 0, -1);
  ASSERT_FALSE(first.isEmpty());
  // Copied by value, because adding the second title changes the clip list and could leave a
  // reference into it dangling.
  const Clip original = *sequence().findClip(first);
  TitleTemplateStore* store = TitleTemplateStore::instance();
  ASSERT_NE(store, nullptr);
  QString error;
  const QString id = store->saveFromClip(QStringLiteral("My Bar"), original, sequence().width, sequence().height, &error);
  // The id is derived from the given name: "My Bar" becomes lower case with a hyphen, after the
  // prefix "user-".
  ASSERT_EQ(id, QStringLiteral("user-my-bar")) << error.toStdString();
  const QString again = window->addTitleAt(id, 300, -1);
  ASSERT_FALSE(again.isEmpty());
  const Clip& copy = *sequence().findClip(again);
  EXPECT_EQ(copy.text, original.text);
  EXPECT_DOUBLE_EQ(copy.transform.positionX, original.transform.positionX);
  EXPECT_DOUBLE_EQ(copy.transform.positionY, original.transform.positionY);
  // Compares only whether opacity is animated in both clips, not the keys themselves.
  EXPECT_EQ(hasKeyframes(copy.keyframes, param::Opacity), hasKeyframes(original.keyframes, param::Opacity));
  // Also clears up: the store is one shared instance, so a template left in it could be met by
  // later tests.
  EXPECT_TRUE(store->remove(id));
}

TEST_F(TimelineCommands, TransitionsGoOnTheNearestCutOrTheUserIsToldWhyNot) {
  trigger("timeline.addTransition");
  // On an empty track there is no cut to find, so the user gets a hint and the history stays
  // untouched.
  EXPECT_EQ(statusText(*window), QStringLiteral("No cut between touching clips on track V1. Place two clips next to "
                                                "each other first."));
  EXPECT_EQ(statusTimeMs(*window), 6000);
  EXPECT_EQ(steps(*window), 0);

  // The three clips touch at frames 30 and 60, which makes two cuts. With the playhead at 45 each
  // is 15 frames away, so the expected transition runs from the first clip to the second.
  Clip a = mediaClip(QStringLiteral("m1"), 0, 30);
  Clip b = mediaClip(QStringLiteral("m1"), 30, 30);
  Clip c = mediaClip(QStringLiteral("m1"), 60, 30);
  // Starts at 200 while its neighbour ends at 90, so there is no cut between them.
  Clip apart = mediaClip(QStringLiteral("m1"), 200, 30);
  placeClips(document(), {{0, 0, a}, {0, 0, b}, {0, 0, c}, {0, 0, apart}}, {videoItem(QStringLiteral("m1"))});
  // Equally far from both cuts: the earlier one wins.
  window->seek(45);
  const QString made = window->addTransitionAtNearestCut(QStringLiteral("crossfade"));
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(steps(*window), 1);
  // Transitions share the selection with clips: the new one is selected by its own id.
  EXPECT_EQ(document()->selection(), QSet<QString>{made});
  const auto& transitions = sequence().videoTracks.front().transitions;
  ASSERT_EQ(transitions.size(), 1u);
  EXPECT_EQ(transitions.front().from, a.id);
  EXPECT_EQ(transitions.front().to, b.id);
}

TEST_F(TimelineCommands, AddSubtitleMakesTheTrackAndTheCueInOneStep) {
  window->seek(90);
  const QString made = window->addSubtitleAtPlayhead();
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Add Subtitle"));
  ASSERT_EQ(sequence().subtitleTracks.size(), 1u);
  const SubtitleTrack& track = sequence().subtitleTracks.front();
  EXPECT_EQ(track.name, QStringLiteral("Subtitles"));
  ASSERT_EQ(track.items.size(), 1u);
  EXPECT_EQ(track.items.front().start, 90);
  // The cue starts at the playhead and lasts 60 frames, 2 s at 30 fps: 90 + 60 = 150.
  EXPECT_EQ(track.items.front().end, 150);
  EXPECT_EQ(track.items.front().text, QStringLiteral("New subtitle"));
  EXPECT_EQ(document()->selection(), QSet<QString>{made});

  // Locking goes through edit and is a step itself. The count of 2 below is therefore the subtitle
  // plus the lock, and the refused call has added nothing.
  ASSERT_TRUE(document()->edit(QStringLiteral("Lock"), [](Sequence& s) {
    s.subtitleTracks.front().locked = true;
    return true;
  }));
  EXPECT_EQ(window->addSubtitleAtPlayhead(), QString());
  EXPECT_EQ(steps(*window), 2);
}

// --- Speed ---

TEST_F(TimelineCommands, TheSpeedMenuListsItsCommandsAfterSplit) {
  QMenu* menu = window->speedMenu();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* entry : menu->actions()) texts.append(entry->isSeparator() ? QStringLiteral("-") : entry->text());
  EXPECT_EQ(texts, (QStringList{"Slow Motion 0.25x", "Slow Motion 0.5x", "&Normal Speed (1x)", "Fast Forward 2x",
                                "Fast Forward 4x", "-", "&Reverse", "&Keep Pitch", "&Freeze Frame"}));
  // Compares the QAction objects themselves, so the menu must hold the window's registered
  // actions, not copies with the same text. Entries 0 and 4 are the two ends of the presets.
  EXPECT_EQ(menu->actions().value(0), window->action(QStringLiteral("clip.speed25")));
  EXPECT_EQ(menu->actions().value(4), window->action(QStringLiteral("clip.speed400")));
  auto* bar = window->findChild<QMenuBar*>(QStringLiteral("menuBar"));
  ASSERT_NE(bar, nullptr);
  // Found by position: the timeline menu has to stay third in the menu bar. The submenu appears in
  // it as its menuAction, directly after Split.
  QMenu* timeline = bar->actions().value(2)->menu();
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->actions().value(0), window->action(QStringLiteral("timeline.split")));
  EXPECT_EQ(timeline->actions().value(1), menu->menuAction());
}

TEST_F(TimelineCommands, SpeedPresetsChangeTheSelectedClipOrSayWhyNot) {
  Clip clip = mediaClip(QStringLiteral("m1"), 0, 60);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({clip.id});
  trigger("clip.speed100");
  EXPECT_EQ(statusText(*window), QStringLiteral("The clip already plays at that speed."));
  EXPECT_EQ(statusTimeMs(*window), 4000);
  EXPECT_EQ(steps(*window), 0);

  trigger("clip.speed200");
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Change Speed"));
  // Twice the speed plays the same source in half the time: 60 frames become 30.
  EXPECT_EQ(sequence().findClip(clip.id)->duration, 30);
  trigger("clip.reverse");
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Reverse Clip"));
  EXPECT_TRUE(sequence().findClip(clip.id)->reverse);
  // Reversing is a flag beside the speed, so the 2x set before must survive it.
  EXPECT_DOUBLE_EQ(sequence().findClip(clip.id)->speed, 2.0);

  ScriptedPrompts prompts;
  Clip title;
  title.id = newId();
  title.kind = ClipKind::Text;
  title.duration = 30;
  // placeClips also forgets the history, which is why the refusal below is checked against 0 steps
  // although two commands have already run.
  placeClips(document(), {{0, 0, title}});
  document()->setSelection({title.id});
  trigger("clip.speed50");
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_TRUE(prompts.prompts().front().detail.startsWith(QStringLiteral("Select a video or audio clip to change its speed.")));
  EXPECT_EQ(steps(*window), 0);
}

// The command search triggers the action without the menu ever showing, and the check state the
// menu last set may belong to another clip: the command turns the first target's own state over.
TEST_F(TimelineCommands, KeepPitchTurnsTheClipsOwnStateOverWhereverItRunsFrom) {
  Clip on = mediaClip(QStringLiteral("m1"), 0, 60);
  on.keepPitch = true;
  Clip off = mediaClip(QStringLiteral("m1"), 100, 60);
  placeClips(document(), {{0, 0, on}, {0, 0, off}}, {videoItem(QStringLiteral("m1"))});
  QAction* keepPitch = window->action(QStringLiteral("clip.keepPitch"));

  document()->setSelection({on.id});
  // Sends the signal by hand, so the menu refreshes its check marks for the selected clip without
  // being opened.
  Q_EMIT window->speedMenu()->aboutToShow();
  EXPECT_TRUE(keepPitch->isChecked());

  document()->setSelection({off.id});
  // The mark may still be set from the other clip, and triggering a checkable action flips it
  // before the handler runs. A handler that copied the mark would then write false; the clip's own
  // false has to become true.
  keepPitch->trigger();
  EXPECT_TRUE(sequence().findClip(off.id)->keepPitch);
  EXPECT_TRUE(keepPitch->isChecked());
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Keep Pitch"));
  keepPitch->trigger();
  EXPECT_FALSE(sequence().findClip(off.id)->keepPitch);
  EXPECT_FALSE(keepPitch->isChecked());
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Pitch Follows Speed"));
  // The clip that set the mark earlier is no longer selected and must keep its own state.
  EXPECT_TRUE(sequence().findClip(on.id)->keepPitch);
}

TEST_F(TimelineCommands, FreezeWithNothingSelectedFreezesTheTopClipUnderThePlayhead) {
  window->seek(40);
  trigger("clip.freeze");
  EXPECT_EQ(statusText(*window), QStringLiteral("Move the playhead over a video clip to freeze its picture."));

  Clip low = mediaClip(QStringLiteral("m1"), 0, 100);
  Clip high = mediaClip(QStringLiteral("m1"), 20, 100);
  placeClips(document(), {{0, 0, low}, {0, 1, high}}, {videoItem(QStringLiteral("m1"))});
  // Both clips cover frame 40: the lower spans 0 to 100 and the upper 20 to 120. The one on V2
  // must win.
  window->seek(40);
  const QString made = window->addFreezeFrame();
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Freeze Frame"));
  const Track* track = nullptr;
  const Clip* freeze = sequence().findClipAndTrack(made, &track);
  ASSERT_NE(freeze, nullptr);
  EXPECT_EQ(track->name, QStringLiteral("V2"));
  // 90 frames at 30 fps are the 3 s named in the status text.
  EXPECT_EQ(freeze->duration, 90);
  EXPECT_EQ(document()->selection(), QSet<QString>{made});
  EXPECT_EQ(statusText(*window), QStringLiteral("Freeze frame added: the picture holds for 3 s."));
  EXPECT_EQ(statusTimeMs(*window), 4000);
}

// --- Compound clips ---

TEST_F(TimelineCommands, ANewCompoundTakesTheFirstFreeNumberAndIsSelected) {
  Project project = document()->project();
  // Numbers 1 and 3 are taken, so the gap at 2 is what must be found. Counting the compounds and
  // adding one would give 3 again, and going past the highest would give 4.
  for (const char* name : {"Compound Clip 1", "Compound Clip 3"}) {
    Sequence nested;
    nested.id = newId();
    nested.name = QString::fromLatin1(name);
    Clip holder;
    holder.id = newId();
    holder.kind = ClipKind::Compound;
    holder.compound = nested.id;
    // The list grows with each round, so the holders start at 1000 and 1100, clear of the clips at
    // 0 to 60 that the command works on.
    holder.start = 1000 + 100 * qint64(project.sequence.compounds.size());
    holder.duration = 50;
    project.sequence.videoTracks.front().clips.push_back(holder);
    project.sequence.compounds.push_back(nested);
  }
  project.media.push_back(videoItem(QStringLiteral("m1")));
  Clip picture = mediaClip(QStringLiteral("m1"), 0, 60, QStringLiteral("link-a"));
  Clip sound = mediaClip(QStringLiteral("m1"), 0, 60, QStringLiteral("link-a"));
  // Inserted in front so the track's clips stay in order of their start.
  project.sequence.videoTracks.front().clips.insert(project.sequence.videoTracks.front().clips.begin(), picture);
  project.sequence.audioTracks.front().clips.push_back(sound);
  document()->replaceProject(project, QString());

  // Only the picture is selected; its sound comes along through the shared link id. That is why
  // two compound clips, one for each, end up selected.
  document()->setSelection({picture.id});
  trigger("timeline.makeCompound");
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Create Compound Clip"));
  EXPECT_EQ(statusText(*window), QStringLiteral("Compound Clip 2 created. Double-click it to edit its clips."));
  EXPECT_EQ(statusTimeMs(*window), 8000);
  ASSERT_EQ(document()->selection().size(), 2);
  for (const QString& id : document()->selection()) {
    const Clip* clip = sequence().findClip(id);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, ClipKind::Compound);
    EXPECT_EQ(sequence().findCompound(clip->compound)->name, QStringLiteral("Compound Clip 2"));
  }
}

TEST_F(TimelineCommands, OpeningAndGoingBackRestoresEachPlayheadAndHidesTheBreadcrumbs) {
  Clip clip = mediaClip(QStringLiteral("m1"), 100, 60);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  QAction* back = window->action(QStringLiteral("timeline.closeCompound"));
  EXPECT_FALSE(back->isEnabled());
  document()->setSelection({clip.id});
  trigger("timeline.makeCompound");
  const QString outer = window->selectedCompoundClip();
  ASSERT_FALSE(outer.isEmpty());
  EXPECT_TRUE(window->action(QStringLiteral("timeline.openCompound"))->isEnabled());

  window->seek(130);
  // A double click on the compound clip asks the window to open it.
  Q_EMIT window->timelineView()->compoundOpenRequested(outer);
  ASSERT_EQ(document()->compoundLevels().size(), 1u);
  EXPECT_TRUE(back->isEnabled());
  // The compound clip starts at 100, so outer frame 130 is frame 30 inside it.
  EXPECT_EQ(window->playheadFrame(), 30);
  auto* panel = window->findChild<TimelinePanel*>();
  ASSERT_NE(panel, nullptr);
  // isVisibleTo asks whether the bar would show if the panel did. The window is never shown in
  // this test, so isVisible would be false throughout.
  EXPECT_TRUE(panel->breadcrumbBar()->isVisibleTo(panel));

  // The nested sequence is open now, so this picks the original clip inside it and wraps it a
  // second time, giving two levels.
  document()->setSelection({sequence().videoTracks.front().clips.front().id});
  trigger("timeline.makeCompound");
  window->seek(45);
  trigger("timeline.openCompound");
  ASSERT_EQ(document()->compoundLevels().size(), 2u);
  EXPECT_EQ(window->playheadFrame(), 45);
  // Moves away inside the innermost level, so that the 45 expected after going back can only be
  // the remembered position of the level above.
  window->seek(10);

  back->trigger();
  EXPECT_EQ(document()->compoundLevels().size(), 1u);
  EXPECT_EQ(window->playheadFrame(), 45);
  back->trigger();
  EXPECT_TRUE(document()->compoundLevels().empty());
  EXPECT_EQ(window->playheadFrame(), 130);
  EXPECT_FALSE(panel->breadcrumbBar()->isVisibleTo(panel));
  EXPECT_FALSE(back->isEnabled());
  // With no level left to close, going back must leave the playhead alone.
  back->trigger();
  EXPECT_EQ(window->playheadFrame(), 130);
}

TEST_F(TimelineCommands, OpeningShowsTheNestedFrameUnderThePlayhead) {
  Clip clip = mediaClip(QStringLiteral("m1"), 100, 60);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({clip.id});
  trigger("timeline.makeCompound");
  const QString compound = window->selectedCompoundClip();
  struct Case {
    qint64 playhead;
    qint64 inside;
  };
  // The clip covers frames 100 to 159. A playhead before it opens at the first nested frame, 107
  // opens at 107 - 100 = 7, and one past the end opens at the last frame, 59. Closing returns to
  // the playhead as it was, not to the limited one.
  for (const Case& c : {Case{50, 0}, Case{107, 7}, Case{500, 59}}) {
    SCOPED_TRACE(c.playhead);
    window->seek(c.playhead);
    window->openCompound(compound);
    EXPECT_EQ(window->playheadFrame(), c.inside);
    window->closeCompound();
    EXPECT_EQ(window->playheadFrame(), c.playhead);
  }
}

TEST_F(TimelineCommands, BreakingApartAnEmptyCompoundSaysSoAndChangesNothing) {
  Project project = document()->project();
  Sequence nested;
  nested.id = newId();
  nested.name = QStringLiteral("Empty");
  Clip holder;
  holder.id = newId();
  holder.kind = ClipKind::Compound;
  holder.compound = nested.id;
  holder.duration = 50;
  project.sequence.videoTracks.front().clips.push_back(holder);
  project.sequence.compounds.push_back(nested);
  document()->replaceProject(project, QString());

  ScriptedPrompts prompts;
  EXPECT_FALSE(window->action(QStringLiteral("timeline.breakCompound"))->isEnabled());
  // Called directly because the action is disabled with nothing selected; this reaches the prompt
  // that the method itself shows.
  window->breakApartSelectedCompound();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_TRUE(prompts.prompts().front().detail.startsWith(QStringLiteral("Select a compound clip first.")));

  document()->setSelection({holder.id});
  trigger("timeline.breakCompound");
  // A compound clip is selected this time, so the refusal comes in the status bar instead of a
  // prompt, and the clip stays in place.
  EXPECT_EQ(statusText(*window), QStringLiteral("The compound clip is empty."));
  EXPECT_EQ(statusTimeMs(*window), 8000);
  EXPECT_EQ(steps(*window), 0);
  EXPECT_NE(sequence().findClip(holder.id), nullptr);
}

}  // namespace
}  // namespace kd
