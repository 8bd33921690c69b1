// Steps 1 to 4 of the acceptance run: importing, the transcript, edits by text, captions.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "acceptance_steps.h"
#include "captions/caption_looks.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "captions/ui/dialogs/caption_check_dialog.h"
#include "ml/voice/ui/translate_captions_dialog.h"
#include "model/io/project_file.h"
#include "support/test_support.h"
#include "media/media_import_queue.h"
#include "ml/ui/transcript_panel.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "ui/kit/prompt_seam.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

TranscriptPanel* transcriptPanel() {
  auto* dock = A::window().findChild<QDockWidget*>(QStringLiteral("dock.transcript"));
  return dock ? qobject_cast<TranscriptPanel*>(dock->widget()) : nullptr;
}

// The first text position that belongs to the word.
int positionOfWord(const TranscriptPanel& panel, const QTextEdit& text, int word) {
  // Asks the panel about one position after another, since the layout of the words in the text is
  // the panel's own. Gives -1 when no position belongs to the word, as for an index past the last
  // word.
  const int length = int(text.toPlainText().size());
  for (int position = 0; position < length; ++position)
    if (panel.wordIndexAt(position) == word) return position;
  return -1;
}

QPoint pointOfPosition(QTextEdit& text, int position) {
  QTextCursor cursor(text.document());
  cursor.setPosition(position);
  // cursorRect is in the coordinates of the viewport, so the mouse events have to go to
  // text.viewport(). The two pixels to the right move the point off the boundary between two
  // characters and onto the one after the position.
  return text.cursorRect(cursor).center() + QPoint(2, 0);
}

}  // namespace

void importByTheFileMenu() {
  MainWindow& window = A::window();
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Don't Save"));
    ASSERT_TRUE(choose(window, QStringLiteral("file.new")));
  }
  EXPECT_TRUE(A::document().project().media.empty());
  int batches = 0;
  const auto counting = QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                                         [&batches](int, int, int) { ++batches; });
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({A::talk_, A::cam2_, A::music_, A::still_});
    ASSERT_TRUE(choose(window, QStringLiteral("file.import")));
  }
  ASSERT_TRUE(waitFor([&] { return batches == 1; }, 60000));
  // The lambda writes to a local variable, and the window it is connected to lives on, so the
  // connection is cut before the function ends.
  QObject::disconnect(counting);
  ASSERT_EQ(A::document().project().media.size(), 4u);
  ASSERT_TRUE(waitFor([&] { return window.mediaBin()->model()->rowCount() == 4; }, 5000));
  const MediaItem* talk = A::document().project().findMedia(A::mediaNamed(QStringLiteral("talk.mp4")));
  ASSERT_NE(talk, nullptr);
  EXPECT_NEAR(double(talk->info.durationUs) / 1e6, kTalkSeconds, 0.1);
  EXPECT_TRUE(talk->info.hasVideo && talk->info.hasAudio);
  EXPECT_EQ(talk->info.width, 1920);
  const MediaItem* music = A::document().project().findMedia(A::mediaNamed(QStringLiteral("music.wav")));
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->info.hasAudio && !music->info.hasVideo);
  const MediaBinModel* bin = window.mediaBin()->model();
  // Looked up by media id, as the order of the rows is not taken for granted.
  EXPECT_EQ(bin->index(bin->rowOf(A::mediaNamed(QStringLiteral("still.png"))), 0).data(MediaBinModel::DurationRole).toString(),
            QStringLiteral("Still"));
  keepPicture(window, QStringLiteral("01_imported"));
}

