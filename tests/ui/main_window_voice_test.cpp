// Voice from text in the real window: File > Voice from Text... with an eSpeak NG voice, and the spoken
// file landing at the playhead. Under an X server the test also leaves a picture of the window.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QStatusBar>

#include "app/core/shared_settings.h"
#include "media/media_import_queue.h"
#include "ml/voice/voice_isolator_files.h"
#include "model/ops/place_media.h"
#include "media/media_import_queue.h"
#include "ml/voice/system_voices.h"
#include "ml/voice/ui/voice_from_text_dialog.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "ui/main_window.h"
#include "ui/platform_features.h"
#include "main_window_commands_support.h"
#include "window_test_support.h"
#include "tests/test_paths.h"

namespace kd {
namespace {

using test::waitFor;

using test::fileMenuEntry;

// The folder setting and the feature switch are set through free functions, so they reach beyond
// one window. SetUp therefore sets both before a test body builds its MainWindow, and TearDown
// turns the switch off again for the tests that follow.
class MainWindowVoice : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    // Generated sound files go to the recordings folder. Pointing it at a temporary directory
    // keeps them out of the real one and gives the path checks a known place to compare with.
    setFolderSetting(FolderKind::Recordings, folder.path());
    setVoiceFromTextAvailable(true);
  }
  void TearDown() override { setVoiceFromTextAvailable(false); }
  QTemporaryDir folder;
};

TEST_F(MainWindowVoice, ASpokenTextLandsAtThePlayheadOnAFreeAudioTrack) {
  // A machine without a system voice fails here instead of skipping, because everything below
  // needs real speech.
  ASSERT_TRUE(systemVoicesAvailable());
  MainWindow window;
  window.show();
  ProjectDocument& document = *window.document();
  // Frame 45 is not a default position, so a clip found there later was placed by the playhead and
  // not at the start of the timeline.
  window.playback()->seek(45);

  QAction* entry = fileMenuEntry(window, "file.voiceFromText");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text(), "Voice fro&m Text...");
  // The trigger returns while the dialog is still open; the rest of the test drives it from
  // outside.
  entry->trigger();
  auto* dialog = window.findChild<VoiceFromTextDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Voice from Text");

  auto* voices = dialog->findChild<QComboBox*>("ttsVoice");
  int english = -1;
  // The loop ends at the first voice whose name starts with "English". When there is none the
  // index stays -1 and the next assertion stops the test.
  for (int i = 0; i < voices->count() && english < 0; ++i)
    if (voices->itemText(i).startsWith("English")) english = i;
  ASSERT_GE(english, 0);
  voices->setCurrentIndex(english);
  QTest::keyClicks(dialog->findChild<QPlainTextEdit*>("ttsText"), "Hello from Kadrelino");
  auto* status = dialog->findChild<QLabel*>("ttsStatus");
  EXPECT_TRUE(status->text().startsWith("Spoken by eSpeak NG on this computer; nothing is uploaded.")) << qPrintable(status->text());

  if (QGuiApplication::platformName() == "xcb") {
    // The condition never holds, so this is a plain pause of 300 ms that lets the dialog paint
    // before it is grabbed.
    waitFor([] { return false; }, 300);
    const QString shot = QDir(qEnvironmentVariable("KD_TEST_BINARY_DIR")).filePath("voice_from_text_dialog.png");
    EXPECT_TRUE(dialog->grab().save(shot));
  }

  bool finished = false;
  // Connected before the click so that a batch which finishes quickly cannot be missed.
  QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                   [&finished](int, int, int) { finished = true; });
  QTest::mouseClick(dialog->findChild<QPushButton*>("ttsAdd"), Qt::LeftButton);
  // The spoken file passes through the import queue like other media, so the end of the batch is
  // the moment to look at the timeline. On a timeout the dialog's own status text explains the
  // failure.
  ASSERT_TRUE(waitFor([&] { return finished; }, 20000)) << qPrintable(status->text());
  EXPECT_TRUE(status->text().startsWith("Added at the playhead: Voice ")) << qPrintable(status->text());
  EXPECT_EQ(document.history().undoText(), "Add Clip");

  // Searches all audio tracks and keeps the last clip found, so the test does not depend on which
  // track was chosen.
  const Clip* spoken = nullptr;
  for (const Track& track : document.sequence().audioTracks)
    for (const Clip& clip : track.clips) spoken = &clip;
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->start, 45);
  const MediaItem* media = document.project().findMedia(spoken->mediaId);
  ASSERT_TRUE(media);
  EXPECT_EQ(media->madeBy, "voice_from_text");
  EXPECT_TRUE(QFileInfo(media->path).fileName().startsWith("Voice ")) << qPrintable(media->path);
  EXPECT_EQ(QFileInfo(media->path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());

  // The window is made once: the command shows the same one again.
  dialog->hide();
  entry->trigger();
  EXPECT_EQ(window.findChildren<VoiceFromTextDialog*>().size(), 1);
  EXPECT_TRUE(dialog->isVisible());
}

