// Timeline > Make a Short in the real window: the dialog and the facecam question, the run that
// rebuilds the timeline in one undo step (fixed layouts, the facecam, best moments, captions,
// transcription, the failures), and the "Your Shorts" list that queues the exports.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/built_in_parts.h"
#include "app/core/shared_settings.h"
#include "support/qstring_printer.h"
#include "captions/caption_looks.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "captions/ui/dialogs/caption_dialog_fixtures.h"
#include "export/export_queue.h"
#include "export/ui/export_dialog.h"
#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "ml/speech/fake_recogniser.h"
#include "model/ops/place_media.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "smart/make_short.h"
#include "smart/smart_media.h"
#include "smart/ui/cam_region_picker.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

using namespace kd::test;

// Calls `handle` with the modal widget on top every 20 ms while it lives; handlers mark what they did
// on the widget, since the same dialog is seen many times.
class ModalDriver {
 public:
  // dialog.exec() runs its own event loop, so the timer keeps firing while the test is blocked in
  // trigger() or runMakeShort(). A driver is therefore made before that call and acts for as long
  // as it is in scope; two live drivers both see the same dialog.
  explicit ModalDriver(std::function<void(QWidget*)> handle) : handle_(std::move(handle)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) handle_(modal);
    });
    timer_.start(20);
    // A stray dialog must never hang the test run.
    giveUp_.setSingleShot(true);
    // Closing the top dialog can bring up the one beneath it, hence the loop. The 90 seconds count
    // from the driver's construction, not from the opening of a dialog.
    QObject::connect(&giveUp_, &QTimer::timeout, [] {
      while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    giveUp_.start(90000);
  }

 private:
  // Declared before the timers, so it is destroyed after them and no tick can reach a handler that
  // is gone.
  std::function<void(QWidget*)> handle_;
  QTimer timer_;
  QTimer giveUp_;
};

// The mark is a dynamic property on the widget itself. A missing property reads as false, and a
// dialog opened anew is a new widget, so it counts as unvisited again.
bool firstVisit(QWidget* widget) {
  if (widget->property("visited").toBool()) return false;
  widget->setProperty("visited", true);
  return true;
}

template <typename T>
T* child(QWidget* dialog, const char* name) {
  // Searches all levels below the dialog and gives null when no child has both the type and the
  // name.
  return dialog->findChild<T*>(QString::fromLatin1(name));
}

// The dialog set to 15 s best moments over a blurred copy, `count` of them.
void chooseBlurredBestMoments(QWidget* dialog, int count) {
  child<QComboBox>(dialog, "shortLayout")->setCurrentIndex(1);
  auto* length = child<QComboBox>(dialog, "shortLength");
  // The entry is found by the value stored with it, not by its position, so the order of the list
  // may change. The length comes first, as a user would have to do it: the count is enabled only
  // with a fixed length.
  length->setCurrentIndex(length->findData(15));
  auto* how = child<QComboBox>(dialog, "shortCount");
  how->setCurrentIndex(how->findData(count));
}

// click() does nothing on a disabled button, so a dialog that does not allow OK stays open.
void pressOk(QWidget* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

void saveShot(QWidget* widget, const QString& name) {
  // Without KD_SCREENSHOT_DIR this does nothing, so an ordinary test run writes no pictures.
  if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name);
  }
}

// Words every 0.8 s over a source of `seconds`, every fourth one unsure.
std::vector<TranscriptWord> spokenWords(double seconds, const QString& stem) {
  std::vector<TranscriptWord> words;
  int n = 0;
  // Each word lasts 0.5 s with a pause of 0.3 s after it, and must end before the source does. For
  // 9.0 seconds the starts run 0.3, 1.1, ... 8.3, which makes 11 words; one at 9.1 would no longer
  // fit. The times are stored in microseconds.
  for (double t = 0.3; t + 0.5 < seconds; t += 0.8, ++n) {
    words.push_back(TranscriptWord{QStringLiteral("%1%2").arg(stem).arg(n), qint64(t * 1e6), qint64((t + 0.5) * 1e6),
                                   n % 4 == 3 ? 0.2 : 0.95});
  }
  return words;
}

