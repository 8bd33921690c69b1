// Recording in the real window: File > Record Voice-over with a PulseAudio null sink, and what the
// window does with a take.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "app/core/shared_settings.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "record/capture_kit.h"
#include "record/capture_source.h"
#include "record/ui/screen_record_dialog.h"
#include "record/ui/voice_recorder_dialog.h"
#include "ui/main_window.h"
#include "ui/platform_features.h"
#include "main_window_commands_support.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// The File menu's entry with that command id, as a person finds it in the menu bar.
using test::fileMenuEntry;

// Gives null for an empty track and also for one with several clips, so a passing ASSERT_TRUE on
// the result proves exactly one clip. The pointer leads into the track's own storage: read it
// before the next edit or undo.
const Clip* onlyClipOf(const Track& track) { return track.clips.size() == 1 ? &track.clips.front() : nullptr; }

// Takes the first video or audio track from frame 0 for that long, so a recording must go elsewhere.
bool occupyFirstTrack(ProjectDocument& document, bool video, qint64 frames) {
  // Hands back the result of the edit, so a test can assert that the track really was filled
  // before it relies on that.
  return document.edit("Fill", [video, frames](Sequence& s) {
    Clip held;
    held.id = "held";
    // The tests add no media item with this id. The clip only has to take up frames on the track;
    // nothing plays it.
    held.mediaId = "elsewhere";
    held.start = 0;
    held.duration = frames;
    (video ? s.videoTracks : s.audioTracks)[0].clips.push_back(held);
    return true;
  });
}

class MainWindowRecord : public test::WindowTest {
 protected:
  // Runs once per suite, and the screen suite below inherits it, so the pointers are assigned
  // afresh there after the first suite's teardown deleted them. If the sink does not start, `why`
  // keeps the reason, `made` stays false and SetUp skips each test.
  static void SetUpTestSuite() {
    sink = new test::NullSink();
    tones = new QTemporaryDir();
    if (!sink->start(&why)) return;
    // The chain stops at the first failure, so `made` is true only when all three files were
    // written.
    made = test::NullSink::makeTone(tones->filePath("tone.wav"), 440, 0.25, 20) &&
           test::NullSink::makeTone(tones->filePath("take.wav"), 440, 0.25, 12) &&
           test::NullSink::makeTone(tones->filePath("other.wav"), 660, 0.25, 3);
  }
  static void TearDownTestSuite() {
    delete sink;
    delete tones;
  }
  void SetUp() override {
    test::WindowTest::SetUp();
    // A machine without a working sink skips the tests, while a tone that could not be written
    // fails them. The order matters: `made` is also false when the sink did not start, and
    // checking it first would turn that skip into a failure.
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(made);
    // The folder is a new temporary one for each test object, which is why tests can count on a
    // first take being called voice-001.wav.
    setFolderSetting(FolderKind::Recordings, folder.path());
  }
  // Listens from the moment of the call, so a batch that finished earlier is missed and the wait
  // runs its full 20 seconds. Call it straight after the step that starts the import.
  static bool waitForImport(MainWindow& window) {
    bool finished = false;
    const auto connection = QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                                             [&finished](int, int, int) { finished = true; });
    const bool ok = waitFor([&] { return finished; }, 20000);
    // The slot writes to a local variable by reference, so the connection has to go before this
    // function returns; the window lives on and may import again.
    QObject::disconnect(connection);
    return ok;
  }
  // Opens the recorder through its menu entry and returns once sound is flowing, with the
  // countdown off. The result is null if the entry or the dialog is not there, so callers assert
  // on it.
  static VoiceRecorderDialog* openRecorder(MainWindow& window) {
    QAction* entry = fileMenuEntry(window, "file.recordVoice");
    EXPECT_TRUE(entry);
    if (!entry) return nullptr;
    EXPECT_EQ(entry->text(), "Record &Voice-over...");
    entry->trigger();
    auto* dialog = window.findChild<VoiceRecorderDialog*>();
    if (!dialog) return nullptr;
    // Sound comes a moment after the input opens.
    qint64 delivered = 0;
    const auto counting = QObject::connect(dialog->input(), &AudioInput::pcmAvailable,
                                           [&](const QByteArray& data) { delivered += data.size(); });
    // Counts bytes, not samples. This is an EXPECT, so a silent input marks the test as failed but
    // the dialog is still returned.
    EXPECT_TRUE(waitFor([&] { return delivered > 48000; }, 15000));
    QObject::disconnect(counting);
    // With no countdown, a click on the record button starts the take at once, and the tests can
    // time it from the click.
    dialog->setCountdownSeconds(0);
    return dialog;
  }

  // Shared by the tests of a suite and owned by the suite's set-up and teardown; a test must not
  // delete or replace them.
  static inline test::NullSink* sink = nullptr;
  static inline QTemporaryDir* tones = nullptr;
  static inline QString why;
  static inline bool made = false;
  QTemporaryDir folder;
};

