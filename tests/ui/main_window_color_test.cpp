// Automatic colour in the real window: the Colour menu under Timeline, Auto Enhance and Match Color
// on clips made by the ffmpeg tool with their effect on the rendered frames, the reference dialog,
// Remove Auto Color, locked tracks, and the inspector, effect stack, drop and add-at-the-playhead
// routes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "app/built_in_parts.h"
#include "main_window_commands_support.h"
#include "support/qstring_printer.h"
#include "model/time_base.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "smart/color/color_media.h"
#include "smart/smart_media.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/library/effects_browser.h"
#include "ui/timeline/timeline_view.h"

namespace kd {
namespace {

using namespace kd::test;

// Each test lays probed clips out on a fresh project, selects some of them, triggers a command and
// then reads the undo history, the logged status texts, the clips' effects and, in some tests,
// rendered pixels. The fixture owns the window, the media and the message log; place() has to come
// before any selection because it swaps the whole project and empties the log. Modal dialogs are
// answered from zero-delay timers that must be queued before the trigger, since the trigger does
// not return until the dialog closes. The comma expression here installs the built-in parts during
// static initialisation and then yields true.
const bool kPartsInstalled = (installBuiltInParts(), true);

// Compared as a whole string, so any rewording in the window has to be repeated here.
const QString kEnhanced =
    QStringLiteral("Enhanced. Fine-tune Amount and the other sliders of Auto Color on the Effects page.");

// Renders one timeline frame with its own decoder pool and context, so a picture taken after an
// edit shares no render state with the one taken before it. The frame counts from the start of the
// sequence: 70 is 20 frames into a clip that starts at 50.
QImage rendered(const Project& project, qint64 frame, QSize size = QSize(320, 180)) {
  // The context keeps a pointer to the pool, so the pool is declared first and therefore destroyed
  // last.
  DecoderPool pool(12, 16);
  RenderContext context(&pool);
  QImage image = renderFrame(context, project, frame, size, 1, nullptr, RenderOptions());
  // Warm-up work finishes here, while the pool and the context both still exist.
  context.waitForWarmUp();
  // One fixed pixel format makes the channel sums of different renders comparable.
  return image.convertToFormat(QImage::Format_RGB32);
}

// Mean red, green and blue over the columns [from, to) of the picture's width.
std::array<double, 3> meanColour(const QImage& image, double from, double to) {
  // Both column bounds are cut down to whole pixels: 0.3 to 0.5 of a 320 pixel wide picture
  // averages columns 96 to 159, over the full height.
  std::array<double, 3> sum{};
  double count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = int(from * image.width()); x < int(to * image.width()); ++x) {
      const QRgb p = image.pixel(x, y);
      sum[0] += qRed(p);
      sum[1] += qGreen(p);
      sum[2] += qBlue(p);
      count += 1;
    }
  // An empty column range leaves the count at 0; dividing by at least 1 then gives black instead
  // of not-a-number.
  for (double& s : sum) s /= std::max(1.0, count);
  return sum;
}

// The luma levels at 0.5 % and 99.5 % of the pixels.
double lumaSpread(const QImage& image) {
  // The picture needs at least one pixel, because the percentiles are read by index from this
  // list.
  std::vector<double> lumas;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // The weights are the Rec. 709 luma weights, applied directly to the stored 8-bit values
      // without linearising them.
      lumas.push_back(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p));
    }
  std::sort(lumas.begin(), lumas.end());
  // Leaving out half a percent at either end keeps a few stray pixels from deciding the range. For
  // 320 x 180 there are 57600 values, so this is entry 57312 minus entry 288 of the sorted list.
  return lumas[size_t(double(lumas.size()) * 0.995)] - lumas[size_t(double(lumas.size()) * 0.005)];
}

// Null means the clip carries no automatic colour, which is how the tests recognise a clip that
// was skipped or cleaned up. Tests ask again after a command instead of keeping the pointer across
// an edit.
const EffectInstance* autoColorOf(const Clip& clip) { return clip.findEffectOfType(QStringLiteral("auto_color")); }