// Every test gets a new window with its export queue paused, so queued jobs can be looked at
// without being rendered. The place helpers start a new project and put the finished timeline in
// with replaceProject, after which the undo history is empty; the tests' step counts rely on that.
class MakeAShort : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Blurred Background and Crop come from the built-in catalogue, before it is first built.
    static const bool installed = (installBuiltInParts(), true);
    (void)installed;
    // No processor feature means no speech recognition, so the dialog offers no captions by
    // default. Tests that want them create an InstalledFake. It is set before the window is built.
    setCpuFeaturesForTesting(CpuFeatures{false, false, false, false});
    window = std::make_unique<MainWindow>();
    window->exportQueue()->setPaused(true);
  }
  void TearDown() override {
    // The window goes first, while the pretended processor features still hold; then the real ones
    // are back for the next suite.
    window.reset();
    setCpuFeaturesForTesting(std::nullopt);
  }
  ProjectDocument* document() { return window->document(); }

  // Clips of the given lengths (frames at 30 fps) one after another on V1, each linked to its sound on A1.
  QStringList placeVideos(const std::vector<qint64>& lengths, int width = 1920, int height = 1080) {
    document()->newProject();
    // A small real file behind every item, so that the viewer finds pictures; the items keep the
    // sizes they are given here.
    const QString file = makeMedia(QStringLiteral("short-clip.mp4"),
                                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc2=s=320x180:r=30:d=100"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                    QStringLiteral("-i"), QStringLiteral("sine=f=300:d=100"), QStringLiteral("-pix_fmt"),
                                    QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                    QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-shortest")});
    std::vector<Placed> placed;
    std::vector<MediaItem> media;
    QStringList ids;
    qint64 at = 0;
    // The clips are laid end to end: lengths {300, 300} give clips at frames 0 and 300, 10 s each.
    // The returned ids are those of the pictures, in timeline order, for tests that select one.
    for (size_t i = 0; i < lengths.size(); ++i) {
      const QString mediaId = QStringLiteral("video%1").arg(i);
      media.push_back(videoItem(mediaId, width, height, double(lengths[i]) / 30.0));
      media.back().path = file;
      // Picture and sound share one link id, which is how a run that keeps the picture knows to
      // keep its sound.
      const QString link = newId();
      Clip picture = mediaClip(mediaId, at, lengths[i], link);
      Clip sound = mediaClip(mediaId, at, lengths[i], link);
      placed.push_back({0, 0, picture});
      placed.push_back({1, 0, sound});
      ids << picture.id;
      at += lengths[i];
    }
    placeClips(document(), placed, media);
    Project project = document()->project();
    // The frame and the export size both start as the footage's own, so a change to 1080 x 1920 by
    // the run shows up in both.
    project.sequence.width = width;
    project.sequence.height = height;
    project.exportSettings.width = width;
    project.exportSettings.height = height;
    document()->replaceProject(project, QString());
    return ids;
  }

  // The three burst clips on V1/A1 at 25 fps (`rounds` times over), with stored English transcripts.
  void placeBursts(int rounds = 1) {
    document()->newProject();
    Project project = document()->project();
    project.sequence.frameRate = {25, 1};
    project.exportSettings.width = 1920;
    project.exportSettings.height = 1080;
    for (int n = 0; n < 3; ++n) {
      // These items are probed from real files, because best moments are measured from the media
      // and not from the model.
      MediaItem item = probedMedia(burstClipMp4(n), QStringLiteral("burst%1").arg(n));
      item.language = QStringLiteral("en");
      // The stem carries the clip's number, as in "w1x4", so every word starts with "w"; the
      // review list test looks for that.
      item.words = spokenWords(double(item.info.durationUs) / 1e6, QStringLiteral("w%1x").arg(n));
      project.media.push_back(item);
    }
    // A 15 s moment fills most of a 20 s clip, so five shorts need the clips twice.
    for (int round = 0; round < rounds; ++round) {
      for (int n = 0; n < 3; ++n) {
        // The three items just added are the last ones of the media list, hence size - 3 + n.
        // Placing at the sequence's current duration appends each clip, so two rounds give six
        // clips.
        ASSERT_FALSE(ops::placeMedia(project.sequence, project.media[project.media.size() - 3 + size_t(n)],
                                     project.sequence.duration(), 0, 0, nullptr)
                         .isEmpty());
      }
    }
    // The frame size is set after the placing, so the timeline is 1920 x 1080 whatever the placing
    // made of it.
    project.sequence.width = 1920;
    project.sequence.height = 1080;
    document()->replaceProject(project, QString());
  }

  // An empty look asks for no captions; the other options keep their defaults.
  MakeShortOptions bestMoments(int seconds, int count, const QString& look = {}) {
    MakeShortOptions options;
    options.lengthSeconds = seconds;
    options.count = count;
    options.layout = 1;
    options.captionLook = look;
    return options;
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(MakeAShort, TheDialogsChoices) {
  QAction* command = window->action(QStringLiteral("timeline.makeShort"));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), QStringLiteral("&Make a Short..."));
  bool inMenu = false;
  // The action alone does not prove that a user can reach it, so it is looked for in the menu that
  // carries the Timeline title.
  for (const QMenu* menu : window->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("&Timeline") && menu->actions().contains(command)) inMenu = true;
  EXPECT_TRUE(inMenu);

  // The timeline is still empty, so the command answers in the status bar and opens no dialog; no
  // driver is needed to close one.
  command->trigger();
  EXPECT_EQ(statusText(*window), QStringLiteral("Put a video on the timeline first."));
  EXPECT_EQ(statusTimeMs(*window), 8000);

  // A known value is stored first. The dialog is then given other words each time, so the setting
  // shows whether they were written.
  setSpeechWordsSetting(QStringLiteral("Kadrelino"));
  struct Seen {
    QString summary;
    int lengthData = -1;
  };
  // Builds a timeline, opens the dialog once and notes what it says before anything is touched.
  // `more` can then work the rows, and last the dialog is accepted or cancelled. The summary and
  // length are copied out because the dialog does not outlive the trigger.
  const auto look = [&](const std::vector<qint64>& lengths, bool selectFirst, bool accept,
                        const std::function<void(QWidget*)>& more = {}) {
    const QStringList ids = placeVideos(lengths);
    if (selectFirst) document()->setSelection({ids.front()});
    Seen seen;
    ModalDriver driver([&](QWidget* modal) {
      if (modal->objectName() == QStringLiteral("makeShortDialog") && firstVisit(modal)) {
        seen.summary = child<QLabel>(modal, "shortSummary")->text();
        seen.lengthData = child<QComboBox>(modal, "shortLength")->currentData().toInt();
        if (more) more(modal);
        child<QLineEdit>(modal, "shortWords")->setText(QStringLiteral("GG, Steve"));
        if (accept) {
          child<QComboBox>(modal, "shortLayout")->setCurrentIndex(1);
          pressOk(modal);
        } else {
          qobject_cast<QDialog*>(modal)->reject();
        }
      } else if (auto* exporting = qobject_cast<ExportDialog*>(modal)) {
        // After an accepted run the export dialog opens by itself; it has to be closed before
        // trigger() returns.
        exporting->reject();
      }
    });
    command->trigger();
    return seen;
  };

  // The selected clip alone is counted: 900 frames at 30 fps are 30 s, and the 600 frames beside
  // it are left out.
  Seen seen = look({900, 600}, true, false);
  EXPECT_EQ(seen.summary, QStringLiteral("From the selected clip, 30 s long."));
  EXPECT_EQ(speechWordsSetting(), QStringLiteral("Kadrelino"));  // Cancel writes nothing
  EXPECT_EQ(steps(*window), 0);

  // Without a selection everything counts: 3 x 600 frames are 1800, which is 60 s.
  seen = look({600, 600, 600}, false, false);
  EXPECT_EQ(seen.summary, QStringLiteral("From the 3 clips on the timeline, 60 s long."));
  // 2700 frames are exactly 90 s, where the dialog still proposes the whole length (0). The next
  // timeline has 2703 frames, 90.1 s, and the proposal becomes 30 s moments, so the limit itself
  // belongs to the whole length.
  seen = look({2700}, false, false);
  EXPECT_EQ(seen.lengthData, 0);
  seen = look({2703}, false, false);
  EXPECT_EQ(seen.lengthData, 30);

  // The states of the rows follow their choices; the captions need speech recognition (none here).
  seen = look({900}, false, true, [](QWidget* dialog) {
    auto* length = child<QComboBox>(dialog, "shortLength");
    auto* count = child<QComboBox>(dialog, "shortCount");
    auto* layout = child<QComboBox>(dialog, "shortLayout");
    auto* camera = child<QComboBox>(dialog, "shortCamera");
    auto* captions = child<QComboBox>(dialog, "shortCaptions");
    auto* keyWords = child<QCheckBox>(dialog, "shortKeyWords");
    auto* target = child<QComboBox>(dialog, "shortTarget");
    // The layout box is hidden because the format cards stand for it; it still holds the choice,
    // which is why other tests set the layout through it.
    EXPECT_FALSE(layout->isVisible());
    EXPECT_FALSE(captions->isVisible());
    EXPECT_FALSE(count->isEnabled());
    length->setCurrentIndex(1);
    EXPECT_TRUE(count->isEnabled());
    // A count chosen earlier must not keep the box enabled once the length is back at index 0.
    count->setCurrentIndex(2);
    length->setCurrentIndex(0);
    EXPECT_FALSE(count->isEnabled());
    EXPECT_TRUE(camera->isEnabled());
    const QList<QToolButton*> cards = dialog->findChildren<QToolButton*>(QStringLiteral("formatCard"));
    ASSERT_EQ(cards.size(), 3);
    // Cards and box follow each other: a click on a card moves the box, and setting the box below
    // checks the card. Layout 2, the facecam, turns the camera choice off, and going back turns it
    // on again.
    cards[2]->click();
    EXPECT_EQ(layout->currentIndex(), 2);
    EXPECT_FALSE(camera->isEnabled());
    layout->setCurrentIndex(0);
    EXPECT_TRUE(cards[0]->isChecked());
    EXPECT_TRUE(camera->isEnabled());
    // Without speech recognition "No captions" is the single entry, and with no captions there are
    // no key words to mark.
    ASSERT_EQ(captions->count(), 1);
    EXPECT_EQ(captions->itemText(0), QStringLiteral("No captions"));
    EXPECT_FALSE(keyWords->isEnabled());
    QStringList targets;
    for (int i = 0; i < target->count(); ++i) targets << target->itemText(i);
    EXPECT_EQ(targets, (QStringList{"YouTube Shorts", "TikTok", "Instagram Reels"}));
    EXPECT_EQ(target->currentData().toString(), QStringLiteral("shorts"));

    // The card pictures: 40 x 64, the frame's insides per layout and its outline.
    const auto picture = [&cards](int i) { return cards[i]->icon().pixmap(QSize(40, 64), 1.0).toImage(); };
    // The theme is indexed by role, so the expected colours follow the theme in force instead of
    // being written out here.
    const auto colour = [](int role) { return theme()[size_t(role)]; };
    const QImage follow = picture(0);
    EXPECT_EQ(follow.size(), QSize(40, 64));
    EXPECT_EQ(QColor(follow.pixel(20, 34)), colour(ThemeRole::videoClipEdge));
    EXPECT_EQ(QColor(follow.pixel(20, 10)), colour(ThemeRole::videoClip));
    const QImage facecam = picture(2);
    EXPECT_EQ(QColor(facecam.pixel(8, 4)), colour(ThemeRole::raised));
    // Rows 9 and 17 lie in the upper part of the card and row 40 below it, as in the real layout:
    // the facecam band on top and the game underneath.
    EXPECT_EQ(QColor(facecam.pixel(20, 9)), QColor(0xff, 0xc8, 0x4a));
    EXPECT_EQ(QColor(facecam.pixel(20, 17)), QColor(0xff, 0xc8, 0x4a));
    EXPECT_EQ(QColor(facecam.pixel(20, 40)), colour(ThemeRole::videoClipEdge));
    EXPECT_EQ(QColor(picture(1).pixel(4, 28)), colour(ThemeRole::lineStrong));
    saveShot(dialog, QStringLiteral("make-short-dialog-no-captions.png"));
  });
  EXPECT_EQ(speechWordsSetting(), QStringLiteral("GG, Steve"));  // accepting stores the words
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Make a Short"));
}

