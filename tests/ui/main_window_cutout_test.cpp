// Remove Background and Cut Out an Object in the real window, reached from its menus and the
// inspector: the selection prompt, the model offers, the pick dialog, the one job queue with its
// progress on the viewer and its failures, on the object model stand-ins and on square.mkv (a red
// 80 x 80 square crossing black 640 x 360 at 25 fps, made by the ffmpeg tool). Under an X server the
// end-to-end test keeps pictures of the pick dialog and of the viewer.

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>

#include "ai/tools/tool_context.h"
#include "ai/tools/tool_dispatch.h"
#include "media/media_probe.h"
#include "ml/cutout/cutout_jobs.h"
#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/matte_store.h"
#include "ml/cutout/object_model_files.h"
#include "ml/cutout/object_model_fixtures.h"
#include "ml/model_files.h"
#include "ml/ui/model_file_server.h"
#include "ml/ui/object_pick_dialog.h"
#include "model/project.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "render/render_options.h"
#include "support/qstring_printer.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/prompt_seam.h"
#include "ui/kit/theme.h"
#include "main_window_commands_support.h"

namespace kd {
namespace {

using test::waitFor;

using test::artefactPath;

bool onScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QAction* findInMenus(const QList<QAction*>& actions, const QString& id) {
  for (QAction* action : actions) {
    if (action->objectName() == id) return action;
    if (QMenu* menu = action->menu())
      if (QAction* found = findInMenus(menu->actions(), id)) return found;
  }
  return nullptr;
}

// Chooses the command in the window's menu bar, as a person would.
void chooseFromMenu(MainWindow& window, const QString& id) {
  auto* bar = window.findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QAction* action = findInMenus(bar->actions(), id);
  ASSERT_NE(action, nullptr) << id.toStdString();
  ASSERT_TRUE(action->isEnabled());
  action->trigger();
}

// A job body that stands in for the cut-out runs of one queue: counts its runs, writes the mattes of
// `stored` first frames through the real store, then waits until the test opens the gate (or the
// job is stopped) and answers `ok` with `message`.
struct ScriptedRuns {
  QSemaphore gate;
  std::atomic<int> runs{0};
  std::atomic<bool> ok{true};
  int stored = 0;
  QString message;