// Fixture with a shown window and four probed sources whose ids are ramp, cast, dull and other. It
// adds helpers to build a timeline, reach the menu entries and list the undo steps.
class ColorCommands : public WindowTest {
 protected:
  // The base setup runs before the window is built. The media is probed once per test and kept in
  // a member, so a test can add its own source before it calls place().
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(kPartsInstalled);
    window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
    // A fatal assertion in SetUp makes gtest skip the test body, so no test runs on clips that
    // could not be made.
    ASSERT_FALSE(greyRampMp4().isEmpty());
    ASSERT_FALSE(castMp4().isEmpty());
    ASSERT_FALSE(dullMp4().isEmpty());
    ASSERT_FALSE(otherShotMp4().isEmpty());
    // These ids are what clipOf() takes, and it copies them into the clip names, so they also
    // appear in the dialog and in the status texts.
    media = {probedMedia(greyRampMp4(), QStringLiteral("ramp")), probedMedia(castMp4(), QStringLiteral("cast")),
             probedMedia(dullMp4(), QStringLiteral("dull")), probedMedia(otherShotMp4(), QStringLiteral("other"))};
    // Every change of the status text (an equal text shown again is no change).
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, [this](const QString& text) {
      // Clearing the status bar also arrives as a change, with an empty text; leaving it out means
      // clearMessage() adds nothing to the log.
      if (!text.isEmpty()) messages.append(text);
    });
  }
  // The window has to go while the fixture is still whole. Members are destroyed in reverse order,
  // so without this the message log would be gone before the status bar whose signal writes to it.
  void TearDown() override { window.reset(); }

  ProjectDocument* document() { return window->document(); }

  // Clips on the tracks of a 640 x 360 project at 25 fps, put in place without an undo step.
  void place(const std::vector<Placed>& clips) {
    Project project;
    project.sequence.width = 640;
    project.sequence.height = 360;
    project.sequence.frameRate = {25, 1};
    project.sequence.addTrack(TrackKind::Video);
    project.sequence.addTrack(TrackKind::Audio);
    // The project receives a copy of the media list, so a source added to the fixture later than
    // this is unknown to the project.
    project.media = media;
    for (const Placed& placed : clips) {
      // Kind 0 means video, anything else audio, and the loop below adds tracks until the index
      // exists: {0, 2, clip} on a new project grows it from V1 to V3. The reference is to the
      // track list itself, so it stays valid while the list grows.
      std::vector<Track>& tracks = placed.kind == 0 ? project.sequence.videoTracks : project.sequence.audioTracks;
      while (int(tracks.size()) <= placed.track) project.sequence.addTrack(placed.kind);
      // Clips are appended as listed, without sorting, so callers give the clips of a track in
      // order of their start.
      tracks[size_t(placed.track)].clips.push_back(placed.clip);
    }
    document()->replaceProject(project, QString());
    // Whatever the status bar said about the project change is dropped, so the log starts with the
    // command under test.
    messages.clear();
  }
  // The default of 50 frames is two seconds at the 25 fps set by place(), which lets clips at 0,
  // 50, 100 and 150 sit end to end on one track.
  Clip clipOf(const QString& mediaId, qint64 start, qint64 duration = 50) {
    Clip clip = mediaClip(mediaId, start, duration);
    clip.name = mediaId;
    return clip;
  }
  // Locks by index from 0, so lock(1) locks V2. It changes a copy of the project and puts that in
  // as a replacement, which adds no undo step; the tests therefore lock first and select
  // afterwards.
  void lock(int videoTrack) {
    Project project = document()->project();
    project.sequence.videoTracks[size_t(videoTrack)].locked = true;
    document()->replaceProject(project, QString());
  }
  // Finds a command by walking the real menus down from Timeline, so an action that exists but is
  // not listed under Colour gives null. Titles are compared with their mnemonic ampersands
  // included.
  QAction* colourAction(const char* id) {
    QMenu* colour = nullptr;
    for (const QMenu* timeline : window->findChildren<QMenu*>())
      if (timeline->title() == QStringLiteral("&Timeline"))
        for (QAction* entry : timeline->actions())
          if (entry->menu() && entry->text() == QStringLiteral("Colo&r")) colour = entry->menu();
    if (!colour) return nullptr;
    // The command id is stored as the action's object name, so the lookup does not depend on the
    // visible text.
    for (QAction* entry : colour->actions())
      if (entry->objectName() == QLatin1String(id)) return entry;
    return nullptr;
  }
  // Lists the step names from oldest to newest by undoing everything and then redoing it. The
  // document ends in the state it started from, but it passes through the earlier states, so clips
  // are looked up again afterwards.
  QStringList undoLabels() {
    QStringList labels;
    // The count is taken up front because the index moves with every undo.
    const int steps = document()->history().index();
    for (int i = 0; i < steps; ++i) {
      // The text names the step that the next undo would take back, so it has to be read before
      // that undo.
      labels.prepend(document()->history().undoText());
      document()->undo();
    }
    for (int i = 0; i < steps; ++i) document()->redo();
    return labels;
  }
  // The id must belong to a clip in the sequence, as the result is dereferenced unchecked. The
  // reference points into the current document, so take it after the command, not before.
  const Clip& clip(const QString& id) { return *document()->sequence().findClip(id); }

  std::unique_ptr<MainWindow> window;
  std::vector<MediaItem> media;
  // The non-empty status texts in the order they appeared since the last clear; tests clear it to
  // look at one command alone.
  QStringList messages;
};

