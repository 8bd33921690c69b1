// Compound levels: entering and leaving, the fold-back with its lengths, the modified state and
// saving inside levels, the path and the whole project.

#include <gtest/gtest.h>

#include "model/document/project_document.h"
#include "model/time_base.h"
#include "tests/model/document/document_fixture.h"
#include "tests/model/document/signal_log.h"

namespace kd {
namespace {

using test::list;
using test::SignalLog;

Clip compoundClip(const QString& id, qint64 start, qint64 duration, qint64 inFrame, const QString& nested) {
  Clip c;
  c.id = id;
  c.kind = ClipKind::Compound;
  c.compound = nested;
  c.start = start;
  c.duration = duration;
  c.sourceInUs = framesToMicroseconds(FrameRate{30, 1}, inFrame);
  return c;
}

// Main timeline V1: k1 [0, 80) in 0, k2 [100, 180) in 60, k3 [200, 230) in 10, all showing "Nested"
// (V1: i1 [0, 100)), and a media clip m [300, 310). The nested sequence holds "Deep" (V1: d1 [0, 40))
// through the compound clip kd [0, 40). Saved, so clean.
void fill(ProjectDocument& doc) {
  EXPECT_TRUE(doc.edit(QStringLiteral("Fill"), [](Sequence& s) {
    s.name = QStringLiteral("Main");
    Sequence deep = test::makeSequence(1, 0);
    deep.id = QStringLiteral("n2");
    deep.name = QStringLiteral("Deep");
    test::addClip(deep, 0, 0, QStringLiteral("d1"), 0, 40, QStringLiteral("m3"));
    Sequence nested = test::makeSequence(1, 0);
    nested.id = QStringLiteral("n1");
    nested.name = QStringLiteral("Nested");
    test::addClip(nested, 0, 0, QStringLiteral("i1"), 0, 100);
    nested.videoTracks[0].clips.push_back(
        compoundClip(QStringLiteral("kd"), 100, 40, 0, QStringLiteral("n2")));
    nested.compounds.push_back(deep);
    for (const Clip& c : {compoundClip(QStringLiteral("k1"), 0, 80, 0, QStringLiteral("n1")),
                          compoundClip(QStringLiteral("k2"), 100, 80, 60, QStringLiteral("n1")),
                          compoundClip(QStringLiteral("k3"), 200, 30, 10, QStringLiteral("n1"))})
      s.videoTracks[0].clips.push_back(c);
    test::addClip(s, 0, 0, QStringLiteral("m"), 300, 10);
    s.compounds.push_back(nested);
    return true;
  }));
  doc.markSaved(QStringLiteral("/projects/Film"));
}

bool editNested(ProjectDocument& doc, qint64 i1Duration) {
  return doc.edit(QStringLiteral("Trim Clip"), [=](Sequence& s) {
    Clip* c = s.findClip(QStringLiteral("i1"));
    if (!c) return false;
    c->duration = i1Duration;
    return true;
  });
}

const Clip& clip(const ProjectDocument& doc, const char* id) {
  return *doc.sequence().findClip(QString::fromLatin1(id));
}

TEST(CompoundLevels, EnteringAndLeavingWithoutAChangePushesNothing) {
  ProjectDocument doc;
  fill(doc);
  doc.setSelection({QStringLiteral("m")});
  SignalLog log(doc);
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("k2")));
  EXPECT_EQ(log.take(), list({"sequence", "history", "selection", "level"}));
  EXPECT_EQ(doc.sequence().id, QStringLiteral("n1"));
  EXPECT_EQ(doc.history().count(), 0);
  EXPECT_TRUE(doc.selection().isEmpty());
  // Undo reaches only the level's own steps.
  doc.undo();
  EXPECT_TRUE(log.names.isEmpty());

  // Edited and taken back again: still nothing for the parent.
  ASSERT_TRUE(editNested(doc, 10));
  doc.undo();
  log.take();
  ASSERT_TRUE(doc.leaveCompound());
  EXPECT_EQ(log.take(), list({"sequence", "history", "selection", "level"}));
  EXPECT_EQ(doc.history().count(), 1);
  EXPECT_EQ(doc.selection(), QSet<QString>{QStringLiteral("m")});
  EXPECT_FALSE(doc.isModified());
  EXPECT_FALSE(doc.leaveCompound());
  EXPECT_TRUE(log.names.isEmpty());
}

