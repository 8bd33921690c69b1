/*
 * Drives the caption check dialog through its named child widgets and compares its labels, the
 * document, the playhead and the stored speech words after the clicks. A test first calls open(),
 * which fills the document and makes a controller on it, and then builds the dialog on both.
 * Answers change the document while the dialog is still open, so the tests can read captions
 * between clicks. The answers of one session join into a single undo step, and the dialog accepts
 * itself once no unsure word is left.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/core/shared_settings.h"
#include "captions/ui/dialogs/caption_check_dialog.h"
#include "captions/ui/dialogs/caption_dialog_fixtures.h"
#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"

namespace kd::test {
namespace {

// The caption lasts 60 frames. The unsure list holds word indexes counted from 0, and words holds
// one start frame per word; left empty, the caption has no word times and its own start is used
// for seeking.
SubtitleItem caption(const QString& id, qint64 start, const QString& text, std::vector<int> unsure,
                     std::vector<qint64> words = {}) {
  SubtitleItem item;
  item.id = id;
  item.start = start;
  item.end = start + 60;
  item.text = text;
  item.unsure = std::move(unsure);
  item.words = std::move(words);
  return item;
}

class CaptionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend and the speech words live outside the fixture object, so they are set here and
    // put back in TearDown to keep one test from affecting the next.
    setAudioBackend(makeStandInAudioBackend({}));
    setSpeechWordsSetting(QString());
  }
  void TearDown() override {
    // The controller goes first, so that it no longer exists when the backend is taken away.
    playback.reset();
    setAudioBackend(nullptr);
    setSpeechWordsSetting(QString());
  }
  // A document whose one subtitle track holds the items (frame rate num/den) and a controller on it.
  void open(std::vector<SubtitleItem> items, int num = 30, int den = 1) {
    // The silent clip covers frames [0, 3000), well past the latest caption in these tests, which
    // starts at frame 300.
    Project project = captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 3000)});
    project.sequence.frameRate = {num, den};
    SubtitleTrack track;
    track.id = QStringLiteral("t");
    track.items = std::move(items);
    project.sequence.subtitleTracks = {track};
    document.replaceProject(project, QString());
    playback = std::make_unique<PlaybackController>(&document);
  }
  template <typename T>
  static T* child(const QDialog& dialog, const char* name) {
    // Widgets are found by object name, so renaming one in the dialog has to be matched here.
    return dialog.findChild<T*>(QString::fromLatin1(name));
  }
  static QString progress(const QDialog& dialog) { return child<QLabel>(dialog, "captionCheckProgress")->text(); }
  static QLineEdit* edit(const QDialog& dialog) { return child<QLineEdit>(dialog, "captionCheckWord"); }
  static void click(const QDialog& dialog, const char* name) { child<QPushButton>(dialog, name)->click(); }
  // Reads the document anew on each call, so it shows the state after the latest edit or undo.
  const SubtitleItem& item(int index) const { return document.sequence().subtitleTracks[0].items[size_t(index)]; }

  ProjectDocument document;
  std::unique_ptr<PlaybackController> playback;
};

TEST_F(CaptionCheck, KeepingCountsOnAndTheLastWordAcceptsInOneStep) {
  // Two unsure words in the first caption and three in the second give the total of 5.
  open({caption(QStringLiteral("a"), 0, QStringLiteral("one two three"), {0, 2}),
        caption(QStringLiteral("b"), 100, QStringLiteral("four five six"), {0, 1, 2})});
  const int steps = document.history().count();
  CaptionCheckDialog dialog(&document, playback.get());
  EXPECT_EQ(progress(dialog), QStringLiteral("Unsure word 1 of 5"));
  EXPECT_EQ(child<QLabel>(dialog, "captionCheckSentence")->text(),
            QStringLiteral("<b style=\"color:#e3a23b\">one</b> two three"));
  click(dialog, "captionCheckKeep");
  click(dialog, "captionCheckKeep");
  EXPECT_EQ(progress(dialog), QStringLiteral("Unsure word 3 of 5"));
  EXPECT_EQ(edit(dialog)->text(), QStringLiteral("four"));
  // Word 3 is the first one of the second caption. That caption has no word times, so the playhead
  // goes to its start, frame 100.
  EXPECT_EQ(playback->currentFrame, 100);
  click(dialog, "captionCheckKeep");
  click(dialog, "captionCheckKeep");
  // Four of the five words are answered, so the dialog has not finished yet and its result is
  // still 0.
  EXPECT_EQ(dialog.result(), 0);
  click(dialog, "captionCheckKeep");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Five answers add one history entry, and undoing it brings back all three marks of the second
  // caption.
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Check Captions"));
  document.undo();
  EXPECT_EQ(item(1).unsure.size(), 3u);
}

TEST_F(CaptionCheck, ACorrectionEverywhereCountsEveryWordItCleared) {
  // The unsure words are first, teh, Teh., teh, last and word, six in all. Correcting the second
  // one everywhere also clears the third and fourth, so the count jumps from 2 to 5.
  open({caption(QStringLiteral("a"), 0, QStringLiteral("first teh"), {0, 1}),
        caption(QStringLiteral("b"), 100, QStringLiteral("Teh. and teh"), {0, 2}),
        caption(QStringLiteral("c"), 200, QStringLiteral("last word"), {0, 1})});
  CaptionCheckDialog dialog(&document, playback.get());
  click(dialog, "captionCheckKeep");
  EXPECT_EQ(progress(dialog), QStringLiteral("Unsure word 2 of 6"));
  auto* everywhere = child<QCheckBox>(dialog, "captionCheckEverywhere");
  EXPECT_FALSE(everywhere->isHidden());
  EXPECT_EQ(everywhere->text(), QStringLiteral("Change it everywhere (3 times)"));
  edit(dialog)->setText(QStringLiteral("the"));
  click(dialog, "captionCheckCorrect");
  EXPECT_EQ(progress(dialog), QStringLiteral("Unsure word 5 of 6"));
  EXPECT_EQ(item(0).text, QStringLiteral("first the"));
  // The full stop after "Teh" stays, while the letters, including their case, come from the typed
  // word.
  EXPECT_EQ(item(1).text, QStringLiteral("the. and the"));
}

TEST_F(CaptionCheck, TheEverywhereBoxAndTheRememberBox) {
  // The first word occurs four times when case and the punctuation around it are ignored: paris,
  // Paris, (paris) and PARIS!.
  open({caption(QStringLiteral("a"), 0, QStringLiteral("paris is Paris (paris) PARIS!"), {0}),
        caption(QStringLiteral("b"), 100, QStringLiteral("lonely word"), {0}),
        caption(QStringLiteral("c"), 200, QStringLiteral("a — b —"), {1})});
  CaptionCheckDialog dialog(&document, playback.get());
  auto* everywhere = child<QCheckBox>(dialog, "captionCheckEverywhere");
  auto* remember = child<QCheckBox>(dialog, "captionCheckRemember");
  EXPECT_EQ(everywhere->text(), QStringLiteral("Change it everywhere (4 times)"));
  EXPECT_FALSE(everywhere->isHidden());
  EXPECT_FALSE(remember->isEnabled());
  // The remember box is enabled when the typed text has a letter or digit and differs from the
  // shown word. It is ticked by itself only for a capital first letter, so "9ariz" can be
  // remembered but starts unticked. "Émile" checks that capitals outside ASCII count too.
  const struct {
    const char* text;
    bool enabled, checked;
  } cases[] = {{"Pariz", true, true}, {"pariz", true, false}, {"9ariz", true, false}, {"!?", false, false},
               {"paris", false, false}, {"Émile", true, true}};
  for (const auto& c : cases) {
    edit(dialog)->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(remember->isEnabled(), c.enabled) << c.text;
    EXPECT_EQ(remember->isChecked(), c.checked) << c.text;
  }
  // A name is remembered for speech recognition, and stays after undo.
  everywhere->setChecked(false);
  edit(dialog)->setText(QStringLiteral("Pariz"));
  click(dialog, "captionCheckCorrect");
  EXPECT_EQ(speechWordsSetting(), QStringLiteral("Pariz"));
  EXPECT_EQ(item(0).text, QStringLiteral("Pariz is Paris (paris) PARIS!"));
  EXPECT_TRUE(everywhere->isHidden());  // "lonely" occurs once
  click(dialog, "captionCheckKeep");
  // A word of punctuation alone: no everywhere box, and only the shown word changes.
  EXPECT_EQ(edit(dialog)->text(), QStringLiteral("—"));
  EXPECT_TRUE(everywhere->isHidden());
  // Ticking the hidden box from code must not reach the second dash.
  everywhere->setChecked(true);
  edit(dialog)->setText(QStringLiteral("-"));
  click(dialog, "captionCheckCorrect");
  EXPECT_EQ(item(2).text, QStringLiteral("a - b —"));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // One undo goes back past both corrections to the first caption's old text.
  document.undo();
  EXPECT_EQ(item(0).text, QStringLiteral("paris is Paris (paris) PARIS!"));
  EXPECT_EQ(speechWordsSetting(), QStringLiteral("Pariz"));
}

TEST_F(CaptionCheck, ReturnKeepsCorrectsOrDeletes) {
  // The word times 0, 5 and 10 let the test tell a seek to a word from a seek to the caption's
  // start.
  open({caption(QStringLiteral("a"), 0, QStringLiteral("keep fix drop"), {0, 1, 2}, {0, 5, 10})});
  CaptionCheckDialog dialog(&document, playback.get());
  // The field still holds the shown word, so Return keeps it: only its unsure mark goes, and the
  // playhead moves on to the next word at frame 5.
  QTest::keyClick(edit(dialog), Qt::Key_Return);
  EXPECT_EQ(item(0).text, QStringLiteral("keep fix drop"));
  EXPECT_EQ(item(0).unsure, (std::vector<int>{1, 2}));
  EXPECT_EQ(playback->currentFrame, 5);
  edit(dialog)->setText(QStringLiteral("fixed"));
  QTest::keyClick(edit(dialog), Qt::Key_Return);
  EXPECT_EQ(item(0).text, QStringLiteral("keep fixed drop"));
  // An empty field makes Return delete the word. Its start time goes with it, so words shrinks
  // from three entries to two.
  edit(dialog)->clear();
  QTest::keyClick(edit(dialog), Qt::Key_Return);
  EXPECT_EQ(item(0).text, QStringLiteral("keep fixed"));
  EXPECT_EQ(item(0).words, (std::vector<qint64>{0, 5}));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CaptionCheck, ListenPlaysFromBeforeTheWordAndStopsThroughItsTimer) {
  // Here seek is the lowest frame the playhead may show once listening has begun. At 25 fps it is
  // 17 frames before the word, 300 - 17 = 283; a word at frame 15 is so near the start that the
  // bound is 0.
  const struct {
    qint64 frame;
    int fps;
    qint64 seek;
  } cases[] = {{300, 25, 283}, {15, 30, 0}};
  for (const auto& c : cases) {
    open({caption(QStringLiteral("a"), c.frame, QStringLiteral("here now"), {0, 1})}, c.fps);
    CaptionCheckDialog dialog(&document, playback.get());
    auto* timer = dialog.findChild<QTimer*>(QStringLiteral("captionCheckListenTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(playback->currentFrame, c.frame);
    EXPECT_FALSE(playback->playing);
    click(dialog, "captionCheckListen");
    EXPECT_TRUE(playback->playing);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 2500);
    // The seek happened before play started; the playhead ran on from there.
    EXPECT_GE(playback->currentFrame, c.seek);
    EXPECT_LT(playback->currentFrame, c.frame);
    // Fires the timer's signal by name instead of waiting 2.5 seconds. In Qt the timeout signal is
    // private to QTimer, so a test cannot emit it directly.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_FALSE(playback->playing);
    // "It's right" during a listen pauses at once.
    click(dialog, "captionCheckListen");
    EXPECT_TRUE(playback->playing);
    // The caption has a second unsure word, so the dialog stays open here and the pause comes from
    // the answer, not from closing.
    click(dialog, "captionCheckKeep");
    EXPECT_FALSE(playback->playing);
    EXPECT_FALSE(timer->isActive());
    playback.reset();
  }
}

}  // namespace
}  // namespace kd::test