void transcribeClickAndCutWords() {
  MainWindow& window = A::window();
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  ASSERT_FALSE(talkId.isEmpty());
  TimelineView* view = window.timelineView();
  A::dragFromBin(talkId, view->lanePoint(0, 0, 30), view->lanePoint(0, 0, 0));
  // The one drag gives two clips, one on each kind of track: clipsOf with false lists the sound.
  ASSERT_EQ(A::clipsOf(talkId).size(), 1u);
  ASSERT_EQ(A::clipsOf(talkId, false).size(), 1u);
  const qint64 frames = A::sequence().duration();
  EXPECT_EQ(frames, qint64(kTalkSeconds * 30));
  // The panel follows the clicked clip, so this click is what brings the talk into it.
  A::clickClip(A::clipsOf(talkId).front()->id);

  TranscriptPanel* panel = transcriptPanel();
  ASSERT_NE(panel, nullptr);
  window.findChild<QDockWidget*>(QStringLiteral("dock.transcript"))->raise();
  ASSERT_TRUE(waitFor([&] { return panel->followedMediaId() == talkId; }, 2000));
  auto* transcribe = panel->findChild<QPushButton*>(QStringLiteral("transcriptTranscribe"));
  ASSERT_NE(transcribe, nullptr);
  ASSERT_TRUE(transcribe->isVisible());
  QTest::mouseClick(transcribe, Qt::LeftButton);
  // It runs in the background: the window answers, with a progress bar and a Cancel button.
  auto* progress = panel->findChild<QProgressBar*>();
  ASSERT_NE(progress, nullptr);
  // Looked at right after the click and without a wait: a job that held up the window would be
  // over by now and the bar hidden again.
  EXPECT_TRUE(progress->isVisible());
  bool cancelShown = false;
  for (QPushButton* button : panel->findChildren<QPushButton*>())
    if (button->isVisible() && button->text().contains(QStringLiteral("Cancel"))) cancelShown = true;
  EXPECT_TRUE(cancelShown);
  keepPicture(window, QStringLiteral("02a_transcribing"));
  // The hidden bar marks the end whether or not it went well, so the words are checked next, and
  // the panel's status is printed if there are none.
  ASSERT_TRUE(waitFor([&] { return !progress->isVisible(); }, 240000)) << panel->statusText().toStdString();
  const MediaItem* talk = A::document().project().findMedia(talkId);
  ASSERT_NE(talk, nullptr);
  // The random-weight model hears a word or two in each piece of sound: their times are checked, and
  // up to three of them are cut.
  ASSERT_GE(talk->words.size(), 1u) << panel->statusText().toStdString();
  // The rules for word times, in microseconds: a word ends after it starts, ends within the talk
  // and starts no earlier than the word before. Overlapping words are let through.
  for (size_t i = 0; i < talk->words.size(); ++i) {
    EXPECT_LT(talk->words[i].startUs, talk->words[i].endUs) << i;
    EXPECT_LE(talk->words[i].endUs, qint64(kTalkSeconds * 1e6)) << i;
    if (i > 0) {
      EXPECT_GE(talk->words[i].startUs, talk->words[i - 1].startUs) << i;
    }
  }
  auto* text = panel->findChild<QTextEdit*>(QStringLiteral("transcriptText"));
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(waitFor([&] { return text->isVisible(); }, 2000));

  // A click on a word moves the playhead to it.
  const int count = int(talk->words.size());
  // The last word, so that the playhead moves as far as the transcript allows; with a single word
  // it is word 0.
  const int clicked = count - 1;
  const int at = positionOfWord(*panel, *text, clicked);
  ASSERT_GE(at, 0);
  QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, pointOfPosition(*text, at));
  // Microseconds to frames at 30 a second, rounded down: 1,500,000 us give frame 45. The panel may
  // round otherwise, hence the one frame of play below.
  const qint64 wordFrame = talk->words[size_t(clicked)].startUs * 30 / 1000000;
  EXPECT_NEAR(double(window.playheadFrame()), double(wordFrame), 1.0);

  // Three words (or as many as there are) selected with the mouse, pressed on the first and dragged
  // to the last, and Delete.
  const int first = 0;
  const int selected = std::min(3, count);
  const int begin = positionOfWord(*panel, *text, first);
  // The selection ends where the next word begins. When it takes in the last word there is no next
  // one, positionOfWord gives -1 and the end of the text stands in: with two words, selected is 2
  // and there is no word 2.
  int end = positionOfWord(*panel, *text, first + selected);
  if (end < 0) end = int(text->toPlainText().size());
  QTest::mousePress(text->viewport(), Qt::LeftButton, {}, pointOfPosition(*text, begin));
  QTest::mouseMove(text->viewport(), pointOfPosition(*text, end - 1));
  QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, pointOfPosition(*text, end - 1));
  QList<int> expected;
  for (int i = first; i < first + selected; ++i) expected << i;
  EXPECT_EQ(panel->selectedWords(), expected);
  const qint64 before = A::sequence().duration();
  const int steps = A::document().history().index();
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Delete);
  // One step for both tracks together, so a single undo brings back picture and sound.
  EXPECT_EQ(A::document().history().index(), steps + 1);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Cut Words"));
  EXPECT_LT(A::sequence().duration(), before);
  // Picture and sound alike.
  qint64 videoEnd = 0;
  qint64 audioEnd = 0;
  // Finds the furthest end on each kind of track. Equal ends, which are also the end of the
  // sequence, mean that the cut shortened picture and sound by the same amount and left them in
  // step.
  for (const Clip* clip : A::clipsOf(talkId)) videoEnd = std::max(videoEnd, clip->end());
  for (const Clip* clip : A::clipsOf(talkId, false)) audioEnd = std::max(audioEnd, clip->end());
  EXPECT_EQ(videoEnd, audioEnd);
  EXPECT_EQ(videoEnd, A::sequence().duration());
  keepPicture(window, QStringLiteral("02b_words_cut"));
}

}  // namespace kd::test::acceptance

