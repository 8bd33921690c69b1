// The Record Screen window without a recording: the teleprompter and its text dialog, the overlays,
// the window's rows on a screen at ratio 1.25 without a sound server, and the stop key on X11. Each
// suite runs under the screen it needs (see CMakeLists.txt); the others skip there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/viewer/audio_meter.h"
#include "record/ui/recording_overlays.h"
#include "record/ui/screen_record_dialog.h"
#include "record/ui/stop_key.h"
#include "record/ui/teleprompter.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// Checks the Record Screen window and the small windows around it by finding their widgets by name
// and sending them clicks and keys. Each screen-bound fixture looks at the platform, size or ratio
// of the primary screen in SetUp and skips where it does not fit. Stored settings outlast a
// window, so tests that depend on defaults clear the record group first. The text dialog is modal,
// so its actions must be registered before the call or click that opens it. Where the X server
// itself has to deliver input, xdotool sends it instead of QTest.
bool onScreen(int width, int height) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The size is in logical pixels: 2560 x 720 device pixels at scale 2 count as 1280 x 360. No
  // screen at all counts as a mismatch.
  return screen && screen->geometry().size() == QSize(width, height);
}

// Runs `act` on the text dialog once it is open (it runs modally), then lets the caller's call return.
void whenTextDialogOpens(const std::function<void(QDialog&)>& act) {
  // The caller is stuck inside the modal call until the dialog closes, so a timer acts from the
  // dialog's own event loop. It lives on the heap because it has to outlast this function.
  auto* poll = new QTimer();
  poll->setInterval(20);
  // The action is copied, because the caller's function object may be a temporary that is gone
  // when the timer fires.
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      // Other windows and a dialog that is not visible yet are passed over; the next tick looks
      // again.
      if (!dialog || dialog->objectName() != "teleprompterText" || !dialog->isVisible()) continue;
      // Stopped before the action runs: clicks handle events, and a further tick could run the
      // action a second time. The timer is deleted later because it is still in the middle of its
      // own signal.
      poll->stop();
      poll->deleteLater();
      act(*dialog);
      // The action may have closed the dialog, so the list of windows is not walked any further.
      return;
    }
  });
  poll->start();
}

QString countText(QDialog& dialog) {
  return dialog.findChild<QLabel*>("teleprompterCount")->text();
}
// Finds the button by its role, which still works when its text is changed, as with Ok reading
// "Use This Text".
QPushButton* dialogButton(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  return dialog.findChild<QDialogButtonBox*>()->button(which);
}

TEST(CountWords, Table) {
  EXPECT_EQ(countWords(" \n\t "), 0);
  // A run of white space separates words only once, and a line break does so like a space.
  EXPECT_EQ(countWords("one  two\nthree"), 3);
  EXPECT_EQ(countWords(""), 0);
  EXPECT_EQ(countWords("  lead and trail  "), 3);
}

class Teleprompter1280 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onScreen(1280, 720)) GTEST_SKIP() << "runs on a 1280 x 720 screen";
    // Drops the text and speed that earlier tests stored, so the defaults apply.
    QSettings().remove("record");
  }
};

