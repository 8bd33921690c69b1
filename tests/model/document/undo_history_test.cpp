// The undo history: merging, the redo tail, the 500-step cap and the clean mark.

#include <gtest/gtest.h>

#include "model/document/undo_history.h"
#include "model/project.h"
#include "tests/model/document/document_fixture.h"

namespace kd {
namespace {

using test::NoteCommand;

// Pushes a step that changes the project's name from its current value to `to`, as the document does:
// the change is made first, then the step is pushed.
bool change(UndoHistory& h, Project& p, const QString& to, const QString& key = QString()) {
  const QString from = p.name;
  p.name = to;
  return h.push(std::make_unique<NoteCommand>(to, key, from, to));
}

TEST(UndoHistory, MergesEqualKeysExceptAfterUndoRedoSaveOrAtTheStart) {
  Project p;
  UndoHistory h;
  change(h, p, QStringLiteral("a"), QStringLiteral("k"));  // index 0: appends
  EXPECT_TRUE(change(h, p, QStringLiteral("b"), QStringLiteral("k")));
  EXPECT_EQ(h.count(), 1);
  EXPECT_EQ(h.index(), 1);
  EXPECT_EQ(h.texts(), QStringList{QStringLiteral("a")});  // a merged step keeps its own label

  // After an undo and a redo the next push is a new step.
  ASSERT_TRUE(h.undo(p));
  EXPECT_EQ(p.name, QStringLiteral("Untitled"));
  ASSERT_TRUE(h.redo(p));
  EXPECT_EQ(p.name, QStringLiteral("b"));
  EXPECT_FALSE(change(h, p, QStringLiteral("c"), QStringLiteral("k")));
  EXPECT_EQ(h.count(), 2);

  // Right after a save the same key starts a new step, and one undo returns to the saved state.
  h.setClean();
  EXPECT_FALSE(change(h, p, QStringLiteral("d"), QStringLiteral("k")));
  EXPECT_EQ(h.count(), 3);
  EXPECT_FALSE(h.isClean());
  h.undo(p);
  EXPECT_TRUE(h.isClean());
  EXPECT_EQ(p.name, QStringLiteral("c"));

  // Different or empty keys never merge.
  UndoHistory other;
  change(other, p, QStringLiteral("x"), QString());
  EXPECT_FALSE(change(other, p, QStringLiteral("y"), QString()));
  EXPECT_FALSE(change(other, p, QStringLiteral("z"), QStringLiteral("K")));
  EXPECT_FALSE(change(other, p, QStringLiteral("w"), QStringLiteral("k")));
  EXPECT_EQ(other.count(), 4);
}

TEST(UndoHistory, PushAfterUndoDropsTheRedoTailAndAnUnreachableCleanMark) {
  Project p;
  UndoHistory h;
  for (const char* name : {"1", "2", "3"}) change(h, p, QString::fromLatin1(name));
  h.setClean();  // at 3
  h.undo(p);
  h.undo(p);
  EXPECT_EQ(h.undoText(), QStringLiteral("1"));
  EXPECT_EQ(h.redoText(), QStringLiteral("2"));
  change(h, p, QStringLiteral("4"));
  EXPECT_EQ(h.texts(), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
  EXPECT_EQ(h.index(), 2);
  EXPECT_EQ(h.cleanIndex(), -1);
  EXPECT_FALSE(h.isClean());
}

TEST(UndoHistory, KeepsAtMost500StepsAndLosesACleanMarkBeforeTheOldest) {
  Project p;
  UndoHistory h;
  for (int i = 1; i <= 501; ++i) change(h, p, QString::number(i));
  EXPECT_EQ(h.count(), 500);
  EXPECT_EQ(h.index(), 500);
  EXPECT_EQ(h.texts().front(), QStringLiteral("2"));
  EXPECT_EQ(h.cleanIndex(), -1);
  // Walking all the way back ends at the state after the dropped first step.
  while (h.undo(p)) {
  }
  EXPECT_EQ(p.name, QStringLiteral("1"));
  EXPECT_EQ(h.index(), 0);
  EXPECT_FALSE(h.isClean());

  // A clean mark inside the kept range moves down with the steps.
  UndoHistory g;
  for (int i = 1; i <= 500; ++i) change(g, p, QString::number(i));
  g.setClean();
  change(g, p, QStringLiteral("501"));
  EXPECT_EQ(g.cleanIndex(), 499);
  g.undo(p);
  EXPECT_TRUE(g.isClean());
}

TEST(UndoHistory, EndsClearAndTruncate) {
  Project p;
  UndoHistory h;
  EXPECT_FALSE(h.undo(p));
  EXPECT_FALSE(h.redo(p));
  EXPECT_TRUE(h.undoText().isEmpty());
  change(h, p, QStringLiteral("a"), QStringLiteral("k"));
  EXPECT_FALSE(h.redo(p));
  EXPECT_EQ(h.index(), 1);
  EXPECT_TRUE(h.redoText().isEmpty());

  // truncate beyond the end destroys nothing but still stops the next merge.
  h.truncate(5);
  EXPECT_EQ(h.count(), 1);
  EXPECT_FALSE(change(h, p, QStringLiteral("b"), QStringLiteral("k")));
  EXPECT_EQ(h.count(), 2);

  h.truncate(1);
  EXPECT_EQ(h.count(), 1);
  EXPECT_EQ(h.index(), 1);
  EXPECT_EQ(h.cleanIndex(), 0);  // not above n: kept
  h.truncate(0);
  EXPECT_EQ(h.index(), 0);

  change(h, p, QStringLiteral("c"));
  change(h, p, QStringLiteral("d"));
  h.setClean();
  h.truncate(1);
  EXPECT_EQ(h.cleanIndex(), -1);

  h.clear();
  EXPECT_TRUE(h.isClean());
  EXPECT_EQ(h.count(), 0);
  EXPECT_TRUE(h.mergeAllowed());
}

TEST(UndoHistory, SerialsNeverRepeatAndFollowTheSteps) {
  Project p;
  UndoHistory h;
  EXPECT_EQ(h.undoSerial(), 0u);
  change(h, p, QStringLiteral("a"), QStringLiteral("k"));
  const quint64 first = h.undoSerial();
  EXPECT_EQ(first, UndoHistory::newestSerial());
  change(h, p, QStringLiteral("b"), QStringLiteral("k"));  // merged: keeps the serial
  EXPECT_EQ(h.undoSerial(), first);
  change(h, p, QStringLiteral("c"));
  const quint64 second = h.undoSerial();
  EXPECT_GT(second, first);
  h.undo(p);
  EXPECT_EQ(h.undoSerial(), first);
  EXPECT_FALSE(h.inEffect(second));
  EXPECT_TRUE(h.inEffect(first));
  change(h, p, QStringLiteral("d"));  // drops the redo tail; the new step has a serial of its own
  EXPECT_GT(h.undoSerial(), second);

  // Another history (a compound level) and the cap never hand out a serial twice.
  UndoHistory other;
  change(other, p, QStringLiteral("e"));
  EXPECT_GT(other.undoSerial(), h.undoSerial());
  QSet<quint64> seen;
  for (int i = 0; i < UndoHistory::kLimit + 20; ++i) {
    change(h, p, QString::number(i));
    EXPECT_FALSE(seen.contains(h.undoSerial()));
    seen.insert(h.undoSerial());
  }
  EXPECT_EQ(h.count(), UndoHistory::kLimit);
  EXPECT_EQ(h.serial(0), h.undoSerial() - UndoHistory::kLimit + 1);
  EXPECT_EQ(h.serial(h.count()), 0u);
}

}  // namespace
}  // namespace kd
