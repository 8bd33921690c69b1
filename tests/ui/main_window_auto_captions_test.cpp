// "timeline.autoCaptions" of the main window, from the dialog to the caption check.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "captions/ui/dialogs/caption_check_dialog.h"
#include "captions/ui/dialogs/caption_dialog_fixtures.h"
#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "ml/speech/fake_recogniser.h"
#include "ml/speech/speech_fixtures.h"
#include "playback/audio_backend.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using namespace kd::test;

// Runs the automatic captions command with its dialogs and checks the subtitle track it leaves in
// the document. The command does not return while a modal dialog is open, so each test starts a
// repeating timer first, and its handler presses the buttons of whichever dialog is active. One
// test scripts the recognised words to reach the correction step; the other uses the built-in
// recogniser and accepts either captions or a message that no speech was found.
class AutoCaptionsCommand : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Installed before the window is built, so the window never starts with another backend.
    setAudioBackend(makeStandInAudioBackend({}));
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override {
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    setAudioBackend(nullptr);
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(AutoCaptionsCommand, AnUnsureWordLeadsIntoTheCaptionCheck) {
  ScriptedPrompts prompts;  // nothing may ask the user anything on the way
  InstalledFake installed;
  InstalledTestModel model;
  // The two words follow each other without a gap and end up in one caption. The last number is
  // the confidence: 1.0 passes, while 0.1 sends the second word to the check.
  installed.fake->words = {{QStringLiteral("Hello"), 1000000, 1500000, 1.0},
                           {QStringLiteral("Wrld"), 1500000, 2000000, 0.1}};
  installed.fake->language = QStringLiteral("en");
  window->document()->replaceProject(captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 300)}), QString());

  bool sawCheck = false;
  QString checkedWord;
  // Drives whichever modal dialog is up: creates the captions, then corrects the unsure word.
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&]() {
    // Null between two dialogs; both casts then give null and the tick does nothing.
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<AutoCaptionsDialog*>(modal)) {
      // The mark sits on the dialog itself, so the button is clicked once although the handler
      // runs every 20 ms. Later ticks wait until the job is done and a track exists.
      if (!dialog->property("started").toBool()) {
        dialog->setProperty("started", true);
        dialog->findChild<QPushButton*>(QStringLiteral("createCaptions"))->click();
      } else if (!dialog->isBusy() && !dialog->createdTrackId().isEmpty()) {
        dialog->accept();
      }
    } else if (auto* check = qobject_cast<CaptionCheckDialog*>(modal)) {
      sawCheck = true;
      auto* edit = check->findChild<QLineEdit*>(QStringLiteral("captionCheckWord"));
      // Read before the field is overwritten, to prove which word was offered for correction.
      checkedWord = edit->text();
      edit->setText(QStringLiteral("World"));
      check->findChild<QPushButton*>(QStringLiteral("captionCheckCorrect"))->click();
    }
  });
  // Has to run before trigger(), which returns only after the dialogs close; the ticks arrive
  // through the dialogs' own event loops.
  driver.start();
  // Scoped to this test: a stray time-out must not close a later test's dialog.
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  giveUp.start(15000);
  window->action(QStringLiteral("timeline.autoCaptions"))->trigger();
  driver.stop();

  EXPECT_TRUE(sawCheck);
  EXPECT_EQ(checkedWord, QStringLiteral("Wrld"));
  ASSERT_EQ(window->document()->sequence().subtitleTracks.size(), 1u);
  const SubtitleTrack& track = window->document()->sequence().subtitleTracks[0];
  EXPECT_EQ(track.name, QStringLiteral("Captions (en)"));
  ASSERT_EQ(track.items.size(), 1u);
  EXPECT_EQ(track.items[0].text, QStringLiteral("Hello World"));
  // Correcting the word also removes its unsure mark, not only its spelling.
  EXPECT_TRUE(track.items[0].unsure.empty());
  EXPECT_TRUE(prompts.prompts().isEmpty());
}

// The real recogniser (whisper.cpp with the generated random-weight model) behind the menu command:
// its words are meaningless, but the job must end in captions or "no speech", never in an error.
TEST_F(AutoCaptionsCommand, TheBuiltInRecogniserCaptionsSpokenWords) {
  ScriptedPrompts prompts;
  installBuiltInSpeechRecognition();
  qputenv("KADRELINO_WHISPER_THREADS", "2");  // the dialog asks for automatic threads; spare the shared machine
  ASSERT_FALSE(installGeneratedModel().isEmpty()) << "the generated model is missing (ctest fixture speech_model)";
  const QString speech = spokenWav();
  ASSERT_FALSE(speech.isEmpty());
  MediaItem item;
  item.id = QStringLiteral("speech");
  item.name = QStringLiteral("speech.wav");
  item.path = speech;
  const ProbeResult probe = probeMedia(speech);
  ASSERT_TRUE(probe.ok);
  item.info = probe.info;
  Clip clip;
  clip.id = QStringLiteral("spoken");
  clip.mediaId = item.id;
  clip.start = 0;
  // Microseconds to frames at 30 fps. Multiplying first keeps the fraction: 2,500,000 us give 75
  // frames, where dividing first would give 60.
  clip.duration = item.info.durationUs * 30 / 1000000;
  Project project = captionProject(1920, 1080, {clip});
  project.media.push_back(item);
  window->document()->replaceProject(project, QString());

  QString status;
  bool created = false;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* check = qobject_cast<CaptionCheckDialog*>(modal)) {
      check->reject();  // the random model is unsure of every word
      return;
    }
    auto* dialog = qobject_cast<AutoCaptionsDialog*>(modal);
    if (!dialog) return;
    if (!dialog->property("started").toBool()) {
      dialog->setProperty("started", true);
      dialog->findChild<QPushButton*>(QStringLiteral("createCaptions"))->click();
    } else if (!dialog->isBusy()) {
      // Status and track id are copied while the dialog still exists, as the checks run after it
      // has closed.
      status = dialog->findChild<QLabel*>(QStringLiteral("captionStatus"))->text();
      created = !dialog->createdTrackId().isEmpty();
      // Closing by reject() does not take back captions that were already created; the checks
      // below still expect them in the document.
      dialog->reject();
    }
  });
  driver.start();
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // Two minutes in place of 15 seconds, as a real recogniser runs here.
  giveUp.start(120000);
  window->action(QStringLiteral("timeline.autoCaptions"))->trigger();
  driver.stop();
  // The model and the environment variable belong to the whole process. They are cleared before
  // the checks, because a failed ASSERT would return at once and skip this.
  forgetGeneratedModel();
  qunsetenv("KADRELINO_WHISPER_THREADS");

  const QString noSpeech = QStringLiteral("No speech was found in this range.");
  if (created) {
    EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Auto Captions"));
    ASSERT_EQ(window->document()->sequence().subtitleTracks.size(), 1u);
    EXPECT_FALSE(window->document()->sequence().subtitleTracks[0].items.empty());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Done: "))) << status.toStdString();
  } else {
    EXPECT_EQ(status, noSpeech);
    EXPECT_TRUE(window->document()->sequence().subtitleTracks.empty());
  }
  EXPECT_FALSE(status.contains(QStringLiteral("speech recognition, which")));
}

}  // namespace
}  // namespace kd
