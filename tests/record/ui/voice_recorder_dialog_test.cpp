// The Record Voice-over window, offscreen, against the "virtmic" input of a PulseAudio null sink into
// which the tests play tones.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "record/ui/voice_recorder_dialog.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

namespace kd {
namespace {

// What soxi reports about one WAV file, so the tests check the saved take with a tool other than
// the recorder itself.
struct SoxInfo {
  int channels = 0;
  int rate = 0;
  QString encoding;
  double seconds = 0;
};

// Runs soxi once per field, since each flag prints a single value. A missing tool or unreadable
// file gives empty output, which becomes 0 or an empty string, so the fault shows up as a failed
// expectation.
SoxInfo soxi(const QString& path) {
  auto ask = [&](const char* flag) {
    QProcess process;
    process.start("soxi", {flag, path});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  };
  // The flags follow the field order of SoxInfo: channels, sample rate, encoding, duration in
  // seconds.
  return {ask("-c").toInt(), ask("-r").toInt(), ask("-e"), ask("-D").toDouble()};
}

// The condition never comes true, so the wait runs for its full timeout.
void pause(int ms) { test::waitFor([] { return false; }, ms); }

// One server for the whole program: Qt keeps its connection to the first server it met.
class VoiceRecorder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sink = new test::NullSink();
    tones = new QTemporaryDir();
    // An early return leaves made false and the reason in why; SetUp then skips each test rather
    // than failing it.
    if (!sink->start(&why)) return;
    // The chain stops at the first tone that can't be made. why stays empty in that case, so the
    // tests fail at ASSERT_TRUE(made) and are not skipped.
    made = test::NullSink::makeTone(tones->filePath("tone.wav"), 440, 0.25, 30) &&
           test::NullSink::makeTone(tones->filePath("quiet.wav"), 440, 0.02, 30) &&
           test::NullSink::makeTone(tones->filePath("loud.wav"), 440, 1.0, 30) &&
           test::NullSink::makeTone(tones->filePath("none.wav"), 440, 0.0, 0.05);
  }
  static void TearDownTestSuite() {
    delete sink;
    delete tones;
  }
  void SetUp() override {
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(made);
    // Must come before the dialog and its first take. Each test has its own temporary folder, so
    // take numbers start again at voice-001.wav.
    setFolderSetting(FolderKind::Recordings, folder.path());
    // Something to play for punch-in: a title over 400 frames.
    ASSERT_TRUE(document.edit("Add", [](Sequence& s) {
      Clip title;
      title.id = "title";
      title.kind = ClipKind::Text;
      title.duration = 400;
      s.videoTracks[0].clips.push_back(title);
      return true;
    }));
    dialog = std::make_unique<VoiceRecorderDialog>(&document, &playback);
    dialog->show();
    ASSERT_TRUE(dialog->input()->isRunning()) << status().toStdString();
    // The server starts delivering a moment after the input opens: wait for sound, not for a time.
    qint64 delivered = 0;
    // Counts bytes, not samples, from the blocks the input hands out.
    const QMetaObject::Connection counting = QObject::connect(
        dialog->input(), &AudioInput::pcmAvailable, [&](const QByteArray& data) { delivered += data.size(); });
    ASSERT_TRUE(test::waitFor([&] { return delivered > 48000; }, 15000));
    // The counter is a local captured by reference while the input goes on delivering, so the
    // connection is cut before the test body runs.
    QObject::disconnect(counting);
  }
  void TearDown() override {
    dialog.reset();
    // GoogleTest calls TearDown even after SetUp has skipped or failed. made is true only if the
    // sink started, so it guards the call here.
    if (made) sink->play(tones->filePath("none.wav"));  // ends the tone that plays
  }
  // These helpers look widgets up by object name. A name changed in the dialog makes findChild
  // return null, and the test then crashes on it.
  QString status() const { return dialog->findChild<QLabel*>("voiceStatus")->text(); }
  QPushButton* record() const { return dialog->findChild<QPushButton*>("voiceRecord"); }
  QCheckBox* check(const char* name) const { return dialog->findChild<QCheckBox*>(name); }
  // Pads the number with zeros to three digits: 1 gives voice-001.wav.
  QString voiceFile(int n) const {
    return QDir(folder.path()).filePath(QStringLiteral("voice-%1.wav").arg(n, 3, 10, QLatin1Char('0')));
  }
  // Records while the tone plays, for about that many milliseconds of sound.
  void recordFor(int ms, const QString& tone = "tone.wav") {
    // A failed ASSERT leaves this helper but not the calling test, so callers check the number of
    // takes afterwards.
    ASSERT_TRUE(sink->play(tones->filePath(tone)));
    pause(300);
    // The countdown must already be 0, because recording is expected to be running right after
    // this click. The same button stops it below.
    QTest::mouseClick(record(), Qt::LeftButton);
    ASSERT_TRUE(dialog->isRecording());
    pause(ms);
    QTest::mouseClick(record(), Qt::LeftButton);
  }

