// Auto Reframe from the Timeline menu of the real window: the dialog, the run behind its progress
// dialog, the one undo step with the export size, the messages, cancelling, closing during a run and
// the guard against a second run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "smart/reframe_clips.h"

namespace kd {
namespace {

using namespace kd::test;

// Makes four seconds of a 300 px white square on black. It moves right at 60 px/s, from x = 200 to
// 440, and y = 390 centres it in the height: (1080 - 300) / 2. The path comes back empty if ffmpeg
// fails.
QString movingSquare() {
  const QString path = scratchDir() + QStringLiteral("/square.mp4");
  // The file is reused while it lies in the scratch folder, so a changed recipe needs a new file
  // name to take effect.
  if (QFileInfo::exists(path)) return path;
  const bool made = runFfmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=black:s=1920x1080:r=25:d=4"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=white:s=300x300:r=25:d=4"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0][1]overlay=x='200+60*t':y=390"), QStringLiteral("-t"),
       QStringLiteral("4"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
       QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
  return made ? path : QString();
}

class AutoReframe : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
  }
  ProjectDocument* document() { return window->document(); }
  // One clip of the moving square (or of the given item) on V1 of a project of the given size.
  QString placeClip(int width, int height, MediaItem item = {}) {
    // An item without an id asks for the moving square. Callers that pass their own item must give
    // it an id, or it is overwritten here.
    if (item.id.isEmpty()) {
      item.id = QStringLiteral("square");
      item.name = QStringLiteral("square.mp4");
      item.path = movingSquare();
      item.info = probeMedia(item.path).info;
    }
    // Works on a copy and puts it in with replaceProject, which leaves no undo step. The tests can
    // then count from zero the steps that reframing adds.
    Project project = document()->project();
    project.sequence.width = width;
    project.sequence.height = height;
    project.sequence.frameRate = {25, 1};
    // The export size starts equal to the sequence size, so a test can tell whether reframing and
    // undo carry it along.
    project.exportSettings.width = width;
    project.exportSettings.height = height;
    project.media.push_back(item);
    // 75 frames at 25 a second are three seconds, inside the four that the file lasts.
    Clip clip = mediaClip(item.id, 0, 75);
    if (project.sequence.videoTracks.empty()) project.sequence.addTrack(0);
    project.sequence.videoTracks[0].clips.push_back(clip);
    document()->replaceProject(project, QString());
    // The track holds a copy of the clip, so callers get the id and look the clip up again after
    // each change.
    return clip.id;
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(AutoReframe, FromTheMenuToNineBySixteenInOneStep) {
  const QString clipId = placeClip(1920, 1080);
  QAction* command = window->action(QStringLiteral("timeline.autoReframe"));
  ASSERT_NE(command, nullptr);
  bool inMenu = false;
  // Looks for the action in the Timeline menu itself, as a command can be registered with the
  // window without being in a menu.
  for (const QMenu* menu : window->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("&Timeline") && menu->actions().contains(command)) inMenu = true;
  EXPECT_TRUE(inMenu);
  EXPECT_EQ(command->text(), QStringLiteral("Auto &Reframe..."));

  // Set before the trigger, which does not return while the dialog is open; the timer fires in the
  // dialog's own event loop. Unless OK is clicked here, the test hangs in the trigger.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChildren<QToolButton*>(QStringLiteral("reframeAspect")).size(), 5);
    if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty())
      dialog->grab().save(folder + QStringLiteral("/reframe-dialog.png"));
    // No clip is selected, so the choice for selected clips is disabled and the one for all clips
    // is preset.
    EXPECT_FALSE(dialog->findChild<QRadioButton*>(QStringLiteral("reframeSelected"))->isEnabled());
    EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("reframeAll"))->isChecked());
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  command->trigger();

  const Sequence& after = document()->sequence();
  // The longer side, 1920, is kept and becomes the height; the width follows as 1920 * 9 / 16 =
  // 1080.
  EXPECT_EQ(after.width, 1080);
  EXPECT_EQ(after.height, 1920);
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Auto Reframe 9:16"));
  EXPECT_EQ(statusText(*window),
            QStringLiteral("Reframed 1 clip to 1080 x 1920. Its position keyframes can be adjusted like any other."));
  EXPECT_EQ(document()->project().exportSettings.width, 1080);
  EXPECT_EQ(document()->project().exportSettings.height, 1920);
  const Clip* clip = after.findClip(clipId);
  // Scale 1 means fitted into the picture. At 1080 wide the footage is 607.5 high, so filling 1920
  // takes 1920 / 607.5, about 3.16.
  EXPECT_GT(clip->transform.scaleX, 3.0);
  // The square moves right: the crop follows it, so the horizontal offset falls.
  ASSERT_TRUE(clip->keyframes.count(QStringLiteral("transform.positionX")));
  const KeyframeTrack& xs = clip->keyframes.at(QStringLiteral("transform.positionX"));
  // Over the clip's three seconds the square's left edge goes from 200 to 380. The picture has to
  // be pushed further left to keep it in view, hence a smaller value at the end.
  EXPECT_GT(xs.front().value, xs.back().value);

  // One undo has to bring back the sequence size, the export size and the clip's scale together,
  // and redo has to set the export size again.
  document()->undo();
  EXPECT_EQ(document()->sequence().width, 1920);
  EXPECT_EQ(document()->project().exportSettings.width, 1920);
  EXPECT_EQ(document()->sequence().findClip(clipId)->transform.scaleX, 1.0);
  document()->redo();
  EXPECT_EQ(document()->project().exportSettings.height, 1920);
}