namespace kd::test::acceptance {
namespace {

// Words of the talk as a stored transcript would hold them: three fillers and the two long pauses
// between the sentences, every time on a frame (30 fps).
std::vector<TranscriptWord> storedWords() {
  // The fillers last 0.3 s each: "um," from 0.6, "uh," from 2.3 and "um," from 8.7. The pauses run
  // from 3.6 to 8.0 and from 10.2 to 14.5; the other gaps are 0.1 s. The numbers expected in
  // editsByTheStoredTranscript rest on these times, so a change here has to be carried there.
  const struct {
    const char* text;
    double start, end;
  } spoken[] = {{"So", 0.3, 0.5},      {"um,", 0.6, 0.9},    {"hello", 1.0, 1.4},   {"and", 1.5, 1.6},
                {"welcome", 1.7, 2.2}, {"uh,", 2.3, 2.6},    {"to", 2.7, 2.8},      {"my", 2.9, 3.0},
                {"channel.", 3.1, 3.6}, {"Today", 8.0, 8.4}, {"we", 8.5, 8.6},      {"um,", 8.7, 9.0},
                {"cut", 9.1, 9.4},     {"pauses.", 9.5, 10.2}, {"Thanks", 14.5, 14.9}, {"for", 15.0, 15.1},
                {"watching.", 15.2, 15.9}};
  std::vector<TranscriptWord> words;
  // Rounded, not cut off: a decimal like 2.3 has no exact double, and a product just under the
  // whole number would lose a microsecond.
  for (const auto& word : spoken)
    words.push_back({QString::fromLatin1(word.text), std::llround(word.start * 1e6), std::llround(word.end * 1e6), 0.95});
  return words;
}

// Rounds for the same reason: 0.3 s are 9 frames, 4.4 s are 132.
qint64 framesOf(double seconds) { return std::llround(seconds * 30.0); }

TranscriptPanel* raisedTranscript() {
  TranscriptPanel* panel = transcriptPanel();
  // Raised, as a dock behind another tab keeps its buttons out of reach of the mouse. A null panel
  // is passed on for the caller to check.
  if (panel) A::window().findChild<QDockWidget*>(QStringLiteral("dock.transcript"))->raise();
  return panel;
}

}  // namespace

void editsByTheStoredTranscript() {
  MainWindow& window = A::window();
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  ASSERT_FALSE(talkId.isEmpty());
  // The fixture: this project's media, the talk carrying its stored transcript, alone on V1 and A1.
  Project fixture = A::document().project();
  for (MediaItem& item : fixture.media)
    if (item.id == talkId) {
      item.words = storedWords();
      item.language = QStringLiteral("en");
    }
  // Ends up as the last clip of the talk found on the video tracks, whatever earlier steps left of
  // it. It serves as a pattern for the new clips, so its start, source position and length are set
  // back to the whole talk.
  Clip picture;
  for (const Track& track : fixture.sequence.videoTracks)
    for (const Clip& clip : track.clips)
      if (clip.mediaId == talkId) picture = clip;
  ASSERT_FALSE(picture.id.isEmpty());
  picture.start = 0;
  picture.sourceInUs = 0;
  picture.duration = framesOf(kTalkSeconds);
  // Copied after the times are set and before the ids, so both clips cover the same frames; the
  // shared link id then ties them together as picture and sound.
  Clip sound = picture;
  sound.id = QStringLiteral("talk-sound");
  picture.id = QStringLiteral("talk-picture");
  picture.linkId = sound.linkId = QStringLiteral("talk-link");
  // Cleared on all tracks, so that no leftover clip lengthens the sequence or upsets the frame
  // counts below.
  for (Track& track : fixture.sequence.videoTracks) track.clips.clear();
  for (Track& track : fixture.sequence.audioTracks) track.clips.clear();
  fixture.sequence.videoTracks[0].clips.push_back(picture);
  fixture.sequence.audioTracks[0].clips.push_back(sound);
  const QString file = QDir(scratchDir()).filePath(QStringLiteral("Talk with transcript/project.json"));
  QString error;
  // Goes through a real file and File > Open, so the stored words also have to survive saving and
  // loading; the count after opening checks this.
  ASSERT_TRUE(saveProjectFile(fixture, file, &error)) << error.toStdString();
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Discard Changes"));
    prompts.answerPaths({file});
    ASSERT_TRUE(choose(window, QStringLiteral("file.open")));
  }
  ASSERT_EQ(A::sequence().duration(), framesOf(kTalkSeconds));
  ASSERT_EQ(A::document().project().findMedia(talkId)->words.size(), storedWords().size());
  A::clickClip(QStringLiteral("talk-picture"));
  TranscriptPanel* panel = raisedTranscript();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(waitFor([&] { return panel->followedMediaId() == talkId; }, 2000));