TEST_F(ColorCommands, TheColourMenuUnderTimeline) {
  QMenu* colour = window->colorMenu();
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->title(), QStringLiteral("Colo&r"));
  EXPECT_FALSE(colour->icon().isNull());
  struct Row {
    const char* id;
    const char* text;
    const char* tip;
  };
  const Row rows[] = {
      {"clip.autoEnhance", "&Auto Enhance", "Fixes exposure, white balance, contrast and dull colour of the selected clips"},
      {"clip.matchColor", "&Match Color To...", "Makes the selected clips look like another clip"},
      {"clip.removeAutoColor", "Remove Auto Color", "Removes Auto Enhance / Match Color from the selected clips"},
  };
  // An exact count, so a new entry in the menu fails here until it gets its own row in the table
  // above.
  ASSERT_EQ(colour->actions().size(), 3);
  for (int i = 0; i < 3; ++i) {
    QAction* action = colourAction(rows[i].id);
    ASSERT_NE(action, nullptr) << rows[i].id;
    // Ties position to identity: the action found by its id must be the very object at this place
    // in the window's own menu.
    EXPECT_EQ(colour->actions()[i], action);
    EXPECT_EQ(action->text(), QLatin1String(rows[i].text));
    EXPECT_EQ(action->statusTip(), QLatin1String(rows[i].tip));
    EXPECT_TRUE(action->shortcut().isEmpty());
  }
}