TEST_F(AutoReframe, SizesSkipsAndNothingToChange) {
  // Start size, wanted aspect and expected size. The longer side is kept in each case: 4:5 from
  // 1920 x 1080 gives 1920 * 4 / 5 = 1536 wide and 1920 high, while 4:3 gives 1920 wide and 1440
  // high.
  struct Case {
    int w, h, aw, ah, ew, eh;
  };
  for (const Case c : {Case{1920, 1080, 1, 1, 1920, 1920}, Case{1920, 1080, 4, 5, 1536, 1920},
                       Case{1920, 1080, 4, 3, 1920, 1440}, Case{1080, 1920, 16, 9, 1920, 1080}}) {
    Project project;
    project.sequence.width = c.w;
    project.sequence.height = c.h;
    document()->replaceProject(project, QString());
    // The project has no clips, yet the outcome is Changed because the picture size alone counts
    // as a change.
    EXPECT_EQ(window->autoReframe(c.aw, c.ah, 1, false), AutoEditOutcome::Changed);
    EXPECT_EQ(document()->sequence().width, c.ew);
    EXPECT_EQ(document()->sequence().height, c.eh);
  }
  EXPECT_EQ(statusText(*window),
            QStringLiteral("Reframed 0 clips to 1920 x 1080. The position keyframes can be adjusted like any other."));

  MediaItem missing = videoItem(QStringLiteral("gone"));
  missing.missing = true;
  placeClip(1920, 1080, missing);
  // A clip whose media is missing does not stop the run: the size still changes, and the message
  // names the clip with the reason it was skipped.
  EXPECT_EQ(window->autoReframe(9, 16, 1, false), AutoEditOutcome::Changed);
  EXPECT_EQ(statusText(*window), QStringLiteral("Reframed to 1080 x 1920; skipped: gone: The media of \"gone\" is missing."));

  // Vertical footage in a vertical project: nothing to change, no step.
  MediaItem vertical = videoItem(QStringLiteral("upright"), 1080, 1920);
  // The size given to the item, 1080 x 1920, is what makes it upright here; the file behind the
  // path is the landscape one.
  vertical.path = movingSquare();
  placeClip(1080, 1920, vertical);
  EXPECT_EQ(window->autoReframe(9, 16, 1, false), AutoEditOutcome::Unchanged);
  EXPECT_EQ(steps(*window), 0);
}