  CutoutJobs::RunFunction function() {
    return [this](const MediaItem& media, const CutoutSettings& settings, int first, int last,
                  const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error) {
      ++runs;
      QImage matte(64, 36, QImage::Format_Grayscale8);
      matte.fill(255);
      for (int frame = first; frame < first + stored && frame <= last; ++frame)
        (void)matteFilePath(media, settings)->write(frame, matte, error);
      progress(stored, last - first + 1);
      while (!gate.tryAcquire(1, 20))
        if (cancel && cancel->load()) return false;
      if (!ok) *error = message;
      return ok.load();
    };
  }
};

class CutoutCommands : public test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=black:s=640x360:r=25:d=4", "-f", "lavfi", "-i",
                                 "color=red:s=80x80", "-filter_complex", "[0][1]overlay=x='t*100':y=100:shortest=1",
                                 "-c:v", "ffv1", root_->filePath(QStringLiteral("square.mkv"))}));
  }
  static void TearDownTestSuite() { delete root_; }

  void SetUp() override {
    test::WindowTest::SetUp();
    installCutoutMatteService();
    ASSERT_TRUE(test::installObjectStandIns(root_->filePath(QStringLiteral("models"))));
    window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    window->show();
    window->cutoutJobs()->setRunForTests(runs.function());
  }
  void TearDown() override {
    window->cutoutJobs()->cancelAll();
    runs.gate.release(1000);
    window->cutoutJobs()->waitUntilIdle(20000);
    window.reset();
    test::uninstallObjectStandIns();
  }

  // A media item of a copy of square.mkv under that name (its own matte files).
  static MediaItem squareMedia(const QString& name) {
    const QString path = root_->filePath(name);
    if (!QFile::exists(path)) {
      EXPECT_TRUE(QFile::copy(root_->filePath(QStringLiteral("square.mkv")), path));
    }
    MediaItem item;
    item.id = name;
    item.name = name;
    item.path = path;
    const ProbeResult probe = probeMedia(path);
    EXPECT_TRUE(probe.ok) << probe.error.toStdString();
    item.info = probe.info;
    return item;
  }
  static Clip clipOf(const MediaItem& media, qint64 start, qint64 duration, qint64 sourceInUs = 0) {
    Clip clip = test::mediaClip(media.id, start, duration);
    clip.sourceInUs = sourceInUs;
    return clip;
  }
  // A 640 x 360, 25 fps project of those clips (video track index, clip), without an undo step.
  void placeProject(const std::vector<std::pair<int, Clip>>& clips, const std::vector<MediaItem>& media) {
    Project project = window->document()->project();
    project.sequence.width = 640;
    project.sequence.height = 360;
    project.sequence.frameRate = {25, 1};
    for (const MediaItem& item : media) project.media.push_back(item);
    for (const auto& [track, clip] : clips) {
      while (int(project.sequence.videoTracks.size()) <= track) project.sequence.addTrack(0);
      project.sequence.videoTracks[size_t(track)].clips.push_back(clip);
    }
    window->document()->replaceProject(project, QString());
  }
  const Clip& clip(const QString& id) { return *window->document()->sequence().findClip(id); }
  QString progressText() { return window->viewerPanel()->canvas()->jobProgressText(); }

  // Runs `drive` on the pick dialog once it is up and its frame is read; the command's exec waits.
  void whenPickDialogIsReady(std::function<void(ObjectPickDialog&)> drive) {
    auto* poll = new QTimer(window.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, drive] {
      auto* dialog = qobject_cast<ObjectPickDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* status = dialog->findChild<QLabel*>(QStringLiteral("objectPickStatus"));
      if (status->text() == QStringLiteral("Reading the picture...")) return;
      poll->stop();
      poll->deleteLater();
      drive(*dialog);
    });
    poll->start();
  }
  static void clickAt(ObjectPickDialog& dialog, QPointF frameShare) {
    QWidget* view = dialog.findChild<QWidget*>(QStringLiteral("objectPickView"));
    QTest::mouseClick(view, Qt::LeftButton, {},
                      QPoint(int(frameShare.x() * view->width()), int(frameShare.y() * view->height())));
  }
  static void accept(ObjectPickDialog& dialog) {
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_TRUE(ok->isEnabled());
    ok->click();
  }

  static QTemporaryDir* root_;
  std::unique_ptr<MainWindow> window;
  ScriptedRuns runs;
};
QTemporaryDir* CutoutCommands::root_ = nullptr;

TEST_F(CutoutCommands, WithoutAVideoClipSelectedBothCommandsPointTheWay) {
  Clip title;
  title.id = QStringLiteral("title");
  title.kind = ClipKind::Text;
  title.duration = 50;
  placeProject({{0, title}}, {});
  window->document()->setSelection({title.id});
  const struct {
    const char* id;
    const char* hint;
  } cases[] = {{"clip.removeBackground", "Select the video clips whose background should go."},
               {"clip.cutOutObject", "Select the video clip with the object to keep."}};
  for (const auto& c : cases) {
    ScriptedPrompts prompts;
    chooseFromMenu(*window, QString::fromLatin1(c.id));
    ASSERT_EQ(prompts.prompts().size(), 1) << c.id;
    EXPECT_EQ(prompts.prompts()[0].objectName, QStringLiteral("selectFirst"));
    EXPECT_EQ(prompts.prompts()[0].detail,
              QString::fromLatin1(c.hint) + QStringLiteral(" Click it on the timeline, then choose the command again."));
    EXPECT_EQ(test::steps(*window), 0);
  }
}

