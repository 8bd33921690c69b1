/*
 * Checks what the Transcript panel shows and how it follows the timeline, rather than its edits.
 * Words with chosen times go into a PanelHarness, and the tests read back the title, the text, the
 * button counts and the highlights. The last test goes both ways between text and playback: a
 * click on a word moves the playhead, and a seek changes the current word. Most expected values
 * come from turning the word times into frames.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>

#include "ml/speech/transcript_placement.h"
#include "support/qstring_printer.h"
#include "transcript_panel_fixtures.h"

namespace kd {
namespace {

using test::PanelHarness;
using test::speechItem;
using test::speechProject;
using test::wordsOf;

// Two fillers ("Umm,", "uh"), one retake (words 1-5 said again from word 6) and three pauses of 1.2 s.
std::vector<TranscriptWord> countedWords() {
  // The pauses lie before "uh" (3.2 to 4.4 s), "then" (4.6 to 5.8 s) and "Bye." (6.5 to 7.7 s).
  // The other gaps are 0.1 s, so these three alone reach the panel's shortest pause of 1 s.
  return wordsOf({{"Umm,", 0.0, 0.3},  {"so", 0.4, 0.6},   {"I", 0.7, 0.8},     {"went", 0.9, 1.1},
                  {"to", 1.2, 1.3},    {"the", 1.4, 1.5},  {"so", 1.6, 1.8},    {"I", 1.9, 2.0},
                  {"went", 2.1, 2.3},  {"to", 2.4, 2.5},   {"the", 2.6, 2.7},   {"store.", 2.8, 3.2},
                  {"uh", 4.4, 4.6},    {"then", 5.8, 6.0}, {"home.", 6.1, 6.5}, {"Bye.", 7.7, 8.0}});
}

TEST(TranscriptPanel, EmptyAndNotTranscribedStates) {
  PanelHarness h;
  EXPECT_EQ(h.label("transcriptTitle")->text(),
            QStringLiteral("Select a clip with speech on the timeline to edit it by its text."));
  EXPECT_FALSE(h.button("transcriptTranscribe")->isVisible());

  Project project = speechProject({});
  // A file name can hold markup too. The labels are plain text, so the tags must show as typed.
  project.media[0].name = QStringLiteral("<b>take</b> 1.wav");
  Clip title;
  title.id = QStringLiteral("title");
  // A text clip has no recording behind it, so selecting it gives the panel nothing to follow.
  title.kind = ClipKind::Text;
  title.start = 2000;
  title.duration = 30;
  project.sequence.videoTracks[0].clips.push_back(title);
  h.open(project, QStringLiteral("title"));
  // A clip without sound leaves the panel as it was.
  EXPECT_EQ(h.panel->followedMediaId(), QString());

  h.document->setSelection({QStringLiteral("c")});
  EXPECT_EQ(h.label("transcriptTitle")->text(), QStringLiteral("<b>take</b> 1.wav"));
  EXPECT_EQ(h.label("transcriptTitle")->textFormat(), Qt::PlainText);
  EXPECT_EQ(h.label("transcriptStatus")->textFormat(), Qt::PlainText);
  EXPECT_EQ(h.panel->statusText(),
            QStringLiteral("Not transcribed yet. Transcribe it once, then select words and press Delete to cut them out."));
  EXPECT_TRUE(h.button("transcriptTranscribe")->isVisible());
  EXPECT_EQ(h.button("transcriptTranscribe")->text(), QStringLiteral("Transcribe"));
  // With no words there is nothing to cut, so the editing buttons are hidden and not just
  // disabled.
  for (const char* hidden : {"transcriptCut", "transcriptFillers", "transcriptRetakes", "transcriptPauses"}) {
    EXPECT_FALSE(h.button(hidden)->isVisible()) << hidden;
  }
  EXPECT_FALSE(h.text()->isVisible());
}

TEST(TranscriptPanel, ParagraphsPauseMarksAndTitle) {
  PanelHarness h;
  // Markup in a recognised word stays text.
  h.open(speechProject(wordsOf({{"w0", 0.0, 1.0}, {"<i>w1</i>", 2.5, 3.0}, {"w2", 4.499999, 4.8}})));
  // Longer than the gaps here, so no pause marks get into the text and the paragraph breaks can be
  // checked alone. The gap of 1.5 s after "w0" starts a new paragraph, while the one of 1.499999 s
  // before "w2" does not.
  h.panel->setPauseLength(30.0);
  EXPECT_EQ(h.text()->toPlainText(), QStringLiteral("w0\n\n<i>w1</i> w2"));
  EXPECT_EQ(h.label("transcriptTitle")->text(), QStringLiteral("interview.wav · 3 words"));

  // At 25 fps a pause of 25 frames (1.0 s) is marked, one of 24 frames is not.
  PanelHarness p25;
  // "a" ends at frame 25 and "b" starts at 50, a pause of 25 frames. "b" ends at frame 60 and "c"
  // starts at 84, just 24 frames.
  p25.open(speechProject(wordsOf({{"a", 0.0, 1.0}, {"b", 2.0, 2.4}, {"c", 3.36, 3.6}}), {25, 1}));
  ASSERT_DOUBLE_EQ(p25.panel->pauseLength(), 1.0);
  const QString text = p25.text()->toPlainText();
  EXPECT_EQ(text, QStringLiteral("a (1.0 s) b c"));
  QTextCursor cursor(p25.text()->document());
  // charFormat() describes the character before the cursor, so the cursor has to stand behind the
  // bracket to read the bracket's colour.
  cursor.setPosition(static_cast<int>(text.indexOf(QLatin1Char('('))) + 1);
  EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0xe3, 0xa2, 0x3b));
  EXPECT_EQ(p25.button("transcriptPauses")->text(), QStringLiteral("Shorten Pauses (1)"));
}

TEST(TranscriptPanel, ButtonCountsPreviewsAndPauseLength) {
  PanelHarness h;
  h.open(speechProject(countedWords()));
  EXPECT_EQ(h.button("transcriptFillers")->text(), QStringLiteral("Remove Filler Words (2)"));
  EXPECT_EQ(h.button("transcriptRetakes")->text(), QStringLiteral("Remove Retakes (1)"));
  EXPECT_EQ(h.button("transcriptPauses")->text(), QStringLiteral("Shorten Pauses (3)"));
  EXPECT_EQ(h.button("transcriptTranscribe")->text(), QStringLiteral("Transcribe Again"));
  EXPECT_FALSE(h.button("transcriptCut")->isEnabled());
  h.panel->selectWords(2, 3);
  // Cut depends on a selection, while the other buttons depend on what was counted in the
  // transcript.
  EXPECT_TRUE(h.button("transcriptCut")->isEnabled());
  EXPECT_EQ(h.panel->selectedWords(), (QList<int>{2, 3}));

  // Hovering is simulated by sending the events directly, so the test does not depend on where the
  // real mouse is.
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(h.button("transcriptFillers"), &enter);
  int previews = 0;
  for (const QTextEdit::ExtraSelection& s : h.text()->extraSelections()) {
    // Other highlights can be in the same list, so the struck-through ones are picked out. The
    // count after the loop matters: with an empty list the loop would check nothing.
    if (!s.format.fontStrikeOut()) continue;
    ++previews;
    EXPECT_EQ(s.format.foreground().color(), QColor(0xe0, 0x5a, 0x4f));
    EXPECT_EQ(s.format.background().color(), QColor(0xe0, 0x5a, 0x4f, 45));
    EXPECT_TRUE(s.cursor.selectedText() == QStringLiteral("Umm,") || s.cursor.selectedText() == QStringLiteral("uh"));
  }
  EXPECT_EQ(previews, 2);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(h.button("transcriptFillers"), &leave);
  for (const QTextEdit::ExtraSelection& s : h.text()->extraSelections()) EXPECT_FALSE(s.format.fontStrikeOut());

  // A longer shortest pause unmarks the 1.2 s pauses.
  EXPECT_TRUE(h.text()->toPlainText().contains(QStringLiteral(" (1.2 s)")));
  h.panel->setPauseLength(1.3);
  EXPECT_EQ(h.button("transcriptPauses")->text(), QStringLiteral("Shorten Pauses (0)"));
  // With nothing left to shorten the button is disabled as well.
  EXPECT_FALSE(h.button("transcriptPauses")->isEnabled());
  EXPECT_FALSE(h.text()->toPlainText().contains(QStringLiteral(" (1.2 s)")));
}

TEST(TranscriptPanel, ClickSeeksToOnTimelineWordsAndThePlayheadHighlights) {
  PanelHarness h;
  h.open(speechProject(countedWords()));
  // The last word is cut, so the frames of the words before it stay as they were. The text is read
  // after the cut, but "Bye." is still in it.
  ASSERT_EQ(h.panel->cutWords({15}), 1);  // "Bye." is struck through now
  QTextEdit* view = h.text();
  const QString text = view->toPlainText();
  const auto clickAt = [&](int position) {
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    const QRect rect = view->cursorRect(cursor);
    // cursorRect() is the thin caret in front of the letter, in the coordinates of the viewport.
    // Three pixels to the right puts the click on the letter itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x() + 3, rect.center().y()));
  };
  const int then = static_cast<int>(text.indexOf(QStringLiteral("then")));
  clickAt(then);
  // "then" starts at 5.8 s, which is frame 174 at 30 fps.
  EXPECT_EQ(h.playback->currentFrame, 174);
  EXPECT_EQ(h.panel->currentWordIndex(), 13);

  h.playback->seek(0);
  EXPECT_EQ(h.panel->currentWordIndex(), 0);
  QTextCursor end(view->document());
  // "then" has four letters, so this is the caret position directly behind the word. A click there
  // belongs to no word and must leave the playhead at 0.
  end.setPosition(then + 4);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(end).center());
  EXPECT_EQ(h.playback->currentFrame, 0);  // just after the last letter
  clickAt(static_cast<int>(text.indexOf(QStringLiteral("Bye."))));
  EXPECT_EQ(h.playback->currentFrame, 0);  // a struck-through word

  // The current word stays through the pause after it, and of two words on one frame the earlier wins.
  h.playback->seek(120);
  EXPECT_EQ(h.panel->currentWordIndex(), 11);
  PanelHarness tie;
  // 1.340 s and 1.343 s are 40.2 and 40.29 frames at 30 fps, so both words begin on frame 40.
  tie.open(speechProject(wordsOf({{"one", 1.340, 1.342}, {"frame", 1.343, 1.345}, {"later", 2.0, 2.2}})));
  tie.playback->seek(40);
  EXPECT_EQ(tie.panel->currentWordIndex(), 0);
}

}  // namespace
}  // namespace kd