TEST_F(Teleprompter1280, TheTextDialogCountsStoresAndCancels) {
  QSettings().setValue("record/prompterText", "kept");
  QStringList seen;
  // Capturing the list by reference is fine here: the action runs during the call below, while the
  // list still exists.
  whenTextDialogOpens([&seen](QDialog& dialog) {
    auto* edit = dialog.findChild<QPlainTextEdit*>("teleprompterEdit");
    seen << edit->toPlainText();
    QStringList words;
    for (int i = 0; i < 150; ++i) words << "word";
    edit->setPlainText(words.join(' '));
    seen << countText(dialog);
    edit->setPlainText("one");
    seen << countText(dialog);
    // White space alone counts as no text, and the label is then empty instead of saying 0 words.
    edit->setPlainText("  \n ");
    seen << countText(dialog);
    QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  // Cancel returns false and drops the edits, so the stored text is still the one from before.
  EXPECT_FALSE(editTeleprompterText(nullptr));
  // 150 words in 69 s agree with a speed of 130 words a minute: 150 / 130 * 60 = 69.2. One word
  // takes under half a second and shows as 0:00. The first entry shows that the dialog opens with
  // the stored text.
  EXPECT_EQ(seen, QStringList({"kept", "150 words, about 1:09 to read", "1 word, about 0:00 to read", ""}));
  EXPECT_EQ(prompterText(), "kept");

  whenTextDialogOpens([](QDialog& dialog) {
    EXPECT_EQ(dialogButton(dialog, QDialogButtonBox::Ok)->text(), "Use This Text");
    dialog.findChild<QPlainTextEdit*>("teleprompterEdit")->setPlainText("  Say this.\n");
    QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
  });
  // The button Ok returns true and stores the text.
  EXPECT_TRUE(editTeleprompterText(nullptr));
  EXPECT_EQ(prompterText(), "  Say this.\n");  // as written, untrimmed
}

TEST_F(Teleprompter1280, SpeedIsClampedAnnouncedOnceAndSavedByTheWindow) {
  ProjectDocument document;
  PlaybackController playback(&document);
  ScreenRecordDialog window(&document, &playback);
  Teleprompter& prompter = *window.teleprompter();
  QSignalSpy changed(&prompter, &Teleprompter::wordsPerMinuteChanged);
  // 300 is cut to the upper limit of 240. Setting 240 again changes nothing, so the signal has
  // come only once.
  prompter.setWordsPerMinute(300);
  EXPECT_EQ(prompter.wordsPerMinute(), 240);
  prompter.setWordsPerMinute(240);
  EXPECT_EQ(changed.count(), 1);
  auto* slower = prompter.findChild<QPushButton*>("prompterSlower");
  auto* faster = prompter.findChild<QPushButton*>("prompterFaster");
  // At a limit the button that would go past it is disabled, while the other stays usable.
  EXPECT_FALSE(faster->isEnabled());
  EXPECT_TRUE(slower->isEnabled());
  // Below the lower limit of 60, so it is raised to that.
  prompter.setWordsPerMinute(10);
  EXPECT_EQ(prompter.wordsPerMinute(), 60);
  EXPECT_FALSE(slower->isEnabled());
  EXPECT_EQ(prompter.findChild<QLabel*>("prompterSpeed")->text(), "60 words a minute");
  // One press is a step of 10. The window stores the new speed, so the setting follows without a
  // further call.
  QTest::mouseClick(faster, Qt::LeftButton);
  EXPECT_EQ(prompter.wordsPerMinute(), 70);
  EXPECT_EQ(QSettings().value("record/prompterWpm").toInt(), 70);
  EXPECT_EQ(prompterWordsPerMinute(), 70);
  // Written past the prompter, to show that reading the setting applies the limit as well.
  QSettings().setValue("record/prompterWpm", 999);
  EXPECT_EQ(prompterWordsPerMinute(), 240);
}

TEST_F(Teleprompter1280, TheTextReachesTheReadingLineWhenItsWordsAreSaid) {
  Teleprompter prompter;
  prompter.showOnScreen(QGuiApplication::primaryScreen());
  // Centred and 24 pixels from the top. The last column is 1279, so the middle is 639 by integer
  // division, and half the width less gives 639 - 320 = 319.
  EXPECT_EQ(prompter.geometry(), QRect(319, 24, 640, 240));
  QStringList words;
  // 130 words at 130 words a minute take exactly one minute, which the sums below rely on.
  for (int i = 0; i < 130; ++i) words << QStringLiteral("w%1").arg(i);
  prompter.setText(words.join(' '));
  prompter.setWordsPerMinute(130);
  const double end = prompter.scrollEnd();
  // The later check needs a distance this long: with one second of sixty left, more than 100 / 60
  // = 1.67 pixels remain, which is over the 1 pixel it asks for.
  ASSERT_GT(end, 100.0);
  // 59000 / 16 gives 3687 whole steps, or 58992 ms. The next line adds the 8 ms left over, so the
  // time reached is exactly 59 s.
  for (int i = 0; i < 59000 / 16; ++i) prompter.advance(16);
  prompter.advance(59000 - 59000 / 16 * 16);
  EXPECT_LT(prompter.offset(), end - 1);
  // Fifty steps of 20 ms are the last second. Over 3700 steps have been added up by then, and the
  // sum must still meet the end to within the last few digits.
  for (int i = 0; i < 1000 / 20; ++i) prompter.advance(20);
  EXPECT_DOUBLE_EQ(prompter.offset(), end);

  // A pause: the step after resuming moves one step's worth, not the paused time.
  prompter.setText(words.join(' '));
  // From here the prompter moves by its own clock instead of by calls to advance.
  prompter.setRunning(true);
  test::waitFor([] { return false; }, 200);
  prompter.setRunning(false);
  const double paused = prompter.offset();
  EXPECT_GT(paused, 0.0);
  test::waitFor([] { return false; }, 300);
  EXPECT_DOUBLE_EQ(prompter.offset(), paused);
  prompter.setRunning(true);
  // The distance for one millisecond, as the whole text takes 60000 ms.
  const double perMs = end / 60000.0;
  test::waitFor([&] { return prompter.offset() > paused; }, 1000);
  prompter.setRunning(false);
  // The limit is 120 ms worth of movement, so counting the 300 ms pause would break it, while a
  // late timer step would not.
  EXPECT_LT(prompter.offset() - paused, 120 * perMs);  // a step or a few, never the 300 ms paused

  // Narrower: re-wrapped, the offset within the new end.
  prompter.resize(420, 240);
  // Another width wraps the text into other lines and so moves the end; an offset kept from before
  // must not lie beyond it.
  EXPECT_LE(prompter.offset(), prompter.scrollEnd());
}

TEST_F(Teleprompter1280, AnEmptyTextSaysSoAndDoesNotMove) {
  Teleprompter prompter;
  prompter.showOnScreen(QGuiApplication::primaryScreen());
  prompter.setText("   \n  ");
  // White space is no text, so there is no reading time to move by, and the step of 5 s leaves the
  // offset at 0.
  EXPECT_EQ(prompter.words(), 0);
  prompter.advance(5000);
  EXPECT_EQ(prompter.offset(), 0.0);
  const QImage picture = prompter.grab().toImage();
  EXPECT_FALSE(picture.isNull());
  // The message is drawn in the muted colour somewhere in the middle of the window.
  bool text = false;
  // The pixel at 40, 100 stands for the background. The search ends at the first pixel that
  // differs from it, so the check does not depend on the font.
  for (int y = 100; y < 160 && !text; ++y)
    for (int x = 40; x < 600 && !text; ++x) text = picture.pixelColor(x, y) != picture.pixelColor(40, 100);
  EXPECT_TRUE(text);
}

class WindowAt125 : public ::testing::Test {
 protected:
  void SetUp() override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Comparing for equality works here because 1.25 has an exact binary value.
    if (!screen || screen->devicePixelRatio() != 1.25) GTEST_SKIP() << "runs on a screen at ratio 1.25";
    QSettings().remove("record");
  }
  // Members of the fixture, so both outlive the window that each test creates locally and that
  // points to them.
  ProjectDocument document;
  PlaybackController playback{&document};
};

TEST_F(WindowAt125, OffersTheScreenInDevicePixelsAndNoSoundWithoutAServer) {
  ScreenRecordDialog window(&document, &playback);
  window.show();
  auto* source = window.findChild<QComboBox*>("recordSource");
  // One entry for the only screen and one for the region.
  ASSERT_EQ(source->count(), 2);
  // The label gives device pixels, the size the file will have: 1920 * 1.25 = 2400 and 1080 * 1.25
  // = 1350.
  EXPECT_EQ(source->itemText(0), "Screen 1 (2400 x 1350)");
  EXPECT_EQ(source->itemText(1), "Region");
  EXPECT_EQ(window.findChild<QComboBox*>("recordFps")->currentText(), "30 fps");
  EXPECT_EQ(window.findChild<QComboBox*>("recordCountdown")->currentText(), "3 seconds");
  EXPECT_EQ(window.findChild<QSpinBox*>("regionW")->value(), 1280);
  EXPECT_EQ(window.findChild<QSpinBox*>("regionH")->value(), 720);
  EXPECT_TRUE(window.findChild<QLabel*>("recordStatus")->text().startsWith("Recordings are saved to "));

  auto* mic = window.findChild<QCheckBox*>("recordMicOn");
  // Without a sound server the boxes are disabled, and their tooltips give the reason.
  EXPECT_FALSE(mic->isEnabled());
  EXPECT_EQ(mic->toolTip(), "No microphone was found.");
  auto* system = window.findChild<QCheckBox*>("recordSystemOn");
  EXPECT_FALSE(system->isEnabled());
  EXPECT_FALSE(system->isChecked());
  EXPECT_EQ(system->toolTip(), "This computer offers no way to record its own sound.");
  // The empty device boxes say so rather than showing a blank.
  EXPECT_EQ(window.findChild<QComboBox*>("recordMicDevice")->placeholderText(), "No microphone found");
  EXPECT_EQ(window.findChild<QComboBox*>("recordSystemDevice")->placeholderText(), "None found");
  // Leaves time for a meter to move, so that a level of 0 afterwards means more than a window just
  // opened.
  test::waitFor([] { return false; }, 200);
  EXPECT_EQ(window.findChild<AudioMeter*>("recordMicMeter")->level(0), 0.0f);
  EXPECT_EQ(window.findChild<AudioMeter*>("recordSystemMeter")->level(0), 0.0f);

  auto* camera = window.findChild<QComboBox*>("recordCamera");
  EXPECT_EQ(camera->currentText(), "No camera found");
  EXPECT_FALSE(camera->isEnabled());
  EXPECT_FALSE(window.findChild<QCheckBox*>("recordCameraOn")->isEnabled());
  EXPECT_EQ(camera->toolTip(),
            "Connect a webcam or start a phone's camera app, then open this window again.");
  // A camera name nothing listed is refused: it would go to FFmpeg as a file name.
  window.setCamera("/dev/video0", "");
  EXPECT_EQ(camera->currentText(), "No camera found");
  // This name is refused too, since here no test has added lavfi to the camera formats.
  window.setCamera("testsrc2", "lavfi");
  EXPECT_EQ(camera->currentText(), "No camera found");
  // Offscreen no key can be grabbed: no hint, and Stop says only that.
  EXPECT_TRUE(window.findChild<QLabel*>("recordStopKeyHint")->isHidden());
  EXPECT_EQ(window.controlBar()->findChild<QPushButton*>("barStop")->toolTip(), "Stop");
  // Missing sound and camera do not block a recording of the screen alone.
  EXPECT_TRUE(window.findChild<QPushButton*>("recordStart")->isEnabled());
}

TEST_F(WindowAt125, OnWaylandStartIsRefused) {
  // The window reads the session type while it is built, so the variable is set around the
  // constructor only and does not reach later tests.
  qputenv("XDG_SESSION_TYPE", "wayland");
  ScreenRecordDialog window(&document, &playback);
  qunsetenv("XDG_SESSION_TYPE");
  EXPECT_FALSE(window.findChild<QPushButton*>("recordStart")->isEnabled());
  EXPECT_EQ(window.findChild<QLabel*>("recordStatus")->text(),
            "Screen recording is not available in this build of Kadrelino (FFmpeg avdevice is missing).");
}

TEST_F(WindowAt125, TheTeleprompterCanOnlyBeOnWithAText) {
  ScreenRecordDialog window(&document, &playback);
  window.show();
  auto* prompter = window.findChild<QCheckBox*>("recordPrompterOn");
  EXPECT_EQ(prompter->toolTip(), "Shows a text to read at the top of the screen while recording.");
  bool opened = false;
  // Registered before the click, because the click opens the modal dialog and returns only when it
  // is closed.
  whenTextDialogOpens([&opened](QDialog& dialog) {
    opened = true;
    QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  QTest::mouseClick(prompter, Qt::LeftButton);
  EXPECT_TRUE(opened);
  // Cancelling leaves no text, so the box goes back to off.
  EXPECT_FALSE(prompter->isChecked());

  whenTextDialogOpens([](QDialog& dialog) {
    dialog.findChild<QPlainTextEdit*>("teleprompterEdit")->setPlainText("Hello there.");
    QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
  });
  QTest::mouseClick(window.findChild<QPushButton*>("recordPrompterText"), Qt::LeftButton);
  // Accepting a text through the button also turns the teleprompter on, without a click on the
  // box.
  EXPECT_TRUE(prompter->isChecked());
}

TEST_F(WindowAt125, APickedAreaOfAtLeast16PixelsSelectsTheRegion) {
  ScreenRecordDialog window(&document, &playback);
  window.show();
  auto* source = window.findChild<QComboBox*>("recordSource");
  // Drags out an area as a user would, from the Select Area button to the release. The overlay is
  // a window of its own, so it is looked up among the top-level widgets.
  const auto pick = [&window](const QPoint& from, const QPoint& to) {
    QTest::mouseClick(window.findChild<QPushButton*>("recordSelectArea"), Qt::LeftButton);
    RegionSelector* selector = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "regionSelector" && top->isVisible())
        selector = static_cast<RegionSelector*>(top);
    // ASSERT returns from this lambda only, which therefore must return nothing.
    ASSERT_TRUE(selector);
    // The window hides so that it does not cover what is being selected, and it has to be back as
    // soon as the mouse is released.
    EXPECT_FALSE(window.isVisible());
    QTest::mousePress(selector, Qt::LeftButton, {}, from);
    QTest::mouseMove(selector, to);
    QTest::mouseRelease(selector, Qt::LeftButton, {}, to);
    EXPECT_TRUE(window.isVisible());
  };
  // 1.25: 12 x 160 logical pixels are 15 x 200 device pixels.
  pick({10, 10}, {21, 169});
  // 15 pixels are one below the minimum, so neither the source nor the stored region changes.
  EXPECT_EQ(source->currentText(), "Screen 1 (2400 x 1350)");
  EXPECT_EQ(window.findChild<QSpinBox*>("regionW")->value(), 1280);
  // Just enough: columns 8 to 20 are 13 logical pixels, and 13 * 1.25 = 16.25 is cut to 16. The
  // left edge becomes 8 * 1.25 = 10.
  pick({8, 8}, {20, 20});
  EXPECT_EQ(source->currentText(), "Region");
  EXPECT_EQ(window.findChild<QSpinBox*>("regionX")->value(), 10);
  EXPECT_EQ(window.findChild<QSpinBox*>("regionW")->value(), 16);
  EXPECT_EQ(window.findChild<QSpinBox*>("regionH")->value(), 16);
}

TEST(CaptureStatus, EncoderLabelsAndTheKeepUpWarning) {
  // Encoders with a label of their own get it; h264_vaapi shows that a name without one is passed
  // through unchanged.
  const std::pair<const char*, const char*> labels[] = {{"h264_nvenc", "NVIDIA NVENC"},
                                                        {"libopenh264", "the processor (openh264)"},
                                                        {"h264_vaapi", "h264_vaapi"},
                                                        {"h264_qsv", "Intel Quick Sync"},
                                                        {"libx264", "the processor (x264)"}};
  for (const auto& [name, label] : labels) EXPECT_EQ(captureEncoderLabel(name), label) << name;
  EXPECT_EQ(
      captureStatusText("X11", "libx264", 40, 60, 100),
      "Captured with X11, encoded with the processor (x264): 40 of 60 frames a second. The computer does not "
      "keep up: a lower frame rate or a smaller area helps.");
  // The same 40 of 60 frames, but with 1.5 instead of 100 as the last value, brings no warning.
  EXPECT_EQ(captureStatusText("X11", "libx264", 40, 60, 1.5),
            "Captured with X11, encoded with the processor (x264): 40 of 60 frames a second.");
  // A measured 75 is shown as 60, so the line never claims more frames than were asked for.
  EXPECT_EQ(captureStatusText("X11", "libx264", 75, 60, 10),
            "Captured with X11, encoded with the processor (x264): 60 of 60 frames a second.");
}

// On an X server at scale 2 (2560 x 720 device pixels, 1280 x 360 logical).
class OverlaysAtScale2 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size is compared in logical pixels, hence half the device pixels in each direction.
    if (QGuiApplication::platformName() != "xcb" || !onScreen(1280, 360))
      GTEST_SKIP() << "runs on X11 at 2560 x 720, scale 2";
  }
};

