// Recording in the real window: File > Record Voice-over with a PulseAudio null sink, and what the
// window does with a take.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "app/core/shared_settings.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "record/ui/voice_recorder_dialog.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// The File menu's entry with that command id, as a person finds it in the menu bar.
QAction* fileMenuEntry(MainWindow& window, const QString& id) {
  for (QMenuBar* bar : window.findChildren<QMenuBar*>())
    for (QAction* top : bar->actions()) {
      if (!top->menu() || top->text().remove('&') != "File") continue;
      for (QAction* entry : top->menu()->actions())
        if (entry->objectName() == id) return entry;
    }
  return nullptr;
}

const Clip* onlyClipOf(const Track& track) { return track.clips.size() == 1 ? &track.clips.front() : nullptr; }

class MainWindowRecord : public test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    sink = new test::NullSink();
    tones = new QTemporaryDir();
    if (!sink->start(&why)) return;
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
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(made);
    setFolderSetting(FolderKind::Recordings, folder.path());
  }
  static bool waitForImport(MainWindow& window) {
    bool finished = false;
    const auto connection = QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                                             [&finished](int, int, int) { finished = true; });
    const bool ok = waitFor([&] { return finished; }, 20000);
    QObject::disconnect(connection);
    return ok;
  }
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
    EXPECT_TRUE(waitFor([&] { return delivered > 48000; }, 15000));
    QObject::disconnect(counting);
    dialog->setCountdownSeconds(0);
    return dialog;
  }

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
  ASSERT_TRUE(document.edit("Fill", [](Sequence& s) {
    Clip held;
    held.id = "held";
    held.mediaId = "elsewhere";
    held.start = 0;
    held.duration = 600;
    s.audioTracks[0].clips.push_back(held);
    return true;
  }));
  window.playback()->seek(60);
  VoiceRecorderDialog* dialog = openRecorder(window);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  auto* record = dialog->findChild<QPushButton*>("voiceRecord");
  ASSERT_TRUE(sink->play(tones->filePath("tone.wav")));
  waitFor([] { return false; }, 300);
  const int undoSteps = document.history().count();
  QTest::mouseClick(record, Qt::LeftButton);
  waitFor([] { return false; }, 2000);
  QTest::mouseClick(record, Qt::LeftButton);
  ASSERT_TRUE(waitForImport(window));
  EXPECT_EQ(document.history().count(), undoSteps + 1);
  EXPECT_EQ(document.history().undoText(), "Add Clip");
  ASSERT_EQ(document.sequence().audioTracks.size(), 2u);
  const Clip* take = onlyClipOf(document.sequence().audioTracks[1]);
  ASSERT_TRUE(take);
  EXPECT_EQ(take->start, 60);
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
  ASSERT_TRUE(QFile::copy(tones->filePath("take.wav"), path));
  TakePlacement placement;
  placement.frame = 30;
  placement.skipUs = 1000000;
  placement.maxFrames = 270;
  placement.removeNoise = true;
  placement.gainDb = 4.5;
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
  document.undo();
  EXPECT_TRUE(document.sequence().audioTracks[0].clips.empty());

  // Without the timeline the take is imported only.
  placement.addToTimeline = false;
  const QString second = QDir(folder.path()).filePath("voice-only.wav");
  ASSERT_TRUE(QFile::copy(tones->filePath("other.wav"), second));
  Q_EMIT dialog->takeRecorded(second, placement);
  ASSERT_TRUE(waitForImport(window));
  EXPECT_TRUE(document.sequence().audioTracks[0].clips.empty());
  bool listed = false;
  for (const MediaItem& item : document.project().media) listed = listed || item.path == second;
  EXPECT_TRUE(listed);
}

TEST_F(MainWindowRecord, ClosingTheWindowMidTakeLeavesACompleteFile) {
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
  window.reset();
  QFile file(QDir(folder.path()).filePath("voice-001.wav"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_GT(bytes.size(), 44 + 8 * 24000);
  EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
}

}  // namespace
}  // namespace kd
