// Carrying looks between clips (grades, effect stacks, presets) and the attribute, enable and link
// commands, on a real window and document.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QStandardPaths>

#include "main_window_commands_support.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/presets/effect_presets.h"
#include "ui/timeline/timeline_view.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using test::Placed;
using test::mediaClip;
using test::placeClips;
using test::statusText;
using test::statusTimeMs;
using test::steps;
using test::videoItem;

// The effect rows the commands look up; before anything reads the catalogue.
const bool kEffectsInstalled = (installBuiltInEffectParts(), true);

// Every test starts with the built-in effects installed and no saved presets. Presets are files on
// disk, so one left by an earlier test or run would otherwise be counted by the test that expects
// exactly one in the store.
class LookCommands : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    // The comma expression installs the effects first and then yields true, so this holds once
    // static initialisation has run.
    ASSERT_TRUE(kEffectsInstalled);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets"))
        .removeRecursively();
  }
};

// The ids are fixed by the caller so that a test can tell an original effect from a pasted copy
// and can name the effect's keyframes.
EffectInstance effect(const char* type, const char* id) {
  EffectInstance instance;
  instance.id = QString::fromLatin1(id);
  instance.type = QString::fromLatin1(type);
  return instance;
}

// Keeps the order of the stack, since several tests check where a pasted effect ends up and not
// just that it is there.
QStringList types(const Clip& clip) {
  QStringList list;
  for (const EffectInstance& e : clip.effects) list.append(e.type);
  return list;
}

// The id must belong to a clip of the open sequence, because the result of findClip is
// dereferenced unchecked. The reference points into the document, so fetch it again after each
// command instead of keeping it across a change.
const Clip& clipOf(MainWindow& window, const QString& id) {
  return *window.document()->sequence().findClip(id);
}

// V1 a (blur only), V2 b (blur + colour correction), V3 c (colour correction, locked), A1 d.
struct LookTimeline {
  // Ids and not clips, so they stay usable while commands replace the clips they name.
  QString a, b, c, d;
};
// In each placement the first number picks video (0) or audio (1) and the second is the track
// index, so {0, 2, c} lands on V3. The four clips cover the cases a paste must tell apart: no
// grade, a grade, a locked track and audio.
LookTimeline placeLookTimeline(MainWindow& window) {
  Clip a = mediaClip(QStringLiteral("m"), 0, 30);
  a.effects = {effect("blur", "fa")};
  Clip b = mediaClip(QStringLiteral("m"), 0, 30);
  b.effects = {effect("blur", "fb1"), effect("color_correction", "fb2")};
  // A keyframe name contains the id of its effect, here fb2. The curve is empty because the test
  // only asks whether the entry still exists.
  b.keyframes[QStringLiteral("fx.fb2.exposure")] = {};
  Clip c = mediaClip(QStringLiteral("m"), 0, 30);
  c.effects = {effect("color_correction", "fc")};
  Clip d = mediaClip(QStringLiteral("m"), 0, 30);
  placeClips(window.document(), {{0, 0, a}, {0, 1, b}, {0, 2, c}, {1, 0, d}}, {videoItem(QStringLiteral("m"))});
  Project project = window.document()->project();
  // The lock is set after the clips are placed, on a copy that then replaces the project. Neither
  // step counts as an undo step, so the tests can count from zero.
  project.sequence.videoTracks[2].locked = true;
  window.document()->replaceProject(project, QString());
  return {a.id, b.id, c.id, d.id};
}