TEST_F(OverlaysAtScale2, TheSelectorReportsDevicePixelsOnce) {
  // Returns each rectangle reported during one drag, with a picture taken while the button is
  // still down. The selector deletes itself, which is why nothing here deletes it and a QPointer
  // watches for it.
  const auto drag = [](const QPoint& from, const QPoint& to) {
    auto* selector = new RegionSelector(QGuiApplication::primaryScreen());
    QList<QRect> results;
    QPointer<RegionSelector> alive(selector);
    // Collects into a list instead of a single value, so a second report would show as a second
    // entry.
    selector->onSelected = [&results](const QRect& r) { results << r; };
    selector->showFullScreen();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(selector));
    QTest::mousePress(selector, Qt::LeftButton, {}, from);
    QTest::mouseMove(selector, to);
    const QImage shown = selector->grab().toImage();
    QTest::mouseRelease(selector, Qt::LeftButton, {}, to);
    // Waits until the selector is gone, as its callback writes into a list that ends with this
    // lambda.
    test::waitFor([&] { return alive.isNull(); }, 2000);
    EXPECT_TRUE(alive.isNull());
    return std::make_pair(results, shown);
  };
  const auto [forward, picture] = drag({10, 10}, {109, 59});
  // Both corners belong to the area: 109 - 10 + 1 = 100 by 50 logical pixels, doubled to 200 x
  // 100, with the corner at 20, 20.
  EXPECT_EQ(forward, QList<QRect>({QRect(20, 20, 200, 100)}));
  EXPECT_FALSE(picture.isNull());
  EXPECT_EQ(drag({109, 59}, {10, 10}).first, QList<QRect>({QRect(20, 20, 200, 100)}));

  auto* selector = new RegionSelector(QGuiApplication::primaryScreen());
  QList<QRect> results;
  selector->onSelected = [&results](const QRect& r) { results << r; };
  selector->showFullScreen();
  QTest::keyClick(selector, Qt::Key_Escape);
  // Cancelling is reported as well, once and with a null rectangle, so the owner learns that the
  // selection has ended.
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.front().isNull());
}

