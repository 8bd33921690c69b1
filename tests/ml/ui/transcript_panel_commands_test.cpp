/*
 * Checks what the Transcript panel does to a project: cutting words, shortening pauses, removing
 * fillers and retakes, and transcribing a recording. Each test opens a project in a PanelHarness,
 * calls the panel or sends it keys, and then reads back the undo history, the status text and the
 * clips or words in the document. The editing tests work on words stored in the project and need
 * no recogniser. The TranscribeCommand tests start a background job; three of them use a fake
 * recogniser, which is installed before transcribe() is called, and the last one runs the built-in
 * recogniser on a generated model.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QThreadPool>

#include "captions/ui/dialogs/caption_dialog_fixtures.h"
#include "ml/speech/cpu_features.h"
#include "ml/speech/fake_recogniser.h"
#include "ml/speech/speech_fixtures.h"
#include "ml/speech/speech_models.h"
#include "ml/speech/transcript_placement.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "transcript_panel_fixtures.h"

namespace kd {
namespace {

using test::PanelHarness;
using test::speechItem;
using test::speechProject;
using test::wordsOf;

// Eight words with two long gaps: 1.3 s before "store." and 2.6 s before "then". The other gaps
// are 0.1 or 0.2 s, so shortenPauses() finds two pauses here.
std::vector<TranscriptWord> sentence() {
  return wordsOf({{"so", 0.4, 0.6},   {"I", 0.7, 0.8},     {"went", 0.9, 1.1},  {"to", 1.2, 1.3},
                  {"the", 1.4, 1.5},  {"store.", 2.8, 3.2}, {"then", 5.8, 6.0}, {"home.", 6.1, 6.5}});
}

// Follows one document through cuts, a refused cut and undo, then checks when the panel claims the
// Delete key.
TEST(TranscriptCommands, DeleteCutsTheSelectedWordsAsOneStep) {
  PanelHarness h;
  h.open(speechProject(sentence()));
  const int before = h.steps();
  const qint64 length = h.played();
  h.text()->setFocus();
  // A selection touching half of "went" cuts the whole word.
  QTextCursor half(h.text()->document());
  const int went = static_cast<int>(h.text()->toPlainText().indexOf(QStringLiteral("went")));
  // Selects just the letters "en" in the middle of the word.
  half.setPosition(went + 1);
  half.setPosition(went + 3, QTextCursor::KeepAnchor);
  h.text()->setTextCursor(half);
  QTest::keyClick(h.text(), Qt::Key_Delete);
  EXPECT_EQ(h.steps(), before + 1);
  EXPECT_EQ(h.lastStep(), QStringLiteral("Cut Words"));
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("1 cut made. Ctrl+Z brings the words back."));
  // "went" runs from 0.9 to 1.1 s, which is frames 27 to 33 at 30 fps, so the track loses 6
  // frames.
  EXPECT_EQ(h.played(), length - 6);
  // The cut changes the timeline and not the stored transcript, so the title still counts 8 words.
  EXPECT_EQ(h.label("transcriptTitle")->text(), QStringLiteral("interview.wav · 8 words"));

  // The same word again: nothing on the timeline to cut, no step.
  h.panel->selectWords(2, 2);
  QTest::keyClick(h.text(), Qt::Key_Backspace);
  EXPECT_EQ(h.steps(), before + 1);
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("Those words are not on the timeline any more."));

  // Words 0 and 4 are not neighbours, so they need two cuts, but both go into one undo step. The
  // two undo() calls below therefore take back this step and the Delete above.
  EXPECT_EQ(h.panel->cutWords({0, 4}), 2);
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("2 cuts made. Ctrl+Z brings the words back."));

  h.document->undo();
  h.document->undo();
  EXPECT_EQ(h.played(), length);

  // Without a selection the key is left to the window's shortcuts.
  h.text()->setTextCursor(QTextCursor(h.text()->document()));
  // Qt sends ShortcutOverride before it looks for a matching shortcut, and a widget that accepts
  // it gets the key itself. A new event starts out accepted, so it is ignored first; the flag
  // afterwards is then the panel's answer.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
  override.ignore();
  QCoreApplication::sendEvent(h.text(), &override);
  EXPECT_FALSE(override.isAccepted());
  h.panel->selectWords(0, 1);
  QKeyEvent withSelection(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
  withSelection.ignore();
  QCoreApplication::sendEvent(h.text(), &withSelection);
  EXPECT_TRUE(withSelection.isAccepted());
}

// The note offering Ctrl+Z is tied to the last step and the recording shown. It must not stay once
// either has changed.
TEST(TranscriptCommands, AStepNoteGoesWhenAnotherRecordingIsSelectedOrTheStepIsUndone) {
  PanelHarness h;
  Project project = speechProject(sentence());
  // A second recording without words, placed right behind clip "c", which ends at frame 1800.
  project.media.push_back(speechItem(QStringLiteral("n"), QStringLiteral("screen.wav"), {}));
  Clip other;
  other.id = QStringLiteral("d");
  other.mediaId = QStringLiteral("n");
  other.start = 1800;
  other.duration = 300;
  project.sequence.audioTracks[0].clips.push_back(other);
  h.open(project);
  EXPECT_EQ(h.panel->cutWords({0}), 1);
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("1 cut made. Ctrl+Z brings the words back."));
  h.document->setSelection({QStringLiteral("d")});
  EXPECT_EQ(h.label("transcriptTitle")->text(), QStringLiteral("screen.wav"));
  EXPECT_EQ(h.panel->statusText(),
            QStringLiteral("Not transcribed yet. Transcribe it once, then select words and press Delete to cut them out."));
  h.document->setSelection({QStringLiteral("c")});
  // Going back to the first recording does not bring its old note back, and as it has words there
  // is no hint either.
  EXPECT_EQ(h.panel->statusText(), QString());

  // Once undone, "Ctrl+Z brings the words back" is no longer true.
  EXPECT_EQ(h.panel->shortenPauses(), 2);
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("2 pauses shortened. Ctrl+Z brings them back."));
  h.document->undo();
  EXPECT_EQ(h.panel->statusText(), QString());
}

// One pause of 2 s between two words, tried at three frame rates. The gap left is a whole number
// of frames: 9 at 30 fps (0.30 s), 8 at 25 fps (0.32 s) and 7 at 24 fps (0.29 s).
TEST(TranscriptCommands, ShortenPausesKeepsAboutATenthOfASecond) {
  struct Case {
    FrameRate rate;
    qint64 kept;
  };
  for (const Case& c : {Case{{30, 1}, 9}, Case{{25, 1}, 8}, Case{{24, 1}, 7}}) {
    PanelHarness h;
    h.open(speechProject(wordsOf({{"a", 0.0, 1.0}, {"b", 3.0, 3.5}}), c.rate));
    EXPECT_EQ(h.panel->shortenPauses(), 1);
    EXPECT_EQ(h.lastStep(), QStringLiteral("Shorten Pauses"));
    EXPECT_EQ(h.panel->statusText(), QStringLiteral("1 pause shortened. Ctrl+Z brings it back."));
    const Sequence& seq = h.document->sequence();
    // The words keep their times in the recording, so they have to be mapped onto the shortened
    // track. The distance between the two placed words is what is left of the pause.
    const auto placed = wordRangesToTimeline(seq, seq.audioTracks[0].id, "m", h.panel->currentMedia()->words);
    EXPECT_EQ(placed[1].startFrame - placed[0].endFrame, c.kept) << c.rate.num;
    // The picture lost the same frames.
    EXPECT_EQ(seq.videoTracks[0].clips.back().end(), seq.audioTracks[0].clips.back().end());

    const int steps = h.steps();
    // What is left is shorter than the panel's pause length, so a second call finds nothing and
    // must not add an empty step.
    EXPECT_EQ(h.panel->shortenPauses(), 0);
    EXPECT_EQ(h.panel->statusText(), QStringLiteral("There is no pause of that length on the timeline."));
    EXPECT_EQ(h.steps(), steps);
  }
  // The same command with two pauses, which puts the message into the plural.
  PanelHarness h;
  h.open(speechProject(sentence()));
  EXPECT_EQ(h.panel->shortenPauses(), 2);
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("2 pauses shortened. Ctrl+Z brings them back."));
}

TEST(TranscriptCommands, FillersAndRetakesGoAsCutWords) {
  PanelHarness h;
  // Two retakes chained in one stretch, a third after a pause.
  h.open(speechProject(wordsOf({{"let", 0.0, 0.2},  {"us", 0.3, 0.4},    {"go", 0.5, 0.6},   {"now", 0.7, 0.8},
                                {"let", 0.9, 1.0},  {"us", 1.1, 1.2},    {"go", 1.3, 1.4},   {"there", 1.5, 1.6},
                                {"let", 1.7, 1.8},  {"us", 1.9, 2.0},    {"go", 2.1, 2.2},   {"home.", 2.3, 2.6},
                                {"I", 5.0, 5.1},    {"want", 5.2, 5.3},  {"to", 5.4, 5.5},   {"go", 5.6, 5.7},
                                {"I", 5.8, 5.9},    {"want", 6.0, 6.1},  {"to", 6.2, 6.3},   {"see.", 6.4, 6.7},
                                {"um", 7.0, 7.2}})));
  // The retakes are words 0 to 3 and 4 to 7, both repeated by the attempt from word 8, and words
  // 12 to 15, repeated from word 16.
  EXPECT_EQ(h.panel->retakes().size(), 3u);
  // The return value counts cuts, not retakes: the first two retakes touch and go in one cut, the
  // third needs its own. The message counts the three retakes.
  EXPECT_EQ(h.panel->removeRetakes(), 2);
  EXPECT_EQ(h.lastStep(), QStringLiteral("Cut Words"));
  EXPECT_EQ(h.panel->statusText(),
            QStringLiteral("3 retakes removed, the last attempt of each stays. Ctrl+Z brings them back."));
  // The button counts what is still on the timeline, so it falls to 0 although the words remain in
  // the transcript.
  EXPECT_EQ(h.button("transcriptRetakes")->text(), QStringLiteral("Remove Retakes (0)"));
  EXPECT_EQ(h.panel->removeFillerWords(), 1);
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("1 cut made. Ctrl+Z brings the words back."));
  EXPECT_EQ(h.button("transcriptFillers")->text(), QStringLiteral("Remove Filler Words (0)"));
}

// The clips "c" on A1 and "v" on V1 are linked, so a cut has to change both tracks. If either one
// is locked nothing may be cut, or sound and picture would drift apart.
TEST(TranscriptCommands, ALockedTrackTheCutNeedsStopsItWhole) {
  for (const bool lockPicture : {false, true}) {
    PanelHarness h;
    Project project = speechProject(sentence());
    (lockPicture ? project.sequence.videoTracks : project.sequence.audioTracks)[0].locked = true;
    h.open(project);
    // A full copy, so the comparison at the end would also notice a partly made cut.
    const Sequence before = h.document->sequence();
    const int steps = h.steps();
    const QString message = lockPicture ? QStringLiteral("Track V1 is locked.") : QStringLiteral("Track A1 is locked.");
    EXPECT_EQ(h.panel->cutWords({1}), 0);
    EXPECT_EQ(h.panel->statusText(), message);
    EXPECT_EQ(h.panel->shortenPauses(), 0);
    EXPECT_EQ(h.panel->statusText(), message);
    EXPECT_EQ(h.steps(), steps);
    EXPECT_EQ(h.document->sequence(), before);
  }
}

// Gives the transcription tests a real sound file to read and keeps their background jobs from
// running on into the next test.
class TranscribeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    tone = test::scratchDir() + QStringLiteral("/tone.wav");
    // The tone is one second at 16 kHz. It stays in the scratch folder, so ffmpeg runs only if the
    // file is not there yet.
    if (!QFile::exists(tone)) {
      ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "1", tone}));
    }
  }
  // Jobs run on the global thread pool, which all tests of the process share.
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

  // Media "m" without words and media "b" with one word, each on A1, from the tone file.
  Project twoItems() {
    Project project = speechProject({}, {30, 1}, 300);
    project.media[0].path = tone;
    MediaItem other = speechItem(QStringLiteral("b"), QStringLiteral("other.wav"), wordsOf({{"hi", 0.1, 0.3}}));
    other.path = tone;
    project.media.push_back(other);
    // A copy of clip "c", so it has the same 300 frames and starts right where that one ends. The
    // link is cleared, as otherwise the copy would belong to the same linked group as "c" and "v".
    Clip clip = project.sequence.audioTracks[0].clips[0];
    clip.id = QStringLiteral("cb");
    clip.mediaId = QStringLiteral("b");
    clip.linkId.clear();
    clip.start = 300;
    project.sequence.audioTracks[0].clips.push_back(clip);
    return project;
  }
  QString tone;
};

// The selection moves to the other recording while the job runs. The words must still go to "m",
// where the job began, and the panel must go on showing "b".
TEST_F(TranscribeCommand, TheResultGoesToTheItemTheJobTranscribed) {
  test::InstalledFake installed;
  test::InstalledTestModel model;
  installed.fake->words = wordsOf({{"Hello", 0.1, 0.4}, {"there", 0.5, 0.8}});
  installed.fake->language = QStringLiteral("de");
  PanelHarness h;
  h.open(twoItems());
  const int steps = h.steps();
  ASSERT_TRUE(h.panel->transcribe());
  EXPECT_FALSE(h.panel->transcribe());  // one job at a time
  EXPECT_FALSE(h.button("transcriptTranscribe")->isVisible());
  EXPECT_TRUE(h.panel->statusText().startsWith(QStringLiteral("Transcribing interview.wav...")));
  h.document->setSelection({QStringLiteral("cb")});
  ASSERT_TRUE(h.panel->waitForTranscription(10000));
  EXPECT_EQ(h.steps(), steps + 1);
  EXPECT_EQ(h.lastStep(), QStringLiteral("Transcribe"));
  const MediaItem* first = h.document->project().findMedia(QStringLiteral("m"));
  EXPECT_EQ(first->words, installed.fake->words);
  EXPECT_EQ(first->language, QStringLiteral("de"));
  EXPECT_EQ(h.panel->followedMediaId(), QStringLiteral("b"));
  EXPECT_EQ(h.label("transcriptTitle")->text(), QStringLiteral("other.wav · 1 word"));
  // The options the panel passed to the recogniser: fillers have to stay in the transcript, or
  // there would be none for the panel to offer for removal.
  EXPECT_TRUE(installed.fake->lastOptions.keepFillers);
  EXPECT_EQ(installed.fake->lastOptions.beamSize, 5);
  h.document->undo();
  // The item is looked up again instead of using the pointer from before undo(), which may have
  // replaced the media.
  EXPECT_TRUE(h.document->project().findMedia(QStringLiteral("m"))->words.empty());
}

// Goes through the ways a job can end without a transcript, using one panel. The step count is
// compared once after the cancelled job, so it covers all the cases before it.
TEST_F(TranscribeCommand, RefusalsFailuresAndCancelling) {
  test::InstalledFake installed;
  PanelHarness h;
  h.open(twoItems());
  const int steps = h.steps();
  {
    test::InstalledTestModel model;
    // A processor with none of the features is refused although a model is installed. The features
    // are set again before the block ends, so the later cases get past this check.
    setCpuFeaturesForTesting(CpuFeatures{});
    EXPECT_FALSE(h.panel->transcribe());
    EXPECT_EQ(h.panel->statusText(), speechRecognitionUnsupportedMessage(CpuFeatures{}));
    EXPECT_FALSE(h.panel->statusText().isEmpty());
    setCpuFeaturesForTesting(CpuFeatures{true, true, true, true});
  }
  // The installed test model went away with the block above. A model that is merely on offer for
  // download does not count as installed.
  test::useDownloadableModel(QStringLiteral("http://127.0.0.1:9/none"), QByteArray(64, 'a'), 1024);
  EXPECT_FALSE(h.panel->transcribe());
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("Download a speech model first: Timeline > Auto Captions, then come back here."));

  test::InstalledTestModel model;
  // The recogniser's error is passed on word for word, markup included.
  installed.fake->error = QStringLiteral("The <b>model</b> failed.");
  ASSERT_TRUE(h.panel->transcribe());
  ASSERT_TRUE(h.panel->waitForTranscription(10000));
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("The <b>model</b> failed."));

  // The fake now has neither an error nor words, which the panel reports as no speech.
  installed.fake->error.clear();
  ASSERT_TRUE(h.panel->transcribe());
  ASSERT_TRUE(h.panel->waitForTranscription(10000));
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("No speech was found in this recording."));
  h.panel->refresh();  // the not-transcribed hint does not replace it
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("No speech was found in this recording."));

  // Makes the fake hold the job until it is cancelled, so the job cannot finish before
  // cancelTranscription() is called.
  installed.fake->waitForCancel = true;
  ASSERT_TRUE(h.panel->transcribe());
  EXPECT_TRUE(h.button("transcriptTranscribe")->isHidden());
  h.panel->cancelTranscription();
  ASSERT_TRUE(h.panel->waitForTranscription(10000));
  EXPECT_EQ(h.panel->statusText(), QStringLiteral("Cancelled."));
  EXPECT_EQ(h.steps(), steps);

  // The item is removed while the job runs: no step, the status cleared.
  installed.fake->waitForCancel = false;
  installed.fake->words = wordsOf({{"late", 0.1, 0.4}});
  ASSERT_TRUE(h.panel->transcribe());
  ASSERT_TRUE(h.document->editMedia(QStringLiteral("Remove"), [](std::vector<MediaItem>& media) {
    // The first item is "m", the one being transcribed. The last step is still "Remove"
    // afterwards, so the late result added none.
    media.erase(media.begin());
    return true;
  }));
  ASSERT_TRUE(h.panel->waitForTranscription(10000));
  EXPECT_EQ(h.lastStep(), QStringLiteral("Remove"));
  EXPECT_EQ(h.panel->statusText(), QString());
}

TEST_F(TranscribeCommand, DestroyingThePanelWaitsForTheJob) {
  test::InstalledFake installed;
  test::InstalledTestModel model;
  installed.fake->waitForCancel = true;
  PanelHarness h;
  h.open(twoItems());
  ASSERT_TRUE(h.panel->transcribe());
  // Waits until the fake has been called, so the panel is destroyed while a job is really running
  // and not before it has begun.
  ASSERT_TRUE(test::waitFor([&] { return installed.fake->calls.load() == 1; }, 10000));
  h.panel.reset();
  // The fake waits seconds unless cancelled: the job has ended at once, cancelled by the panel.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(1000));
  QCoreApplication::processEvents();  // late progress calls find the panel gone
}

// What a generated model hears in a plain tone is not fixed, so both endings are accepted. They
// must be consistent, though: no new step goes with the no-speech message, and a new step goes
// with stored words.
TEST_F(TranscribeCommand, TheGeneratedModelEndsInAStepOrNoSpeech) {
  installBuiltInSpeechRecognition();
  qputenv("KADRELINO_WHISPER_THREADS", "2");
  ASSERT_FALSE(test::installGeneratedModel().isEmpty()) << "the generated model is missing (ctest fixture speech_model)";
  PanelHarness h;
  h.open(twoItems());
  const int steps = h.steps();
  ASSERT_TRUE(h.panel->transcribe());
  ASSERT_TRUE(h.panel->waitForTranscription(120000));
  if (h.steps() == steps) {
    EXPECT_EQ(h.panel->statusText(), QStringLiteral("No speech was found in this recording."));
  } else {
    EXPECT_EQ(h.lastStep(), QStringLiteral("Transcribe"));
    EXPECT_FALSE(h.document->project().findMedia(QStringLiteral("m"))->words.empty());
  }
  test::forgetGeneratedModel();
  // The variable applies to the whole process, so it is taken back for the tests that follow.
  qunsetenv("KADRELINO_WHISPER_THREADS");
}

}  // namespace
}  // namespace kd