TEST_F(LookCommands, AnEmptyGradeRemovesTheColourEffectsOfUnlockedVideoClips) {
  MainWindow window;
  const LookTimeline t = placeLookTimeline(window);
  EXPECT_FALSE(window.action(QStringLiteral("edit.pasteGrade"))->isEnabled());

  window.document()->setSelection({t.a});
  // Clip a has only a blur, so the copied grade is an empty list. That still counts as something
  // to paste, which is why the action becomes enabled.
  window.copyGrade();
  EXPECT_EQ(statusText(window), QStringLiteral("The clip has no color effects; pasting will remove grades."));
  EXPECT_TRUE(window.action(QStringLiteral("edit.pasteGrade"))->isEnabled());

  window.document()->setSelection({t.a, t.b, t.c, t.d});
  const Project before = window.document()->project();
  window.pasteGrade();
  // Four clips are selected but two are counted: c is on the locked track and d is audio. Clip a
  // counts although it had no grade to lose.
  EXPECT_EQ(statusText(window), QStringLiteral("Pasted the grade onto 2 clips."));
  EXPECT_EQ(statusTimeMs(window), 4000);
  EXPECT_EQ(steps(window), 1);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Paste Grade"));
  EXPECT_EQ(types(clipOf(window, t.b)), QStringList{"blur"});
  // The keyframes of a removed effect must go with it, or they would refer to an id that no longer
  // exists.
  EXPECT_FALSE(clipOf(window, t.b).keyframes.count(QStringLiteral("fx.fb2.exposure")));
  // The locked track keeps its clip as it was.
  EXPECT_EQ(types(clipOf(window, t.c)), QStringList{"color_correction"});
  window.document()->undo();
  // Comparing whole sequences shows that undo brings back the keyframe entry as well as the
  // effect.
  EXPECT_EQ(window.document()->project().sequence, before.sequence);

  // A grade copied from b goes first on the target, under a new id.
  window.document()->setSelection({t.b});
  window.copyGrade();
  EXPECT_EQ(statusText(window), QStringLiteral("Copied 1 color effect."));
  window.document()->setSelection({t.a});
  window.pasteGrade();
  EXPECT_EQ(types(clipOf(window, t.a)), (QStringList{"color_correction", "blur"}));
  // The id has to differ from fb2 because b still owns that one, and keyframe names are built from
  // effect ids.
  EXPECT_NE(clipOf(window, t.a).effects.front().id, QStringLiteral("fb2"));
}

TEST_F(LookCommands, EffectStacksAppendWithFreshIdsEveryTime) {
  MainWindow window;
  const LookTimeline t = placeLookTimeline(window);
  window.document()->setSelection({t.d});
  window.copyEffects();  // an audio clip only: nothing to copy from
  window.pasteEffects();
  EXPECT_EQ(steps(window), 0);
  EXPECT_FALSE(window.action(QStringLiteral("edit.pasteEffects"))->isEnabled());

  window.document()->setSelection({t.b});
  window.copyEffects();
  EXPECT_EQ(statusText(window), QStringLiteral("Copied 2 effects."));
  window.document()->setSelection({t.a});
  EXPECT_TRUE(window.action(QStringLiteral("edit.pasteEffects"))->isEnabled());
  // Pasting twice appends twice: one blur of its own plus two copies of the pair makes five
  // effects, in two undo steps.
  window.pasteEffects();
  window.pasteEffects();
  EXPECT_EQ(statusText(window), QStringLiteral("Pasted the effects onto 1 clip."));
  EXPECT_EQ(steps(window), 2);
  const Clip& a = clipOf(window, t.a);
  EXPECT_EQ(types(a), (QStringList{"blur", "blur", "color_correction", "blur", "color_correction"}));
  QSet<QString> ids;
  for (const EffectInstance& e : a.effects) ids.insert(e.id);
  // A set drops duplicates, so five entries mean that the second paste did not reuse the ids of
  // the first.
  EXPECT_EQ(ids.size(), 5);

  // Audio clips only: the paste says what to select and makes no step.
  window.document()->setSelection({t.d});
  window.pasteEffects();
  EXPECT_EQ(statusText(window), QStringLiteral("Select video or title clips to paste the effects onto."));
  EXPECT_EQ(steps(window), 2);
}

TEST_F(LookCommands, NothingSelectedToCopyFromAsksForAClip) {
  MainWindow window;
  const LookTimeline t = placeLookTimeline(window);
  // Has to exist before the copy commands run, as it records their messages instead of letting a
  // real dialog block the test.
  ScriptedPrompts prompts;
  window.document()->setSelection({t.d});
  window.copyGrade();
  window.copyEffects();
  ASSERT_EQ(prompts.prompts().size(), 2);
  EXPECT_TRUE(prompts.prompts()[0].detail.startsWith(QStringLiteral("Select a video or title clip to copy its grade.")));
  EXPECT_TRUE(prompts.prompts()[1].detail.startsWith(QStringLiteral("Select a video or title clip to copy its effects.")));
  // Nothing has been copied at this point either, yet the message is about the selection. Unlike
  // the copy commands, pasting reports in the status bar and opens no prompt.
  window.pasteGrade();
  EXPECT_EQ(statusText(window), QStringLiteral("Select video or title clips to paste the grade onto."));
  EXPECT_EQ(steps(window), 0);
}