  static inline test::NullSink* sink = nullptr;
  static inline QTemporaryDir* tones = nullptr;
  static inline QString why;
  static inline bool made = false;
  // Members are destroyed in reverse order, so the dialog goes before the playback and document it
  // points to, and the folder goes last.
  QTemporaryDir folder;
  ProjectDocument document;
  PlaybackController playback{&document};
  std::unique_ptr<VoiceRecorderDialog> dialog;
};

TEST_F(VoiceRecorder, ATakeIsAFloatWavPlacedAtThePlayhead) {
  EXPECT_TRUE(status().startsWith("Monitoring VirtualMic.")) << status().toStdString();
  dialog->setCountdownSeconds(0);
  // The playhead stands still at 42 here, and that frame must come back in the placement.
  playback.seek(42);
  QSignalSpy taken(dialog.get(), &VoiceRecorderDialog::takeRecorded);
  recordFor(2000);
  EXPECT_EQ(status(), "Take saved.");
  ASSERT_EQ(taken.count(), 1);
  EXPECT_EQ(taken[0][0].toString(), voiceFile(1));
  const TakePlacement placement = taken[0][1].value<TakePlacement>();
  EXPECT_EQ(placement.frame, 42);
  EXPECT_TRUE(placement.addToTimeline);
  EXPECT_EQ(placement.skipUs, 0);
  EXPECT_EQ(placement.gainDb, 0);
  const SoxInfo info = soxi(voiceFile(1));
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.rate, 48000);
  EXPECT_EQ(info.encoding, "Floating Point PCM");
  EXPECT_NEAR(info.seconds, 2.0, 0.25);
  // This pointer is used again after close() and show(), so the dialog has to keep the same list
  // widget.
  auto* list = dialog->findChild<QListWidget*>("voiceTakes");
  ASSERT_EQ(list->count(), 1);
  // The prefix fixes the minutes and the tens of seconds only, so a take slightly under or over 2
  // s still matches.
  EXPECT_TRUE(list->item(0)->text().startsWith("voice-001.wav  ·  0:0")) << list->item(0)->text().toStdString();

  // Too short: discarded, no file, nothing announced. Stopped at once: a pause here, stretched by a
  // busy machine, lets more than the 0.1 s limit of sound arrive.
  QTest::mouseClick(record(), Qt::LeftButton);
  QTest::mouseClick(record(), Qt::LeftButton);
  EXPECT_EQ(status(), "The take was too short and was discarded.");
  EXPECT_FALSE(QFileInfo::exists(voiceFile(2)));
  EXPECT_EQ(taken.count(), 1);

  // Closing mid-take keeps and reports the take; reopening shows the same takes and monitors again.
  QTest::mouseClick(record(), Qt::LeftButton);
  pause(500);
  // Closing acts as a stop: the 0.5 s recorded is over the length limit, so the count of announced
  // takes goes from 1 to 2.
  dialog->close();
  EXPECT_EQ(taken.count(), 2);
  EXPECT_FALSE(dialog->input()->isRunning());
  dialog->show();
  EXPECT_TRUE(dialog->input()->isRunning());
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(dialog->takes().size(), 2);
}

