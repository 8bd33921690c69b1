#include "acceptance_fixture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QNetworkProxy>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <algorithm>

#include "app/built_in_parts.h"
#include "app/core/log.h"
#include "app/first_video_support.h"
#include "ml/cutout/object_model_fixtures.h"
#include "ml/speech/speech_fixtures.h"
#include "playback/null_sink.h"
#include "record/capture_kit.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "plugins/plugin_test_support.h"
#include "ml/voice/translation_fixtures.h"
#include "support/test_support.h"
#include <QDir>
#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd::test::acceptance {

void Acceptance::SetUpTestSuite() {
  QSettings().clear();
  // The program's start: the log in the profile's log folder (a problem report carries its end), the
  // built-in parts, then the plugin folder, which holds the signed test plugin and a tampered copy of
  // it, loaded (or refused) before the effect catalogue is built.
  Log::install(QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                   .filePath(QStringLiteral("logs")));
  installBuiltInParts();
  const QString plugins = userPluginFolder();
  pluginsPlaced_ = !installSignedCopy(QStringLiteral("v3"), plugins, QStringLiteral("test_fx.so")).isEmpty() &&
                   flipOneByte(installSignedCopy(QStringLiteral("copy"), plugins, QStringLiteral("tampered_fx.so")));
  PluginRegistry::instance().loadAll(pluginFolders(), {});
  // The shared machine: whisper on two threads.
  qputenv("KADRELINO_WHISPER_THREADS", "2");
  // The random-weight whisper model the speech tests generate stands in for the downloaded one.
  speechModel_ = installGeneratedModel();
  // One models folder holds the stand-ins of the translation and cut-out models, digests in place.
  const QString models = QDir(scratchDir()).filePath(QStringLiteral("models"));
  QDir().mkpath(models);
  translationModels_ = installTranslationStandIns(models);
  // The cut-out's person finder sees a person in any bright picture, as the talk's is.
  objectModels_ = installObjectStandIns(models, QStringLiteral("finder-bright.onnx"));
  talk_ = talkMp4();
  cam2_ = cam2Mp4();
  music_ = musicWav();
  still_ = first_video::stillPicture();
  shaken_ = shakenTalkMp4();
  // Before the window opens its sound: a sound server whose null sink's monitor is the microphone,
  // and an X server of its own for Record Screen.
  sound_ = std::make_unique<NullSink>();
  screen_ = std::make_unique<Xvfb>();
  tone_ = QDir(scratchDir()).filePath(QStringLiteral("tone.wav"));
  if (!sound_->start(&recordingSkipped_) || !NullSink::makeTone(tone_, 440, 0.25, 12)) sound_.reset();
  if (!screen_->start(QSize(1280, 720), &recordingSkipped_)) screen_.reset();
  // The AI chat and tools are there only with KADRELINO_AI; the fake services answer on this computer.
  qputenv("KADRELINO_AI", "1");
  // Uploading is offered with the user's own client of the video site.
  qputenv("KADRELINO_YOUTUBE_CLIENT_ID", "test-client");
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  window_ = std::make_unique<MainWindow>();
  window_->resize(1600, 960);
  window_->show();
  if (QTest::qWaitForWindowExposed(window_.get())) window_->openProjectAtStart(QString());
  window_->activateWindow();
}

void Acceptance::TearDownTestSuite() {
  window_.reset();
  screen_.reset();
  sound_.reset();
  QThreadPool::globalInstance()->waitForDone();
  forgetGeneratedModel();
  uninstallTranslationStandIns();
  uninstallObjectStandIns();
  qunsetenv("KADRELINO_AI");
  qunsetenv("KADRELINO_YOUTUBE_CLIENT_ID");
}

void Acceptance::SetUp() {
  ASSERT_TRUE(window_);
  ASSERT_FALSE(speechModel_.isEmpty()) << "the generated speech model is missing (ctest fixture speech_model)";
  ASSERT_FALSE(talk_.isEmpty());
  ASSERT_FALSE(cam2_.isEmpty());
  ASSERT_FALSE(music_.isEmpty());
  ASSERT_FALSE(still_.isEmpty());
  window_->activateWindow();
  QApplication::processEvents();
}

ProjectDocument& Acceptance::document() { return *window_->document(); }

const Sequence& Acceptance::sequence() { return window_->document()->sequence(); }

QString Acceptance::mediaNamed(const QString& fileName) {
  for (const MediaItem& item : document().project().media)
    if (QFileInfo(item.path).fileName() == fileName) return item.id;
  return {};
}

std::vector<const Clip*> Acceptance::clipsOf(const QString& mediaId, bool video) {
  std::vector<const Clip*> clips;
  for (const Track& track : video ? sequence().videoTracks : sequence().audioTracks)
    for (const Clip& clip : track.clips)
      if (clip.mediaId == mediaId) clips.push_back(&clip);
  std::sort(clips.begin(), clips.end(), [](const Clip* a, const Clip* b) { return a->start < b->start; });
  return clips;
}

void Acceptance::clickClip(const QString& clipId, Qt::KeyboardModifiers modifiers) {
  TimelineView* view = window_->timelineView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->clipCenter(clipId));
  QApplication::processEvents();
}

void Acceptance::dragFromBin(const QString& mediaId, QPoint from, QPoint to) {
  first_video::dragFromBin(*window_, mediaId, from, to);
}

}  // namespace kd::test::acceptance