TEST_F(LookCommands, SavedPresetsAreListedAndAppliedById) {
  MainWindow window;
  const LookTimeline t = placeLookTimeline(window);
  window.document()->setSelection({t.b});
  // The spaces around the name are trimmed, as the status text and the undo text further down
  // show.
  const QString stackId = window.storeEffectsPreset(QStringLiteral("  Soft look "));
  ASSERT_FALSE(stackId.isEmpty());
  EXPECT_EQ(statusText(window),
            QStringLiteral("Saved \"Soft look\" with 2 effects. Find it under My Presets in the Effects library."));
  // A second store opened on the same folder reads what was written to disk, so the check does not
  // depend on anything the window keeps in memory.
  const EffectPresetStore store(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                QStringLiteral("/presets/effects"));
  ASSERT_EQ(store.loadPresets().size(), 1);
  EXPECT_EQ(store.loadPresets().front().id, stackId);

  // An empty name is refused by the store, in the status bar.
  EXPECT_TRUE(window.storeEffectsPreset(QStringLiteral("  ")).isEmpty());
  EXPECT_EQ(statusText(window), QStringLiteral("Give the preset a name."));

  window.document()->setSelection({t.a, t.c});
  // The "stack:" prefix marks an effect stack. Grade presets go through the same entry with their
  // bare id, as below.
  window.applyPresetById(QStringLiteral("stack:") + stackId);
  // Two clips are selected, but c sits on the locked track and is left out of the count.
  EXPECT_EQ(statusText(window), QStringLiteral("Added \"Soft look\" to 1 clip."));
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Apply Soft look"));
  // An applied stack is appended after the clip's own blur, unlike a grade, which goes in front.
  EXPECT_EQ(types(clipOf(window, t.a)), (QStringList{"blur", "blur", "color_correction"}));

  // A grade saved from b, and a built-in one, applied through the same entry as a library click.
  window.document()->setSelection({t.b});
  const QString gradeId = window.storeGradePreset(QStringLiteral("Warmish"));
  ASSERT_FALSE(gradeId.isEmpty());
  window.document()->setSelection({t.a});
  window.applyPresetById(gradeId);
  EXPECT_EQ(statusText(window), QStringLiteral("Applied \"Warmish\" to 1 clip."));
  // The return value is the number of clips changed, so an unknown id gives 0 below.
  EXPECT_EQ(window.applyGradePreset(QStringLiteral("builtin.warm")), 1);
  // Unknown ids, and ids that are no file names, change nothing and say nothing.
  const int before = steps(window);
  EXPECT_EQ(window.applyEffectPresetToSelection(QStringLiteral("../../etc/passwd")), 0);
  EXPECT_EQ(window.applyGradePreset(QStringLiteral("nope")), 0);
  EXPECT_EQ(steps(window), before);
}

TEST_F(LookCommands, APresetDroppedOnTheTimelineIsAppliedToTheSelection) {
  MainWindow window;
  const LookTimeline t = placeLookTimeline(window);
  window.document()->setSelection({t.a});
  // The signal is emitted directly in place of a simulated drag. It carries only the preset id and
  // no drop position, so the selection decides which clip gets the preset.
  Q_EMIT window.timelineView()->presetDropped(QStringLiteral("builtin.warm"));
  EXPECT_EQ(types(clipOf(window, t.a)), (QStringList{"color_correction", "blur"}));
}

// --- Attributes, enable/disable, link ---

using AttributeCommands = LookCommands;

TEST_F(AttributeCommands, CopyAndPasteCarryTransformToVideoAndVolumeToAudio) {
  MainWindow window;
  Clip v1 = mediaClip(QStringLiteral("m"), 0, 30);
  v1.transform.scaleX = 2.0;
  v1.transform.flipH = true;
  Clip v2 = mediaClip(QStringLiteral("m"), 40, 30);
  Clip a1 = mediaClip(QStringLiteral("m"), 0, 30);
  a1.volume = 0.25;
  Clip a2 = mediaClip(QStringLiteral("m"), 40, 30);
  placeClips(window.document(), {{0, 0, v1}, {0, 0, v2}, {1, 0, a1}, {1, 0, a2}}, {videoItem(QStringLiteral("m"))});

  EXPECT_FALSE(window.action(QStringLiteral("edit.pasteAttributes"))->isEnabled());
  // One video and one audio clip are copied together, so the transform and the volume are held at
  // the same time and each goes to the matching kind of clip.
  window.document()->setSelection({v1.id, a1.id});
  window.copyAttributes();
  EXPECT_EQ(statusText(window), QStringLiteral("Clip attributes copied."));
  EXPECT_EQ(statusTimeMs(window), 3000);
  window.document()->setSelection({v2.id, a2.id});
  EXPECT_TRUE(window.action(QStringLiteral("edit.pasteAttributes"))->isEnabled());
  window.pasteAttributes();
  EXPECT_EQ(steps(window), 1);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Paste Attributes"));
  EXPECT_EQ(clipOf(window, v2.id).transform, v1.transform);
  EXPECT_EQ(clipOf(window, a2.id).volume, 0.25);
  // The copied transform must not reach the audio clip, which keeps the default one.
  EXPECT_EQ(clipOf(window, a2.id).transform, Transform());

  // Holding only a volume, a paste onto video clips changes nothing and makes no step.
  window.document()->setSelection({a1.id});
  window.copyAttributes();
  window.document()->setSelection({v2.id});
  window.pasteAttributes();
  EXPECT_EQ(steps(window), 1);

  // With nothing selected the command reports in the status bar, where copying a grade or effects
  // opens a prompt.
  window.document()->setSelection({});
  window.copyAttributes();
  EXPECT_EQ(statusText(window), QStringLiteral("Select a clip to copy its attributes."));
}