  // Remove Filler Words: the three fillers go in one step.
  auto* fillers = panel->findChild<QPushButton*>(QStringLiteral("transcriptFillers"));
  ASSERT_NE(fillers, nullptr);
  EXPECT_EQ(fillers->text(), QStringLiteral("Remove Filler Words (3)"));
  int steps = A::document().history().index();
  qint64 before = A::sequence().duration();
  QTest::mouseClick(fillers, Qt::LeftButton);
  EXPECT_EQ(A::document().history().index(), steps + 1);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Cut Words"));
  // Three fillers of 9 frames are 27: the words' own time goes and the short gaps around them
  // stay.
  EXPECT_EQ(before - A::sequence().duration(), 3 * framesOf(0.3));
  keepPicture(window, QStringLiteral("03a_fillers_removed"));

  // Shorten Pauses: both long pauses down to what is kept of a pause, in one step.
  auto* pauses = panel->findChild<QPushButton*>(QStringLiteral("transcriptPauses"));
  ASSERT_NE(pauses, nullptr);
  ASSERT_TRUE(pauses->isEnabled()) << pauses->text().toStdString();
  steps = A::document().history().index();
  before = A::sequence().duration();
  QTest::mouseClick(pauses, Qt::LeftButton);
  EXPECT_EQ(A::document().history().index(), steps + 1);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Shorten Pauses"));
  const qint64 kept = framesOf(0.3);
  // In frames: 4.4 s are 132 and 4.3 s are 129; less the 9 kept of each, 123 and 120 go, 243
  // together. No filler borders on these pauses, so the first edit left their length as it was.
  const qint64 expected = (framesOf(8.0 - 3.6) - kept) + (framesOf(14.5 - 10.2) - kept);
  EXPECT_EQ(before - A::sequence().duration(), expected) << panel->statusText().toStdString();
  for (const Track& track : A::sequence().videoTracks)
    for (const Clip& clip : track.clips) EXPECT_LE(clip.end(), A::sequence().duration());
  keepPicture(window, QStringLiteral("03b_pauses_shortened"));
}