// Five selected clips give three steps: two on V1 and one on V3. The clip on the locked V2 is
// refused with a message, and the sound clip is passed over silently.
TEST_F(ColorCommands, AutoEnhanceMakesOneStepPerVisualClipAndSkipsLockedTracks) {
  const Clip a = clipOf(QStringLiteral("ramp"), 0);
  const Clip b = clipOf(QStringLiteral("dull"), 50);
  const Clip sound = clipOf(QStringLiteral("ramp"), 0);
  const Clip locked = clipOf(QStringLiteral("cast"), 0);
  const Clip above = clipOf(QStringLiteral("cast"), 0);
  // V1 holds ramp and dull end to end, A1 the sound, and V2 and V3 a cast clip each. The unlocked
  // V3 clip proves that the locked track in between does not stop the run.
  place({{0, 0, a}, {0, 0, b}, {1, 0, sound}, {0, 1, locked}, {0, 2, above}});
  lock(1);
  document()->setSelection({a.id, b.id, sound.id, locked.id, above.id});
  messages.clear();
  colourAction("clip.autoEnhance")->trigger();
  EXPECT_EQ(undoLabels(), (QStringList{QStringLiteral("Auto Enhance"), QStringLiteral("Auto Enhance"),
                                       QStringLiteral("Auto Enhance")}));
  // The status bar reports changes of its text only: the two V1 clips' equal messages are one here.
  EXPECT_EQ(messages, (QStringList{kEnhanced, QStringLiteral("Track V2 is locked."), kEnhanced}));
  EXPECT_NE(autoColorOf(clip(a.id)), nullptr);
  EXPECT_NE(autoColorOf(clip(b.id)), nullptr);
  EXPECT_NE(autoColorOf(clip(above.id)), nullptr);
  EXPECT_EQ(autoColorOf(clip(locked.id)), nullptr);
  // The sound uses the same source as the enhanced V1 clip, so it is the kind of track, not the
  // media, that keeps it out.
  EXPECT_TRUE(clip(sound.id).effects.empty());
  EXPECT_EQ(statusTimeMs(*window), 6000);

  // Nothing visual selected: the prompt, no step.
  BoxAnswerer answer(QStringLiteral("OK"));
  // Remembered so that the two prompts below can be shown to leave the history as it was.
  const int steps = document()->history().index();
  // A selection of nothing but sound counts as empty for this command.
  document()->setSelection({sound.id});
  colourAction("clip.autoEnhance")->trigger();
  EXPECT_TRUE(answer.seen().detail.startsWith(QStringLiteral("Select the video or image clips to enhance.")));
  document()->setSelection({});
  colourAction("clip.matchColor")->trigger();
  EXPECT_TRUE(answer.seen().detail.startsWith(QStringLiteral("Select the clips that should take on another clip's look.")));
  // Two commands, two prompts: neither one was skipped or asked twice.
  EXPECT_EQ(answer.seen().count, 2);
  EXPECT_EQ(document()->history().index(), steps);
}

// An earlier Auto Color is swapped for a new effect, not adjusted. The old one starts behind the
// blur and carries keyframes, so both its place and its leftovers can be checked.
TEST_F(ColorCommands, AutoEnhanceReplacesAnEarlierAutoColorAtTheFront) {
  Clip a = clipOf(QStringLiteral("ramp"), 0);
  const QString blur = a.addEffect(QStringLiteral("blur"), {});
  const QString old = a.addEffect(QStringLiteral("auto_color"), {{QStringLiteral("amount"), 0.3}});
  // Keyframes are filed under a path that contains the effect's id. They would stay behind as
  // orphans if removing the effect did not take them along.
  a.keyframes[QStringLiteral("fx.%1.amount").arg(old)].set(Keyframe{0, 0.2});
  a.keyframes[QStringLiteral("fx.%1.amount").arg(old)].set(Keyframe{20, 0.8});
  place({{0, 0, a}});
  document()->setSelection({a.id});
  colourAction("clip.autoEnhance")->trigger();
  // Fetched after the trigger, because the local clip is only the copy the project was built from.
  const Clip& after = clip(a.id);
  ASSERT_EQ(after.effects.size(), 2u);
  EXPECT_EQ(after.effects[0].type, QStringLiteral("auto_color"));
  EXPECT_NE(after.effects[0].id, old);
  // Full strength again: neither the old 0.3 nor the animated 0.2 to 0.8 carries over.
  EXPECT_EQ(after.effects[0].params.at(QStringLiteral("amount")), 1.0);
  EXPECT_EQ(after.effects[1].id, blur);
  EXPECT_TRUE(after.keyframes.empty());
  // The grey ramp needs no white balance: no curves.
  EXPECT_FALSE(after.effects[0].strings.count(QStringLiteral("curves")));
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Auto Enhance"));
}