TEST_F(MakeAShort, CaptionLooksWhereSpeechRecognitionRuns) {
  InstalledFake installed;  // every processor feature
  placeVideos({300});
  ModalDriver driver([](QWidget* modal) {
    if (modal->objectName() != QStringLiteral("makeShortDialog") || !firstVisit(modal)) return;
    auto* captions = child<QComboBox>(modal, "shortCaptions");
    // One entry more than there are looks, because "No captions" comes first. That is also why the
    // first look is at index 1.
    EXPECT_EQ(captions->count(), int(captionLooks().size()) + 1);
    EXPECT_EQ(captions->currentData().toString(), QStringLiteral("pop"));
    const CaptionLook& first = captionLooks().front();
    EXPECT_EQ(captions->itemText(1), first.name + QStringLiteral("  \u00b7  ") + first.description);
    auto* keyWords = child<QCheckBox>(modal, "shortKeyWords");
    EXPECT_TRUE(keyWords->isEnabled());
    // Key words depend on a look being chosen: index 0 turns the box off. The look is then put
    // back for the picture.
    captions->setCurrentIndex(0);
    EXPECT_FALSE(keyWords->isEnabled());
    captions->setCurrentIndex(captions->findData(QStringLiteral("pop")));
    saveShot(modal, QStringLiteral("make-short-dialog.png"));
    qobject_cast<QDialog*>(modal)->reject();
  });
  window->action(QStringLiteral("timeline.makeShort"))->trigger();
}

