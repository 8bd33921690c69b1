// The project format chip and dialog, the caption check and "Save Frame as Image" of the main window.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "support/test_support.h"
#include "tests/media/media_fixtures.h"
#include "ui/kit/prompt_seam.h"
#include "ui/settings/format_offer.h"
#include "ui/settings/project_settings_dialog.h"

namespace kd {
namespace {

using namespace kd::test;

// Each test gets its own main window and talks to the document through it. The project dialog is
// modal, so a test queues its answer first and then calls the command that opens it; the queued
// callback works the dialog's real widgets and the test checks the document once the call returns.
class FormatCommands : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Built here and not as a plain member object, because a member would be constructed before
    // WindowTest::SetUp had run.
    window = std::make_unique<MainWindow>();
  }
  ProjectDocument* document() { return window->document(); }

  // Answers the project dialog that is about to open: clicks the aspect card (or none) and Apply.
  void applyProjectDialog(int card) {
    // A zero timer fires only once an event loop runs, which here is the loop of the dialog opened
    // by the next call. Queue it before that call: queued afterwards, nothing would press OK while
    // the dialog blocks. The window as context drops the callback if the window goes first. A
    // failed assertion inside leaves only the callback, not the test.
    QTimer::singleShot(0, window.get(), [this, card]() {
      auto* dialog = window->findChild<ProjectSettingsDialog*>();
      ASSERT_NE(dialog, nullptr);
      // A negative card keeps the current format. Otherwise the number must be the index of an
      // existing card, since value() gives a null pointer past the end. The tests rely on the card
      // order: 1 is 9:16, 2 is square and 4 is 21:9.
      if (card >= 0) dialog->findChildren<QToolButton*>(QStringLiteral("aspectCard")).value(card)->click();
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
  }

  // Destroyed with the fixture object, so it is still alive while TearDown runs.
  std::unique_ptr<MainWindow> window;
};

// "1080,1920,rgb24" of the file's picture stream.
QString probePicture(const QString& path) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=width,height,pix_fmt", "-of", "csv=p=0", path});
  // Also false when ffprobe cannot be started. The empty string then matches none of the expected
  // texts, so the calling test fails instead of passing without a probe.
  if (!probe.waitForFinished(10000)) return {};
  return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

TEST_F(FormatCommands, TheChipShowsTheFormatAndTheDialogChangesItAsOneStep) {
  QPushButton* chip = window->formatChip();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->objectName(), QStringLiteral("projectFormat"));
  EXPECT_EQ(chip->text(), QStringLiteral("16:9  \u00b7  1920 x 1080  \u00b7  30 fps"));

  // OK with nothing changed must not add an undo step.
  applyProjectDialog(-1);
  window->showProjectSettings();
  EXPECT_EQ(steps(*window), 0);

  // Turning 16:9 into 9:16 keeps the short side at 1080, so 1920 x 1080 becomes 1080 x 1920 and
  // the frame rate stays at 30.
  applyProjectDialog(1);
  window->showProjectSettings();
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Change Project Format"));
  EXPECT_EQ(document()->sequence().width, 1080);
  EXPECT_EQ(document()->sequence().height, 1920);
  EXPECT_EQ(chip->text(), QStringLiteral("9:16  \u00b7  1080 x 1920  \u00b7  30 fps"));
  // The chip has to follow the document itself, because undo changes the format without the dialog
  // being involved.
  document()->undo();
  EXPECT_EQ(chip->text(), QStringLiteral("16:9  \u00b7  1920 x 1080  \u00b7  30 fps"));
}

TEST_F(FormatCommands, TheFormatBelongsToTheMainTimeline) {
  Clip clip = mediaClip(QStringLiteral("m1"), 0, 60);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({clip.id});
  window->createCompoundFromSelection();
  window->openCompound(window->selectedCompoundClip());
  // Makes sure the window really is inside the compound, otherwise the empty level list checked
  // below would prove nothing.
  ASSERT_EQ(document()->compoundLevels().size(), 1u);
  applyProjectDialog(2);
  window->showProjectSettings();
  // The levels are left before the format is applied, so sequence() is the main timeline again in
  // the checks that follow.
  EXPECT_TRUE(document()->compoundLevels().empty());
  EXPECT_EQ(document()->sequence().width, 1080);
  EXPECT_EQ(document()->sequence().height, 1080);
  ASSERT_EQ(document()->sequence().compounds.size(), 1u);
  // The compound stored in the main sequence takes the new width too, so a format change also
  // reaches nested timelines.
  EXPECT_EQ(document()->sequence().compounds.front().width, 1080);
}

TEST_F(FormatCommands, TheCommandLeavesTheCompoundClipAndTheChipReadsTheNewFormat) {
  Clip clip = mediaClip(QStringLiteral("m1"), 0, 60);
  placeClips(document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  document()->setSelection({clip.id});
  window->createCompoundFromSelection();
  window->openCompound(window->selectedCompoundClip());
  ASSERT_EQ(document()->compoundLevels().size(), 1u);
  // Through the registered command: 21:9 at 60 fps.
  QTimer::singleShot(0, window.get(), [this]() {
    auto* dialog = window->findChild<ProjectSettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChildren<QToolButton*>(QStringLiteral("aspectCard")).value(4)->click();
    auto* rate = dialog->findChild<QComboBox*>(QStringLiteral("projectFrameRate"));
    // findText gives -1 for a label it does not find, and that would clear the choice. The text
    // must therefore match the entry in the dialog exactly.
    rate->setCurrentIndex(rate->findText(QStringLiteral("60 fps (smooth, games)")));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  window->action(QStringLiteral("file.projectSettings"))->trigger();
  EXPECT_TRUE(document()->compoundLevels().empty());
  const Sequence& sequence = document()->sequence();
  // The short side stays 1080 and the long side is 1080 * 21 / 9 = 2520.
  EXPECT_EQ(QSize(sequence.width, sequence.height), QSize(2520, 1080));
  EXPECT_EQ(sequence.frameRate, (FrameRate{60, 1}));
  // Durations are counted in frames, so they are rescaled to keep their time: 60 frames at 30 fps
  // last two seconds, which is 120 frames at 60 fps.
  EXPECT_EQ(sequence.videoTracks.front().clips.front().duration, 120);
  EXPECT_EQ(window->formatChip()->text(), formatSummary(2520, 1080, {60, 1}));
}

// The first video of a new project, as a person brings it in: imported onto the timeline, offered
// in the banner above the viewer, taken, and undone.
TEST_F(FormatCommands, APhoneVideoFirstGetsTheProjectItsFormat) {
  const QString phone = test::media::freshPath(QStringLiteral("phone_1080x1920.mp4"));
  ASSERT_TRUE(test::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=size=1080x1920:rate=30:duration=1", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", phone}));
  window->resize(1280, 800);
  // The window must be shown, since isVisible() on the offer is false as long as its window is
  // hidden.
  window->show();
  const ExportSettings exportBefore = document()->project().exportSettings;
  window->importFiles({phone}, true, 0, 0, 0);
  // The import finishes in the background, so the clip is waited for before the offer is looked
  // up.
  ASSERT_TRUE(waitFor([this] { return document()->sequence().clipCount() > 0; }, 20000));

  auto* offer = window->viewerPanel()->findChild<FormatOffer*>(QStringLiteral("formatOffer"));
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(waitFor([offer] { return offer->isVisible(); }, 2000));
  EXPECT_LE(offer->geometry().bottom(), window->viewerPanel()->canvas()->geometry().top()) << "above the canvas";
  auto* take = offer->findChild<QPushButton*>(QStringLiteral("formatOfferAccept"));
  EXPECT_EQ(take->text(), QStringLiteral("Make the Project 9:16"));

  // At full quality the preview frame has the size of the project, which the comparison with 1080
  // x 1920 below depends on.
  window->playback()->setQuality(PreviewQuality::Full);
  // The spy is connected before the click so that a frame rendered straight after it is not
  // missed.
  QSignalSpy frames(window->playback(), &PlaybackController::frameReady);
  QTest::mouseClick(take, Qt::LeftButton);
  EXPECT_FALSE(offer->isVisible());
  EXPECT_EQ(QSize(document()->sequence().width, document()->sequence().height), QSize(1080, 1920));
  EXPECT_EQ(window->formatChip()->text(), QStringLiteral("9:16  \u00b7  1080 x 1920  \u00b7  30 fps"));
  // Only the latest frame counts, because frames of the old size may still arrive after the click.
  ASSERT_TRUE(waitFor([&frames] {
    return !frames.isEmpty() && frames.last().at(0).value<QImage>().size() == QSize(1080, 1920);
  }, 10000)) << "the viewer's next frame has the new size";

  // One undo takes back the accepted offer, and the export settings must come out equal to the
  // copy made before the import.
  document()->undo();
  EXPECT_EQ(QSize(document()->sequence().width, document()->sequence().height), QSize(1920, 1080));
  EXPECT_EQ(window->formatChip()->text(), QStringLiteral("16:9  \u00b7  1920 x 1080  \u00b7  30 fps"));
  EXPECT_TRUE(document()->project().exportSettings == exportBefore);
}

TEST_F(FormatCommands, FormatTexts) {
  EXPECT_EQ(aspectName(1920, 1080), QStringLiteral("16:9"));
  EXPECT_EQ(aspectName(1440, 1080), QStringLiteral("4:3"));
  // Sizes without a usual name are reduced by their common divisor: 1000 and 700 share 100, which
  // leaves 10:7.
  EXPECT_EQ(aspectName(1000, 700), QStringLiteral("10:7"));
  EXPECT_EQ(fpsLabel(FrameRate{30000, 1001}), QStringLiteral("29.97 fps"));
  // sizeFor takes the short side. Preset 3 is 4:5, so 1080 gives 1080 x 1350; preset 4 is 21:9, so
  // 720 gives 1680 x 720.
  EXPECT_EQ(aspectPresets()[3].sizeFor(1080), QSize(1080, 1350));
  EXPECT_EQ(aspectPresets()[4].sizeFor(720), QSize(1680, 720));
}

TEST_F(FormatCommands, CheckCaptionsWithoutUnsureWordsOnlySaysSo) {
  window->checkCaptions();
  EXPECT_EQ(statusText(*window), QStringLiteral("No unsure words in the captions."));
  EXPECT_EQ(statusTimeMs(*window), 5000);
}

TEST_F(FormatCommands, SaveFrameProposesTheProjectNameAndTimecodeInThePicturesFolder) {
  ScriptedPrompts prompts;
  prompts.answerDismiss();
  // An empty path makes the command ask for one. Dismissing that prompt returns an empty string,
  // the same result as a failed save.
  EXPECT_EQ(window->saveFrameAsImage({}), QString());
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().front().type, PromptType::SaveFile);
  EXPECT_EQ(prompts.prompts().front().headline, QStringLiteral("Save Frame as Image"));
  // The timecode is written with dashes because a colon is not allowed in Windows file names.
  EXPECT_EQ(prompts.prompts().front().detail,
            QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                .filePath(QStringLiteral("Untitled 00-00-00-00.png")));
  EXPECT_EQ(prompts.prompts().front().buttons,
            (QStringList{QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)")}));
}

TEST_F(FormatCommands, SavedFramesHaveTheSequenceSizeWithoutAlpha) {
  const QString source = media::h264Aac();
  ASSERT_FALSE(source.isEmpty());
  const ProbeResult probed = probeMedia(source);
  ASSERT_TRUE(probed.ok);
  MediaItem item;
  item.id = QStringLiteral("m1");
  item.name = QStringLiteral("clip.mp4");
  item.path = source;
  item.info = probed.info;
  Project project = document()->project();
  // The size is changed on a copy of the project and reaches the window only through
  // replaceProject. Portrait differs from the default 1920 x 1080, so a snapshot in the default
  // size would be noticed.
  project.sequence.width = 1080;
  project.sequence.height = 1920;
  project.media.push_back(item);
  project.sequence.videoTracks.front().clips.push_back(mediaClip(QStringLiteral("m1"), 0, 60));
  document()->replaceProject(project, QString());

  const QString jpeg = QDir(scratchDir()).filePath(QStringLiteral("a.jpg"));
  EXPECT_EQ(window->saveFrameAsImage(jpeg), jpeg);
  EXPECT_EQ(statusText(*window), QStringLiteral("Saved frame 00:00:00:00 to %1").arg(QDir::toNativeSeparators(jpeg)));
  EXPECT_EQ(statusTimeMs(*window), 6000);
  const QString jpegPicture = probePicture(jpeg);
  // Only the start of the pixel format is compared, so the chroma subsampling chosen by the JPEG
  // writer does not matter.
  EXPECT_TRUE(jpegPicture.startsWith(QStringLiteral("1080,1920,yuvj4"))) << jpegPicture.toStdString();

  const QString png = QDir(scratchDir()).filePath(QStringLiteral("b.png"));
  // Frame 30 lies inside the 60 frame clip, so the second picture also comes from decoded media.
  window->seek(30);
  EXPECT_EQ(window->saveFrameAsImage(png), png);
  // rgb24 has no alpha channel; a PNG saved with one would be reported as rgba.
  EXPECT_EQ(probePicture(png), QStringLiteral("1080,1920,rgb24"));
}

// Missing media does not stop the snapshot, but the message says the picture lacks something.
TEST_F(FormatCommands, ASnapshotWithMissingMediaSaysHowMuchWasLeftOut) {
  placeClips(document(), {{0, 0, mediaClip(QStringLiteral("m1"), 0, 60)}}, {videoItem(QStringLiteral("m1"))});
  const QString path = QDir(scratchDir()).filePath(QStringLiteral("missing.png"));
  EXPECT_EQ(window->saveFrameAsImage(path), path);
  EXPECT_EQ(statusText(*window), QStringLiteral("Saved frame 00:00:00:00 to %1 (1 item could not be drawn)")
                                     .arg(QDir::toNativeSeparators(path)));

  // The folder does not exist and the command does not create it. The failure is reported by an
  // empty result and a status message that names the path.
  const QString nowhere = QDir(scratchDir()).filePath(QStringLiteral("no-folder/x.png"));
  EXPECT_EQ(window->saveFrameAsImage(nowhere), QString());
  EXPECT_EQ(statusText(*window), QStringLiteral("Could not save the frame to %1.").arg(QDir::toNativeSeparators(nowhere)));
}

}  // namespace
}  // namespace kd