TEST_F(ColorCommands, AutoEnhanceShowsOnTheRenderedFrames) {
  const Clip cast = clipOf(QStringLiteral("cast"), 0);
  const Clip dull = clipOf(QStringLiteral("dull"), 50);
  place({{0, 0, cast}, {0, 0, dull}});
  // Frame 20 lies in the first clip and frame 70 in the second, 20 frames after its start at 50.
  // The same frames are rendered again after the command.
  const QImage castBefore = rendered(document()->project(), 20);
  const QImage dullBefore = rendered(document()->project(), 70);
  const std::array<double, 3> warm = meanColour(castBefore, 0.3, 0.5);
  // Makes sure there is a cast to remove: red must exceed green by more than a tenth, or the
  // comparison further down would prove nothing.
  ASSERT_GT(warm[0] / warm[1], 1.1);
  document()->setSelection({cast.id, dull.id});
  colourAction("clip.autoEnhance")->trigger();
  ASSERT_EQ(document()->history().index(), 2);
  // The curves text is where the white balance is stored, so its presence shows that the cast was
  // noticed.
  ASSERT_TRUE(autoColorOf(clip(cast.id))->strings.count(QStringLiteral("curves")));

  // Its reds clip in the highlights, and those clipped pixels are the least coloured ones the white
  // balance finds: the red cast is taken down by well over half, the blue one all the way.
  const std::array<double, 3> fixed = meanColour(rendered(document()->project(), 20), 0.3, 0.5);
  // Compares the excess of red over green, not the ratio itself. With a ratio of 1.4 before, the
  // excess is 0.4 and the corrected ratio must stay below 1.2.
  EXPECT_LT(fixed[0] / fixed[1] - 1.0, 0.5 * (warm[0] / warm[1] - 1.0));
  EXPECT_NEAR(fixed[2] / fixed[1], 1.0, 0.03);
  // The dull clip must use a clearly wider range of brightness: a spread of 80 levels before has
  // to become at least 120.
  EXPECT_GE(lumaSpread(rendered(document()->project(), 70)), 1.5 * lumaSpread(dullBefore));
  // Pictures for looking at by eye, written when the variable names a folder; no check depends on
  // them.
  if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty()) {
    castBefore.save(folder + QStringLiteral("/auto-color-cast-before.png"));
    rendered(document()->project(), 20).save(folder + QStringLiteral("/auto-color-cast-after.png"));
    dullBefore.save(folder + QStringLiteral("/auto-color-dull-before.png"));
    rendered(document()->project(), 70).save(folder + QStringLiteral("/auto-color-dull-after.png"));
  }
}

TEST_F(ColorCommands, AutoEnhanceTakesOutACastThatDoesNotClip) {
  // Has to happen before place(), which copies the list into the project.
  media.push_back(probedMedia(softCastMp4(), QStringLiteral("soft")));
  const Clip soft = clipOf(QStringLiteral("soft"), 0);
  place({{0, 0, soft}});
  const std::array<double, 3> warm = meanColour(rendered(document()->project(), 20), 0.3, 0.5);
  // The cast must show in both directions, red above green and blue below it, so that the two
  // checks after the command each have something to correct.
  ASSERT_GT(warm[0] / warm[1], 1.1);
  ASSERT_LT(warm[2] / warm[1], 0.9);
  document()->setSelection({soft.id});
  colourAction("clip.autoEnhance")->trigger();
  ASSERT_EQ(document()->history().index(), 1);
  const std::array<double, 3> fixed = meanColour(rendered(document()->project(), 20), 0.3, 0.5);
  // Without clipped reds the correction is held to a tighter limit than in the test above: red and
  // blue both within 3 % of green.
  EXPECT_NEAR(fixed[0] / fixed[1], 1.0, 0.03);
  EXPECT_NEAR(fixed[2] / fixed[1], 1.0, 0.03);
}