// The isolator stand-ins of tests/fixtures/voice/make_voice_isolator.py in root/voice, their table in place.
bool installIsolatorStandIns(const QString& root) {
  // The directory is a string macro joined to "/voice" at compile time, so it has to be defined as
  // a literal.
  const QDir source(QStringLiteral(KD_VOICE_ISOLATOR_DIR "/voice"));
  const QDir target(QDir(root).filePath("voice"));
  QDir().mkpath(target.path());
  std::vector<ModelFile> rows;
  for (const char* name : {"deepfilter.onnx", "deepfilter-auxiliary.bin"}) {
    // QFile::copy refuses to overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(target.filePath(name));
    if (!QFile::copy(source.filePath(name), target.filePath(name))) return false;
    // Hash and size are taken from the copied file itself, so the table always matches what is on
    // disk. The address stays on this machine.
    rows.push_back({name, QStringLiteral("http://127.0.0.1:9/") + name,
                    QString::fromLatin1(fileSha256Hex(target.filePath(name))), QFileInfo(target.filePath(name)).size()});
  }
  // This variable belongs to the whole process and the table below is global too; the fixture's
  // TearDown resets both.
  qputenv("KADRELINO_MODELS", QFile::encodeName(root));
  setVoiceModelFilesForTesting(std::move(rows), "127.0.0.1");
  return true;
}

class MainWindowIsolateVoice : public MainWindowVoice {
 protected:
  void SetUp() override {
    MainWindowVoice::SetUp();
    take = QDir(media.path()).filePath("Interview take 2.mp4");
    // Two seconds at 25 frames per second give a take of 50 frames, with a plain tone as its sound
    // so that there is something to isolate.
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i",
                                 "sine=frequency=300:duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", take}));
  }
  void TearDown() override {
    qunsetenv("KADRELINO_MODELS");
    setVoiceModelFilesForTesting({});
    MainWindowVoice::TearDown();
  }
  // The take on V1 and A1 (linked), the video clip selected; returns the video clip's id.
  static QString placeTake(ProjectDocument& document, const QString& path) {
    const ImportOutcome imported = checkImportFile(path);
    EXPECT_TRUE(imported.ok) << qPrintable(imported.error);
    // The item joins the project before the edit, because the placed clips refer to it by its
    // media id.
    document.addMedia(imported.item);
    QStringList made;
    // The ids are written to a variable outside the edit. Returning false when nothing was placed
    // tells the document that the edit made no change.
    EXPECT_TRUE(document.edit("Place", [&](Sequence& s) {
      QString error;
      made = ops::placeMedia(s, imported.item, 0, 0, 0, &error);
      return !made.isEmpty();
    }));
    // The EXPECT checks above do not stop the helper, so an empty id is handed back and the
    // caller's assertion ends the test.
    if (made.isEmpty()) return {};
    document.setSelection({made.front()});
    return made.front();
  }
  QTemporaryDir media;
  QTemporaryDir models;
  QString take;
};

