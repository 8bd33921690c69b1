/*
 * Runs caption jobs from createCaptions() to the edit of the document, with a fake recogniser that
 * returns preset words, an error, or waits for a cancel. The sound is mixed and recognised on the
 * global thread pool; the result then comes back through the event loop, where the dialog edits
 * the document and emits finished(bool). Tests therefore set up the fake before they start a job
 * and keep the event loop running until the signal arrives. The document's undo history shows
 * whether a job made one edit or none.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "captions/caption_looks.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "captions/ui/dialogs/caption_dialog_fixtures.h"
#include "ml/speech/fake_recogniser.h"
#include "model/document/project_document.h"

namespace kd::test {
namespace {

// Takes seconds and stores microseconds, so 19.5 becomes 19500000.
TranscriptWord word(const char* text, double from, double to, double certainty = 1.0) {
  return {QString::fromUtf8(text), qint64(from * 1e6), qint64(to * 1e6), certainty};
}

// The clip lasts 1200 frames, which is 40 s at 30 frames a second. In at 300 and Out at 900 mark a
// range of 20 s that starts 10 s into the timeline.
class CaptionsJob : public ::testing::Test {
 protected:
  void SetUp() override {
    Project project = captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 1200)});
    project.sequence.inPoint = 300;
    project.sequence.outPoint = 900;
    document.replaceProject(project, QString());
  }
  // Runs before the members are destroyed, so no job on the pool can still be using the fake or
  // the document.
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

  static QString status(const AutoCaptionsDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("captionStatus"))->text();
  }
  // Starts the job and waits for its one finished signal; returns its value.
  static bool runJob(AutoCaptionsDialog& dialog) {
    QSignalSpy finished(&dialog, &AutoCaptionsDialog::finished);
    dialog.createCaptions();
    EXPECT_TRUE(dialog.isBusy());
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 1);
    return finished.count() == 1 && finished[0][0].toBool();
  }

  InstalledFake installed;
  InstalledTestModel model;
  ProjectDocument document;
};

// Word times count from the start of the range. "Hallo" from 1 s to 2 s lands at 300 + 30 = 330 to
// 300 + 60 = 360. "Ende" would run from 885 to 930.
TEST_F(CaptionsJob, WordsOfTheInOutRangeBecomeANewTrackInOneUndoStep) {
  installed.fake->words = {word("Hallo", 1.0, 2.0), word("Ende", 19.5, 21.0)};
  installed.fake->language = QStringLiteral("de");
  AutoCaptionsDialog dialog(&document);
  dialog.setRange(1);
  const int steps = document.history().count();
  ASSERT_TRUE(runJob(dialog));
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Auto Captions"));
  // Asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(document.sequence().subtitleTracks.size(), 1u);
  const SubtitleTrack& track = document.sequence().subtitleTracks[0];
  EXPECT_EQ(dialog.createdTrackId(), track.id);
  EXPECT_EQ(track.name, QStringLiteral("Captions (de)"));
  EXPECT_EQ(track.language, QStringLiteral("de"));
  ASSERT_EQ(track.items.size(), 2u);
  EXPECT_EQ(track.items[0].start, 330);
  EXPECT_EQ(track.items[0].end, 360);
  EXPECT_EQ(track.items[1].end, 900);  // cut at the Out point
  EXPECT_EQ(status(dialog), QStringLiteral("Done: 2 captions added as a new subtitle track. Edit them on the timeline."));
  EXPECT_FALSE(dialog.isBusy());
  // 20 s of sound at 16 kHz reached recognition with the job's model and language.
  EXPECT_EQ(installed.fake->lastSampleCount, 20u * 16000u);
  EXPECT_EQ(installed.fake->lastOptions.modelPath, QFileInfo(model.path).absoluteFilePath());
  // The request still says "auto"; the "de" on the track is the language that the recogniser
  // reported back.
  EXPECT_EQ(installed.fake->lastOptions.language, QStringLiteral("auto"));

  // A single undo has to take away the track together with its captions.
  document.undo();
  EXPECT_TRUE(document.sequence().subtitleTracks.empty());
}

TEST_F(CaptionsJob, TheEmptyTrackIsFilledUnlessItGotItemsMeanwhile) {
  installed.fake->words = {word("hello", 1.0, 2.0)};
  Project project = document.project();
  SubtitleTrack empty;
  empty.id = QStringLiteral("empty");
  // An unusual size that serves as a marker: finding 71 again after the job shows that the track
  // kept its own style.
  empty.style.fontSize = 71;
  project.sequence.subtitleTracks = {empty};
  document.replaceProject(project, QString());
  {
    AutoCaptionsDialog dialog(&document);
    ASSERT_TRUE(runJob(dialog));
    EXPECT_EQ(dialog.createdTrackId(), QStringLiteral("empty"));
    ASSERT_EQ(document.sequence().subtitleTracks.size(), 1u);
    EXPECT_EQ(document.sequence().subtitleTracks[0].style.fontSize, 71);
    EXPECT_TRUE(document.sequence().subtitleTracks[0].language.isEmpty());
    EXPECT_EQ(status(dialog),
              QStringLiteral("Done: 1 captions added to the empty subtitle track. Edit them on the timeline."));
    // Empties the track again but leaves it in place, which is the starting point for the second
    // half.
    document.undo();
    EXPECT_TRUE(document.sequence().subtitleTracks[0].items.empty());
  }
  AutoCaptionsDialog dialog(&document);
  // runJob() cannot be used here, because the other edit has to come between the start and the
  // result.
  QSignalSpy finished(&dialog, &AutoCaptionsDialog::finished);
  dialog.createCaptions();
  // Before the result arrives, something else fills the track.
  ASSERT_TRUE(document.edit(QStringLiteral("Other"), [](Sequence& s) {
    SubtitleItem item;
    item.id = QStringLiteral("other");
    item.end = 5;
    item.text = QStringLiteral("x");
    s.subtitleTracks[0].setItems({item});
    return true;
  }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
  EXPECT_TRUE(finished[0][0].toBool());
  // The dialog must look at the track again when the result arrives. Relying on what it found at
  // the start would overwrite the item added meanwhile.
  EXPECT_EQ(document.sequence().subtitleTracks.size(), 2u);
  EXPECT_NE(dialog.createdTrackId(), QStringLiteral("empty"));
  // The fake reports no language here, so the name falls back to the requested "auto".
  EXPECT_EQ(document.sequence().subtitleTracks[1].name, QStringLiteral("Captions (auto)"));
  EXPECT_TRUE(status(dialog).contains(QStringLiteral("as a new subtitle track")));
}

TEST_F(CaptionsJob, FailuresEndFalseAndChecksEmitNothing) {
  AutoCaptionsDialog dialog(&document);
  installed.fake->error = QStringLiteral("Speech recognition failed (code 7).");
  EXPECT_FALSE(runJob(dialog));
  EXPECT_EQ(status(dialog), QStringLiteral("Speech recognition failed (code 7)."));

  // Words that all lie past the range place nothing: no step, no track, no "Done".
  installed.fake->error.clear();
  // 100 s is far beyond the 20 s range: the word would start at frame 300 + 3000, past the Out
  // point at 900.
  installed.fake->words = {word("late", 100.0, 101.0)};
  const int steps = document.history().count();
  dialog.setRange(1);
  EXPECT_FALSE(runJob(dialog));
  EXPECT_EQ(status(dialog), QStringLiteral("No speech was found in this range."));
  EXPECT_TRUE(dialog.createdTrackId().isEmpty());
  EXPECT_EQ(document.history().count(), steps);
  // No words at all must end the same way as words that cannot be placed.
  installed.fake->words.clear();
  EXPECT_FALSE(runJob(dialog));
  EXPECT_EQ(status(dialog), QStringLiteral("No speech was found in this range."));

  QSignalSpy finished(&dialog, &AutoCaptionsDialog::finished);
  document.replaceProject(captionProject(1920, 1080), QString());
  AutoCaptionsDialog emptyDialog(&document);
  QSignalSpy emptyFinished(&emptyDialog, &AutoCaptionsDialog::finished);
  // Refused before a job starts: the status explains why, the dialog does not become busy and no
  // signal follows.
  emptyDialog.createCaptions();
  EXPECT_EQ(status(emptyDialog), QStringLiteral("There is nothing on the timeline to caption."));
  EXPECT_FALSE(emptyDialog.isBusy());
  // Takes the test model away again. The timeline is still empty at this point, so the message
  // below also shows that the model is checked before the timeline.
  restoreModels();
  AutoCaptionsDialog noModel(&document);
  QSignalSpy noModelFinished(&noModel, &AutoCaptionsDialog::finished);
  noModel.createCaptions();
  EXPECT_EQ(status(noModel), QStringLiteral("Download the speech model first."));
  // Gives a wrongly queued signal time to arrive before the counts are compared with 0.
  QTest::qWait(20);
  EXPECT_EQ(emptyFinished.count(), 0);
  EXPECT_EQ(noModelFinished.count(), 0);
}

// While a job runs, Escape asks it to stop instead of closing the dialog. "Stopping..." stays
// until the job has returned, and only then do finished(false) and "Cancelled." follow.
TEST_F(CaptionsJob, EscapeStopsTheJobAndKeepsTheDialogOpen) {
  installed.fake->waitForCancel = true;
  AutoCaptionsDialog dialog(&document);
  dialog.show();
  QSignalSpy finished(&dialog, &AutoCaptionsDialog::finished);
  dialog.createCaptions();
  // Waits until the recogniser has been entered, so that Escape interrupts recognition and not the
  // mixing before it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return installed.fake->calls.load() == 1; }, 5000));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(status(dialog), QStringLiteral("Stopping..."));
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
  EXPECT_FALSE(finished[0][0].toBool());
  EXPECT_EQ(status(dialog), QStringLiteral("Cancelled."));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.isBusy());
}

// Calls the job function directly on the test's thread, without a dialog, so the result can be
// read as soon as it returns.
TEST_F(CaptionsJob, ACancelDuringMixingNeverStartsRecognition) {
  // The flag is up before the first mixed second: the job returns cancelled without recognising.
  AutoCaptionsJobInput input;
  input.project = document.snapshot();
  input.rangeStart = 0;
  input.rangeEnd = 1200;
  input.modelPath = model.path;
  input.cancel = std::make_shared<std::atomic<bool>>(true);
  const AutoCaptionsResult result = autoCaptionsJob(input);
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.words.empty());
  EXPECT_EQ(installed.fake->calls.load(), 0);
}

// The fake returns only after a cancel, so the dialog's destructor has to raise the flag.
// Otherwise waitForDone() would block for good.
TEST_F(CaptionsJob, DestroyingTheDialogWhileTheJobRunsMakesNoEdit) {
  installed.fake->waitForCancel = true;
  const int steps = document.history().count();
  auto dialog = std::make_unique<AutoCaptionsDialog>(&document);
  dialog->createCaptions();
  ASSERT_TRUE(QTest::qWaitFor([&] { return installed.fake->calls.load() == 1; }, 5000));
  dialog.reset();
  QThreadPool::globalInstance()->waitForDone();
  // Delivers whatever the finished job may still have queued. A late result must not reach the
  // document.
  QTest::qWait(20);
  EXPECT_EQ(document.history().count(), steps);
  EXPECT_TRUE(document.sequence().subtitleTracks.empty());
}

TEST_F(CaptionsJob, MakeAShortDrivesTheDialog) {
  Project project = captionProject(1080, 1920, {silentClip(QStringLiteral("a"), 0, 300)});
  document.replaceProject(project, QString());
  installed.fake->words = {word("big", 1.0, 2.0)};
  AutoCaptionsDialog dialog(&document);
  dialog.setFormat(1);
  dialog.setLook(QStringLiteral("comic"));
  dialog.setRange(0);
  // Closes the dialog on success alone. After a failure it stays open until the 10 s timer rejects
  // it, and exec() then returns something other than Accepted.
  QObject::connect(&dialog, &AutoCaptionsDialog::finished, &dialog, [&dialog](bool ok) {
    if (ok) dialog.accept();
  });
  // Fires once exec() runs its event loop, so the job starts with the dialog already open.
  QTimer::singleShot(0, &dialog, &AutoCaptionsDialog::createCaptions);
  QTimer::singleShot(10000, &dialog, &QDialog::reject);  // never hangs the test
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  ASSERT_EQ(document.sequence().subtitleTracks.size(), 1u);
  // The chosen look must reach the track with its style worked out for the project's height of
  // 1920.
  EXPECT_EQ(document.sequence().subtitleTracks[0].style, captionLookStyle(QStringLiteral("comic"), 1920, true));
}

}  // namespace
}  // namespace kd::test
