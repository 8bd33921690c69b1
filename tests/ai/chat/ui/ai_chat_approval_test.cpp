// The approval card and the undo button of an answer's changes.

#include <QCheckBox>
#include <QTest>

#include "chat_panel_fixture.h"

namespace kd {
namespace {

using test::ScriptedModel;
using ChatPanelTest = test::ChatPanelTest;

// With asking switched on, the run stops at the card before the step is carried out. Skipping
// sends the run on to the second scripted turn without touching the project.
TEST_F(ChatPanelTest, ApprovalCardAsksAndSkipReadsNotDone) {
  // The focus check further down needs a window that is really on screen; a hidden widget never
  // has the focus.
  panel_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
  find<QCheckBox>("aiAskFirst")->setChecked(true);
  model_.turns = {{{}, ScriptedModel::calls({splitAt("a", 2)})}, {{}, ScriptedModel::text("Left it.")}};
  send("Cut at 0:02");
  ASSERT_TRUE(test::waitFor([&] { return find("aiApproval") != nullptr; }, 5000));
  auto* card = find<QFrame>("aiApproval");
  // Compares the whole list, so the card may hold its heading and one line for the single step,
  // and no other label.
  QStringList texts;
  for (QLabel* label : card->findChildren<QLabel*>()) texts.append(label->text());
  EXPECT_EQ(texts, (QStringList{"The AI suggests:", "Cut at 0:02.0"}));
  bool waiting = false;
  for (QLabel* label : labelsWithRole("muted")) waiting |= label->text() == "Waiting for your answer";
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(card->findChild<QPushButton*>("aiApprove")->hasFocus());

  auto* skip = card->findChild<QPushButton*>("aiSkip");
  skip->click();
  skip->click();  // the second click does nothing
  ASSERT_TRUE(waitFinished());
  // One request carries the user's words, the other goes out after the skip. A second click that
  // counted would disturb this number.
  EXPECT_EQ(model_.sent.size(), 2);
  EXPECT_EQ(document_.history().index(), 0);
  bool notDone = false;
  for (QLabel* label : labelsWithRole("warning")) notDone |= label->text() == "Not done: Cut at 0:02.0";
  EXPECT_TRUE(notDone);
  EXPECT_EQ(find("aiUndo"), nullptr);
}

// Stopping while the card waits is neither a yes nor a no: the card goes, nothing is cut, and the
// model gets no further request.
TEST_F(ChatPanelTest, StopRemovesTheCardWithoutADecision) {
  find<QCheckBox>("aiAskFirst")->setChecked(true);
  model_.turns = {{{}, ScriptedModel::calls({splitAt("a", 2)})}};
  send("Cut at 0:02");
  ASSERT_TRUE(test::waitFor([&] { return find("aiApproval") != nullptr; }, 5000));
  // The send button is the stop button for as long as the run lasts, and waiting for approval is
  // part of the run.
  find<QPushButton>("aiSend")->click();
  ASSERT_TRUE(waitFinished());
  EXPECT_TRUE(test::waitFor([&] { return find("aiApproval") == nullptr; }, 2000));
  EXPECT_EQ(document_.history().index(), 0);
  EXPECT_EQ(model_.sent.size(), 1);
}

// Three cuts are three steps in the history, and one click takes back all of them, from 3 to 0.
// The button then stays in its row, switched off, and the agent keeps a note that says how many
// changes went.
TEST_F(ChatPanelTest, UndoTakesBackTheAnswersChanges) {
  model_.turns = {{{}, ScriptedModel::calls({splitAt("a", 2), splitAt("b", 4), splitAt("c", 6)})},
                  {{}, ScriptedModel::text("Three cuts.")}};
  send("cut three times");
  ASSERT_TRUE(waitFinished());
  auto* undo = find<QPushButton>("aiUndo");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->text(), "Undo These 3 Changes");
  EXPECT_EQ(document_.history().index(), 3);
  undo->click();
  EXPECT_EQ(document_.history().index(), 0);
  EXPECT_EQ(undo->text(), "Taken Back");
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(panel_->agent()->undoNote, "(The user took back your last 3 changes with Undo.)");
}

// The button works only while its answer's steps are on top of the history. The first answer made
// steps 1 to 3 and the second step 4, so the first button must leave the index at 4, and the
// second may take back its one step.
TEST_F(ChatPanelTest, UndoStaysOffOtherStepsAndTakesBackWhatIsLeft) {
  model_.turns = {{{}, ScriptedModel::calls({splitAt("a", 2), splitAt("b", 4), splitAt("c", 6)})},
                  {{}, ScriptedModel::text("ok")},
                  {{}, ScriptedModel::calls({splitAt("d", 8)})},
                  {{}, ScriptedModel::text("ok")}};
  send("first");
  ASSERT_TRUE(waitFinished());
  send("second");
  ASSERT_TRUE(waitFinished(2));
  QList<QPushButton*> undos = panel_->findChildren<QPushButton*>("aiUndo");
  ASSERT_EQ(undos.size(), 2);
  EXPECT_EQ(undos.at(1)->text(), "Undo This Change");
  // The first answer's steps lie under the second's: its button leaves them.
  undos.at(0)->click();
  EXPECT_EQ(undos.at(0)->text(), "Not on Top of the Undo List Any More");
  EXPECT_EQ(document_.history().index(), 4);
  EXPECT_TRUE(panel_->agent()->undoNote.isEmpty());
  undos.at(1)->click();
  EXPECT_EQ(undos.at(1)->text(), "Taken Back");
  EXPECT_EQ(panel_->agent()->undoNote, "(The user took back your last change with Undo.)");

  // A user edit on top of an answer's steps.
  model_.turns = {{{}, ScriptedModel::calls({splitAt("e", 1)})}, {{}, ScriptedModel::text("ok")}};
  send("third");
  ASSERT_TRUE(waitFinished(3));
  // Puts a step that belongs to no answer above the third answer's cut. Undoing from there would
  // take the user's own edit first, so the button has to refuse, and "Mute" remains the next step
  // to undo.
  ASSERT_TRUE(document_.edit("Mute", [](Sequence& sequence) {
    sequence.audioTracks.front().muted = true;
    return true;
  }, QString()));
  undos = panel_->findChildren<QPushButton*>("aiUndo");
  undos.last()->click();
  EXPECT_EQ(undos.last()->text(), "Not on Top of the Undo List Any More");
  EXPECT_EQ(document_.history().undoText(), "Mute");
}

// The undo by hand removes the third cut and leaves the index at 2. The button takes back the
// other two, and both its text and the note count 2, not the 3 the answer made.
TEST_F(ChatPanelTest, AManualUndoFirstLeavesAPartToTakeBack) {
  model_.turns = {{{}, ScriptedModel::calls({splitAt("a", 2), splitAt("b", 4), splitAt("c", 6)})},
                  {{}, ScriptedModel::text("ok")}};
  send("cut");
  ASSERT_TRUE(waitFinished());
  document_.undo();
  auto* undo = find<QPushButton>("aiUndo");
  undo->click();
  EXPECT_EQ(undo->text(), "Taken Back in Part: 2 of 3");
  EXPECT_EQ(document_.history().index(), 0);
  EXPECT_EQ(panel_->agent()->undoNote, "(The user took back your last 2 changes with Undo.)");
}

}  // namespace
}  // namespace kd
