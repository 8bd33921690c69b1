// The first-video tour end to end in the real window, on its real document and playback controller:
// every step done as a person would, from Help > Help for Beginners to the end card.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "media/media_fixtures.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "render/effects/built_in_effects.h"
#include "render/titles/title_catalogue.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_browsers.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/tutorial/tutorial.h"
#include "ui/tutorial/tutorial_overlay.h"
#include "ui/window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// Drives the whole tour through a real main window, by mouse clicks, key presses, actions and
// browser signals, and checks the card texts, the step number, the undo history and the playback
// after each move. The built-in effects are installed while the program's statics are set up,
// before a test builds its window. Imports and some step changes finish later on the event loop
// and are waited for, while edits are checked straight after the call. Modal windows block the
// call that opens them, so a timer set up beforehand has to answer them.
const bool kTourEffectsInstalled = (installBuiltInEffectParts(), true);

// Gives each test its own shown window on cleared settings, along with lookups by object name, so
// the tests need no access to the window's private parts.
class TutorialWindow : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    // The comma expression makes the constant true once the installation has returned. Checking it
    // here also gives the constant a use.
    ASSERT_TRUE(kTourEffectsInstalled);
    window = std::make_unique<MainWindow>();
    window->resize(QGuiApplication::primaryScreen()->availableGeometry().size());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Borrowed from the window, so it must not be touched once TearDown has reset the window.
    tour = window->tutorial();
    ASSERT_NE(tour, nullptr);
  }
  void TearDown() override { window.reset(); }

  // The label must exist, because the result of the lookup is used at once.
  QString text(const char* name) const { return window->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  // Looks for the common base class, so one helper finds buttons of different kinds. A name
  // without a match gives null.
  QAbstractButton* button(const char* name) const { return window->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
  // Searches only inside the bubble, so a label elsewhere in the window that begins the same way
  // cannot be picked up.
  QString stepLabel() const {
    for (QLabel* label : window->findChild<QWidget*>("tutorialBubble")->findChildren<QLabel*>())
      if (label->text().startsWith("Step ")) return label->text();
    return {};
  }
  // Kept beside the test binary for a person to look at.
  void shot(const QString& name) const {
    const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR");
    // Without the folder the wait below is skipped as well, so no test step may count on a picture
    // to give it time.
    if (folder.isEmpty()) return;
    QTest::qWait(450);  // the overlay's glide and fade
    window->grab().save(QStringLiteral("%1/tour-%2-%3x%4.png")
                            .arg(folder, name)
                            .arg(window->width())
                            .arg(window->height()));
  }
  // Brings in footage without the picker, for tests that begin later in the tour. The media
  // reaches the project some time after importFiles returns, hence the long wait.
  void importClip() {
    window->importFiles({test::media::h264Aac()});
    ASSERT_TRUE(waitFor([&] { return !window->document()->project().media.empty(); }, 20000));
  }

  std::unique_ptr<MainWindow> window;
  Tutorial* tour = nullptr;
};

// One continuous run in which each step builds on the state the last one left, so the order cannot
// be changed. step() counts from zero: "Step 1 of 8" is step 0, and the export step is 7.
TEST_F(TutorialWindow, RunsFromHelpToTheEndCard) {
  window->action("help.tutorial")->trigger();
  EXPECT_EQ(text("tutorialCardTitle"), "Your first video, step by step");
  QTest::mouseClick(button("tutorialCardPrimary"), Qt::LeftButton);

  // 1: bring in footage, the library lit and the Import button ringed.
  EXPECT_EQ(text("tutorialTitle"), "Bring in your footage");
  EXPECT_EQ(stepLabel(), "Step 1 of 8");
  // Kept as a copy, so the checks do not depend on what the overlay shows later.
  const SpotlightSpec first = tour->overlay()->spotlight();
  ASSERT_TRUE(first.ring.has_value());
  EXPECT_FALSE(first.holes.isEmpty());
  shot("step1");
  // Import, and Open in the picker: the sample clip the program carries.
  QTimer::singleShot(0, [] {
    // Runs inside the picker's own event loop. The timer is set before the click because the click
    // does not return until the picker closes.
    auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), "samplePicker");
    if (const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR"); !folder.isEmpty()) {
      // Gives the picker time to paint before its picture is taken.
      QTest::qWait(100);
      picker->grab().save(folder + "/tour-sample-picker.png");
    }
    picker->findChild<QPushButton*>("sampleOpen")->click();
  });
  QTest::mouseClick(button("mediaImport"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !window->document()->project().media.empty(); }, 20000));
  EXPECT_EQ(QFileInfo(window->document()->project().media.front().path).fileName(), "Kadrelino sample clip.mp4");
  // The tour moves on after the media has arrived in the project, so the step gets a wait of its
  // own.
  ASSERT_TRUE(waitFor([&] { return tour->step() == 1; }, 3000));
  shot("step2-drag");

  // 2: the media card double-clicked goes onto the timeline.
  QListView* media = window->findChild<MediaBinPanel*>()->view();
  // The view's rows can lag behind the project. Without a row the rectangle below would be empty
  // and the clicks would miss.
  ASSERT_TRUE(waitFor([&] { return media->model()->rowCount() > 0; }, 5000));
  const QRect card = media->visualRect(media->model()->index(0, 0));
  ASSERT_TRUE(media->isVisible()) << "media bin hidden";
  ASSERT_TRUE(media->viewport()->rect().contains(card.center())) << card.x() << "," << card.y() << " " << card.width();
  // mouseDClick alone sends no ordinary press and release first, as a real double-click does, so a
  // single click goes before it.
  QTest::mouseClick(media->viewport(), Qt::LeftButton, {}, card.center());
  QTest::mouseDClick(media->viewport(), Qt::LeftButton, {}, card.center());
  ASSERT_TRUE(waitFor([&] { return tour->step() == 2; }, 3000));
  EXPECT_EQ(text("tutorialTitle"), "Watch it");
  shot("step3");

  // 3: play; the tour stops the video 2.5 s later at the proposed cut.
  PlaybackController* playback = window->playback();
  QTest::mouseClick(button("viewerPlay"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return tour->step() == 3; }, 6000));
  EXPECT_FALSE(playback->playing);
  // tourCutFrame returns the playhead itself when that is a usable cut. Equality therefore means
  // the playhead rests where the split below can divide the clip.
  EXPECT_EQ(playback->currentFrame, tourCutFrame(window->document()->sequence(), playback->currentFrame));

  // 4: the cut.
  window->action("timeline.split")->trigger();
  // No wait here: the split reaches the document during trigger() and the tour follows at once.
  ASSERT_EQ(tour->step(), 4);
  shot("step5");

  // 5: a title from the Titles page, laid over the footage by the tour.
  auto* titles = window->findChild<TitlesBrowser*>();
  // Emits the browser's signal directly with the first catalogue entry, so the test depends on
  // neither the layout of the page nor a particular title.
  Q_EMIT titles->addRequested(titleCatalogue().front().id);
  ASSERT_EQ(tour->step(), 5);
  // The tour's move is the newest entry in the history, so it can be undone like a person's own
  // edit.
  EXPECT_EQ(window->document()->history().undoText(), "Place Title");
  // Points into the document's sequence, so it is read only here, before the typing below edits
  // that sequence.
  const Clip* title = latestTitleClip(window->document()->sequence());
  ASSERT_NE(title, nullptr);
  const Sequence& sequence = window->document()->sequence();
  EXPECT_EQ(title->start, 0);
  // The sizes are tested before the indexing, so a missing track or clip fails the check instead
  // of reading past the end.
  EXPECT_TRUE(sequence.videoTracks.size() >= 2 && sequence.videoTracks[1].clips.size() == 1 &&
              sequence.videoTracks[1].clips[0].id == title->id);

  // 6: own words, live under one "Content" step.
  const auto undoBefore = window->document()->history().texts().size();
  auto* words = window->findChild<QLineEdit*>("tutorialWords");
  ASSERT_TRUE(words->isVisible());
  shot("step6-words");
  words->selectAll();
  QTest::keyClicks(words, "My trip");
  EXPECT_EQ(latestTitleClip(window->document()->sequence())->text.text, "My trip");
  EXPECT_EQ(window->document()->history().texts().size(), undoBefore + 1);
  EXPECT_EQ(window->document()->history().undoText(), "Content");
  // A search typed on the Effects page earlier does not hide the card the next step points at.
  window->findChild<EffectsBrowser*>()->searchField()->setText("Invert");
  // The title already has the new words, but the step waits for this confirmation, or it would end
  // at the first letter.
  QTest::keyClick(words, Qt::Key_Return);
  ASSERT_EQ(tour->step(), 6);
  shot("step7-effect");

  // 7: the Glitch card, ready to hand; applying it brings the compare.
  auto* effects = window->findChild<EffectsBrowser*>();
  const QModelIndex glitch = effects->indexOfEffect("glitch");
  // Has to be valid in spite of the "Invert" search typed above.
  ASSERT_TRUE(glitch.isValid());
  effects->requestApply(glitch);
  ASSERT_EQ(tour->state(), TutorialState::Compare);
  EXPECT_EQ(text("tutorialCardTitle"), "This is your video now");
  // The compare starts playing by itself, without a press on the play button.
  EXPECT_TRUE(playback->playing);
  shot("compare");
  QTest::mouseClick(button("tutorialCardSecondary"), Qt::LeftButton);
  EXPECT_EQ(text("tutorialCardTitle"), "This is how it began");
  // The earlier version plays from the start. Frame 1 is allowed because playback may have moved
  // on by the time of the check.
  EXPECT_LE(playback->currentFrame, 1);
  QTest::mouseClick(button("tutorialCardPrimary"), Qt::LeftButton);
  ASSERT_EQ(tour->state(), TutorialState::Step);
  EXPECT_EQ(tour->step(), 7);
  // Leaving the compare has to stop the playback it started, or the video would run on behind the
  // export step.
  EXPECT_FALSE(playback->playing);
  shot("step8-export");

  // 8: the Export button (its window closed by a timer) ends the round.
  QTimer closer;
  // Repeats every 200 ms, since the moment the export window appears is not known. A tick without
  // a modal window does nothing.
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closer.start(200);
  QTest::mouseClick(button("exportButton"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return tour->state() == TutorialState::End; }, 5000));
  EXPECT_EQ(text("tutorialCardTitle"), "That was the whole round");
  EXPECT_FALSE(button("tutorialCardSecondary")->isVisible());
  shot("end");
  // Watches only from the end card on, so the single count belongs to the click that closes it.
  QSignalSpy finished(tour, &Tutorial::finished);
  QTest::mouseClick(button("tutorialCardPrimary"), Qt::LeftButton);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(tour->state(), TutorialState::Idle);
  // The overlay must be gone too, or it would still dim the window after the tour.
  EXPECT_FALSE(window->findChild<QWidget*>("tutorialOverlay")->isVisible());
}