// Three selected clips take the look of one picked reference. The clips offered are the two
// unselected ones, which start at the same frame on different tracks.
TEST_F(ColorCommands, MatchColorToAPickedReference) {
  const Clip a = clipOf(QStringLiteral("ramp"), 0);
  const Clip b = clipOf(QStringLiteral("cast"), 50);
  const Clip c = clipOf(QStringLiteral("dull"), 100);
  const Clip reference = clipOf(QStringLiteral("other"), 150);
  const Clip over = clipOf(QStringLiteral("ramp"), 150);
  place({{0, 0, a}, {0, 0, b}, {0, 0, c}, {0, 0, reference}, {0, 1, over}});
  document()->setSelection({a.id, b.id, c.id});
  bool checked = false;
  // Runs inside the dialog's own event loop, once the trigger below has opened it. It has to press
  // a button in the end, or the trigger would not return.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Match Color"));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("matchColorReferences"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
    EXPECT_EQ(list->iconSize(), QSize(176, 99));
    ASSERT_EQ(list->count(), 2);
    const FrameRate rate{25, 1};
    // Both start at frame 150, six seconds in at 25 fps, so the track name is what tells the two
    // entries apart.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("other\nV1 · ") + formatTimecode(150, rate));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("ramp\nV2 · ") + formatTimecode(150, rate));
    // The first entry is chosen in advance, so pressing the button without touching the list
    // matches to the clip named other.
    EXPECT_EQ(list->currentRow(), 0);
    // The reference's thumbnail shows it alone, not the ramp above it.
    const QImage thumbnail = list->item(0)->icon().pixmap(QSize(176, 99)).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(thumbnail.size(), QSize(176, 99));
    Project alone = document()->project();
    // Emptying V2 in a copy of the project leaves the reference uncovered, which gives the picture
    // its thumbnail should show.
    alone.sequence.videoTracks[1].clips.clear();
    // Frame 175 is the middle of the reference, which runs from 150 to 200.
    const std::array<double, 3> expected = meanColour(rendered(alone, 175, QSize(176, 99)), 0.0, 1.0);
    const std::array<double, 3> shown = meanColour(thumbnail, 0.0, 1.0);
    // Means over the whole picture with a margin of 6 levels, since the two images need not agree
    // pixel by pixel.
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(shown[k], expected[k], 6.0) << k;
    if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty())
      dialog->grab().save(folder + QStringLiteral("/match-color-dialog.png"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    EXPECT_EQ(ok->text(), QStringLiteral("Match"));
    // A failed assertion above leaves the lambda early, so this stays false and the test reports
    // that the dialog was not fully checked.
    checked = true;
    ok->click();
  });
  colourAction("clip.matchColor")->trigger();
  EXPECT_TRUE(checked);
  const QString matched = QStringLiteral("Matched to other. Lower Amount on the Effects page for a softer match.");
  EXPECT_EQ(undoLabels(), (QStringList{QStringLiteral("Match Color"), QStringLiteral("Match Color"),
                                       QStringLiteral("Match Color")}));
  EXPECT_EQ(messages, QStringList{matched});  // three equal texts in a row: one change of the status bar
  EXPECT_EQ(statusTimeMs(*window), 6000);
  for (const QString& id : {a.id, b.id, c.id}) {
    const EffectInstance* effect = autoColorOf(clip(id));
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->strings.count(QStringLiteral("curves")));
  }
  // The reference is read, not changed.
  EXPECT_EQ(autoColorOf(clip(reference.id)), nullptr);
}

// Three runs of the same command: cancelled, accepted by a double click, and started when no other
// clip is left to offer.
TEST_F(ColorCommands, TheReferenceDialogCancelsAcceptsByDoubleClickAndMayHaveNothingToOffer) {
  const Clip a = clipOf(QStringLiteral("ramp"), 0);
  const Clip b = clipOf(QStringLiteral("cast"), 50);
  place({{0, 0, a}, {0, 0, b}});
  document()->setSelection({a.id});

  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  colourAction("clip.matchColor")->trigger();
  // Cancelling leaves no trace, neither a step nor a status text.
  EXPECT_EQ(document()->history().index(), 0);
  EXPECT_TRUE(messages.isEmpty());

  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The entry's position and the native window are used next, so the dialog has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("matchColorReferences"));
    // Entry 0 is the cast clip, as the selected ramp clip is not offered as its own reference.
    const QRect where = list->visualItemRect(list->item(0));
    // Through the window, as the system delivers a double click.
    const QPoint at = list->viewport()->mapTo(dialog, where.center());
    QTest::mouseDClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    // Never left hanging when the double click went astray: the test then fails below.
    if (dialog->isVisible()) dialog->reject();
  });
  colourAction("clip.matchColor")->trigger();
  EXPECT_EQ(document()->history().index(), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Match Color"));

  // Every other clip selected: nothing to match to, and no dialog.
  document()->setSelection({a.id, b.id});
  messages.clear();
  bool dialogShown = false;
  // Closes a dialog that should not have opened, so that such a failure is reported instead of
  // blocking the run.
  QTimer::singleShot(0, [&dialogShown] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogShown = true;
      modal->close();
    }
  });
  colourAction("clip.matchColor")->trigger();
  // With no dialog there was no inner event loop to run the timer. It must fire here, while the
  // local flag it writes to still exists.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(messages, QStringList{QStringLiteral("There is no other video or image clip to match to.")});
  EXPECT_EQ(statusTimeMs(*window), 6000);
  EXPECT_EQ(document()->history().index(), 1);
}