TEST_F(VoiceRecorder, ACountdownCountsAndCanBeCancelled) {
  dialog->setCountdownSeconds(5);
  QTest::mouseClick(record(), Qt::LeftButton);
  QStringList seen;
  test::waitFor([&] {
    // Polling sees the same label many times; only a changed text is added, which leaves one entry
    // per step of the countdown.
    if (seen.isEmpty() || seen.last() != record()->text()) seen.append(record()->text());
    return record()->text() == "Cancel (1)";
  }, 8000);
  EXPECT_EQ(seen, QStringList({"Cancel (5)", "Cancel (4)", "Cancel (3)", "Cancel (2)", "Cancel (1)"}));
  QTest::mouseClick(record(), Qt::LeftButton);
  EXPECT_EQ(status(), "Countdown cancelled.");
  EXPECT_EQ(record()->text(), "Record");
  // Longer than the one second left at "Cancel (1)", so a countdown still running would have
  // started a take by now.
  pause(1500);
  EXPECT_FALSE(QFileInfo::exists(voiceFile(1)));
}

TEST_F(VoiceRecorder, PunchInRecordsFromInToOutWithALeadIn) {
  QCheckBox* punch = check("voicePunchIn");
  EXPECT_FALSE(punch->isEnabled());
  EXPECT_EQ(punch->text(), "Punch-in: set In and Out on the timeline first (I and O)");
  ASSERT_TRUE(document.edit("Marks", [](Sequence& s) {
    s.inPoint = 30;
    s.outPoint = 300;
    return true;
  }));
  dialog->setCountdownSeconds(0);
  ASSERT_TRUE(dialog->canPunchIn());
  EXPECT_TRUE(punch->isEnabled());
  EXPECT_EQ(punch->text(), "Record from In to Out (punch-in), 2 s lead-in");
  dialog->setPunchIn(true);
  // A playhead far from In shows that punch-in chooses its own starting frame.
  playback.seek(200);
  QSignalSpy taken(dialog.get(), &VoiceRecorderDialog::takeRecorded);
  ASSERT_TRUE(sink->play(tones->filePath("tone.wav")));
  QTest::mouseClick(record(), Qt::LeftButton);
  EXPECT_TRUE(playback.playing);
  EXPECT_LE(playback.currentFrame, 5);  // from 0: the lead-in is cut to what exists
  // Nobody clicks stop: the take has to end by itself at Out.
  ASSERT_TRUE(test::waitFor([&] { return taken.count() == 1; }, 20000));
  EXPECT_GE(playback.currentFrame, 300);
  EXPECT_FALSE(playback.playing);
  const TakePlacement placement = taken[0][1].value<TakePlacement>();
  EXPECT_EQ(placement.frame, 30);
  // Thirty frames were played before In and count as 1 s, so the rate is 30 a second. The full 2 s
  // lead-in would start at 30 - 60 = -30, which is cut to 0.
  EXPECT_EQ(placement.skipUs, 1000000);
  // Out minus In: 300 - 30 = 270.
  EXPECT_EQ(placement.maxFrames, 270);

  // At 25 frames a second with In at 120, playback starts 50 frames earlier.
  ASSERT_TRUE(document.edit("Marks", [](Sequence& s) {
    s.frameRate = FrameRate{25, 1};
    s.inPoint = 120;
    s.outPoint = 180;
    return true;
  }));
  QTest::mouseClick(record(), Qt::LeftButton);
  // Two seconds are 2 * 25 = 50 frames, and 120 - 50 = 70. The lead-in fits whole this time, so
  // the skip below is the full 2000000 microseconds.
  EXPECT_EQ(playback.currentFrame, 70);
  ASSERT_TRUE(test::waitFor([&] { return taken.count() == 2; }, 20000));
  EXPECT_EQ(taken[1][1].value<TakePlacement>().skipUs, 2000000);
  EXPECT_EQ(taken[1][1].value<TakePlacement>().maxFrames, 60);
}