TEST_F(OverlaysAtScale2, TheBarShowsPauseAndSitsInTheCorner) {
  RecordingControlBar bar;
  bar.showOnScreen(QGuiApplication::primaryScreen());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect's right and bottom are the last pixels inside, so the gap of 24 is counted from those.
  EXPECT_EQ(bar.pos(), QPoint(available.right() - bar.width() - 24, available.bottom() - bar.height() - 24));
  const auto dot = [&bar] {
    const QImage picture = bar.grab().toImage();
    // The grabbed picture is in device pixels, so the logical point is multiplied by the ratio: at
    // scale 2, column 18 is read at 36.
    return picture.pixelColor(QPoint(18, bar.height() / 2) * picture.devicePixelRatio()).name();
  };
  EXPECT_EQ(dot(), "#e05a4f");
  const int width = bar.pauseButton->width();
  bar.setPaused(true);
  EXPECT_EQ(bar.pauseButton->text(), "Resume");
  EXPECT_EQ(dot(), "#8d939c");
  // "Resume" is longer than "Pause", yet the width stays the same, so the controls do not shift
  // when the text changes.
  EXPECT_EQ(bar.pauseButton->width(), width);
  bar.setPaused(false);
  EXPECT_EQ(bar.pauseButton->text(), "Pause");
  EXPECT_EQ(bar.pauseButton->width(), width);
}