void captionsExportAndTranslate() {
  MainWindow& window = A::window();
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  // Auto Captions on the whole timeline in the "pop" look, the real recogniser behind it.
  QString status;
  QString chosenLook;
  int corrected = 0;
  {
    ScriptedPrompts prompts;
    // One function serves both dialogs and is called again while they are open, so a call does one
    // piece of the work, judged by the dialog it meets, and returns.
    ModalDriver driver([&](QWidget* modal) {
      if (auto* check = qobject_cast<CaptionCheckDialog*>(modal)) {
        // The random model is unsure of every word: the user puts in what was said, words the
        // translation stand-in knows.
        static const QStringList said{QStringLiteral("Hello"), QStringLiteral("world"), QStringLiteral("good"),
                                      QStringLiteral("morning"), QStringLiteral("friends")};
        auto* word = check->findChild<QLineEdit*>(QStringLiteral("captionCheckWord"));
        word->selectAll();
        // One word per call. The list starts over after five, and "Hello" has to come first, as
        // the German track is expected to begin with "Hallo".
        QTest::keyClicks(word, said[corrected % said.size()]);
        ++corrected;
        QTest::mouseClick(check->findChild<QPushButton*>(QStringLiteral("captionCheckCorrect")), Qt::LeftButton);
        return;
      }
      auto* dialog = qobject_cast<AutoCaptionsDialog*>(modal);
      if (!dialog) return;
      // The first call picks the look and starts the work. Later calls leave the dialog alone
      // while it is busy, then read the status and close it; the status is kept to be printed if
      // no track came of it.
      if (!dialog->property("started").toBool()) {
        dialog->setProperty("started", true);
        for (QToolButton* card : dialog->findChildren<QToolButton*>(QStringLiteral("lookCard")))
          if (card->property("look").toString() == QStringLiteral("pop")) {
            QTest::mouseClick(card, Qt::LeftButton);
            chosenLook = QStringLiteral("pop");
          }
        keepWidgetPicture(dialog, QStringLiteral("04a_auto_captions_dialog"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("createCaptions")), Qt::LeftButton);
      } else if (!dialog->isBusy()) {
        status = dialog->findChild<QLabel*>(QStringLiteral("captionStatus"))->text();
        dialog->accept();
      }
    }, 240000);
    ASSERT_TRUE(choose(window, QStringLiteral("timeline.autoCaptions")));
  }
  EXPECT_EQ(chosenLook, QStringLiteral("pop"));
  ASSERT_EQ(A::sequence().subtitleTracks.size(), 1u) << status.toStdString();
  // Auto Captions, then the corrections of Check Captions as a step of their own.
  EXPECT_EQ(A::document().history().undoText(), corrected > 0 ? QStringLiteral("Check Captions") : QStringLiteral("Auto Captions"));
  const SubtitleTrack& captions = A::sequence().subtitleTracks[0];
  ASSERT_FALSE(captions.items.empty());
  const int height = A::sequence().height;
  // Either value of the last argument will do: the test pins the look and the height, not that
  // choice.
  EXPECT_TRUE(captions.style == captionLookStyle(QStringLiteral("pop"), height, false) ||
              captions.style == captionLookStyle(QStringLiteral("pop"), height, true));
  for (size_t i = 0; i < captions.items.size(); ++i) {
    EXPECT_LT(captions.items[i].start, captions.items[i].end) << i;
    EXPECT_LE(captions.items[i].end, A::sequence().duration()) << i;
    EXPECT_EQ(captions.items[i].madeBy, QStringLiteral("speech_recognition")) << i;
  }
  // The viewer at a caption's time shows it: the playhead moved there by a click on the ruler.
  const SubtitleItem first = captions.items.front();
  TimelineView* view = window.timelineView();
  const qint64 middle = (first.start + first.end) / 2;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->xForFrame(middle), 8));
  EXPECT_NEAR(double(window.playheadFrame()), double(middle), 2.0);
  keepPicture(window, QStringLiteral("04b_caption_in_viewer"));

  // File > Export Subtitles: a SubRip file the ffmpeg tool reads, one cue per caption.
  const QString srt = QDir(scratchDir()).filePath(QStringLiteral("talk.srt"));
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({srt});
    ASSERT_TRUE(choose(window, QStringLiteral("file.exportSubtitles")));
  }
  ASSERT_TRUE(QFileInfo::exists(srt));
  const QString converted = QDir(scratchDir()).filePath(QStringLiteral("talk-read.vtt"));
  // The conversion shows that ffmpeg can parse the file. In WebVTT a cue has one time line with an
  // arrow, so counting the arrows counts the captions.
  ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), srt, converted}));
  QFile vtt(converted);
  ASSERT_TRUE(vtt.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(vtt.readAll()).count(QStringLiteral(" --> ")), int(captions.items.size()));

  // Translate Captions with the stand-in models: a second track in German, the original hidden.
  const size_t cues = captions.items.size();
  {
    ScriptedPrompts prompts;
    ModalDriver driver([&](QWidget* modal) {
      auto* dialog = qobject_cast<TranslateCaptionsDialog*>(modal);
      if (!dialog || dialog->property("answered").toBool()) return;
      dialog->setProperty("answered", true);
      auto* from = dialog->findChild<QComboBox*>(QStringLiteral("translateFrom"));
      from->setCurrentIndex(from->findData(QStringLiteral("en")));
      auto* to = dialog->findChild<QComboBox*>(QStringLiteral("translateTo"));
      to->setCurrentIndex(to->findData(QStringLiteral("de")));
      keepWidgetPicture(dialog, QStringLiteral("04c_translate_dialog"));
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }, 120000);
    ASSERT_TRUE(choose(window, QStringLiteral("timeline.translateCaptions")));
  }
  // The translation is added behind the original, which stays as track 0 and is hidden.
  ASSERT_EQ(A::sequence().subtitleTracks.size(), 2u);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Translate Captions"));
  const SubtitleTrack& german = A::sequence().subtitleTracks[1];
  EXPECT_EQ(german.language, QStringLiteral("de"));
  EXPECT_EQ(german.items.size(), cues);
  // Without corrections the captions would hold whatever the model heard, and the "Hallo" below
  // could not be expected.
  EXPECT_GT(corrected, 0);
  if (!german.items.empty()) {
    EXPECT_TRUE(german.items[0].text.startsWith(QStringLiteral("Hallo"))) << german.items[0].text.toStdString();
    EXPECT_EQ(german.items[0].madeBy, QStringLiteral("translation"));
  }
  EXPECT_TRUE(A::sequence().subtitleTracks[0].hidden);
  (void)talkId;
  keepPicture(window, QStringLiteral("04d_translated"));
}

}  // namespace kd::test::acceptance
