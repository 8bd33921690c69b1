// The chat panel offscreen: readiness, the streamed answer and its step rows, keys, options and a new
// conversation.

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

#include "chat_panel_fixture.h"

namespace kd {
namespace {

using test::ScriptedModel;
using ChatPanelTest = test::ChatPanelTest;

// The mark the panel puts behind an answer that is still being written. It has to be gone once the
// answer is complete.
const QChar kCursor(0x258F);

// The pages follow the state: 0 while the service is not ready, 1 when it is ready but nothing was
// asked, and 2, seen in the next test, once a conversation runs.
TEST_F(ChatPanelTest, ReadinessDecidesPageAndInput) {
  panel_->setServiceStatus(false, "");
  EXPECT_EQ(currentPage(), 0);
  bool noKey = false;
  for (QLabel* label : labelsWithRole("muted")) noKey |= label->text() == "No key yet";
  EXPECT_TRUE(noKey);
  EXPECT_FALSE(input()->isEnabled());
  EXPECT_FALSE(find<QPushButton>("aiSend")->isEnabled());
  QSignalSpy settings(panel_.get(), &AiChatPanel::settingsRequested);
  find<QPushButton>("aiOpenSettings")->click();
  EXPECT_EQ(settings.count(), 1);

  panel_->setServiceStatus(true, "Claude Sonnet 5.5");
  EXPECT_EQ(currentPage(), 1);
  EXPECT_TRUE(input()->isEnabled());
  EXPECT_FALSE(find<QPushButton>("aiNew")->isVisible());
  // An example only fills the input, so the user can still change it; nothing is sent until they
  // do so themselves.
  buttonsWithRole("aiExample").first()->click();
  EXPECT_EQ(input()->toPlainText(), "Cut out every pause longer than a second.");
  EXPECT_TRUE(model_.sent.isEmpty());
}

// The first turn writes "Do" and "ne" and then asks for a cut, and the second turn adds the
// closing text. The step row between them ends the first paragraph, so the closing text opens a
// new one.
TEST_F(ChatPanelTest, AnswerStreamsThenAStepRowNamesThePlace) {
  // Holds the finished reply back for a moment, so that the wait below can catch the text with its
  // cursor still behind it.
  model_.replyDelayMs = 150;
  model_.turns = {{{"Do", "ne"}, ScriptedModel::calls({QJsonObject{{"type", "text"}, {"text", "Done"}}, splitAt("s", 2)})},
                  {{}, ScriptedModel::text("Cut at 0:02.")}};
  send("Cut at 0:02");
  EXPECT_EQ(currentPage(), 2);
  EXPECT_EQ(find<QPushButton>("aiSend")->text(), "Stop");
  ASSERT_TRUE(test::waitFor([&] {
    const QList<QLabel*> answers = labelsWithRole("aiAnswer");
    return !answers.isEmpty() && answers.first()->text() == QString("Done") + kCursor;
  }, 5000));
  ASSERT_TRUE(waitFinished());
  const QList<QLabel*> answers = labelsWithRole("aiAnswer");
  ASSERT_EQ(answers.size(), 2);  // the step row lies between the two paragraphs
  EXPECT_EQ(answers.at(0)->text(), "Done");
  EXPECT_EQ(answers.at(1)->text(), "Cut at 0:02.");
  const QList<QPushButton*> places = buttonsWithRole("aiPlace");
  ASSERT_EQ(places.size(), 1);
  EXPECT_EQ(places.first()->text(), "Cut at 0:02.0");
  QSignalSpy place(panel_.get(), &AiChatPanel::placeRequested);
  places.first()->click();
  ASSERT_EQ(place.count(), 1);
  // The signal carries the place as seconds, not as the text shown on the button.
  EXPECT_DOUBLE_EQ(place.first().first().toDouble(), 2.0);
  EXPECT_EQ(find<QPushButton>("aiSend")->text(), "Send");
  EXPECT_EQ(find<QPushButton>("aiUndo")->text(), "Undo This Change");
}

TEST_F(ChatPanelTest, BlankPiecesOpenNoParagraphAndTokensAndSeparators) {
  // The token count is written with the separators of the default locale, so 1000 and 234 read
  // "1,234" only with this one set. The end of the test sets the C locale again for the tests that
  // follow.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The first request uses up two turns, the blank one and its retry, which leaves the third for
  // the second request.
  model_.turns = {{{" ", "\n"}, ScriptedModel::calls({}, 1000, 234)}, {{}, ScriptedModel::text("x")},
                  {{}, ScriptedModel::text("second")}};
  send("first");
  // The empty answer is retried once, silently; its blank pieces opened nothing.
  ASSERT_TRUE(waitFinished());
  EXPECT_EQ(labelsWithRole("aiAnswer").size(), 1);
  bool tokens = false;
  for (QLabel* label : labelsWithRole("muted")) tokens |= label->text() == "1,234 tokens";
  EXPECT_TRUE(tokens);
  EXPECT_TRUE(panel_->findChildren<QFrame*>().size() > 0);
  // Counts the horizontal lines in the panel. They stand between requests, so one request has none
  // and two have one.
  auto separators = [this] {
    int count = 0;
    for (QFrame* frame : panel_->findChildren<QFrame*>())
      if (frame->frameShape() == QFrame::HLine) ++count;
    return count;
  };
  EXPECT_EQ(separators(), 0);
  send("again");
  ASSERT_TRUE(waitFinished(2));
  EXPECT_EQ(separators(), 1);
  QLocale::setDefault(QLocale::c());
}

// The scripted turn gives no reply, so the panel stays busy after the first request until Stop is
// clicked, and the keys can be tried in that state.
TEST_F(ChatPanelTest, KeysAndPlainText) {
  model_.turns = {{{}, ScriptedModel::failure("<silent>")}};
  type("   ");
  QTest::keyClick(input(), Qt::Key_Return);
  EXPECT_EQ(input()->toPlainText(), "   ");  // a blank request keeps its spaces
  EXPECT_TRUE(model_.sent.isEmpty());

  // Text that looks like markup must appear as typed. A label left to guess the format would show
  // a bold x.
  type("<b>x</b>");
  QTest::keyClick(input(), Qt::Key_Return);
  ASSERT_EQ(model_.sent.size(), 1);
  const QList<QLabel*> requests = labelsWithRole("aiRequest");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests.first()->text(), "<b>x</b>");
  EXPECT_EQ(requests.first()->textFormat(), Qt::PlainText);