TEST_F(CutoutCommands, RemoveBackgroundSwitchesAMixedSelectionOnAndThenOff) {
  const MediaItem media = squareMedia(QStringLiteral("mixed.mkv"));
  Clip on = clipOf(media, 0, 25);
  on.cutout.enabled = true;
  const Clip off = clipOf(media, 25, 25, 1000000);
  placeProject({{0, on}, {0, off}}, {media});
  QImage matte(64, 36, QImage::Format_Grayscale8);
  matte.fill(255);
  ASSERT_TRUE(matteFilePath(media, on.cutout)->write(0, matte, nullptr));
  window->document()->setSelection({on.id, off.id});

  chooseFromMenu(*window, QStringLiteral("clip.removeBackground"));
  EXPECT_EQ(test::steps(*window), 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Remove Background"));
  EXPECT_TRUE(clip(on.id).cutout.enabled);
  EXPECT_TRUE(clip(off.id).cutout.enabled);
  EXPECT_TRUE(window->cutoutJobs()->isBusyWith(media));
  EXPECT_EQ(test::statusText(*window),
            QStringLiteral("Working out the background. The preview fills in as it goes; you can go on editing."));
  EXPECT_EQ(test::statusTimeMs(*window), 8000);

  chooseFromMenu(*window, QStringLiteral("clip.removeBackground"));
  EXPECT_EQ(test::steps(*window), 2);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Keep Background"));
  EXPECT_FALSE(clip(on.id).cutout.enabled);
  EXPECT_FALSE(clip(off.id).cutout.enabled);
  CutoutSettings enabled = on.cutout;
  EXPECT_TRUE(matteFilePath(media, enabled)->contains(0)) << "the matte file stays";
}

TEST_F(CutoutCommands, WithoutTheModelTheDownloadIsOfferedFirst) {
  test::uninstallObjectStandIns();
  QTemporaryDir models;
  qputenv("KADRELINO_MODELS", QFile::encodeName(models.path()));
  const MediaItem media = squareMedia(QStringLiteral("offer.mkv"));
  const Clip one = clipOf(media, 0, 50);
  placeProject({{0, one}}, {media});
  window->document()->setSelection({one.id});

  // Not Now from the inspector's switch: nothing changes and the switch is off again.
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Not Now"));
    auto* toggle = window->inspector()->page()->findChild<QAbstractButton*>(QStringLiteral("cutoutSwitch"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    ASSERT_EQ(prompts.prompts().size(), 1);
    const Prompt& asked = prompts.prompts()[0];
    EXPECT_EQ(asked.headline, QStringLiteral("Download the background model?"));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Download"), QStringLiteral("Not Now")}));
    EXPECT_TRUE(asked.detail.contains(QStringLiteral("242 MB"))) << asked.detail.toStdString();
    EXPECT_TRUE(asked.detail.contains(QStringLiteral("downloaded once from huggingface.co."))) << asked.detail.toStdString();
    EXPECT_EQ(test::steps(*window), 0);
    ASSERT_TRUE(waitFor([&] { return window->inspector()->page()->findChild<QAbstractButton*>(QStringLiteral("cutoutSwitch")); }, 2000));
    QTest::qWait(50);
    EXPECT_FALSE(window->inspector()->page()->findChild<QAbstractButton*>(QStringLiteral("cutoutSwitch"))->isChecked());
  }
  // Cut Out an Object asks in its own words.
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Not Now"));
    chooseFromMenu(*window, QStringLiteral("clip.cutOutObject"));
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("Download the object model?"));
    EXPECT_TRUE(prompts.prompts()[0].detail.contains(QStringLiteral("242 MB")));
    EXPECT_EQ(test::steps(*window), 0);
  }
  // Download from a server on this computer: the files come, are verified and the clip is switched on.
  test::ModelFileServer server;
  std::vector<ModelFile> rows;
  for (const char* name : {"a.onnx", "b.onnx"}) {
    const QByteArray body = test::randomMiB();
    server.route(name, {body, test::Serve::Exact, {}});
    rows.push_back({QLatin1String(name), server.baseUrl() + QLatin1String(name),
                    QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()),
                    body.size()});
  }
  setObjectModelFilesForTesting(rows);
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Download"));
    chooseFromMenu(*window, QStringLiteral("clip.removeBackground"));
    EXPECT_EQ(server.requests(), 2);
    EXPECT_TRUE(objectModelInstalled());
    EXPECT_TRUE(clip(one.id).cutout.enabled);
    EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Remove Background"));
  }
}

