// Create Slideshow from the Timeline menu of the real window: which photos, the dialog's rows and
// summary, and the one undo step with its selection and playhead.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include "ui/library/transition_picker.h"
#include <QPushButton>
#include <QTimer>

#include "app/built_in_parts.h"
#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "playback/playback_controller.h"
#include "smart/slideshow.h"

namespace kd {
namespace {

using namespace kd::test;

// Makes the picture with ffmpeg only if it isn't in the scratch folder yet, then probes it for its
// info. The file name comes from the id alone, so asking for a known id at another size gives back
// the first picture.
MediaItem photoItem(const QString& id, int width, int height) {
  MediaItem item;
  item.id = id;
  item.name = id + QStringLiteral(".png");
  item.path = scratchDir() + QLatin1Char('/') + item.name;
  if (!QFileInfo::exists(item.path))
    runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=s=%1x%2").arg(width).arg(height), QStringLiteral("-frames:v"), QStringLiteral("1"),
               item.path});
  item.info = probeMedia(item.path).info;
  return item;
}

// The length is part of the file name, so 50 gives song50.wav and another length gets its own
// file. The id is fixed, so a project can hold just one of these.
MediaItem songItem(double seconds) {
  MediaItem item;
  item.id = QStringLiteral("song");
  item.name = QStringLiteral("song.wav");
  item.path = scratchDir() + QStringLiteral("/song%1.wav").arg(seconds);
  if (!QFileInfo::exists(item.path))
    runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("sine=f=440:r=48000:d=%1").arg(seconds), item.path});
  item.info = probeMedia(item.path).info;
  return item;
}

