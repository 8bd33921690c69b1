// Step 11 of the acceptance run: File > Record Screen records an X server of the test's own with the
// microphone (the null sink's monitor) into the project, and a voice-over recorded at the playhead
// lands on an audio track.

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "acceptance_steps.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "record/capture_kit.h"
#include "record/capture_source.h"
#include "record/ui/screen_record_dialog.h"
#include "record/ui/voice_recorder_dialog.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

// Waits for the next import batch the window finishes.
bool waitForImport(MainWindow& window, int timeoutMs) {
  // Listening starts with this call, so a batch that finished earlier is not counted. Call it
  // straight after the action that leads to the import.
  bool finished = false;
  const auto connection = QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                                           [&finished](int, int, int) { finished = true; });
  // The result is kept until the connection is cut, because the lambda writes to a local of this
  // function. That holds after a timeout too.
  const bool ok = waitFor([&] { return finished; }, timeoutMs);
  QObject::disconnect(connection);
  return ok;
}

}  // namespace

// Makes two takes at one playhead position, first screen with microphone, then voice alone. Each
// is stopped by a second click on the button that started it, and its import is awaited before the
// project is read. The sound, the X server and the tone must have been set up in Acceptance
// beforehand.
void recordScreenAndVoiceOver() {
  MainWindow& window = A::window();
  if (!A::sound_ || !A::screen_) GTEST_SKIP() << A::recordingSkipped_.toStdString();
  TimelineView* view = window.timelineView();
  // Frame 30 is one second in at 30 frames a second; both takes are expected to start here.
  const qint64 at = 30;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->xForFrame(at), 8));
  ASSERT_TRUE(waitFor([&] { return window.playback()->currentFrame == at; }, 2000));

  // File > Record Screen: the whole screen of the test's X server with the microphone, for ten seconds.
  ASSERT_TRUE(choose(window, QStringLiteral("file.recordScreen")));
  ScreenRecordDialog* screen = window.screenRecorder();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(waitFor([&] { return screen->isVisible(); }, 3000));
  screen->setDisplay(A::screen_->display());
  // With no countdown, the ten seconds waited below are close to the length of the recording.
  screen->setCountdownSeconds(0);
  auto* microphone = screen->findChild<QCheckBox*>(QStringLiteral("recordMicOn"));
  ASSERT_NE(microphone, nullptr);
  // A click toggles the box, so it is clicked only when off; otherwise a box already on would be
  // switched off.
  if (!microphone->isChecked()) microphone->click();
  ASSERT_TRUE(microphone->isChecked());
  keepWidgetPicture(screen, QStringLiteral("11a_record_screen"));
  const size_t mediaBefore = A::document().project().media.size();
  const size_t videoTracksBefore = A::sequence().videoTracks.size();
  // The microphone is the null sink's monitor, so it hears something only while a tone is playing.
  ASSERT_TRUE(A::sound_->play(A::tone_));
  auto* start = screen->findChild<QPushButton*>(QStringLiteral("recordStart"));
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return screen->isRecording(); }, 8000))
      << screen->findChild<QLabel*>(QStringLiteral("recordStatus"))->text().toStdString();
  // The condition is never true, so this waits out the full ten seconds while the recording runs.
  waitFor([] { return false; }, 10000);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_FALSE(screen->isRecording());
  ASSERT_TRUE(waitForImport(window, 30000));
  ASSERT_EQ(A::document().project().media.size(), mediaBefore + 1);
  // A copy, because later imports can grow the media list and move its items.
  const MediaItem recording = A::document().project().media.back();
  EXPECT_TRUE(QFileInfo(recording.path).fileName().startsWith(QStringLiteral("screen-")));
  const VideoFacts picture = probeVideo(recording.path);
  const AudioFacts sound = probeAudio(recording.path);
  EXPECT_FALSE(picture.codec.isEmpty());
  EXPECT_GT(picture.frames, 0);
  EXPECT_FALSE(sound.codec.isEmpty());
  // Passes from 8.5 to 11.5 s, which leaves room for slow starting and stopping. The sound is
  // measured on its own as well, so a sound track that broke off early fails even if the file is
  // long enough.
  EXPECT_NEAR(probeDuration(recording.path), 10.0, 1.5);
  EXPECT_NEAR(sound.seconds, 10.0, 1.5);
  // On the timeline at the playhead, on a track of its own above what was there.
  ASSERT_FALSE(A::clipsOf(recording.id).empty());
  EXPECT_EQ(A::clipsOf(recording.id).front()->start, at);
  EXPECT_GE(A::sequence().videoTracks.size(), videoTracksBefore);
  screen->close();
  keepPicture(window, QStringLiteral("11b_screen_recorded"));

  // File > Record Voice-over, a take of two seconds at the playhead.
  ASSERT_TRUE(choose(window, QStringLiteral("file.recordVoice")));
  VoiceRecorderDialog* voice = window.voiceRecorder();
  ASSERT_NE(voice, nullptr);
  // Counts bytes, not samples.
  qint64 delivered = 0;
  const auto counting = QObject::connect(voice->input(), &AudioInput::pcmAvailable,
                                         [&](const QByteArray& data) { delivered += data.size(); });
  // Sound must already be arriving before the take is timed, or a slow microphone start would
  // shorten it.
  ASSERT_TRUE(waitFor([&] { return delivered > 48000; }, 15000)) << "no sound from the microphone";
  QObject::disconnect(counting);
  voice->setCountdownSeconds(0);
  const size_t audioTracksBefore = A::sequence().audioTracks.size();
  ASSERT_TRUE(A::sound_->play(A::tone_));
  // Gives the tone a moment to start before the take begins.
  waitFor([] { return false; }, 300);
  auto* record = voice->findChild<QPushButton*>(QStringLiteral("voiceRecord"));
  QTest::mouseClick(record, Qt::LeftButton);
  waitFor([] { return false; }, 2000);
  QTest::mouseClick(record, Qt::LeftButton);
  ASSERT_TRUE(waitForImport(window, 20000));
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Add Clip"));
  const MediaItem take = A::document().project().media.back();
  EXPECT_TRUE(QFileInfo(take.path).fileName().startsWith(QStringLiteral("voice-")));
  const std::vector<const Clip*> placed = A::clipsOf(take.id, false);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed.front()->start, at);
  // Two seconds at 30 frames a second are 60 frames; 52 to 68 pass, about a quarter of a second
  // either way.
  EXPECT_NEAR(double(placed.front()->duration), 60.0, 8.0);
  EXPECT_GE(A::sequence().audioTracks.size(), audioTracksBefore);
  keepWidgetPicture(voice, QStringLiteral("11c_voice_over"));
  voice->close();
  keepPicture(window, QStringLiteral("11d_voice_over_placed"));
}

}  // namespace kd::test::acceptance