TEST_F(MakeAShort, TheFacecamQuestion) {
  // The white box lies where the picker's region is expected: 26 / 1280 and 14 / 720 are both
  // about 0.02, and 320 / 1280 and 180 / 720 are both 0.25. The saved picture shows the two on top
  // of each other.
  const QString path = makeMedia(QStringLiteral("facecam.mp4"),
                                 {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("color=c=0x202020:s=1280x720:r=25:d=2"), QStringLiteral("-vf"),
                                  QStringLiteral("drawbox=x=26:y=14:w=320:h=180:color=white:t=fill"),
                                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast")});
  ASSERT_FALSE(path.isEmpty());
  Project project = document()->project();
  project.media.push_back(probedMedia(path, QStringLiteral("cam")));
  Clip clip = mediaClip(QStringLiteral("cam"), 0, 60);
  project.sequence.videoTracks[0].clips.push_back(clip);
  document()->replaceProject(project, QString());

  bool asked = false;
  ModalDriver driver([&](QWidget* modal) {
    if (modal->objectName() == QStringLiteral("makeShortDialog") && firstVisit(modal)) {
      // Layout 2 is the one that needs to know where the camera is, so its OK leads to a second
      // dialog before the run.
      child<QComboBox>(modal, "shortLayout")->setCurrentIndex(2);
      pressOk(modal);
    } else if (modal->objectName() == QStringLiteral("camRegionDialog") && firstVisit(modal)) {
      asked = true;
      EXPECT_EQ(modal->windowTitle(), QStringLiteral("Where is the facecam?"));
      // The picker has no meta-object of its own: found by name.
      auto* picker = dynamic_cast<CamRegionPicker*>(modal->findChild<QWidget*>(QStringLiteral("camRegionPicker")));
      ASSERT_NE(picker, nullptr);
      // The 1280 x 720 picture is shown at half size, while the region is kept in fractions of the
      // frame and so does not depend on the size shown.
      EXPECT_EQ(picker->size(), QSize(640, 360));
      EXPECT_EQ(picker->region(), QRectF(0.02, 0.02, 0.25, 0.25));
      saveShot(modal, QStringLiteral("make-short-facecam.png"));
      EXPECT_EQ(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Use this box"));
      pressOk(modal);
    } else if (auto* exporting = qobject_cast<ExportDialog*>(modal)) {
      exporting->reject();
    }
  });
  window->action(QStringLiteral("timeline.makeShort"))->trigger();
  EXPECT_TRUE(asked);
  // The box is stored when it is accepted, in the same fractions.
  EXPECT_EQ(QSettings().value(QStringLiteral("short/camRegion")).toRectF(), QRectF(0.02, 0.02, 0.25, 0.25));
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Make a Short"));
  EXPECT_EQ(document()->sequence().videoTracks.size(), 2u);  // the facecam band's track

  // An unreadable recording: the warning with the decoder's text, and no run.
  document()->undo();
  // 4096 equal bytes are no media file, so the decoder fails on opening it although the file
  // exists.
  QFile junk(scratchDir() + QStringLiteral("/junk.mp4"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, '\x5a'));
  junk.close();
  // Read again after the undo, so the project is the one from before the run with nothing but the
  // path changed.
  project = document()->project();
  project.media[0].path = junk.fileName();
  document()->replaceProject(project, QString());
  // Takes the place of the message box and keeps its headline and detail. The driver above is
  // still alive and answers the new dialog, which carries no visited mark yet.
  ScriptedPrompts prompts;
  window->action(QStringLiteral("timeline.makeShort"))->trigger();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("The recording could not be read"));
  EXPECT_FALSE(prompts.prompts()[0].detail.isEmpty());
  EXPECT_EQ(steps(*window), 0);
}

TEST_F(MakeAShort, AsItIsOverABlurredCopy) {
  placeVideos({300, 300});
  // Copies, not references: the run and the undo change the document's own sequence, and these are
  // compared with it afterwards.
  const Sequence before = document()->sequence();
  const ExportSettings exportBefore = document()->project().exportSettings;
  QString target;
  ModalDriver driver([&](QWidget* modal) {
    if (modal->objectName() == QStringLiteral("makeShortDialog") && firstVisit(modal)) {
      child<QComboBox>(modal, "shortLayout")->setCurrentIndex(1);
      pressOk(modal);
    } else if (auto* exporting = qobject_cast<ExportDialog*>(modal)) {
      // The target chosen in the first dialog has to arrive in the export dialog; "shorts" is its
      // default.
      target = exporting->targetId();
      exporting->reject();
    }
  });
  window->action(QStringLiteral("timeline.makeShort"))->trigger();
  EXPECT_EQ(target, QStringLiteral("shorts"));
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Make a Short"));
  const Sequence& after = document()->sequence();
  EXPECT_EQ(after.width, 1080);
  EXPECT_EQ(after.height, 1920);
  EXPECT_EQ(document()->project().exportSettings.width, 1080);
  EXPECT_EQ(document()->project().exportSettings.height, 1920);
  ASSERT_EQ(after.videoTracks[0].clips.size(), 2u);
  // The picture itself is neither moved nor scaled. What fills the tall frame is one blur_fill
  // effect per clip, and the count catches a second one being added.
  for (const Clip& clip : after.videoTracks[0].clips) {
    EXPECT_EQ(clip.transform.positionX, 0);
    EXPECT_EQ(clip.transform.positionY, 0);
    EXPECT_EQ(clip.transform.scaleX, 1);
    int blurs = 0;
    for (const EffectInstance& effect : clip.effects) blurs += effect.type == QStringLiteral("blur_fill") ? 1 : 0;
    EXPECT_EQ(blurs, 1);
  }
  // This message comes although the run made no captions: there are then no unsure words either.
  EXPECT_EQ(statusText(*window), QStringLiteral("No unsure words in the captions."));
  EXPECT_EQ(statusTimeMs(*window), 5000);
  document()->undo();
  // The one undo step covers the clips, the frame size and the export settings together.
  EXPECT_EQ(document()->sequence(), before);
  EXPECT_EQ(document()->project().exportSettings, exportBefore);
}

TEST_F(MakeAShort, AsItIsOnASelectionAndOnVerticalFootage) {
  const QStringList ids = placeVideos({300, 300, 300});
  Project project = document()->project();
  // In and out points, a marker and a subtitle track are put there to see which of them outlive a
  // run that keeps one clip.
  project.sequence.inPoint = 10;
  project.sequence.outPoint = 500;
  Marker marker;
  marker.id = QStringLiteral("m");
  marker.frame = 400;
  project.sequence.markers.push_back(marker);
  project.sequence.subtitleTracks.push_back(SubtitleTrack::makeNew());
  document()->replaceProject(project, QString());
  document()->setSelection({ids[1]});
  MakeShortOptions options;
  options.fromSelection = true;
  options.layout = 1;
  ASSERT_TRUE(window->runMakeShort(options));
  const Sequence& after = document()->sequence();
  ASSERT_EQ(after.videoTracks[0].clips.size(), 1u);
  EXPECT_EQ(after.videoTracks[0].clips[0].id, ids[1]);
  // The middle clip started at frame 300 and moves to 0 with its sound. The marker below stays at
  // 400, past the new end at 300: it is not moved along.
  EXPECT_EQ(after.videoTracks[0].clips[0].start, 0);
  ASSERT_EQ(after.audioTracks[0].clips.size(), 1u);  // its sound stays with it
  EXPECT_EQ(after.audioTracks[0].clips[0].start, 0);
  EXPECT_TRUE(after.subtitleTracks.empty());
  EXPECT_EQ(after.inPoint, -1);
  EXPECT_EQ(after.outPoint, -1);
  ASSERT_EQ(after.markers.size(), 1u);
  EXPECT_EQ(after.markers[0].frame, 400);
  EXPECT_EQ(steps(*window), 1);
  // The run leaves a clean state: nothing selected and the playhead at the start.
  EXPECT_TRUE(document()->selection().isEmpty());
  EXPECT_EQ(window->playback()->currentFrame, 0);
  EXPECT_EQ(statusText(*window), QStringLiteral("Your Short is on the timeline. Edit it as you like, or export it."));

  // Already 9:16 with vertical footage: the reframe has nothing to change, the keep-only work stays.
  const QStringList tall = placeVideos({300, 300}, 1080, 1920);
  // `options` still has fromSelection set, so the run keeps one of the two clips and has something
  // to undo even though the reframe changes nothing.
  document()->setSelection({tall[0]});
  options.layout = 0;
  ASSERT_TRUE(window->runMakeShort(options));
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Make a Short"));
  EXPECT_EQ(document()->sequence().videoTracks[0].clips.size(), 1u);
}

TEST_F(MakeAShort, TheFacecamLayout) {
  placeVideos({300});
  MakeShortOptions options;
  options.layout = 2;
  // The bottom right corner, from 0.7 to 1.0 each way. Its middle is at 0.85, which is 0.35 away
  // from the middle of the picture.
  options.camRegion = QRectF(0.7, 0.7, 0.3, 0.3);
  ASSERT_TRUE(window->runMakeShort(options));
  const Sequence& after = document()->sequence();
  ASSERT_EQ(after.videoTracks.size(), 2u);
  ASSERT_EQ(after.videoTracks[1].clips.size(), 1u);
  const Clip& copy = after.videoTracks[1].clips[0];
  // Fitted to the width, 1920 x 1080 becomes 1080 x 607.5 and the region 324 wide; 1080 / 324 is
  // the scale 3.333. The region's middle is then 0.35 x 1080 x 3.333 = 1260 right of centre, so
  // the copy moves by -1260.
  EXPECT_NEAR(copy.transform.positionX, -1260, 1e-6);
  // The scaled region is a band 607.5 high at the top, with its middle 656.25 above the frame's.
  // The region itself lies 0.35 x 607.5 x 3.333 = 708.75 below the copy's middle, and -656.25 -
  // 708.75 is -1365.
  EXPECT_NEAR(copy.transform.positionY, -1365, 1e-6);
  EXPECT_NEAR(copy.transform.scaleX, 3.333, 1e-3);
  const EffectInstance* crop = copy.findEffectOfType(QStringLiteral("crop"));
  ASSERT_NE(crop, nullptr);
  EXPECT_NEAR(crop->params.at(QStringLiteral("left")), 0.7, 1e-9);
  EXPECT_NEAR(crop->params.at(QStringLiteral("top")), 0.7, 1e-9);
  const Clip& game = after.videoTracks[0].clips[0];
  // The game gets the 1920 - 607.5 = 1312.5 below the band, and 1312.5 / 607.5 is 2.1605. The
  // middle of that space is at 607.5 + 656.25 = 1263.75, which is 303.75 below the frame's middle
  // at 960.
  EXPECT_NEAR(game.transform.scaleX, 2.1605, 1e-4);
  EXPECT_DOUBLE_EQ(game.transform.positionX, 0);
  EXPECT_DOUBLE_EQ(game.transform.positionY, 303.75);
  EXPECT_EQ(steps(*window), 1);
}

TEST_F(MakeAShort, FiveShortsOfTheBestMomentsWithCaptionsAndTheirQueue) {
  InstalledFake installed;  // the caption looks need speech recognition; every item has a transcript
  QSettings().setValue(QStringLiteral("folders/exports"), QString(scratchDir() + QStringLiteral("/short-queue")));
  placeBursts(2);
  QStringList rows;
  bool firstTicked = false;
  qint64 seekedTo = -1;
  ModalDriver driver([&](QWidget* modal) {
    if (modal->objectName() == QStringLiteral("makeShortDialog") && firstVisit(modal)) {
      // The length and count are set by value, so this asks for five moments of 15 s; the captions
      // stay at the look the dialog proposes.
      chooseBlurredBestMoments(modal, 5);
      EXPECT_EQ(child<QComboBox>(modal, "shortCaptions")->currentData().toString(), QStringLiteral("pop"));
      pressOk(modal);
    } else if (modal->objectName() == QStringLiteral("captionCheckDialog")) {
      // Not tied to a first visit: the check of unsure words is turned away at whatever tick it is
      // on top.
      qobject_cast<QDialog*>(modal)->reject();
    } else if (modal->objectName() == QStringLiteral("shortsReview") && firstVisit(modal)) {
      EXPECT_EQ(modal->windowTitle(), QStringLiteral("Your Shorts"));
      auto* list = child<QListWidget>(modal, "shortsList");
      for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
      firstTicked = list->count() > 0 && list->item(0)->checkState() == Qt::Checked;
      // Choosing a row moves the playhead, and the position is read at once, before the dialog
      // closes. Row 2 is Short 3.
      list->setCurrentRow(2);
      seekedTo = window->playback()->currentFrame;
      // Rows 1 and 3 are Shorts 2 and 4. All rows start ticked, so the others have to be cleared.
      for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(i == 1 || i == 3 ? Qt::Checked : Qt::Unchecked);
      saveShot(modal, QStringLiteral("make-short-review.png"));
      pressOk(modal);
    }
  });
  window->action(QStringLiteral("timeline.makeShort"))->trigger();

  const std::vector<MadeShort>& shorts = window->madeShorts();
  ASSERT_EQ(shorts.size(), 5u);
  const Sequence& after = document()->sequence();
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Make a Short"));
  ASSERT_EQ(after.videoTracks[0].clips.size(), 5u);
  qint64 at = 0;
  // The shorts stand end to end with no gaps: each clip starts where the last one ended, and its
  // span in madeShorts() and its marker agree with it. Shorts are numbered from 1 and the vectors
  // from 0.
  for (size_t i = 0; i < 5; ++i) {
    const Clip& clip = after.videoTracks[0].clips[i];
    EXPECT_EQ(clip.start, at);
    EXPECT_EQ(shorts[i].start, clip.start);
    EXPECT_EQ(shorts[i].end, clip.start + clip.duration);
    at = clip.start + clip.duration;
    ASSERT_EQ(after.markers.size(), 5u);
    EXPECT_EQ(after.markers[i].name, QStringLiteral("Short %1").arg(i + 1));
    EXPECT_EQ(after.markers[i].frame, clip.start);
    EXPECT_EQ(after.markers[i].color, QStringLiteral("#e0a33a"));
  }
  ASSERT_EQ(after.subtitleTracks.size(), 1u);
  const SubtitleTrack& captions = after.subtitleTracks[0];
  EXPECT_EQ(captions.name, QStringLiteral("Captions (en)"));
  EXPECT_EQ(captions.language, QStringLiteral("en"));
  EXPECT_EQ(captions.style, captionLookStyle(QStringLiteral("pop"), 1920, true));
  EXPECT_FALSE(captions.items.empty());
  // A caption has to lie within one short from start to end. One that ran over a cut would show
  // words of one moment over the next.
  for (const SubtitleItem& item : captions.items) {
    bool inside = false;
    for (const MadeShort& made : shorts) inside = inside || (item.start >= made.start && item.end <= made.end);
    EXPECT_TRUE(inside) << item.text.toStdString() << " " << item.start << ".." << item.end;
  }

  // The review list: one ticked row per short, the playhead on the chosen one.
  ASSERT_EQ(rows.size(), 5);
  EXPECT_TRUE(firstTicked);
  EXPECT_EQ(seekedTo, shorts[2].start);
  for (int i = 0; i < 5; ++i) {
    // The expected text is made by the same function from the final spans; the two checks below
    // look at its form without relying on that function.
    const QString expected = shortReviewRowText(i + 1, shorts[size_t(i)], after.frameRate);
    EXPECT_EQ(rows[i], expected);
    // The engine moves a moment's ends to where speech pauses, so a short may run past 15 s.
    EXPECT_TRUE(rows[i].startsWith(QStringLiteral("Short %1, ").arg(i + 1))) << rows[i].toStdString();
    EXPECT_TRUE(rows[i].contains(QStringLiteral(" s: \"w"))) << rows[i].toStdString();
  }
  // Shorts 2 and 4 queued over their spans, into the exports folder.
  const std::vector<ExportJob>& jobs = window->exportQueue()->jobs();
  ASSERT_EQ(jobs.size(), 2u);
  const QString folder = QDir::cleanPath(folderSetting(FolderKind::Exports));
  for (int k = 0; k < 2; ++k) {
    // k = 0 is Short 2 and k = 1 is Short 4, in the order of the list. The spans are found at n -
    // 1.
    const int n = k == 0 ? 2 : 4;
    const ExportJob& job = jobs[size_t(k)];
    EXPECT_EQ(job.name, QStringLiteral("Short %1").arg(n));
    EXPECT_TRUE(job.settings.useInOutRange);
    // Every job has a project of its own with its in and out points on one short, so several
    // shorts of one timeline can wait in the queue together.
    EXPECT_EQ(job.project->sequence.inPoint, shorts[size_t(n - 1)].start);
    EXPECT_EQ(job.project->sequence.outPoint, shorts[size_t(n - 1)].end);
    const QFileInfo file(job.settings.outputPath);
    EXPECT_EQ(QDir::cleanPath(file.absolutePath()), folder);
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(" - Short %1.mp4").arg(n))) << file.fileName().toStdString();
  }
  EXPECT_EQ(statusText(*window), QStringLiteral("Export queued. You can keep editing."));
  EXPECT_EQ(statusTimeMs(*window), 5000);
  auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dock.exports"));
  ASSERT_NE(dock, nullptr);
  // Asked relative to the window, because the window itself is never shown in this test.
  EXPECT_TRUE(dock->isVisibleTo(window.get()));

  // A second queue of Short 2 numbers its file past the unfinished job's.
  window->queueShortExports({1}, QStringLiteral("shorts"));
  // The {1} is an index from 0 and so means Short 2. `jobs` refers to the queue's own list, so it
  // shows the added job without being fetched again.
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_TRUE(jobs[2].settings.outputPath.endsWith(QStringLiteral(" - Short 2 2.mp4"))) << jobs[2].settings.outputPath.toStdString();
  // Nothing ticked: the dock, no message. An unknown target: nothing.
  window->statusBar()->clearMessage();
  window->queueShortExports({}, QStringLiteral("shorts"));
  // The status bar was cleared just before, so any message at all would show up here.
  EXPECT_TRUE(statusText(*window).isEmpty());
  window->queueShortExports({0}, QStringLiteral("nowhere"));
  EXPECT_EQ(jobs.size(), 3u);

  // One undo brings the whole timeline back.
  document()->undo();
  EXPECT_EQ(document()->sequence().width, 1920);
  // Two rounds of three burst clips, as placeBursts(2) laid them.
  EXPECT_EQ(document()->sequence().videoTracks[0].clips.size(), 6u);
  EXPECT_TRUE(document()->sequence().markers.empty());
}