TEST_F(ColorCommands, LockedTracksKeepTheirClipsInMatchAndRemove) {
  const Clip a = clipOf(QStringLiteral("ramp"), 0);
  // Carries a plain Auto Color without curves, so the absence of curves later proves that matching
  // left this clip alone.
  Clip onLocked = clipOf(QStringLiteral("cast"), 0);
  const Clip reference = clipOf(QStringLiteral("other"), 50);
  Clip b = clipOf(QStringLiteral("dull"), 100);
  (void)onLocked.addEffect(QStringLiteral("auto_color"), {});
  (void)b.addEffect(QStringLiteral("auto_color"), {});
  place({{0, 0, a}, {0, 0, reference}, {0, 0, b}, {0, 1, onLocked}});
  lock(1);
  const QString lockedText = QStringLiteral("Track V2 is locked.");

  document()->setSelection({a.id, onLocked.id});
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The dull clip is offered as well, so the reference is picked by its name and not by its
    // place in the list.
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("matchColorReferences"));
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith(QStringLiteral("other"))) list->setCurrentRow(i);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  colourAction("clip.matchColor")->trigger();
  // One step for the unlocked clip; the refused one adds none.
  EXPECT_EQ(document()->history().index(), 1);
  // Looks for the text among others, because the successful match reports too.
  EXPECT_TRUE(messages.contains(lockedText));
  EXPECT_NE(autoColorOf(clip(a.id)), nullptr);
  EXPECT_FALSE(autoColorOf(clip(onLocked.id))->strings.count(QStringLiteral("curves")));

  // Remove: one step for the two unlocked clips, the locked one keeps its colour.
  document()->setSelection({a.id, b.id, onLocked.id});
  // An equal text shown again is not signalled as a change. Clearing the bar first makes sure the
  // next notice about the locked track is logged.
  window->statusBar()->clearMessage();
  messages.clear();
  colourAction("clip.removeAutoColor")->trigger();
  // Two in total: the match before and a single removal step, although two clips lose their
  // effect.
  EXPECT_EQ(document()->history().index(), 2);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Remove Auto Color"));
  EXPECT_EQ(autoColorOf(clip(a.id)), nullptr);
  EXPECT_EQ(autoColorOf(clip(b.id)), nullptr);
  EXPECT_NE(autoColorOf(clip(onLocked.id)), nullptr);
  EXPECT_EQ(messages, QStringList{lockedText});

  // Nothing left to remove among the selection: no step, no message.
  document()->setSelection({a.id, b.id, reference.id});
  messages.clear();
  colourAction("clip.removeAutoColor")->trigger();
  EXPECT_EQ(document()->history().index(), 2);
  EXPECT_TRUE(messages.isEmpty());
}