TEST_F(MainWindowRecord, ATakeLandsAtThePlayheadOnAFreeAudioTrack) {
  MainWindow window;
  ProjectDocument& document = *window.document();
  // A1 is taken at the playhead, so the take goes on a new A2.
  ASSERT_TRUE(occupyFirstTrack(document, false, 600));
  // Frame 60 lies inside the clip that fills frames 0 to 600, so A1 has no room for the take here.
  window.playback()->seek(60);
  VoiceRecorderDialog* dialog = openRecorder(window);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  auto* record = dialog->findChild<QPushButton*>("voiceRecord");
  ASSERT_TRUE(sink->play(tones->filePath("tone.wav")));
  // A condition that is never true makes waitFor a plain pause, here 300 ms for the tone to get
  // going. The result is ignored on purpose.
  waitFor([] { return false; }, 300);
  // Read after the filling edit, so the comparison below counts just the steps that the take adds.
  const int undoSteps = document.history().count();
  QTest::mouseClick(record, Qt::LeftButton);
  waitFor([] { return false; }, 2000);
  // The same button stops the take. The wait for the import has to follow directly, since it hears
  // only batches that finish after it began.
  QTest::mouseClick(record, Qt::LeftButton);
  ASSERT_TRUE(waitForImport(window));
  EXPECT_EQ(document.history().count(), undoSteps + 1);
  EXPECT_EQ(document.history().undoText(), "Add Clip");
  ASSERT_EQ(document.sequence().audioTracks.size(), 2u);
  const Clip* take = onlyClipOf(document.sequence().audioTracks[1]);
  ASSERT_TRUE(take);
  EXPECT_EQ(take->start, 60);
  // Two seconds between the clicks are expected as 60 frames, so 30 a second. The 8 frames either
  // way, about a quarter of a second, absorb the inexact timing of clicks and pauses.
  EXPECT_NEAR(double(take->duration), 60.0, 8.0);
  const MediaItem* media = document.project().findMedia(take->mediaId);
  ASSERT_TRUE(media);
  EXPECT_EQ(QFileInfo(media->path).fileName(), "voice-001.wav");
}

TEST_F(MainWindowRecord, ATakesPlacementShapesTheClipInOneStep) {
  MainWindow window;
  ProjectDocument& document = *window.document();
  VoiceRecorderDialog* dialog = openRecorder(window);
  ASSERT_TRUE(dialog);
  const QString path = QDir(folder.path()).filePath("voice-punch.wav");
  // A ready-made file stands in for a live recording, so the numbers in the placement can be
  // checked exactly instead of within a tolerance.
  ASSERT_TRUE(QFile::copy(tones->filePath("take.wav"), path));
  TakePlacement placement;
  placement.frame = 30;
  // One second in microseconds. It turns up unchanged as the clip's sourceInUs: the start of the
  // file is skipped, not cut off.
  placement.skipUs = 1000000;
  placement.maxFrames = 270;
  placement.removeNoise = true;
  placement.gainDb = 4.5;
  // Emitting the dialog's own signal takes the route of a finished take from here on, without
  // pressing record.
  Q_EMIT dialog->takeRecorded(path, placement);
  ASSERT_TRUE(waitForImport(window));
  const Clip* take = onlyClipOf(document.sequence().audioTracks[0]);
  ASSERT_TRUE(take);
  EXPECT_EQ(take->start, 30);
  EXPECT_EQ(take->sourceInUs, 1000000);
  EXPECT_EQ(take->duration, 270);
  ASSERT_EQ(take->audioEffects.size(), 1u);
  EXPECT_EQ(take->audioEffects[0].type, "audio.denoise");
  EXPECT_DOUBLE_EQ(take->audio.gainDb, 4.5);
  // A single undo must remove the clip. Had the noise effect or the gain been a step of its own,
  // the clip would still be there after this.
  document.undo();
  EXPECT_TRUE(document.sequence().audioTracks[0].clips.empty());

  // Without the timeline the take is imported only.
  placement.addToTimeline = false;
  const QString second = QDir(folder.path()).filePath("voice-only.wav");
  ASSERT_TRUE(QFile::copy(tones->filePath("other.wav"), second));
  // The rest of the placement keeps its values from the first take, so the flag alone has to keep
  // this one off the timeline.
  Q_EMIT dialog->takeRecorded(second, placement);
  ASSERT_TRUE(waitForImport(window));
  EXPECT_TRUE(document.sequence().audioTracks[0].clips.empty());
  bool listed = false;
  for (const MediaItem& item : document.project().media) listed = listed || item.path == second;
  EXPECT_TRUE(listed);
}