// Walks one action through its cases in order: nothing selected, no model, a first run that makes
// the file, and a second run after undo that reuses it.
TEST_F(MainWindowIsolateVoice, TheLinkedSoundGetsTheIsolatedVoiceInOneStep) {
  MainWindow window;
  ProjectDocument& document = *window.document();
  QAction* isolate = window.action("clip.isolateVoice");
  ASSERT_TRUE(isolate);
  EXPECT_EQ(isolate->text(), "&Isolate Voice");
  EXPECT_TRUE(isolate->shortcut().isEmpty());

  {
    // Nothing selected: the select-first prompt.
    ScriptedPrompts prompts;
    isolate->trigger();
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts().front().objectName, "selectFirst");
    EXPECT_TRUE(prompts.prompts().front().detail.startsWith("Select a clip with sound first."));
  }
  const QString videoClip = placeTake(document, take);
  ASSERT_FALSE(videoClip.isEmpty());
  // Copied before the command runs, to show later which clip changed its media and which did not.
  const QString oldMedia = document.sequence().findClip(videoClip)->mediaId;
  {
    // This copy has no pinned model: it says so and fetches nothing.
    ScriptedPrompts prompts;
    isolate->trigger();
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts().front().headline, "Isolate Voice is not in this copy");
    EXPECT_EQ(prompts.prompts().front().detail, "This copy of Kadrelino was built without voice isolation.");
  }

  // Installed only now, because the step before needs a program without a model.
  ASSERT_TRUE(installIsolatorStandIns(models.path()));
  const int steps = document.history().count();
  const size_t mediaCount = document.project().media.size();
  // No answer is prepared: any prompt during the run is turned into a failure that shows its text.
  ScriptedPrompts unexpected;
  isolate->trigger();
  for (const Prompt& prompt : unexpected.prompts()) ADD_FAILURE() << qPrintable(prompt.headline + ": " + prompt.detail);
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), "Isolate Voice");
  ASSERT_EQ(document.project().media.size(), mediaCount + 1);
  // A copy, not a reference, since the undo and the second run below work on the same project.
  const MediaItem made = document.project().media.back();
  EXPECT_EQ(made.madeBy, "voice_isolated");
  const MediaItem* source = document.project().findMedia(oldMedia);
  ASSERT_TRUE(source);
  // The file name carries the first eight characters after the last colon of the fingerprint:
  // "a:b:0123456789" gives "01234567". Without a colon lastIndexOf returns -1, and the key starts
  // at the first character.
  const QString key = source->fingerprint.mid(source->fingerprint.lastIndexOf(':') + 1).left(8);
  EXPECT_EQ(QFileInfo(made.path).fileName(), "Interview take 2 (voice) " + key + ".wav");
  EXPECT_EQ(QFileInfo(made.path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
  // Only the video clip was selected, yet it keeps its media; the linked clip on the audio track
  // is the one that changes.
  EXPECT_EQ(document.sequence().findClip(videoClip)->mediaId, oldMedia);
  ASSERT_EQ(document.sequence().audioTracks.front().clips.size(), 1u);
  EXPECT_EQ(document.sequence().audioTracks.front().clips.front().mediaId, made.id);
  EXPECT_EQ(window.statusBar()->currentMessage(),
            "The voice of 1 clip is isolated. Undo (Ctrl+Z) brings the original sound back.");

  // Undo gives the clip its sound back in one step; again, the file and its media item are found: no
  // job runs and nothing is added.
  document.undo();
  EXPECT_EQ(document.sequence().audioTracks.front().clips.front().mediaId, oldMedia);
  // Taken before the second run. An unchanged time afterwards shows that the file was not written
  // again.
  const QDateTime written = QFileInfo(made.path).lastModified();
  isolate->trigger();
  EXPECT_EQ(document.project().media.size(), mediaCount + 1);
  EXPECT_EQ(QFileInfo(made.path).lastModified(), written);
  EXPECT_EQ(document.sequence().audioTracks.front().clips.front().mediaId, made.id);
}

}  // namespace
}  // namespace kd