// Checks that each route ends in the same command by looking at the step name: even adding the
// effect from the stack, by a drop or from the library gives Auto Enhance.
TEST_F(ColorCommands, EveryOtherWayToAskRunsTheCommands) {
  const Clip a = clipOf(QStringLiteral("ramp"), 0);
  const Clip b = clipOf(QStringLiteral("cast"), 50);
  place({{0, 0, a}, {0, 0, b}});
  int expectedSteps = 0;
  // Counts up before comparing, so a call demands exactly one more step than the last. It empties
  // the log afterwards, so the next route is judged by its own messages.
  auto expectStep = [&](const char* how, const QString& label) {
    SCOPED_TRACE(how);
    EXPECT_EQ(document()->history().index(), ++expectedSteps);
    EXPECT_EQ(document()->history().undoText(), label);
    for (const QString& text : messages) EXPECT_FALSE(text.contains(QStringLiteral("not part of this version")));
    messages.clear();
  };

  // The inspector's two buttons.
  document()->setSelection({a.id});
  // The clip page appears some time after the selection changes, so it is waited for instead of
  // read at once.
  ASSERT_TRUE(waitFor([&] { return window->inspector()->clipPage() != nullptr; }, 2000));
  // Looks the button up afresh on each call and polls for up to two seconds; null means it did not
  // turn up.
  auto button = [&](const char* name) {
    QAbstractButton* found = nullptr;
    (void)waitFor([&] { return (found = window->inspector()->findChild<QAbstractButton*>(QLatin1String(name))); }, 2000);
    return found;
  };
  ASSERT_NE(button("autoEnhanceButton"), nullptr);
  button("autoEnhanceButton")->click();
  expectStep("inspector Auto Enhance", QStringLiteral("Auto Enhance"));
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The inspector's own clip is not offered.
    EXPECT_EQ(dialog->findChild<QListWidget*>(QStringLiteral("matchColorReferences"))->count(), 1);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_NE(button("matchColorButton"), nullptr);
  button("matchColorButton")->click();
  expectStep("inspector Match Color", QStringLiteral("Match Color"));

  // Adding Auto Color in the effect stack.
  window->inspector()->clipPage()->showTab(QStringLiteral("effects"));
  QToolButton* add = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        // Object name, text and visibility must all fit, so a hidden button or one with another
        // text is not clicked. The loop's b is a button and hides the clip of that name.
        for (QToolButton* b : window->inspector()->findChildren<QToolButton*>(QStringLiteral("addEffect")))
          if (b->text() == QStringLiteral("Add effect") && b->isVisible()) add = b;
        return add != nullptr;
      },
      2000));
  // Stands in for the user in the effect menu: it searches the submenus and returns the entry
  // whose data is the effect type.
  InspectorPromptResponder responder;
  responder.menu = [](QMenu* menu) -> QAction* {
    for (QAction* group : menu->actions())
      if (group->menu())
        for (QAction* entry : group->menu()->actions())
          if (entry->data().toString() == QLatin1String("auto_color")) return entry;
    return nullptr;
  };
  // Installed just around the click. It is a pointer to a local object, so it has to be taken out
  // again before that object goes.
  setInspectorPromptResponder(&responder);
  add->click();
  setInspectorPromptResponder(nullptr);
  expectStep("effect stack", QStringLiteral("Auto Enhance"));

  // The Auto Color card dropped on the second clip.
  TimelineView* view = window->timelineView();
  const QPoint at = view->clipCenter(b.id);
  // One payload serves the whole drag. Enter, move and drop go to the viewport in the order of a
  // real drag, all at the centre of the second clip.
  QMimeData data;
  data.setData(QStringLiteral("application/x-kadrelino-effect"), QByteArrayLiteral("auto_color"));
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &drop);
  expectStep("drop", QStringLiteral("Auto Enhance"));
  EXPECT_NE(autoColorOf(clip(b.id)), nullptr);

  // The library card's apply with both clips selected: add at the playhead.
  document()->setSelection({a.id, b.id});
  auto* effects = window->findChild<EffectsBrowser*>();
  ASSERT_NE(effects, nullptr);
  // Emits the browser's signal directly, which tests what the window does with the request without
  // having to find and click a card.
  Q_EMIT effects->applyRequested(QStringLiteral("auto_color"));
  // Two selected clips mean two steps. One is counted here and the helper counts the other.
  ++expectedSteps;
  expectStep("add at the playhead, one step per clip", QStringLiteral("Auto Enhance"));
}

}  // namespace
}  // namespace kd