TEST(CompoundLevels, RefusesWhatIsNoOpenableCompoundClip) {
  ProjectDocument doc;
  fill(doc);
  EXPECT_TRUE(doc.edit(QStringLiteral("Break"), [](Sequence& s) {
    s.videoTracks[0].clips[2].compound = QStringLiteral("missing");
    return true;
  }));
  SignalLog log(doc);
  EXPECT_FALSE(doc.enterCompound(QStringLiteral("nope")));
  EXPECT_FALSE(doc.enterCompound(QStringLiteral("m")));   // a media clip
  EXPECT_FALSE(doc.enterCompound(QStringLiteral("k3")));  // its nested sequence is gone
  EXPECT_TRUE(log.names.isEmpty());
  EXPECT_TRUE(doc.compoundLevels().empty());
}

TEST(CompoundLevels, LeavingFoldsTheChangesBackAsOneStepAndFitsTheClips) {
  // Contents that keep their length (kd still reaches frame 140) leave the clips alone.
  {
    ProjectDocument doc;
    fill(doc);
    ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
    editNested(doc, 50);
    ASSERT_TRUE(doc.leaveCompound());
    EXPECT_EQ(clip(doc, "k1").duration, 80);
    EXPECT_EQ(clip(doc, "k2").sourceInUs, framesToMicroseconds(FrameRate{30, 1}, 60));
  }

  // Shortening the contents to 50 frames (kd removed, i1 trimmed).
  ProjectDocument doc;
  fill(doc);
  const Sequence before = doc.sequence();
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
  ASSERT_TRUE(doc.edit(QStringLiteral("Shorten"), [](Sequence& s) {
    s.videoTracks[0].clips.pop_back();
    s.videoTracks[0].clips[0].duration = 50;
    return true;
  }));
  ASSERT_TRUE(doc.leaveCompound());
  EXPECT_EQ(doc.history().count(), 2);
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Edit Nested"));
  EXPECT_EQ(clip(doc, "k1").duration, 50);  // 80 frames from 0: cut to 50
  EXPECT_EQ(clip(doc, "k2").duration, 50);  // in-point 60 beyond the end: starts again at 0
  EXPECT_EQ(clip(doc, "k2").sourceInUs, 0);
  EXPECT_EQ(clip(doc, "k3").duration, 30);  // 30 frames from 10 still fit
  EXPECT_EQ(clip(doc, "k3").sourceInUs, framesToMicroseconds(FrameRate{30, 1}, 10));
  EXPECT_EQ(doc.sequence().findCompound(QStringLiteral("n1"))->duration(), 50);
  EXPECT_TRUE(doc.isModified());
  doc.undo();
  EXPECT_TRUE(doc.sequence() == before);
  EXPECT_FALSE(doc.isModified());

  // A nested sequence emptied of clips and subtitles counts as one frame long.
  doc.redo();
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("k3")));
  ASSERT_TRUE(doc.edit(QStringLiteral("Delete"), [](Sequence& s) {
    s.videoTracks[0].clips.clear();
    return true;
  }));
  ASSERT_TRUE(doc.leaveCompound());
  for (const char* id : {"k1", "k2", "k3"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(clip(doc, id).duration, 1);
  }
  EXPECT_EQ(clip(doc, "k3").sourceInUs, 0);
}

TEST(CompoundLevels, PathAndWholeProjectTwoLevelsDeep) {
  ProjectDocument doc;
  fill(doc);
  EXPECT_EQ(doc.compoundPath(), QStringList{QStringLiteral("Main")});
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("kd")));
  EXPECT_EQ(doc.compoundPath(),
            (QStringList{QStringLiteral("Main"), QStringLiteral("Nested"), QStringLiteral("Deep")}));
  ASSERT_TRUE(doc.edit(QStringLiteral("Rename"), [](Sequence& s) {
    s.videoTracks[0].clips[0].name = QStringLiteral("edited");
    return true;
  }));
  const Project whole = doc.wholeProject();
  EXPECT_EQ(whole.sequence.name, QStringLiteral("Main"));
  const Sequence* nested = whole.sequence.findCompound(QStringLiteral("n1"));
  ASSERT_NE(nested, nullptr);
  const Sequence* deep = nested->findCompound(QStringLiteral("n2"));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->findClip(QStringLiteral("d1"))->name, QStringLiteral("edited"));
  EXPECT_EQ(doc.compoundLevels().size(), 2u);
  EXPECT_EQ(doc.wholeProjectShared()->sequence.findCompound(QStringLiteral("n1"))->name,
            QStringLiteral("Nested"));
  EXPECT_EQ(doc.snapshot()->sequence.id, QStringLiteral("n2"));

  // Media used only inside the open levels still counts.
  QString error;
  MediaItem m3;
  m3.id = QStringLiteral("m3");
  m3.name = QStringLiteral("Deep take");
  doc.addMedia(m3);
  EXPECT_FALSE(doc.removeMedia(QStringLiteral("m3"), &error));
  EXPECT_EQ(error,
            QStringLiteral("\"Deep take\" is used by 1 clip on the timeline. Remove that clip first."));

  // Leaving both levels brings the edit up to the main timeline, one step per level.
  ASSERT_TRUE(doc.leaveCompound());
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Edit Deep"));
  ASSERT_TRUE(doc.leaveCompound());
  EXPECT_EQ(doc.history().undoText(), QStringLiteral("Edit Nested"));
  EXPECT_TRUE(doc.sequence() == whole.sequence);
}