TEST_F(MakeAShort, ShortsGoToTheProjectsExportsFolderUnderFreeNames) {
  placeBursts();
  ASSERT_TRUE(window->runMakeShort(bestMoments(15, 3)));
  // Two is enough, although three were asked for: the export calls below use the indexes 0 and 1.
  ASSERT_GE(window->madeShorts().size(), 2u);
  EXPECT_EQ(statusText(*window), QStringLiteral("%1 Shorts are on the timeline, one after the other, each at its marker.")
                                     .arg(window->madeShorts().size()));
  // The review list closed queues nothing.
  ModalDriver closer([](QWidget* modal) {
    // Closing the list by reject() has to leave the queue empty although its rows start ticked.
    if (modal->objectName() == QStringLiteral("shortsReview")) qobject_cast<QDialog*>(modal)->reject();
  });
  window->reviewShorts(QStringLiteral("shorts"));
  EXPECT_TRUE(window->exportQueue()->jobs().empty());
  const QString projectFolder = scratchDir() + QStringLiteral("/short-project");
  QDir(projectFolder).removeRecursively();
  ASSERT_TRUE(document()->save(projectFolder));
  // The default file lies in neither exports folder: the project's "exports" is made and used.
  ExportSettings elsewhere = document()->project().exportSettings;
  // The file name of the default path gives the shorts their first part, "Game"; its folder is not
  // used.
  elsewhere.outputPath = scratchDir() + QStringLiteral("/somewhere/else/Game.mp4");
  document()->setExportSettings(elsewhere);
  const QString exports = QDir(projectFolder).filePath(QStringLiteral("exports"));
  // Removed so that the later check proves that queueing creates the folder, even when an earlier
  // test run left one behind.
  QDir(exports).removeRecursively();
  window->queueShortExports({0}, QStringLiteral("tiktok"));
  const std::vector<ExportJob>& jobs = window->exportQueue()->jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(QDir::cleanPath(jobs[0].settings.outputPath), QDir::cleanPath(QDir(exports).filePath(QStringLiteral("Game - Short 1.mp4"))));
  EXPECT_TRUE(QFileInfo(exports).isDir());
  // Taken off the queue so that its name is free again. What the next step meets is then the file
  // on disk and not an unfinished job.
  ASSERT_TRUE(window->exportQueue()->remove(jobs[0].id));

  // A file of an earlier run is never replaced: the short takes the next free name.
  QFile existing(QDir(exports).filePath(QStringLiteral("Game - Short 1.mp4")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  window->queueShortExports({0, 1}, QStringLiteral("tiktok"));
  ASSERT_EQ(jobs.size(), 2u);
  // The number goes after the whole name, so the second file of Short 1 is "Short 1 2". Short 2
  // meets no file and keeps its plain name.
  EXPECT_EQ(QDir::cleanPath(jobs[0].settings.outputPath), QDir::cleanPath(QDir(exports).filePath(QStringLiteral("Game - Short 1 2.mp4"))));
  EXPECT_EQ(QDir::cleanPath(jobs[1].settings.outputPath), QDir::cleanPath(QDir(exports).filePath(QStringLiteral("Game - Short 2.mp4"))));
  EXPECT_TRUE(jobs[0].place.keepExistingFiles);
}

// Through the menu: one short of best moments, and five asked of one clip where only one fits; both
// end in the export dialog, never in the review list.
TEST_F(MakeAShort, OneShortOfTheBestMoments) {
  const struct {
    int count;
    bool selectFirst;
    bool marked;
  } cases[] = {{1, false, false}, {5, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    placeBursts();
    // One burst clip is about 20 s long and a moment 15 s, so a second moment does not fit and
    // five asked for become one.
    if (c.selectFirst) document()->setSelection({document()->sequence().videoTracks[0].clips[0].id});
    QString target;
    bool reviewed = false;
    ModalDriver driver([&](QWidget* modal) {
      if (modal->objectName() == QStringLiteral("makeShortDialog") && firstVisit(modal)) {
        chooseBlurredBestMoments(modal, c.count);
        pressOk(modal);
      } else if (auto* exporting = qobject_cast<ExportDialog*>(modal)) {
        target = exporting->targetId();
        exporting->reject();
      } else if (modal->objectName() == QStringLiteral("shortsReview")) {
        // The list is noted and closed rather than left open, so a wrong turn fails the check
        // below instead of waiting for the driver to give up.
        reviewed = true;
        qobject_cast<QDialog*>(modal)->reject();
      }
    });
    window->action(QStringLiteral("timeline.makeShort"))->trigger();
    EXPECT_EQ(target, QStringLiteral("shorts"));
    EXPECT_FALSE(reviewed);
    const Sequence& after = document()->sequence();
    ASSERT_EQ(after.videoTracks[0].clips.size(), 1u);
    EXPECT_EQ(after.videoTracks[0].clips[0].start, 0);
    EXPECT_EQ(steps(*window), 1);
    // What was asked for decides the shape, not what came out. Five asked and one found gives a
    // marker and one entry in madeShorts(); one asked for gives a single compound clip with
    // neither.
    if (c.marked) {
      ASSERT_EQ(after.markers.size(), 1u);
      EXPECT_EQ(after.markers[0].name, QStringLiteral("Short 1"));
      EXPECT_EQ(window->madeShorts().size(), 1u);
    } else {
      EXPECT_EQ(after.videoTracks[0].clips[0].kind, ClipKind::Compound);
      EXPECT_TRUE(after.markers.empty());
      EXPECT_TRUE(window->madeShorts().empty());
    }
  }
}

// Captions asked for, no words and no speech model: the captions dialog is offered; when it makes
// nothing the run still stands and says so.
TEST_F(MakeAShort, WithoutWordsOrAModelTheCaptionsDialogIsOffered) {
  placeVideos({300});
  bool offered = false;
  ModalDriver driver([&](QWidget* modal) {
    // Turned away without making captions, which is the case where the run must still count as
    // done.
    if (auto* captions = qobject_cast<AutoCaptionsDialog*>(modal)) {
      offered = true;
      captions->reject();
    }
  });
  MakeShortOptions options;
  options.layout = 1;
  options.captionLook = QStringLiteral("pop");
  ASSERT_TRUE(window->runMakeShort(options));
  EXPECT_TRUE(offered);
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(statusText(*window), QStringLiteral("Your Short is on the timeline. Edit it as you like, or export it. No "
                                                "captions were made: no speech was found."));
}

TEST_F(MakeAShort, HighlightsThatFindNothingRollEverythingBack) {
  // 30 frames are one second, far less than the 15 s asked for, and the path set below leads to no
  // file.
  placeVideos({30});
  Project project = document()->project();
  project.media[0].path = scratchDir() + QStringLiteral("/not-there.mp4");  // nothing to measure
  document()->replaceProject(project, QString());
  const Sequence before = document()->sequence();
  EXPECT_FALSE(window->runMakeShort(bestMoments(15, 3)));
  EXPECT_EQ(statusText(*window), QStringLiteral("No highlights found: the clips are too short or too even."));
  // The whole sequence is compared, so a half-built timeline would be noticed, and the step count
  // shows that no undo step was left for the failed run.
  EXPECT_EQ(document()->sequence(), before);
  EXPECT_EQ(steps(*window), 0);
}

TEST_F(MakeAShort, TranscriptionCaptionsAndItsCancel) {
  InstalledFake installed;
  InstalledTestModel model;
  installed.fake->language = QStringLiteral("en");
  // The words cover 9.0 s of a 10 s recording, so they all lie within the media.
  installed.fake->words = spokenWords(9.0, QStringLiteral("said"));
  const QString speech = makeMedia(QStringLiteral("short-speech.mp4"),
                                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc2=s=320x180:r=30:d=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                    QStringLiteral("-i"), QStringLiteral("sine=f=300:d=10"), QStringLiteral("-pix_fmt"),
                                    QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                    QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-shortest")});
  ASSERT_FALSE(speech.isEmpty());
  Project project = document()->project();
  // Two items over the same file: "said" has no transcript, while "known" is marked below as
  // having one by its language alone.
  for (const char* id : {"said", "known"}) {
    project.media.push_back(probedMedia(speech, QString::fromLatin1(id)));
    ASSERT_FALSE(ops::placeMedia(project.sequence, project.media.back(), project.sequence.duration(), 0, 0, nullptr).isEmpty());
  }
  project.media.back().language = QStringLiteral("de");  // has its transcript already: not again
  document()->replaceProject(project, QString());

  int range = -1;
  int highest = 0;
  ModalDriver driver([&](QWidget* modal) {
    if (auto* progress = qobject_cast<QProgressDialog*>(modal); progress && progress->objectName() == QStringLiteral("makeShortProgress")) {
      // The dialog is matched by name and its value read at every tick, to keep the highest one
      // seen.
      range = progress->maximum();
      highest = std::max(highest, progress->value());
    } else if (auto* exporting = qobject_cast<ExportDialog*>(modal)) {
      exporting->reject();
    } else if (modal->objectName() == QStringLiteral("captionCheckDialog")) {
      qobject_cast<QDialog*>(modal)->reject();
    }
  });
  MakeShortOptions options;
  options.layout = 1;
  options.captionLook = QStringLiteral("pop");
  ASSERT_TRUE(window->runMakeShort(options));
  // One call for two items: the recogniser ran for "said" alone.
  EXPECT_EQ(installed.fake->calls.load(), 1);
  EXPECT_EQ(range, 1000);
  // By default QProgressDialog resets itself and closes on reaching its maximum, so the value must
  // stay below 1000 while the run goes on.
  EXPECT_LE(highest, 999);
  const QStringList texts = document()->history().texts();
  // The transcript is an undo step of its own before the short. Undoing the short therefore keeps
  // the recognised words, and the next run need not listen again.
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Transcribe"), QStringLiteral("Make a Short")}));
  ASSERT_EQ(document()->sequence().subtitleTracks.size(), 1u);
  EXPECT_EQ(document()->sequence().subtitleTracks[0].name, QStringLiteral("Captions (en)"));
  document()->undo();
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Transcribe"));
  EXPECT_EQ(document()->project().findMedia(QStringLiteral("said"))->language, QStringLiteral("en"));
  EXPECT_TRUE(document()->sequence().subtitleTracks.empty());

  // A failing recogniser: the run goes on, and says that no captions were made.
  document()->undo();
  // The undo before this took the transcript away as well, so the recogniser is needed again and
  // its error is reached.
  installed.fake->error = QStringLiteral("The model said no.");
  ASSERT_TRUE(window->runMakeShort(options));
  EXPECT_TRUE(document()->sequence().subtitleTracks.empty());
  EXPECT_EQ(statusText(*window), QStringLiteral("Your Short is on the timeline. Edit it as you like, or export it. No "
                                                "captions were made: The model said no."));

  // A cancel while recognition waits on the flag: nothing on the timeline changes.
  document()->undo();
  // Taken after the failed run was undone, so it is the plain timeline without a transcript, and
  // recognition has to start once more.
  const Sequence before = document()->sequence();
  const int stepsBefore = steps(*window);
  installed.fake->error.clear();
  // The fake now stays in its call until it is cancelled, which gives the second driver time to
  // find the progress dialog. The first driver is still alive too but only reads its value.
  installed.fake->waitForCancel = true;
  ModalDriver canceller([](QWidget* modal) {
    if (auto* progress = qobject_cast<QProgressDialog*>(modal); progress && progress->objectName() == QStringLiteral("makeShortProgress"))
      progress->cancel();
  });
  EXPECT_FALSE(window->runMakeShort(options));
  EXPECT_EQ(statusText(*window), QStringLiteral("Make a Short cancelled; the timeline was not changed."));
  EXPECT_EQ(document()->sequence(), before);
  EXPECT_EQ(steps(*window), stepsBefore);
}

// The whole road in the real window under X: the dialog, three shorts of best moments with captions,
// the review list queueing them all, and the first one exported to a file ffprobe reads.
TEST_F(MakeAShort, EndToEndFromTheMenuToAnExportedShort) {
  InstalledFake installed;
  applyTheme(qApp);  // the program's own look, for the pictures
  placeBursts();
  window->resize(1280, 800);
  window->show();
  // A real, exposed window is needed for the saved pictures; the other tests of this fixture work
  // on a hidden one.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QString exportsFolder = scratchDir() + QStringLiteral("/short-exports");
  // Emptied beforehand, or a file of an earlier run would make this one "Short 1 2" and the name
  // check would fail.
  QDir(exportsFolder).removeRecursively();
  QSettings().setValue(QStringLiteral("folders/exports"), exportsFolder);
  ModalDriver driver([&](QWidget* modal) {
    if (modal->objectName() == QStringLiteral("makeShortDialog") && firstVisit(modal)) {
      chooseBlurredBestMoments(modal, 3);
      auto* target = child<QComboBox>(modal, "shortTarget");
      target->setCurrentIndex(target->findData(QStringLiteral("shorts")));
      saveShot(modal, QStringLiteral("make-short-dialog-xvfb.png"));
      pressOk(modal);
    } else if (modal->objectName() == QStringLiteral("shortsReview") && firstVisit(modal)) {
      saveShot(modal, QStringLiteral("make-short-review-xvfb.png"));
      // Pressed without touching the rows: all of them start ticked, so all three shorts are
      // queued.
      pressOk(modal);
    } else if (modal->objectName() == QStringLiteral("captionCheckDialog")) {
      qobject_cast<QDialog*>(modal)->reject();
    }
  });
  window->action(QStringLiteral("timeline.makeShort"))->trigger();
  const std::vector<MadeShort> shorts = window->madeShorts();
  ASSERT_EQ(shorts.size(), 3u);
  ExportQueue* queue = window->exportQueue();
  ASSERT_EQ(queue->jobs().size(), 3u);
  // Only the first is exported here; the others are taken off the queue.
  queue->remove(queue->jobs()[2].id);
  // Removed from the back, so that index 1 still means the second job after the third one has
  // gone.
  queue->remove(queue->jobs()[1].id);
  // The fixture paused the queue; from here on the one remaining job is really rendered.
  queue->setPaused(false);
  ASSERT_TRUE(queue->waitUntilIdle(240000));
  const ExportJob& job = queue->jobs()[0];
  ASSERT_EQ(job.state, ExportJobState::Done) << job.result.message.toStdString();
  const QString file = job.filePath();
  EXPECT_TRUE(file.endsWith(QStringLiteral(" - Short 1.mp4"))) << file.toStdString();
  QProcess probe;
  // Prints plain key=value lines without section headers. The duration is asked of the format
  // alone, so it appears once and the search below cannot take a stream's.
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type,width,height:format=duration",
                                          "-of", "default=nw=1", file});
  ASSERT_TRUE(probe.waitForFinished(30000));
  const QString out = QString::fromUtf8(probe.readAllStandardOutput());
  EXPECT_EQ(out.count(QStringLiteral("codec_type=video")), 1) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("codec_type=audio")), 1);
  EXPECT_TRUE(out.contains(QStringLiteral("width=1080")));
  EXPECT_TRUE(out.contains(QStringLiteral("height=1920")));
  // Cuts out what stands between "duration=" and the end of that line.
  const double seconds = out.section(QStringLiteral("duration="), 1).section(QLatin1Char('\n'), 0, 0).toDouble();
  const double expected = double(shorts[0].end - shorts[0].start) / 25.0;
  // The spans are in frames at 25 fps, the rate placeBursts sets. One frame (0.04 s) plus 0.03 s
  // is allowed, as the sound need not end exactly on a frame.
  EXPECT_NEAR(seconds, expected, 1.0 / 25.0 + 0.03);
}

}  // namespace
}  // namespace kd