TEST_F(CutoutCommands, CutOutAnObjectPicksItOnTheFramesFirstFrameAndOffersTheClicksThereAgain) {
  const MediaItem media = squareMedia(QStringLiteral("pick.mkv"));
  // From 1 s of the file: source frame 25, the square at x 100..180, y 100..180.
  const Clip one = clipOf(media, 30, 50, 1000000);
  placeProject({{0, one}}, {media});
  window->document()->setSelection({one.id});
  window->seek(0);
  QImage shown;
  whenPickDialogIsReady([&shown](ObjectPickDialog& dialog) {
    shown = dialog.findChild<ObjectPickView*>(QStringLiteral("objectPickView"))->frame;
    EXPECT_TRUE(dialog.points().empty());
    clickAt(dialog, {140.0 / 640, 140.0 / 360});
    accept(dialog);
  });
  chooseFromMenu(*window, QStringLiteral("clip.cutOutObject"));
  // Source frame 25, read fitted into 1280 x 720: the square at x 200..360, y 200..360.
  ASSERT_EQ(shown.size(), QSize(1280, 720));
  EXPECT_GT(qRed(shown.pixel(280, 280)), 200);
  EXPECT_LT(qRed(shown.pixel(150, 280)), 50);
  EXPECT_LT(qRed(shown.pixel(400, 280)), 50);
  EXPECT_EQ(test::steps(*window), 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Cut Out an Object"));
  const CutoutSettings& cut = clip(one.id).cutout;
  EXPECT_TRUE(cut.enabled);
  EXPECT_EQ(cut.subject, CutoutSubject::Object);
  EXPECT_EQ(cut.objectAt, 25);
  ASSERT_EQ(cut.points.size(), 1u);
  EXPECT_NEAR(cut.points[0].x, 140.0 / 640, 0.01);
  EXPECT_TRUE(cut.points[0].keep);
  EXPECT_TRUE(window->cutoutJobs()->isBusyWith(media));
  EXPECT_EQ(test::statusText(*window), QStringLiteral("Following the object through the clip. The preview fills in "
                                                      "as it goes; you can go on editing."));

  // On that frame again the clicks come back; Cancel changes nothing.
  size_t offered = 0;
  whenPickDialogIsReady([&offered](ObjectPickDialog& dialog) {
    offered = dialog.points().size();
    dialog.reject();
  });
  chooseFromMenu(*window, QStringLiteral("clip.cutOutObject"));
  EXPECT_EQ(offered, 1u);
  // On another frame (the playhead inside the clip) the dialog starts empty.
  window->seek(40);
  offered = 99;
  whenPickDialogIsReady([&offered](ObjectPickDialog& dialog) {
    offered = dialog.points().size();
    dialog.reject();
  });
  chooseFromMenu(*window, QStringLiteral("clip.cutOutObject"));
  EXPECT_EQ(offered, 0u);
  EXPECT_EQ(test::steps(*window), 1);
}

TEST_F(CutoutCommands, AFailedJobIsToldAndNotRetriedUntilTheUserAsksAgain) {
  const MediaItem media = squareMedia(QStringLiteral("fails.mkv"));
  const Clip first = clipOf(media, 0, 25);
  const Clip second = clipOf(media, 25, 25, 2000000);
  const MediaItem other = squareMedia(QStringLiteral("fails-object.mkv"));
  const Clip third = clipOf(other, 50, 25);
  placeProject({{0, first}, {0, second}, {0, third}}, {media, other});
  runs.ok = false;
  runs.message = QStringLiteral("The frames ran out.");
  ScriptedPrompts prompts;
  window->document()->setSelection({first.id});
  chooseFromMenu(*window, QStringLiteral("clip.removeBackground"));
  runs.gate.release();
  ASSERT_TRUE(waitFor([&] { return prompts.prompts().size() == 1; }, 10000));
  EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("The background was not removed"));
  EXPECT_EQ(prompts.prompts()[0].detail, QStringLiteral("The frames ran out."));
  EXPECT_TRUE(window->failedCutoutMedia().contains(media.id));

  // A change of the sequence: the timer queues nothing for that media.
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Move"), [&](Sequence& sequence) {
    sequence.findClip(third.id)->start = 60;
    return true;
  }));
  QTest::qWait(700);
  EXPECT_EQ(runs.runs.load(), 1);
  EXPECT_FALSE(window->cutoutJobs()->isBusyWith(media));

  // Asked again for another clip of it: queued again.
  window->document()->setSelection({second.id});
  chooseFromMenu(*window, QStringLiteral("clip.removeBackground"));
  EXPECT_FALSE(window->failedCutoutMedia().contains(media.id));
  EXPECT_TRUE(window->cutoutJobs()->isBusyWith(media));
  // Both clips' ranges are worked out again (two jobs) and fail again.
  runs.gate.release(2);
  ASSERT_TRUE(waitFor([&] { return prompts.prompts().size() == 3; }, 10000));
  EXPECT_EQ(runs.runs.load(), 3);

  // An object that could not be cut out says so in its own words (queued by the timer).
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Object"), [&](Sequence& sequence) {
    CutoutSettings& cut = sequence.findClip(third.id)->cutout;
    cut.enabled = true;
    cut.subject = CutoutSubject::Object;
    cut.points = {{0.2, 0.4, true}};
    return true;
  }));
  ASSERT_TRUE(waitFor([&] { return window->cutoutJobs()->isBusyWith(other); }, 3000));
  runs.gate.release();
  ASSERT_TRUE(waitFor([&] { return prompts.prompts().size() == 4; }, 10000));
  EXPECT_EQ(prompts.prompts()[3].headline, QStringLiteral("The object was not cut out"));

  // A new project forgets the failures.
  window->document()->replaceProject(window->document()->project(), QString());
  EXPECT_TRUE(window->failedCutoutMedia().isEmpty());
}