TEST_F(OverlaysAtScale2, TheFrameLetsClicksThroughAndTakesNoFocus) {
  QWidget below;
  // Reaches under the left line of the frame, so a click let through there lands on this window.
  below.setGeometry(80, 30, 700, 320);
  int clicks = 0;
  struct Counter : QObject {
    int* count;
    explicit Counter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonPress) ++*count;
      // Only counts: returning false passes the event on to the window.
      return false;
    }
  } counter(&clicks);
  below.installEventFilter(&counter);
  below.show();
  below.activateWindow();
  // This window must be active before the frame is shown, or the later check could not tell
  // whether the frame took the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&below));
  RegionFrame frame;
  frame.showAround(QRect(100, 50, 640, 360));
  EXPECT_EQ(frame.geometry(), QRect(97, 47, 646, 366));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // Gives a change of focus time to arrive before it is ruled out.
  test::waitFor([] { return false; }, 200);
  EXPECT_EQ(QApplication::activeWindow(), &below);
  // A click where the frame's line lies (logical 98, 100 at scale 2), as the X server delivers it.
  QProcess::execute("xdotool", {"mousemove", "196", "200", "click", "1"});
  EXPECT_TRUE(test::waitFor([&] { return clicks == 1; }, 3000));
}

// A picture of the X screen as it is, beside the test binary, for the developer to look at.
void screenshot(const QString& name) {
  const QString out = qEnvironmentVariable("KD_TEST_BINARY_DIR") + "/" + name;
  // Grabs a single frame, overwriting the picture of an earlier run.
  QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-i", qEnvironmentVariable("DISPLAY"),
                               "-frames:v", "1", out});
}