TEST(CompoundLevels, ANewProjectDropsTheLevelsFirst) {
  ProjectDocument doc;
  fill(doc);
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
  editNested(doc, 20);
  SignalLog log(doc);
  doc.newProject();
  EXPECT_EQ(log.take(), list({"level", "reset", "media", "sequence", "selection", "history", "modified:0"}));
  EXPECT_TRUE(doc.compoundLevels().empty());
  EXPECT_EQ(doc.compoundPath(), QStringList{QStringLiteral("Sequence 1")});
}

TEST(CompoundLevels, ModifiedStateLooksAtEveryLevel) {
  ProjectDocument doc;
  fill(doc);
  EXPECT_TRUE(doc.edit(QStringLiteral("Move"), [](Sequence& s) {
    s.videoTracks[0].clips.back().start = 400;
    return true;
  }));
  ASSERT_TRUE(doc.isModified());
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
  // The nested history is clean, the one kept aside is not.
  EXPECT_TRUE(doc.history().isClean());
  EXPECT_TRUE(doc.isModified());

  ProjectDocument clean;
  fill(clean);
  ASSERT_TRUE(clean.enterCompound(QStringLiteral("k1")));
  EXPECT_FALSE(clean.isModified());
  editNested(clean, 30);
  EXPECT_TRUE(clean.isModified());
}

TEST(CompoundLevels, SavingInsideALevel) {
  // Edit, save, leave: the parent gets its step and is clean at it.
  {
    ProjectDocument doc;
    fill(doc);
    ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
    editNested(doc, 60);
    doc.markSaved(QStringLiteral("/projects/Film"));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.compoundLevels().back().savedSequence->findClip(QStringLiteral("i1"))->duration, 60);
    ASSERT_TRUE(doc.leaveCompound());
    EXPECT_EQ(doc.history().undoText(), QStringLiteral("Edit Nested"));
    EXPECT_FALSE(doc.isModified());
    doc.undo();
    EXPECT_TRUE(doc.isModified());
  }
  // Edit, save, edit again, leave: modified.
  {
    ProjectDocument doc;
    fill(doc);
    ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
    editNested(doc, 60);
    doc.markSaved(QStringLiteral("/projects/Film"));
    editNested(doc, 70);
    EXPECT_TRUE(doc.isModified());
    ASSERT_TRUE(doc.leaveCompound());
    EXPECT_TRUE(doc.isModified());
    // Undoing the fold-back shows the entry state, which the file does not hold either.
    doc.undo();
    EXPECT_TRUE(doc.isModified());
  }
  // Saved at the entry state, then edited and left: undoing the fold-back is clean again.
  {
    ProjectDocument doc;
    fill(doc);
    ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
    doc.markSaved(QStringLiteral("/projects/Film"));
    editNested(doc, 70);
    ASSERT_TRUE(doc.leaveCompound());
    EXPECT_TRUE(doc.isModified());
    doc.undo();
    EXPECT_FALSE(doc.isModified());
  }
}

TEST(CompoundLevels, LeavingAfterSavingAnEditThatWasTakenBackIsModified) {
  // Edit, save, undo back to the entry state, leave: no step is pushed, but the file holds the edit.
  ProjectDocument doc;
  fill(doc);
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("k1")));
  editNested(doc, 60);
  doc.markSaved(QStringLiteral("/projects/Film"));
  doc.undo();
  SignalLog log(doc);
  ASSERT_TRUE(doc.leaveCompound());
  EXPECT_EQ(doc.history().count(), 1);
  EXPECT_TRUE(doc.isModified());
  EXPECT_EQ(log.take(),
            list({"sequence", "history", "selection", "level"}));  // was already reported modified
  doc.markSaved(QStringLiteral("/projects/Film"));
  EXPECT_FALSE(doc.isModified());
}

}  // namespace
}  // namespace kd