TEST_F(AttributeCommands, EnableLinkAndPasteLeaveLockedTracksAlone) {
  MainWindow window;
  Clip on = mediaClip(QStringLiteral("m"), 0, 30);
  Clip off = mediaClip(QStringLiteral("m"), 40, 30);
  off.enabled = false;
  Clip lockedClip = mediaClip(QStringLiteral("m"), 0, 30, QStringLiteral("old-link"));
  placeClips(window.document(), {{0, 0, on}, {0, 0, off}, {0, 1, lockedClip}}, {videoItem(QStringLiteral("m"))});
  Project project = window.document()->project();
  project.sequence.videoTracks[1].locked = true;
  window.document()->replaceProject(project, QString());

  window.document()->setSelection({on.id, off.id, lockedClip.id});
  // The selection is mixed, one clip on and one off. The first toggle turns both off instead of
  // flipping each, and the second turns both on again.
  window.toggleClipsEnabled();
  EXPECT_FALSE(clipOf(window, on.id).enabled);
  EXPECT_FALSE(clipOf(window, off.id).enabled);
  EXPECT_TRUE(clipOf(window, lockedClip.id).enabled);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Enable/Disable Clips"));
  // The message names the locked track even though the command did change the other clips, so a
  // partly applied command is not silent.
  EXPECT_EQ(statusText(window), QStringLiteral("Track V2 is locked. Unlock it to use Enable/Disable Clips."));
  window.toggleClipsEnabled();
  EXPECT_TRUE(clipOf(window, on.id).enabled);
  EXPECT_TRUE(clipOf(window, off.id).enabled);
  EXPECT_EQ(steps(window), 2);

  // Linking gives the unlocked clips of the selection one shared id. The clip on V2 keeps its old
  // id and so does not join the group.
  window.setClipsLinked(true);
  const QString link = clipOf(window, on.id).linkId;
  EXPECT_FALSE(link.isEmpty());
  EXPECT_EQ(clipOf(window, off.id).linkId, link);
  EXPECT_EQ(clipOf(window, lockedClip.id).linkId, QStringLiteral("old-link"));
  window.setClipsLinked(false);
  EXPECT_TRUE(clipOf(window, on.id).linkId.isEmpty());
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Unlink Clips"));

  // One clip alone gets a link id of its own.
  window.document()->setSelection({on.id});
  window.setClipsLinked(true);
  EXPECT_FALSE(clipOf(window, on.id).linkId.isEmpty());
  // The id must be a new one. Reusing the earlier id could tie the clip to others that still carry
  // it.
  EXPECT_NE(clipOf(window, on.id).linkId, link);

  // Undo walks every step back to the placed timeline.
  while (window.document()->history().index() > 0) window.document()->undo();
  // The local copy already has V2 locked, so it equals the document as it was before the first
  // command.
  EXPECT_EQ(window.document()->project().sequence, project.sequence);

  // V2 is locked and holds a clip, which is enough for the warning; the name passed in only fills
  // the message.
  EXPECT_TRUE(window.warnIfLockedTracksInUse(QStringLiteral("Auto Reframe")));
  EXPECT_EQ(statusText(window), QStringLiteral("Track V2 is locked. Unlock it to use Auto Reframe."));
  EXPECT_EQ(statusTimeMs(window), 6000);
}

TEST_F(AttributeCommands, AnEmptyLockedTrackIsNoReasonToWarn) {
  MainWindow window;
  placeClips(window.document(), {{0, 0, mediaClip(QStringLiteral("m"), 0, 30)}}, {videoItem(QStringLiteral("m"))});
  Project project = window.document()->project();
  project.sequence.addTrack(TrackKind::Audio);
  // addTrack appends, so back() is the new track without clips. Locking a track that holds one
  // would bring the warning up.
  project.sequence.audioTracks.back().locked = true;
  window.document()->replaceProject(project, QString());
  EXPECT_FALSE(window.warnIfLockedTracksInUse(QStringLiteral("Auto Reframe")));
}

}  // namespace
}  // namespace kd