  type("more");
  QTest::keyClick(input(), Qt::Key_Return);  // busy: nothing is sent, nothing inserted
  EXPECT_EQ(input()->toPlainText(), "more");
  EXPECT_EQ(model_.sent.size(), 1);
  // setPlainText() leaves the cursor at the start, so without this the line break would land
  // before "more".
  input()->moveCursor(QTextCursor::End);
  QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(input()->toPlainText(), "more\n");

  find<QPushButton>("aiSend")->click();  // Stop
  ASSERT_TRUE(waitFinished());
  const QList<QLabel*> warnings = labelsWithRole("warning");
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_EQ(warnings.last()->text(), "Stopped.");
}

// A button reads a single & as the mark of a shortcut key and hides it. The text therefore holds
// two, and the user sees one.
TEST_F(ChatPanelTest, AmpersandsInPlacesStayAndOptionsAreStored) {
  model_.turns = {{{}, ScriptedModel::calls({ScriptedModel::call("t", "add_title", {{"text", "Rock & Roll"}, {"from_seconds", 1}, {"to_seconds", 2}})})},
                  {{}, ScriptedModel::text("ok")}};
  send("title");
  ASSERT_TRUE(waitFinished());
  const QList<QPushButton*> places = buttonsWithRole("aiPlace");
  ASSERT_EQ(places.size(), 1);
  EXPECT_EQ(places.first()->text(), "Added the title \"Rock && Roll\" at 0:01.0");

  auto* fast = find<QCheckBox>("aiFast");
  // isHidden() looks at the box's own flag and works while the panel itself is not shown;
  // isVisible() would be false in any case.
  EXPECT_TRUE(fast->isHidden());
  panel_->setThinkingVisible(true);
  EXPECT_FALSE(fast->isHidden());
  EXPECT_TRUE(model_.mayThink);
  // The box means the opposite of the model's flag: checking it turns thinking off. The choice is
  // stored at once.
  fast->click();
  EXPECT_FALSE(model_.mayThink);
  EXPECT_TRUE(QSettings().value("ai/fast").toBool());
  find<QCheckBox>("aiAskFirst")->click();
  EXPECT_TRUE(panel_->agent()->askFirst);
  EXPECT_TRUE(QSettings().value("ai/askFirst").toBool());
  panel_->setThinkingVisible(false);
  EXPECT_TRUE(fast->isHidden());
}

TEST_F(ChatPanelTest, NewConversationEmptiesTheRows) {
  model_.turns = {{{}, ScriptedModel::calls({splitAt("a", 2)})}, {{}, ScriptedModel::failure("<silent>")}};
  send("cut");
  // Two requests sent means that the cut is done and the run waits for the model's next reply, so
  // the new conversation begins in the middle of a run.
  ASSERT_TRUE(test::waitFor([&] { return model_.sent.size() == 2; }, 5000));
  // isVisible() is true only if the parents are shown as well, so the panel must be shown before
  // the button can be checked.
  panel_->show();
  EXPECT_TRUE(find<QPushButton>("aiNew")->isVisible());
  find<QPushButton>("aiNew")->click();
  EXPECT_TRUE(labelsWithRole("aiRequest").isEmpty());
  EXPECT_TRUE(buttonsWithRole("aiPlace").isEmpty());
  EXPECT_EQ(find<QPushButton>("aiUndo"), nullptr);
  EXPECT_EQ(currentPage(), 1);
  EXPECT_FALSE(find<QPushButton>("aiNew")->isVisible());
  EXPECT_EQ(document_.history().index(), 1);  // the project stays as it is
  panel_->setServiceStatus(false, "");
  EXPECT_EQ(currentPage(), 0);
}

// One answer is spread over several labels here, and no text may be lost or doubled where one
// label ends and the next begins.
TEST_F(ChatPanelTest, ALongAnswerKeepsAllItsTextAcrossItsLabels) {
  QStringList pieces;
  QString whole;
  for (int i = 0; i < 60; ++i) {
    const QString line = QStringLiteral("Line %1 of a long answer, with some words to fill it up.\n").arg(i);
    pieces.append(line);
    whole += line;
  }
  model_.replyDelayMs = 100;
  model_.turns = {{pieces, ScriptedModel::text(whole)}};
  send("explain");
  ASSERT_TRUE(test::waitFor([&] { return labelsWithRole("aiAnswer").size() > 1; }, 5000));
  ASSERT_TRUE(waitFinished());
  QStringList shown;
  for (QLabel* label : labelsWithRole("aiAnswer")) {
    EXPECT_FALSE(label->text().contains(QChar(0x258F)));
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    shown.append(label->text());
  }
  // Joining with one line break restores the text, so labels break at line ends and leave that
  // break out. trimmed() removes the break after the last line.
  EXPECT_EQ(shown.join("\n"), whole.trimmed());
}

}  // namespace
}  // namespace kd
