// The document's edit entry points, signals, selection, media changes and whole-project changes.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "model/ops/subtitle_ops.h"
#include "model/document/project_document.h"
#include "model/image_sequence_table.h"
#include "tests/model/document/document_fixture.h"
#include "tests/model/document/signal_log.h"

namespace kd {
namespace {

using test::list;
using test::SignalLog;

// A document whose timeline holds V1 [c1 0-100][c2 100-200] and A1 [c3 0-200], saved (clean).
void fill(ProjectDocument& doc) {
  // The tracks get fixed ids so that tests can rely on them. This edit is also the first history
  // step, which is why the counts in the tests below start at 1.
  EXPECT_TRUE(doc.edit(QStringLiteral("Fill"), [](Sequence& s) {
    s.videoTracks[0].id = QStringLiteral("v1");
    s.audioTracks[0].id = QStringLiteral("a1");
    test::addClip(s, 0, 0, QStringLiteral("c1"), 0, 100);
    test::addClip(s, 0, 0, QStringLiteral("c2"), 100, 100);
    test::addClip(s, 1, 0, QStringLiteral("c3"), 0, 200);
    return true;
  }));
  // Saving makes this step the clean point: tests see the modified state turn on with the next
  // edit and off again when undo returns here.
  doc.markSaved(QStringLiteral("/projects/Trip"));
}

// Sets the duration alone and leaves the neighbours where they are, so shortening c1 to 90 opens a
// gap from 90 to 100. An unknown id makes the function return false, and then edit takes no step.
// Without a key each call that changes something is a step of its own.
bool trim(ProjectDocument& doc, const QString& id, qint64 duration, const QString& key = QString()) {
  return doc.edit(
      QStringLiteral("Trim Clip"),
      [&](Sequence& s) {
        Clip* c = s.findClip(id);
        if (!c) return false;
        c->duration = duration;
        return true;
      },
      key);
}

TEST(ProjectDocument, AnEditThatChangesNothingLeavesNoTrace) {
  ProjectDocument doc;
  fill(doc);
  SignalLog log(doc);
  const quint64 revision = doc.revision();
  // Returning true is not enough for a step: the result is compared with the current sequence, and
  // an equal one is dropped.
  EXPECT_FALSE(doc.edit(QStringLiteral("Nothing"), [](Sequence&) { return true; }));
  EXPECT_FALSE(doc.edit(QStringLiteral("Refused"), [](Sequence& s) {
    // The function returns false after clearing the tracks, so this damage must not reach the
    // document's sequence.
    s.videoTracks.clear();
    return false;
  }));
  // Changed and changed back inside the function.
  EXPECT_FALSE(doc.edit(QStringLiteral("Back"), [](Sequence& s) {
    s.name = QStringLiteral("x");
    // This relies on the sequence of a new document being called "Sequence 1"; with another
    // default name the edit would count as a change.
    s.name = QStringLiteral("Sequence 1");
    return true;
  }));
  EXPECT_TRUE(log.names.isEmpty());
  EXPECT_EQ(doc.revision(), revision);
  EXPECT_EQ(doc.history().count(), 1);
  EXPECT_FALSE(doc.isModified());
}

TEST(ProjectDocument, AnEditIsOneStepThatUndoesAndRedoesExactly) {
  ProjectDocument doc;
  fill(doc);
  const Sequence before = doc.sequence();
  SignalLog log(doc);
  QSignalSpy modified(&doc, &ProjectDocument::modifiedChanged);
  const quint64 revision = doc.revision();

  ASSERT_TRUE(trim(doc, QStringLiteral("c2"), 60));
  // An edit sends no media notice, while undo and redo below send one even for a step that touched
  // the sequence alone.
  EXPECT_EQ(log.take(), list({"sequence", "history", "modified:1"}));
  EXPECT_EQ(doc.revision(), revision + 1);
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Trim Clip"));
  const Sequence after = doc.sequence();

  doc.undo();
  EXPECT_TRUE(doc.sequence() == before);
  EXPECT_EQ(log.take(), list({"media", "sequence", "history", "modified:0"}));
  doc.redo();
  EXPECT_TRUE(doc.sequence() == after);
  doc.redo();  // at the end: nothing
  EXPECT_EQ(log.take(), list({"media", "sequence", "history", "modified:1"}));
  // The edit, the undo and the first redo each flip the modified state. The second redo does
  // nothing, so there is no fourth signal.
  ASSERT_EQ(modified.count(), 3);
  EXPECT_TRUE(modified.at(2).at(0).toBool());
}

TEST(ProjectDocument, MergeKeysMergeUntilUndoOrSave) {
  ProjectDocument doc;
  fill(doc);
  ASSERT_TRUE(trim(doc, QStringLiteral("c1"), 90, QStringLiteral("speed:c1")));
  ASSERT_TRUE(trim(doc, QStringLiteral("c1"), 80, QStringLiteral("speed:c1")));
  // The trims 100 to 90 and 90 to 80 share a key and become one step, so the single undo below
  // goes back to 100 and not to 90.
  EXPECT_EQ(doc.history().count(), 2);  // Fill + one merged trim
  doc.undo();
  EXPECT_EQ(doc.sequence().findClip(QStringLiteral("c1"))->duration, 100);
  doc.redo();
  ASSERT_TRUE(trim(doc, QStringLiteral("c1"), 70, QStringLiteral("speed:c1")));
  // The key is the same as before, but an undo and a redo came in between, so the trim to 70
  // starts a new step instead of growing the merged one.
  EXPECT_EQ(doc.history().count(), 3);
  doc.markSaved(QStringLiteral("/projects/Trip"));
  ASSERT_TRUE(trim(doc, QStringLiteral("c1"), 60, QStringLiteral("speed:c1")));
  // The save ends merging as well. Had the trim to 60 been folded into the saved step, no undo
  // could lead back to the saved length of 70.
  EXPECT_EQ(doc.history().count(), 4);
  doc.undo();
  // Undo lands on the step that was current when the document was saved, so the document is clean
  // again.
  EXPECT_FALSE(doc.isModified());
}

TEST(ProjectDocument, DeletingASelectedClipPrunesTheSelectionFirst) {
  ProjectDocument doc;
  fill(doc);
  // Ids of nothing stay selected until the next change of the sequence.
  doc.setSelection({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("ghost")});
  // setSelection does not check ids against the sequence, so the unknown one counts too.
  EXPECT_EQ(doc.selection().size(), 3);
  SignalLog log(doc);
  ASSERT_TRUE(doc.edit(QStringLiteral("Delete"), [](Sequence& s) {
    erase_if(s.videoTracks[0].clips, [](const Clip& c) { return c.id == QStringLiteral("c1"); });
    return true;
  }));
  // The selection notice comes before the sequence notice, so whoever reacts to the new sequence
  // already finds a selection without the deleted clip.
  EXPECT_EQ(log.take(), list({"selection", "sequence", "history", "modified:1"}));
  EXPECT_EQ(doc.selection(), QSet<QString>{QStringLiteral("c2")});

  // Transitions and subtitle items count as selectable too; pruning looks them up.
  ASSERT_TRUE(doc.edit(QStringLiteral("Add"), [](Sequence& s) {
    // c5 starts at 200, exactly where c2 ends. The transition below needs its two clips to touch,
    // since an edit drops transitions between clips that have moved apart.
    test::addClip(s, 0, 0, QStringLiteral("c5"), 200, 50);
    Transition t;
    t.id = QStringLiteral("t1");
    t.from = QStringLiteral("c2");
    t.to = QStringLiteral("c5");
    t.duration = 10;
    s.videoTracks[0].transitions.push_back(t);
    SubtitleTrack& track = ensureSubtitleTrack(s);
    ops::addSubtitleItem(track, 0, 10, QStringLiteral("hi"));
    // The new item's id is overwritten with a known one so that the test can select it.
    track.items[0].id = QStringLiteral("s1");
    return true;
  }));
  doc.setSelection({QStringLiteral("t1"), QStringLiteral("s1"), QStringLiteral("ghost")});
  // The trimmed clip has nothing to do with the selection. Any change of the sequence prunes it,
  // so the unknown id goes while the transition and the subtitle item stay.
  trim(doc, QStringLiteral("c3"), 150);
  EXPECT_EQ(doc.selection(), (QSet<QString>{QStringLiteral("t1"), QStringLiteral("s1")}));
  doc.undo();
  // The first undo takes back the trim, the second the step that added the transition and the
  // subtitle item, which leaves nothing of the selection.
  doc.undo();
  EXPECT_TRUE(doc.selection().isEmpty());
  doc.setSelection({QStringLiteral("c2")});
  log.take();
  // Setting the selection it already has sends no signal.
  doc.setSelection({QStringLiteral("c2")});
  EXPECT_TRUE(log.names.isEmpty());
}

TEST(ProjectDocument, WholeProjectChangesEmitInTheirFixedOrder) {
  ProjectDocument doc;
  fill(doc);
  // Makes the document modified first, so that the new project has a modified state to reset.
  trim(doc, QStringLiteral("c1"), 10);
  SignalLog log(doc);
  const quint64 revision = doc.revision();
  doc.newProject();
  // The reset comes first and the modified state last. All six notices go out for one change, and
  // the revision rises by one only.
  EXPECT_EQ(log.take(), list({"reset", "media", "sequence", "selection", "history", "modified:0"}));
  EXPECT_EQ(doc.revision(), revision + 1);
  EXPECT_EQ(doc.history().count(), 0);
  EXPECT_TRUE(doc.folderPath().isEmpty());
  EXPECT_EQ(doc.displayName(), QStringLiteral("Untitled"));

  Project recovered = makeNewProject();
  // The project's name and its folder differ on purpose: the display name comes from the folder,
  // "Old", and not from "Recovered".
  recovered.name = QStringLiteral("Recovered");
  doc.replaceProject(recovered, QStringLiteral("/projects/Old"));
  EXPECT_EQ(log.take(), list({"reset", "media", "sequence", "selection", "history", "modified:1"}));
  EXPECT_EQ(doc.displayName(), QStringLiteral("Old"));
  // Unsaved although the history is empty and clean; undo cannot change that, a save does.
  EXPECT_TRUE(doc.isModified());
  // There is no step to take back, so the unsaved mark does not depend on the history's position.
  doc.undo();
  EXPECT_TRUE(doc.isModified());
  doc.markSaved(QStringLiteral("/projects/Old"));
  EXPECT_FALSE(doc.isModified());
  // Saving also renames the project after the last part of the folder path, so "Recovered" becomes
  // "Old".
  EXPECT_EQ(doc.project().name, QStringLiteral("Old"));
}

TEST(ProjectDocument, ChangesWithoutAStep) {
  ProjectDocument doc;
  MediaItem clipMedia;
  clipMedia.id = QStringLiteral("m1");
  SignalLog log(doc);

  doc.setExportSettings(ExportSettings{});
  // Export settings send the history notice alone: no step is pushed and the document stays clean.
  EXPECT_EQ(log.take(), list({"history"}));
  EXPECT_FALSE(doc.isModified());

  doc.addMedia(clipMedia);
  EXPECT_EQ(log.take(), list({"media", "history", "modified:1"}));
  // Adding media marks the document as modified without pushing a step, so undo cannot take the
  // item out again.
  EXPECT_EQ(doc.history().count(), 0);
  doc.markSaved(QStringLiteral("/p/A"));
  log.take();

  // An unknown media id is refused without any signal.
  EXPECT_FALSE(doc.setMediaProxy(QStringLiteral("nope"), QStringLiteral("/x.mp4"), 540));
  EXPECT_TRUE(log.names.isEmpty());
  ASSERT_TRUE(doc.setMediaProxy(QStringLiteral("m1"), QStringLiteral("/proxy.mp4"), 540));
  EXPECT_EQ(doc.project().media[0].proxyHeight, 540);
  ASSERT_TRUE(doc.setMediaProxy(QStringLiteral("m1"), QString(), 540));
  // An empty proxy path means no proxy, so the height is stored as 0 although 540 was passed.
  EXPECT_EQ(doc.project().media[0].proxyHeight, 0);
  EXPECT_TRUE(doc.isModified());
  log.take();

  doc.markSaved(QStringLiteral("/p/A"));
  log.take();
  const quint64 revision = doc.revision();
  doc.flagMedia({QStringLiteral("m1")});
  EXPECT_TRUE(doc.project().media[0].info.hdr);
  // The flag raises the revision and sends the media notice, but the document counts as saved
  // still.
  EXPECT_EQ(log.take(), list({"media"}));
  EXPECT_EQ(doc.revision(), revision + 1);
  EXPECT_FALSE(doc.isModified());
}

TEST(ProjectDocument, HistoryStepsAndCheckpoints) {
  ProjectDocument doc;
  fill(doc);
  const EditCheckpoint mark = doc.checkpoint();
  doc.squashSince(mark, QStringLiteral("Nothing yet"));
  // Nothing was pushed after the checkpoint, so the squash leaves the history alone and the text
  // given to it is not used.
  EXPECT_EQ(doc.history().count(), 1);
  for (qint64 d : {90, 80, 70}) trim(doc, QStringLiteral("c1"), d);
  // The trims carry no key, so they stay three steps on top of Fill.
  EXPECT_EQ(doc.history().count(), 4);

  SignalLog log(doc);
  // A target outside the history is clamped: -3 goes to 0, and 10000 below goes to the last index,
  // 4.
  doc.goToHistoryStep(-3);
  EXPECT_EQ(doc.history().index(), 0);
  EXPECT_EQ(log.take(), list({"media", "sequence", "history"}));  // one notice for the walk
  doc.goToHistoryStep(10000);
  EXPECT_EQ(doc.history().index(), 4);
  log.take();
  doc.goToHistoryStep(4);
  // The document already stands at index 4, so the jump sends nothing.
  EXPECT_TRUE(log.names.isEmpty());

  doc.squashSince(mark, QStringLiteral("Make a Short"));
  // The trims to 90, 80 and 70 become one step after Fill. The sequence itself stays at 70, and
  // one undo goes back to the state at the checkpoint.
  EXPECT_EQ(doc.history().texts(), (QStringList{QStringLiteral("Fill"), QStringLiteral("Make a Short")}));
  EXPECT_EQ(doc.sequence().findClip(QStringLiteral("c1"))->duration, 70);
  doc.undo();
  EXPECT_TRUE(doc.sequence() == mark.sequence);
  doc.redo();
  // The squashed step has no key: the next keyed edit is a step of its own.
  trim(doc, QStringLiteral("c1"), 65, QStringLiteral("k"));
  EXPECT_EQ(doc.history().count(), 3);
  // This leaves the undone step as a redo tail. The next trim drops it, so the checkpoint below is
  // taken at index 2 with nothing that a later edit keeps.
  doc.undo();

  const EditCheckpoint second = doc.checkpoint();
  trim(doc, QStringLiteral("c2"), 50);
  trim(doc, QStringLiteral("c2"), 40);
  log.take();
  doc.rollbackTo(second);
  EXPECT_EQ(doc.history().index(), 2);
  EXPECT_TRUE(doc.sequence() == second.sequence);
  // The rollback undoes the two trims one at a time, unlike goToHistoryStep, which walks any
  // distance with a single notice.
  EXPECT_EQ(log.names.count(QStringLiteral("sequence")), 2);  // one notice per step taken back
}

// At the history's cap every new step drops the oldest and the index stays at 500: the checkpoint
// must still tell the steps pushed after it, and carry the export settings they changed.
TEST(ProjectDocument, CheckpointsHoldAtTheHistoryCap) {
  ProjectDocument doc;
  fill(doc);
  // Lengths alternate between 100 and 99 so that each trim differs from the last. The first asks
  // for 100, which c1 already has, and is no step. That leaves 509 trims and Fill, 510 steps for a
  // limit of 500, so the oldest ten have been dropped.
  for (int i = 0; i < UndoHistory::kLimit + 10; ++i) trim(doc, QStringLiteral("c1"), 100 - (i % 2));
  ASSERT_EQ(doc.history().index(), UndoHistory::kLimit);
  ExportSettings exported = doc.project().exportSettings;
  exported.width = 1920;
  exported.height = 1080;
  doc.setExportSettings(exported);

  EditCheckpoint mark = doc.checkpoint();
  // Each of these two trims pushes out an old step and leaves the index at 500, so comparing the
  // index with the checkpoint's would show no new step.
  trim(doc, QStringLiteral("c2"), 50);
  trim(doc, QStringLiteral("c3"), 60);
  ExportSettings tall = exported;
  // Swapped to 1080 by 1920 so that undo and redo of the squashed step can be told apart by the
  // settings as well.
  std::swap(tall.width, tall.height);
  doc.setExportSettings(tall);
  doc.squashSince(mark, QStringLiteral("Make a Short"));
  // The two new steps had pushed two old ones out; the squash folds exactly those two into one.
  EXPECT_EQ(doc.history().index(), UndoHistory::kLimit - 1);
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Make a Short"));
  // The squashed step is at 498, the last of 499 entries. The one before it, at 497, must still be
  // an ordinary trim, which shows that the squash swallowed no older step.
  EXPECT_EQ(doc.history().texts()[UndoHistory::kLimit - 3], QStringLiteral("Trim Clip"));
  doc.undo();
  EXPECT_TRUE(doc.sequence() == mark.sequence);
  // Setting the export settings pushes no step of its own. They come back because the squashed
  // step holds them from both ends: the checkpoint's and the current ones.
  EXPECT_EQ(doc.project().exportSettings, exported);
  doc.redo();
  EXPECT_EQ(doc.sequence().findClip(QStringLiteral("c3"))->duration, 60);
  EXPECT_EQ(doc.project().exportSettings, tall);

  // The history holds 499 steps here, so the first trim fills it to 500 and the second drops the
  // oldest. The rollback must still undo exactly two.
  mark = doc.checkpoint();
  trim(doc, QStringLiteral("c2"), 30);
  trim(doc, QStringLiteral("c2"), 20);
  doc.rollbackTo(mark);
  EXPECT_TRUE(doc.sequence() == mark.sequence);
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Make a Short"));
  // Nothing pushed since: neither a squash nor a rollback touches the history.
  doc.squashSince(mark, QStringLiteral("Nothing"));
  doc.rollbackTo(mark);
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Make a Short"));
  // 50 is the length given to c2 by the trim inside the squashed step. The trims to 30 and 20 are
  // gone.
  EXPECT_EQ(doc.sequence().findClip(QStringLiteral("c2"))->duration, 50);
}

TEST(ProjectDocument, RemoveMediaRefusesItemsStillInUseAnywhere) {
  ProjectDocument doc;
  for (const char* id : {"m0", "m1", "m2"}) {
    MediaItem m;
    m.id = QString::fromLatin1(id);
    m.name = QStringLiteral("clip %1").arg(QString::fromLatin1(id));
    // The message must show the name as it is. Filling in the name first and the count in a later
    // arg call could replace the %2 inside the name.
    if (m.id == QStringLiteral("m2")) m.name = QStringLiteral("take 100%2");  // a name with a placeholder
    doc.addMedia(m);
  }
  EXPECT_TRUE(doc.edit(QStringLiteral("Fill"), [](Sequence& s) {
    test::addClip(s, 0, 0, QStringLiteral("top"), 0, 50, QString(), QStringLiteral("m1"));
    Sequence nested = test::makeSequence(1, 1);
    // No clip here refers to the nested sequence, yet the media used inside it counts as in use.
    // Its two uses lie on a video and an audio track, so both kinds must be searched.
    nested.id = QStringLiteral("n1");
    test::addClip(nested, 0, 0, QStringLiteral("i1"), 0, 10, QString(), QStringLiteral("m2"));
    test::addClip(nested, 1, 0, QStringLiteral("i2"), 0, 10, QString(), QStringLiteral("m2"));
    s.compounds.push_back(nested);
    return true;
  }));

  QString error = QStringLiteral("untouched");
  EXPECT_FALSE(doc.removeMedia(QStringLiteral("unknown"), &error));
  // An unknown id is refused without an explanation, and the caller's text is left as it was.
  EXPECT_EQ(error, QStringLiteral("untouched"));
  EXPECT_FALSE(doc.removeMedia(QStringLiteral("m1"), &error));
  EXPECT_EQ(error, QStringLiteral("\"clip m1\" is used by 1 clip on the timeline. Remove that clip first."));
  EXPECT_FALSE(doc.removeMedia(QStringLiteral("m2"), &error));
  EXPECT_EQ(error,
            QStringLiteral("\"take 100%2\" is used by 2 clips on the timeline. Remove those clips first."));
  // The error pointer may be left out, and the refusal is the same.
  EXPECT_FALSE(doc.removeMedia(QStringLiteral("m2")));

  ASSERT_TRUE(doc.removeMedia(QStringLiteral("m0"), &error));
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Remove from Project"));
  EXPECT_EQ(doc.project().media.size(), 2u);
  doc.undo();
  ASSERT_EQ(doc.project().media.size(), 3u);
  // Unlike addMedia, the removal is a step, so undo brings the item back, and at its old place 0
  // rather than at the end.
  EXPECT_EQ(doc.project().media[0].id, QStringLiteral("m0"));

  // A media edit that returns true is a step even when it changed nothing.
  const int steps = doc.history().count();
  EXPECT_TRUE(doc.editMedia(QStringLiteral("Toggle Favorite"), [](std::vector<MediaItem>&) { return true; }));
  // The history held Fill and the undone removal, two steps. The new edit drops the second and
  // takes its place, so the count is the same as before.
  EXPECT_EQ(doc.history().count(), steps);  // the redo tail went, the new step came
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Toggle Favorite"));
  EXPECT_FALSE(doc.editMedia(QStringLiteral("No"), [](std::vector<MediaItem>&) { return false; }));
}

TEST(ProjectDocument, PublishesItsImageSequencesWhileItLives) {
  const QString path = QStringLiteral("/shots/take_0001.png");
  {
    // The inner scope ends the document's life before the last lookup, which must then find
    // nothing.
    ProjectDocument doc;
    MediaItem a;
    a.id = QStringLiteral("a");
    // The extra "/./" goes away when the path is cleaned, so items a and b name the same file with
    // different rates.
    a.path = QStringLiteral("/shots/./take_0001.png");
    a.imageSequence = true;
    a.info.frameRate = FrameRate{24, 1};
    MediaItem b = a;
    b.id = QStringLiteral("b");
    b.path = path;
    b.info.frameRate = FrameRate{12, 1};
    MediaItem plain = a;
    plain.id = QStringLiteral("c");
    plain.path = QStringLiteral("/shots/still_0001.png");
    plain.imageSequence = false;
    doc.addMedia(a);
    doc.addMedia(b);
    doc.addMedia(plain);
    // One entry for the one cleaned path, with the later item's rate.
    ASSERT_TRUE(lookupImageSequence(QStringLiteral("/shots//take_0001.png")).has_value());
    EXPECT_EQ(*lookupImageSequence(path), (FrameRate{12, 1}));
    EXPECT_FALSE(lookupImageSequence(QStringLiteral("/shots/still_0001.png")).has_value());
    EXPECT_TRUE(doc.editMedia(QStringLiteral("Remove"), [](std::vector<MediaItem>& media) {
      // Index 1 is item b, whose rate was in force. With it gone, the table must be filled again
      // from the remaining items, which brings back the 24 of item a.
      media.erase(media.begin() + 1);
      return true;
    }));
    EXPECT_EQ(*lookupImageSequence(path), (FrameRate{24, 1}));
  }
  EXPECT_FALSE(lookupImageSequence(path).has_value());
}

TEST(ProjectDocument, EditsLetCaptionsFollowAndRepairTransitions) {
  ProjectDocument doc;
  fill(doc);
  ASSERT_TRUE(doc.edit(QStringLiteral("Captions"), [](Sequence& s) {
    Transition t;
    t.id = QStringLiteral("t1");
    t.from = QStringLiteral("c1");
    t.to = QStringLiteral("c2");
    // c1 ends at 100 where c2 starts, so the transition is valid when it is added and survives
    // this edit.
    t.duration = 20;
    s.videoTracks[0].transitions.push_back(t);
    ops::addSubtitleItem(ensureSubtitleTrack(s), 20, 40, QStringLiteral("hello"));
    return true;
  }));
  // Moving the audio clip under the caption by 30 frames takes the caption along; the picture clip
  // that moves away from its neighbour loses the transition.
  ASSERT_TRUE(doc.edit(QStringLiteral("Move Clip"), [](Sequence& s) {
    s.audioTracks[0].clips[0].start = 30;
    // Moving c2 from 100 to 130 leaves a gap after c1, and a transition across a gap is not kept.
    s.videoTracks[0].clips[1].start = 130;
    return true;
  }));
  const SubtitleItem& item = doc.sequence().subtitleTracks[0].items[0];
  // The caption was 20 to 40 and moves by the same 30 frames as the audio clip, so its length of
  // 20 is unchanged.
  EXPECT_EQ(item.start, 50);
  EXPECT_EQ(item.end, 70);
  EXPECT_TRUE(doc.sequence().videoTracks[0].transitions.empty());
  doc.undo();
  // The caption's move and the dropped transition belong to the same step as the edit that caused
  // them, so one undo restores both.
  EXPECT_EQ(doc.sequence().subtitleTracks[0].items[0].start, 20);
  EXPECT_EQ(doc.sequence().videoTracks[0].transitions.size(), 1u);
}

TEST(ProjectDocument, SnapshotsAreIndependentCopies) {
  ProjectDocument doc;
  fill(doc);
  // The snapshot is taken before the trim and must go on showing 100 while the document shows 5.
  const std::shared_ptr<const Project> shot = doc.snapshot();
  trim(doc, QStringLiteral("c1"), 5);
  EXPECT_EQ(shot->sequence.findClip(QStringLiteral("c1"))->duration, 100);
  EXPECT_EQ(doc.sequence().findClip(QStringLiteral("c1"))->duration, 5);
}

}  // namespace
}  // namespace kd