// On an X server at scale 1, 1920 x 1080.
class OnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || !onScreen(1920, 1080))
      GTEST_SKIP() << "runs on X11 at 1920 x 1080";
  }
};

TEST_F(OnX11, TheStopKeyStopsFromAnotherWindowAndIsLetGoAfter) {
  ASSERT_TRUE(GlobalStopKey::supported());
  QTemporaryDir folder;
  setFolderSetting(FolderKind::Recordings, folder.path());
  // The teleprompter needs a text before it can be turned on further down.
  QSettings().setValue(
      "record/prompterText",
      "Welcome to this short tour. First we open the project, then we cut the long pause out of "
      "the interview and put the title over the first shot. That is all it takes.");
  ProjectDocument document;
  PlaybackController playback(&document);
  ScreenRecordDialog window(&document, &playback);
  window.move(40, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The name is taken from the setting in the platform's own spelling, so the tooltip is compared
  // with what this system would show.
  const QString key = screenStopKey().toString(QKeySequence::NativeText);
  EXPECT_FALSE(window.findChild<QLabel*>("recordStopKeyHint")->isHidden());
  EXPECT_EQ(window.controlBar()->findChild<QPushButton*>("barStop")->toolTip(),
            QStringLiteral("Stop (%1, from any program)").arg(key));
  test::waitFor([] { return false; }, 300);
  screenshot("screen_record_window.png");

  window.setCountdownSeconds(0);
  window.setMinimizeWhileRecording(false);
  window.setSource(1);
  // Both corners count, which gives an area of 1000 x 500 pixels.
  window.setRegion(QRect(QPoint(600, 200), QPoint(1599, 699)));
  window.setTeleprompterOn(true);
  QSignalSpy finished(&window, &ScreenRecordDialog::recordingFinished);
  QTest::mouseClick(window.findChild<QPushButton*>("recordStart"), Qt::LeftButton);
  ASSERT_TRUE(window.isRecording()) << window.findChild<QLabel*>("recordStatus")->text().toStdString();
  EXPECT_TRUE(window.teleprompter()->isVisible());
  EXPECT_TRUE(window.regionFrame()->isVisible());
  QWidget other;
  other.setWindowTitle("Another program");
  // Lies left of the region, which begins at column 600, so it is not in the recorded picture.
  other.setGeometry(60, 250, 200, 80);
  other.show();
  other.activateWindow();
  // The other window has to hold the keyboard focus, as the point is that the key works when the
  // recorder's window does not have it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  test::waitFor([] { return false; }, 1500);
  screenshot("screen_record_midway.png");
  // Sent through the X server, since only there can a key grabbed for the whole screen take
  // effect.
  QProcess::execute("xdotool", {"key", "ctrl+shift+alt+r"});
  EXPECT_TRUE(test::waitFor([&] { return !window.isRecording(); }, 3000));
  EXPECT_EQ(finished.count(), 1);
  // The teleprompter goes away with the end of the recording, also when the key ended it.
  EXPECT_FALSE(window.teleprompter()->isVisible());
  // Let go: the combination reaches the active window again.
  int keys = 0;
  struct Counter : QObject {
    int* count;
    explicit Counter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) ++*count;
      return false;
    }
  } counter(&keys);
  // Installed only now, so the key press that stopped the recording is not counted.
  other.installEventFilter(&counter);
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QProcess::execute("xdotool", {"key", "ctrl+shift+alt+r"});
  EXPECT_TRUE(test::waitFor([&] { return keys > 0; }, 3000));
}

}  // namespace
}  // namespace kd
