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
#include "ml/speech/fake_recogniser.h"
#include "playback/audio_backend.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using namespace kd::test;

class AutoCaptionsCommand : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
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
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<AutoCaptionsDialog*>(modal)) {
      if (!dialog->property("started").toBool()) {
        dialog->setProperty("started", true);
        dialog->findChild<QPushButton*>(QStringLiteral("createCaptions"))->click();
      } else if (!dialog->isBusy() && !dialog->createdTrackId().isEmpty()) {
        dialog->accept();
      }
    } else if (auto* check = qobject_cast<CaptionCheckDialog*>(modal)) {
      sawCheck = true;
      auto* edit = check->findChild<QLineEdit*>(QStringLiteral("captionCheckWord"));
      checkedWord = edit->text();
      edit->setText(QStringLiteral("World"));
      check->findChild<QPushButton*>(QStringLiteral("captionCheckCorrect"))->click();
    }
  });
  driver.start();
  QTimer::singleShot(15000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  window->action(QStringLiteral("timeline.autoCaptions"))->trigger();
  driver.stop();

  EXPECT_TRUE(sawCheck);
  EXPECT_EQ(checkedWord, QStringLiteral("Wrld"));
  ASSERT_EQ(window->document()->sequence().subtitleTracks.size(), 1u);
  const SubtitleTrack& track = window->document()->sequence().subtitleTracks[0];
  EXPECT_EQ(track.name, QStringLiteral("Captions (en)"));
  ASSERT_EQ(track.items.size(), 1u);
  EXPECT_EQ(track.items[0].text, QStringLiteral("Hello World"));
  EXPECT_TRUE(track.items[0].unsure.empty());
  EXPECT_TRUE(prompts.prompts().isEmpty());
}

}  // namespace
}  // namespace kd