TEST_F(MainWindowRecord, ClosingTheWindowMidTakeLeavesACompleteFile) {
  // Held by pointer so that the test can destroy the window itself and look at the file
  // afterwards.
  auto window = std::make_unique<MainWindow>();
  VoiceRecorderDialog* dialog = openRecorder(*window);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(sink->play(tones->filePath("tone.wav")));
  QTest::mouseClick(dialog->findChild<QPushButton*>("voiceRecord"), Qt::LeftButton);
  ASSERT_TRUE(dialog->isRecording());
  waitFor([] { return false; }, 1200);
  {
    test::BoxAnswerer answer("Don't Save");
    window->close();
  }
  // The file is read after the window is gone, so whatever completes it must have happened by the
  // end of the destructor.
  window.reset();
  QFile file(QDir(folder.path()).filePath("voice-001.wav"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_GT(bytes.size(), 44 + 8 * 24000);
  // In a WAV file with the plain 44-byte header, the four bytes at offset 40 hold the length of
  // the sound data, little-endian. It must equal the file size less 44; a header not brought up to
  // date when the take ended would differ.
  EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
}


// File > Record Screen against the test's own X server, with the microphone and a lavfi camera.
class MainWindowScreenRecord : public MainWindowRecord {
 protected:
  void SetUp() override {
    MainWindowRecord::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it has to be
    // checked here before the X server is started.
    if (IsSkipped() || HasFatalFailure()) return;
    QString failed;
    if (!xvfb.start(QSize(1280, 720), &failed)) GTEST_SKIP() << failed.toStdString();
    if (!canCaptureScreen()) GTEST_SKIP() << "no x11grab";
    ASSERT_TRUE(painter.start(xvfb.display()));
    setCaptureInputFormatsForTesting({"lavfi"});
    setScreenCaptureAvailable(true);  // as the program's start decides where x11grab works
  }
  // Both settings outlive the window, so they are put back for the tests that follow. GoogleTest
  // runs this after a skipped SetUp too.
  void TearDown() override {
    setScreenCaptureAvailable(false);
    setCaptureInputFormatsForTesting({});
  }
  ScreenRecordDialog* openScreenRecorder(MainWindow& window) {
    QAction* entry = fileMenuEntry(window, "file.recordScreen");
    EXPECT_TRUE(entry);
    if (!entry) return nullptr;
    EXPECT_EQ(entry->text(), "Record &Screen...");
    EXPECT_EQ(entry->shortcut(), QKeySequence("Ctrl+Shift+R"));
    entry->trigger();
    auto* dialog = window.screenRecorder();
    if (!dialog) return nullptr;
    EXPECT_TRUE(dialog->isVisible());
    dialog->setDisplay(xvfb.display());
    dialog->setCountdownSeconds(3);
    dialog->setSource(int(CaptureSource::Region));
    // This QRect constructor includes both corners, so the region is 739 - 100 + 1 = 640 wide and
    // 409 - 50 + 1 = 360 high, well inside the 1280 x 720 display.
    dialog->setRegion(QRect(QPoint(100, 50), QPoint(739, 409)));
    return dialog;
  }
  // Start, the three seconds of countdown, `ms` of recording, Stop.
  static void recordTake(ScreenRecordDialog* dialog, int ms) {
    auto* start = dialog->findChild<QPushButton*>("recordStart");
    QTest::mouseClick(start, Qt::LeftButton);
    // Five seconds cover the countdown of three with two to spare. A failed ASSERT leaves just
    // this helper, and the calling test carries on.
    ASSERT_TRUE(waitFor([&] { return dialog->isRecording(); }, 5000))
        << dialog->findChild<QLabel*>("recordStatus")->text().toStdString();
    waitFor([] { return false; }, ms);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_FALSE(dialog->isRecording());
  }
  // Declared before the painter, so it is destroyed after it: the display is still there while the
  // painter goes away.
  test::Xvfb xvfb;
  test::Painter painter;
};

TEST_F(MainWindowScreenRecord, ARecordingLandsAtThePlayheadWithTheCameraOverIt) {
  MainWindow window;
  window.show();
  ProjectDocument& document = *window.document();
  window.playback()->seek(60);
  ScreenRecordDialog* dialog = openScreenRecorder(window);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(window.screenRecorder(), dialog);
  dialog->setMicrophoneOn(true);
  // The `realtime` filter holds the generated picture to its 20 frames a second; without it, lavfi
  // delivers frames as fast as they can be made, unlike a camera.
  dialog->setCamera("testsrc2=size=640x480:rate=20,realtime", "lavfi");
  QString cameraPath;
  qint64 skipUs = -1;
  // Stays connected for the later takes as well, which overwrite both variables. They are
  // therefore compared right after the first take.
  QObject::connect(dialog, &ScreenRecordDialog::recordingFinished,
                   [&](const QString&, const QString& camera, qint64 skip, qint64, bool) {
                     cameraPath = camera;
                     skipUs = skip;
                   });
  const int undoSteps = document.history().count();
  ASSERT_TRUE(sink->play(tones->filePath("tone.wav")));
  recordTake(dialog, 3000);
  ASSERT_FALSE(cameraPath.isEmpty());
  ASSERT_TRUE(waitForImport(window));
  EXPECT_EQ(document.history().count(), undoSteps + 1);
  EXPECT_EQ(document.history().undoText(), "Add Clips");
  const Sequence& sequence = document.sequence();
  ASSERT_GE(sequence.videoTracks.size(), 2u);
  const Clip* screen = onlyClipOf(sequence.videoTracks[0]);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->start, 60);
  EXPECT_TRUE(QFileInfo(document.project().findMedia(screen->mediaId)->path).fileName().startsWith("screen-"));
  const Clip* sound = onlyClipOf(sequence.audioTracks[0]);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->start, 60);
  const Clip* camera = onlyClipOf(sequence.videoTracks[1]);
  ASSERT_TRUE(camera);
  EXPECT_EQ(document.project().findMedia(camera->mediaId)->path, cameraPath);
  EXPECT_EQ(camera->start, 60);
  // The camera clip starts inside its file by the skip that the dialog reported, so that it shares
  // frame 60 with the screen clip.
  EXPECT_EQ(camera->sourceInUs, skipUs);
  // Checked before the comparison, because two clips without any link would have equal, empty ids
  // and pass it.
  EXPECT_FALSE(camera->linkId.isEmpty());
  EXPECT_EQ(camera->linkId, screen->linkId);
  // A window a quarter of the picture wide: the 640 x 480 camera fits the picture at its height.
  const double fitted = sequence.height * 640.0 / 480.0;
  EXPECT_NEAR(camera->transform.scaleX * fitted / sequence.width, 0.25, 1e-6);
  EXPECT_GT(camera->transform.positionX, 0);
  EXPECT_GT(camera->transform.positionY, 0);
  // One step takes all three away.
  document.undo();
  EXPECT_TRUE(document.sequence().videoTracks[0].clips.empty());

  // V1 taken at the playhead: the next recording goes on a free track above; without the camera,
  // alone.
  ASSERT_TRUE(occupyFirstTrack(document, true, 900));
  dialog->setCamera("", "");
  recordTake(dialog, 1500);
  ASSERT_TRUE(waitForImport(window));
  // Singular this time: one file is placed, where the take with the camera placed two and was
  // named "Add Clips".
  EXPECT_EQ(document.history().undoText(), "Add Clip");
  ASSERT_EQ(document.sequence().videoTracks.size(), 2u);
  const Clip* second = onlyClipOf(document.sequence().videoTracks[1]);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->start, 60);

  // With the option off both files go to the library only.
  const int steps = document.history().count();
  const size_t media = document.project().media.size();
  dialog->findChild<QCheckBox*>("recordAddToTimeline")->setChecked(false);
  dialog->setCamera("testsrc2=size=640x480:rate=20,realtime", "lavfi");
  recordTake(dialog, 1500);
  ASSERT_TRUE(waitForImport(window));
  EXPECT_EQ(document.history().count(), steps);
  // Two new items, the screen file and the camera file, while the number of undo steps stays the
  // same.
  EXPECT_EQ(document.project().media.size(), media + 2);
}

TEST_F(MainWindowScreenRecord, ClosingTheMainWindowMidRecordingSavesTheTakeFirst) {
  auto window = std::make_unique<MainWindow>();
  window->show();
  ScreenRecordDialog* dialog = openScreenRecorder(*window);
  ASSERT_TRUE(dialog);
  // Replaces the three seconds set by openScreenRecorder, so the recording is running as soon as
  // the click returns.
  dialog->setCountdownSeconds(0);
  QTest::mouseClick(dialog->findChild<QPushButton*>("recordStart"), Qt::LeftButton);
  ASSERT_TRUE(dialog->isRecording());
  // The main window is minimised while recording.
  EXPECT_TRUE(waitFor([&] { return window->isMinimized(); }, 2000));
  waitFor([] { return false; }, 2000);
  {
    test::BoxAnswerer answer("Don't Save");
    window->close();
  }
  window.reset();
  const QStringList files = QDir(folder.path()).entryList({"screen-*.mp4"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  // The pause alone lasts two seconds, so more than 40 frames asks for a readable file with at
  // least about 20 frames a second.
  EXPECT_GT(test::probeVideo(QDir(folder.path()).filePath(files.front())).frames, 40);
}

}  // namespace
}  // namespace kd