TEST_F(AutoReframe, CancelCloseAndASecondRun) {
  placeClip(1920, 1080);
  // A full copy, so that the comparison after cancelling covers the whole sequence and not just
  // its size.
  const Sequence before = document()->sequence();
  // Fires while the call below is still analysing, inside its event loop. The second call must be
  // refused at once and leave the first running, which is then cancelled through its progress
  // dialog.
  QTimer::singleShot(0, window.get(), [this] {
    EXPECT_TRUE(window->autoEditRunning());
    EXPECT_EQ(window->autoReframe(1, 1, 1, false), AutoEditOutcome::Refused);
    EXPECT_EQ(statusText(*window), QStringLiteral("Wait until the running analysis has finished."));
    window->findChild<QProgressDialog*>(QStringLiteral("autoReframeProgress"))->cancel();
  });
  EXPECT_EQ(window->autoReframe(9, 16, 1, false), AutoEditOutcome::Cancelled);
  EXPECT_EQ(statusText(*window), QStringLiteral("Auto Reframe cancelled; nothing was changed."));
  EXPECT_EQ(document()->sequence(), before);
  EXPECT_EQ(steps(*window), 0);

  // A close during the analysis stops it; the window closes once the run has returned.
  window->show();
  BoxAnswerer discard(QStringLiteral("Discard Changes"));
  QTimer::singleShot(0, window.get(), [this] { window->close(); });
  EXPECT_EQ(window->autoReframe(9, 16, 1, false), AutoEditOutcome::Cancelled);
  EXPECT_EQ(document()->sequence().width, 1920);
  // autoReframe returns Cancelled before the window is gone, so the close is waited for instead of
  // checked at once.
  EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }, 5000));
}

// 20 s of a 300 px white square moving right at 60 px/s from x = 200 over black, 1920 x 1080.
QString movingSquareLong() {
  // After 20 seconds the square is at x = 200 + 60 * 20 = 1400 and its right edge at 1700, so it
  // stays inside the 1920 px of the source throughout.
  const QString path = scratchDir() + QStringLiteral("/square20.mp4");
  if (QFileInfo::exists(path)) return path;
  const bool made = runFfmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=black:s=1920x1080:r=25:d=20"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=white:s=300x300:r=25:d=20"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0][1]overlay=x='200+60*t':y=390"), QStringLiteral("-t"),
       QStringLiteral("20"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
       QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
  return made ? path : QString();
}

// Through the menu and the dialog, then rendered: the square stays in the vertical picture.
TEST_F(AutoReframe, TheRenderedVerticalPictureKeepsTheMovingSquare) {
  MediaItem item;
  item.id = QStringLiteral("square20");
  item.name = QStringLiteral("square20.mp4");
  item.path = movingSquareLong();
  ASSERT_FALSE(item.path.isEmpty());
  item.info = probeMedia(item.path).info;
  Project project = document()->project();
  project.sequence.width = 1920;
  project.sequence.height = 1080;
  project.sequence.frameRate = {25, 1};
  project.media.push_back(item);
  if (project.sequence.videoTracks.empty()) project.sequence.addTrack(0);
  // 500 frames at 25 a second use all 20 seconds of the file, where placeClip would place just
  // three.
  project.sequence.videoTracks[0].clips.push_back(mediaClip(item.id, 0, 500));
  document()->replaceProject(project, QString());

  QAction* command = nullptr;
  for (const QMenu* menu : window->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("&Timeline"))
      for (QAction* entry : menu->actions())
        if (entry->objectName() == QStringLiteral("timeline.autoReframe")) command = entry;
  ASSERT_NE(command, nullptr);
  window->show();
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  command->trigger();
  ASSERT_EQ(document()->sequence().width, 1080);
  ASSERT_EQ(document()->sequence().height, 1920);
  if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty()) {
    (void)waitFor([] { return false; }, 500);  // the viewer's picture in the new shape
    window->grab().save(folder + QStringLiteral("/reframe-window.png"));
  }

  // At a quarter of 1080 x 1920 the square, filled to the height (1920 / 1080 of its 300 px), is about
  // 133 px wide; at least 80 % of its pixels must be in the picture at every time.
  const double side = 300.0 * (1920.0 / 1080.0) / 4.0;
  DecoderPool pool;
  RenderContext context{&pool};
  // At these times the square's left edge is at 320, 800 and 1280. The vertical picture shows
  // about 607 px of the source's width, so no fixed crop could hold all three.
  for (const int seconds : {2, 10, 18}) {
    const QImage picture =
        renderFrame(context, document()->project(), seconds * 25, QSize(270, 480), 1, nullptr, RenderOptions{});
    ASSERT_FALSE(picture.isNull());
    if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty())
      picture.save(folder + QStringLiteral("/reframe-render-%1s.png").arg(seconds));
    // Counts bright pixels without asking where they are. The limit of 200 passes over black and
    // the darker pixels at the blurred edge.
    int white = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (qGray(picture.pixel(x, y)) > 200) ++white;
    EXPECT_GE(white, int(0.8 * side * side)) << seconds << " s";
  }
}

}  // namespace
}  // namespace kd