// The three cases share one window and one running tour. Cancelling and picking one's own files
// import nothing and leave the tour at step 0. The sample completes that step, so it has to come
// last.
TEST_F(TutorialWindow, TheImportCommandOffersTheSampleAtTheFirstStepOnly) {
  window->action("help.tutorial")->trigger();
  QTest::mouseClick(button("tutorialCardPrimary"), Qt::LeftButton);
  ASSERT_EQ(tour->step(), 0);
  struct Case {
    const char* label;
    const char* button;  // in the picker; empty: Cancel
    // File prompts expected during the click: one when the person asks for their own files, none
    // for the sample or Cancel.
    int filePrompts;
    bool imports;
  };
  for (const Case& c : {Case{"cancel", "", 0, false}, Case{"own files", "sampleOwnFiles", 1, false},
                        Case{"the sample", "sampleOpen", 0, true}}) {
    SCOPED_TRACE(c.label);
    int asked = 0;
    // The empty answer stands for a cancelled file prompt. The responder refers to a local
    // counter, so the previous one must be put back before this pass of the loop ends.
    const PromptResponder previous = setPromptResponder([&asked](const Prompt& prompt) {
      if (prompt.type == PromptType::OpenFiles) ++asked;
      return PromptAnswer();
    });
    bool pickerShown = false;
    QTimer shot;  // dies with the call: a shot that never ran must not run in a later one
    shot.setSingleShot(true);
    QObject::connect(&shot, &QTimer::timeout, [&] {
      auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // If another window is open, or none, the flag stays false and the check after the click
      // reports it.
      if (!picker || picker->objectName() != "samplePicker") return;
      pickerShown = true;
      // The two named buttons are found by object name. An empty name, whose first character is
      // the terminator, selects the button by its text "Cancel".
      for (QPushButton* b : picker->findChildren<QPushButton*>())
        if (c.button[0] ? b->objectName() == QLatin1String(c.button) : b->text() == "Cancel") b->click();
    });
    // Due at once, but it fires only when the picker's event loop runs inside the click below.
    shot.start(0);
    QTest::mouseClick(button("mediaImport"), Qt::LeftButton);
    setPromptResponder(previous);
    EXPECT_TRUE(pickerShown);
    EXPECT_EQ(asked, c.filePrompts);
    if (c.imports) {
      EXPECT_TRUE(waitFor([&] { return !window->document()->project().media.empty(); }, 20000));
    } else {
      EXPECT_TRUE(window->document()->project().media.empty());
    }
  }
  // Outside the first step the file prompt comes straight away.
  ASSERT_TRUE(waitFor([&] { return tour->step() == 1; }, 3000));
  int asked = 0;
  const PromptResponder previous = setPromptResponder([&asked](const Prompt& prompt) {
    if (prompt.type == PromptType::OpenFiles) ++asked;
    return PromptAnswer();
  });
  // No timer is set to answer a picker here, so the click returns only if the tour goes straight
  // to the file prompt.
  QTest::mouseClick(button("mediaImport"), Qt::LeftButton);
  setPromptResponder(previous);
  EXPECT_EQ(asked, 1);
}