TEST_F(CutoutCommands, TheViewerShowsTheProgressOfTheClipUnderThePlayhead) {
  const MediaItem people = squareMedia(QStringLiteral("progress-people.mkv"));
  const MediaItem object = squareMedia(QStringLiteral("progress-object.mkv"));
  Clip below = clipOf(people, 0, 10);
  below.cutout.enabled = true;
  placeProject({{0, below}}, {people, object});
  window->seek(5);
  runs.stored = 3;
  window->document()->setSelection({});
  ASSERT_TRUE(waitFor([&] { return window->cutoutJobs()->isBusyWith(people); }, 3000));
  const QString peopleText =
      QStringLiteral("Removing the background: 3 of 10 frames. This frame is not worked out yet.");
  EXPECT_TRUE(waitFor([&] { return progressText() == peopleText; }, 3000)) << progressText().toStdString();
  // Two busy clips under the playhead: the later one in track order.
  Clip above = clipOf(object, 0, 10);
  above.cutout.enabled = true;
  above.cutout.subject = CutoutSubject::Object;
  above.cutout.points = {{0.1, 0.4, true}};
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Above"), [&](Sequence& sequence) {
    sequence.addTrack(0);
    sequence.videoTracks[1].clips.push_back(above);
    return true;
  }));
  EXPECT_TRUE(waitFor([&] { return progressText().startsWith(QStringLiteral("Following the object: 0 of 10 frames.")); },
                      3000))
      << progressText().toStdString();
  // No busy clip: nothing shown.
  window->cutoutJobs()->cancelAll();
  ASSERT_TRUE(window->cutoutJobs()->waitUntilIdle(5000));
  EXPECT_TRUE(waitFor([&] { return progressText().isEmpty(); }, 2000)) << progressText().toStdString();
}