TEST_F(VoiceRecorder, WithoutTheTimelineTheTakeOptionsAreOff) {
  // With both marks set punch-in would be available, so the disabled box below can only come from
  // unticking voiceAddToTimeline.
  ASSERT_TRUE(document.edit("Marks", [](Sequence& s) {
    s.inPoint = 30;
    s.outPoint = 300;
    return true;
  }));
  dialog->setCountdownSeconds(0);
  check("voiceAddToTimeline")->setChecked(false);
  EXPECT_FALSE(check("voicePunchIn")->isEnabled());
  EXPECT_FALSE(check("voiceRemoveNoise")->isEnabled());
  EXPECT_FALSE(check("voiceEvenLoudness")->isEnabled());
  QSignalSpy taken(dialog.get(), &VoiceRecorderDialog::takeRecorded);
  recordFor(400);
  ASSERT_EQ(taken.count(), 1);
  // The take is still saved and announced; only the flag tells the receiver to leave the timeline
  // alone.
  EXPECT_FALSE(taken[0][1].value<TakePlacement>().addToTimeline);
}

TEST_F(VoiceRecorder, LevellingLiftsAQuietTakeAndClippingIsReported) {
  dialog->setCountdownSeconds(0);
  dialog->setEvenLoudness(true);
  dialog->setRemoveNoise(true);
  QSignalSpy taken(dialog.get(), &VoiceRecorderDialog::takeRecorded);
  recordFor(1500, "quiet.wav");
  ASSERT_EQ(taken.count(), 1);
  const TakePlacement quiet = taken[0][1].value<TakePlacement>();
  EXPECT_GT(quiet.gainDb, 0);
  // 24 dB is the upper limit of the lift. The levels 0.02 and 1.0 are about 34 dB apart, so this
  // tone tests the limit too.
  EXPECT_LE(quiet.gainDb, 24);
  EXPECT_TRUE(quiet.removeNoise);

  ASSERT_TRUE(sink->play(tones->filePath("loud.wav")));
  pause(300);
  QTest::mouseClick(record(), Qt::LeftButton);
  // The warning has to appear while the take is still running, before the stopping click.
  ASSERT_TRUE(test::waitFor([&] { return status().startsWith("Clipping!"); }, 5000)) << status().toStdString();
  EXPECT_EQ(status(), "Clipping! The input is too loud; lower the microphone gain.");
  pause(800);
  QTest::mouseClick(record(), Qt::LeftButton);
  EXPECT_TRUE(status().startsWith("Take saved, but it clipped.")) << status().toStdString();
  auto* list = dialog->findChild<QListWidget*>("voiceTakes");
  ASSERT_EQ(list->count(), 2);
  // New takes go to the end of the list, so the clipped one is item 1, after the quiet one.
  EXPECT_TRUE(list->item(1)->text().endsWith("  ·  CLIPPED"));
}

TEST_F(VoiceRecorder, RefreshKeepsTheChosenMicrophone) {
  // Takes the first combo box found, so another one placed ahead of it in the dialog would break
  // this test.
  auto* chooser = dialog->findChild<QComboBox*>();
  EXPECT_EQ(chooser->currentText(), "VirtualMic (default)");
  const int other = chooser->findData(QByteArray("sysout.monitor"));
  ASSERT_GE(other, 0);
  chooser->setCurrentIndex(other);
  // Qt emits activated only when the user picks an item, not on setCurrentIndex, so the test emits
  // it by hand.
  Q_EMIT chooser->activated(other);
  EXPECT_EQ(dialog->input()->deviceName(), "SystemOut");
  QPushButton* refresh = nullptr;
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text() == "Refresh") refresh = button;
  ASSERT_TRUE(refresh);
  QTest::mouseClick(refresh, Qt::LeftButton);
  // Compares the device id and not the row, since refilling the list may move the entry.
  EXPECT_EQ(chooser->currentData().toByteArray(), "sysout.monitor");
  EXPECT_TRUE(status().startsWith("Monitoring SystemOut.")) << status().toStdString();
}

}  // namespace
}  // namespace kd