class CreateSlideshow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    installBuiltInParts();  // the Blurred Background effect comes from the built-in catalogue
    window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
  }
  ProjectDocument* document() { return window->document(); }
  // Twelve 16:9 photos (one upright), a missing one and a 50 s song in a 30 fps project.
  void makeLibrary() {
    Project project = document()->project();
    // Index 3 becomes the upright photo, so the ids run from photo00 to photo11 with no photo03.
    // The two-digit padding gives the photo01 used in the refusal test.
    for (int i = 0; i < 12; ++i)
      project.media.push_back(i == 3 ? photoItem(QStringLiteral("upright"), 90, 160)
                                     : photoItem(QStringLiteral("photo%1").arg(i, 2, 10, QLatin1Char('0')), 160, 90));
    // The picture does exist on disk; only the flag marks it missing, so leaving it out has to
    // depend on the flag.
    MediaItem gone = photoItem(QStringLiteral("gone"), 160, 90);
    gone.missing = true;
    project.media.push_back(gone);
    project.media.push_back(songItem(50));
    document()->replaceProject(project, QString());
    QApplication::processEvents();
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(CreateSlideshow, TheDialogSummarisesAndOneStepMakesIt) {
  makeLibrary();
  const QStringList photos = window->slideshowPhotoIds();
  EXPECT_EQ(photos.size(), 12);
  EXPECT_FALSE(photos.contains(QStringLiteral("gone")));

  QString summaryAlone;
  QString summarySpread;
  // Queued before the action is triggered because the modal dialog blocks there; the timer fires
  // inside the dialog's own event loop. The captured locals outlive it, as the trigger returns
  // only once the dialog has closed.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Grabbed before any control is touched, so the image shows the dialog as it opens.
    if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty())
      dialog->grab().save(folder + QStringLiteral("/slideshow-dialog.png"));
    auto* music = dialog->findChild<QComboBox*>(QStringLiteral("slideshowMusic"));
    auto* summary = dialog->findChild<QLabel*>(QStringLiteral("slideshowSummary"));
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("slideshowBlurredBackground"))->isVisible());
    // Picks the row by media id, so the test doesn't depend on the order of the list. The summary
    // is read straight after, so it must update within the signal.
    music->setCurrentIndex(music->findData(QStringLiteral("song")));
    summaryAlone = summary->text();
    dialog->findChild<QCheckBox*>(QStringLiteral("slideshowFit"))->setChecked(true);
    summarySpread = summary->text();
    // With the fit on, the time per photo follows from the song, so it can't be typed in.
    EXPECT_FALSE(dialog->findChild<QDoubleSpinBox*>(QStringLiteral("slideshowSeconds"))->isEnabled());
    dialog->findChild<QCheckBox*>(QStringLiteral("slideshowFit"))->setChecked(false);
    // Plain cuts hide the transition list and the several-row.
    dialog->findChild<QPushButton*>(QStringLiteral("slideshowNoTransition"))->click();
    // isHidden reads the widget's own state, whereas isVisible would also depend on its parents.
    EXPECT_TRUE(dialog->findChild<TransitionPicker*>(QStringLiteral("slideshowTransitions"))->isHidden());
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("slideshowSeveral"))->isHidden());
    // Back to one transition before OK, since the joins are counted below.
    dialog->findChild<QPushButton*>(QStringLiteral("slideshowOneTransition"))->click();
    EXPECT_FALSE(dialog->findChild<TransitionPicker*>(QStringLiteral("slideshowTransitions"))->isHidden());
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  window->action(QStringLiteral("timeline.slideshow"))->trigger();

  // 12 x 5.0 s is 60 s, 10 s more than the song.
  EXPECT_EQ(summaryAlone, QStringLiteral("12 photos, 5.0 s each: 1:00 in all. The song (0:50) ends before the photos do."));
  // 50 s / 12 is 4.17 s, shown as 4.2.
  EXPECT_EQ(summarySpread, QStringLiteral("12 photos, 4.2 s each: 0:50 in all."));
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Create Slideshow"));
  EXPECT_EQ(statusText(*window), QStringLiteral("Slideshow of 12 photos added. One step to undo."));
  const Sequence& seq = document()->sequence();
  ASSERT_EQ(seq.videoTracks[0].clips.size(), 12u);
  // Twelve clips in a row have eleven joins.
  EXPECT_EQ(seq.videoTracks[0].transitions.size(), 11u);
  EXPECT_EQ(document()->selection().size(), 13);  // the photos and the song
  EXPECT_EQ(window->playback()->currentFrame, 0);
  const auto upright = std::find_if(seq.videoTracks[0].clips.begin(), seq.videoTracks[0].clips.end(),
                                    [](const Clip& c) { return c.mediaId == QStringLiteral("upright"); });
  ASSERT_NE(upright, seq.videoTracks[0].clips.end());
  ASSERT_EQ(upright->effects.size(), 1u);
  EXPECT_EQ(upright->effects[0].type, QStringLiteral("blur_fill"));
  // A single undo must empty the track, which shows that clips and transitions went in together.
  document()->undo();
  EXPECT_TRUE(document()->sequence().videoTracks[0].clips.empty());
}

TEST_F(CreateSlideshow, RefusalsLeaveNoStep) {
  // Without photos the dialog warns and OK is off.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("slideshowNoPhotos")), nullptr);
    EXPECT_FALSE(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
    // OK is disabled, so rejecting is what ends the modal loop and lets the trigger return.
    dialog->reject();
  });
  window->action(QStringLiteral("timeline.slideshow"))->trigger();

  // Filled only now, because the first refusal needs a project without photos.
  makeLibrary();
  SlideshowSettings settings;
  settings.fitToSong = true;
  QStringList many;
  // Repeated ids count each time: 50 s / 200 is 0.25 s per photo, below the half second limit.
  for (int i = 0; i < 200; ++i) many.append(QStringLiteral("photo01"));
  EXPECT_EQ(window->createSlideshow(many, QStringLiteral("song"), settings),
            QStringLiteral("The song is too short for 200 photos: each would show for less than half a second. Choose "
                           "fewer photos or a longer song."));
  // Covers both refusals, the cancelled dialog and the direct call.
  EXPECT_EQ(steps(*window), 0);
}

}  // namespace
}  // namespace kd