// The whole way with the real runs: the dialog, the job, the viewer and the rendered frame.
TEST_F(CutoutCommands, AnObjectCutOutThroughTheDialogLeavesOnlyTheSquare) {
  // Pictures as the program shows them: its theme on a window of the whole screen.
  if (onScreen()) {
    applyTheme(qApp);
    window->showMaximized();
  }
  window->cutoutJobs()->setRunForTests({});
  const MediaItem media = squareMedia(QStringLiteral("whole.mkv"));
  const Clip one = clipOf(media, 0, 100);
  placeProject({{0, one}}, {media});
  window->document()->setSelection({one.id});
  window->seek(10);
  // At frame 10 the square lies at x 40..120, y 100..180.
  whenPickDialogIsReady([this](ObjectPickDialog& dialog) {
    clickAt(dialog, {80.0 / 640, 140.0 / 360});
    if (onScreen()) {
      dialog.repaint();
      EXPECT_TRUE(dialog.grab().save(artefactPath(QStringLiteral("cutout_pick_dialog.png"))));
    }
    accept(dialog);
  });
  chooseFromMenu(*window, QStringLiteral("clip.cutOutObject"));
  ASSERT_EQ(test::steps(*window), 1);
  ASSERT_TRUE(waitFor([this] { return !progressText().isEmpty(); }, 10000));
  EXPECT_TRUE(progressText().startsWith(QStringLiteral("Following the object: "))) << progressText().toStdString();
  if (onScreen()) {
    EXPECT_TRUE(window->viewerPanel()->grab().save(artefactPath(QStringLiteral("cutout_viewer_working.png"))));
  }
  ASSERT_TRUE(window->cutoutJobs()->waitUntilIdle(120000));
  EXPECT_EQ(test::statusText(*window), QStringLiteral("The object in whole.mkv is cut out."));
  EXPECT_TRUE(waitFor([this] { return progressText().isEmpty(); }, 3000));
  if (onScreen()) {
    window->playback()->refresh();
    QTest::qWait(500);
    EXPECT_TRUE(window->viewerPanel()->grab().save(artefactPath(QStringLiteral("cutout_viewer_done.png"))));
  }
  DecoderPool pool;
  RenderContext context(&pool);
  RenderOptions options;
  options.transparentBackground = true;
  QStringList problems;
  const QImage frame = renderFrame(context, window->document()->project(), 10, {640, 360}, 1, &problems, options);
  EXPECT_EQ(qAlpha(frame.pixel(80, 140)), 255);
  EXPECT_EQ(qAlpha(frame.pixel(400, 300)), 0);
  EXPECT_EQ(qAlpha(frame.pixel(200, 140)), 0);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// An AI client's remove_background switches the clip on; the window's timer then queues its job.
TEST_F(CutoutCommands, TheAiToolsSwitchGetsAJobOnceTheTimerFires) {
  const MediaItem media = squareMedia(QStringLiteral("ai.mkv"));
  const Clip one = clipOf(media, 0, 50);
  placeProject({{0, one}}, {media});
  ai::ToolHost host;
  host.document = window->document();
  const ai::ToolResult result = ai::runToolWithFollowUp(QStringLiteral("remove_background"),
                                                        {{QStringLiteral("clip"), one.id}},
                                                        [&host] { return ai::makeToolContext(host); });
  ASSERT_FALSE(result.isError) << result.text.toStdString();
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("AI: Remove Background"));
  EXPECT_FALSE(window->cutoutJobs()->isBusyWith(media));
  EXPECT_TRUE(waitFor([&] { return window->cutoutJobs()->isBusyWith(media); }, 2000));
}

}  // namespace
}  // namespace kd