TEST_F(TutorialWindow, StartsWhereTheProjectIsAndEndingChangesNothing) {
  importClip();
  window->action("help.tutorial")->trigger();
  QTest::mouseClick(button("tutorialCardPrimary"), Qt::LeftButton);
  // Media is in the project but not on the timeline, so the tour skips the first step and opens at
  // the second.
  EXPECT_EQ(tour->step(), 1);

  // The export action during another step completes nothing.
  QTimer::singleShot(300, [] {
    // The export window blocks trigger(), so it is closed from this timer, 300 ms after it was
    // set.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  window->action("file.export")->trigger();
  EXPECT_EQ(tour->step(), 1);

  // A copy, not a reference, as a reference would only compare the sequence with itself.
  const Sequence before = window->document()->sequence();
  QSignalSpy finished(tour, &Tutorial::finished);
  QTest::mouseClick(button("tutorialEnd"), Qt::LeftButton);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(window->document()->sequence() == before);
  tour->stop();  // already idle
  EXPECT_EQ(finished.count(), 1);

  // Not now from the offer.
  window->action("help.tutorial")->trigger();
  QTest::mouseClick(button("tutorialCardSecondary"), Qt::LeftButton);
  // Declining the offer also counts as finishing, so whoever listens for the signal hears about it
  // either way.
  EXPECT_EQ(finished.count(), 2);
  EXPECT_EQ(tour->state(), TutorialState::Idle);
}

TEST_F(TutorialWindow, WatchingStepFollowsPlayback) {
  importClip();
  const QString mediaId = window->document()->project().media.front().id;
  // Puts the clip on the timeline before the tour begins, so it opens at the watching step.
  Q_EMIT window->findChild<MediaBinPanel*>()->addToTimelineRequested({mediaId});
  PlaybackController* playback = window->playback();
  playback->play();  // already playing when the step is shown: no timer
  window->action("help.tutorial")->trigger();
  QTest::mouseClick(button("tutorialCardPrimary"), Qt::LeftButton);
  ASSERT_EQ(tour->step(), 2);
  // Longer than the 2.5 s after which the tour would stop the video. A timer wrongly started for
  // playback already under way would have moved the step by now.
  QTest::qWait(2800);
  EXPECT_EQ(tour->step(), 2);
  playback->pause();
  // Stopping playback that began before the step was shown does not complete it. Only a start made
  // during the step counts.
  EXPECT_EQ(tour->step(), 2);
  // Stopped within 2.5 s of starting: done at once.
  playback->play();
  QTest::qWait(300);
  playback->pause();
  EXPECT_EQ(tour->step(), 3);
}

TEST_F(TutorialWindow, UndoingThePlacedTitleKeepsTheStep) {
  importClip();
  const QString mediaId = window->document()->project().media.front().id;
  Q_EMIT window->findChild<MediaBinPanel*>()->addToTimelineRequested({mediaId});
  window->action("help.tutorial")->trigger();
  QTest::mouseClick(button("tutorialCardPrimary"), Qt::LeftButton);
  // The tour opens at step 2, and two skips lead to the title step, 4, without playing or cutting.
  for (int i = 0; i < 2; ++i) QTest::mouseClick(button("tutorialSkipStep"), Qt::LeftButton);
  ASSERT_EQ(tour->step(), 4);
  Q_EMIT window->findChild<TitlesBrowser*>()->addRequested(titleCatalogue().front().id);
  ASSERT_EQ(tour->step(), 5);
  window->action("edit.undo")->trigger();
  // Taking back the tour's placing must not reopen a completed step, or undo would throw the
  // person back in the tour.
  EXPECT_EQ(tour->step(), 5);
}

}  // namespace
}  // namespace kd
