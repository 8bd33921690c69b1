// The Motion menu of the real window: Stabilize from the menu, the inspector's button, the effect
// stack, a drop on the clip and adding at the playhead; its refusals, cancelling, a file cut short,
// the locked track, Remove Stabilization, and rendered frames that move less afterwards.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "app/built_in_parts.h"
#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "playback/playback_controller.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "smart/motion/motion_media.h"
#include "smart/motion/stabilize_effect.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/library/card_model.h"
#include "ui/timeline/timeline_view.h"
#include "window_test_support.h"

namespace kd {
namespace {

using namespace kd::test;

// Carries only the two numbers and no "path" string, so it stands for an effect whose shake has
// not been measured yet. A test that needs a path has to run the Stabilize command first.
EffectInstance stabilizeInstance(double smoothness, double fill) {
  EffectInstance effect;
  effect.id = newId();
  effect.type = QStringLiteral("stabilize");
  effect.params = {{QStringLiteral("smoothness"), smoothness}, {QStringLiteral("fill"), fill}};
  return effect;
}

// An effect the motion commands have to leave alone. Mixed in with stabilize instances it shows
// what is kept and in which order.
EffectInstance blurInstance() {
  EffectInstance effect;
  effect.id = newId();
  effect.type = QStringLiteral("blur");
  return effect;
}

// Counts by type alone, so instances with and without a measured path count the same.
int stabilizeCount(const Clip& clip) {
  return int(std::count_if(clip.effects.begin(), clip.effects.end(),
                           [](const EffectInstance& e) { return e.type == QLatin1String("stabilize"); }));
}

class Motion : public WindowTest {
 protected:
  // The built-in parts are installed before the window is built, and the shaky file is probed once
  // for each test. A failed assertion in SetUp keeps the test body from running, so the bodies can
  // rely on a file with pictures.
  void SetUp() override {
    WindowTest::SetUp();
    installBuiltInParts();
    window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
    shaky = probed(QStringLiteral("shaky"), shakyTranslateMp4());
    ASSERT_TRUE(shaky.info.hasVideo);
  }
  ProjectDocument* document() { return window->document(); }
  // The id must name a clip of the current sequence, because the result of findClip is
  // dereferenced without a check. The tests call this again after an undo instead of using an
  // earlier reference.
  const Clip& clip(const QString& id) { return *document()->sequence().findClip(id); }
  // Runs the command to its end, including any dialog it shows, so the caller can check steps and
  // status right afterwards. The assertion leaves only this helper; the calling test goes on.
  void trigger(const char* id) {
    QAction* action = window->action(QString::fromLatin1(id));
    ASSERT_NE(action, nullptr) << id;
    action->trigger();
  }
  // The shaky clip on V1 (90 frames), with the given effects, selected.
  QString placeShaky(std::vector<EffectInstance> effects = {}, int track = 0) {
    Clip c = mediaClip(shaky.id, 0, 90);
    c.effects = std::move(effects);
    placeClips(document(), {{0, track, c}}, {shaky});
    // The commands work on the selection, so the clip is selected here and a test can trigger one
    // straight away.
    document()->setSelection({c.id});
    return c.id;
  }
  std::unique_ptr<MainWindow> window;
  MediaItem shaky;
};

TEST_F(Motion, TheMenuSitsInTheTimelineMenuInItsOrder) {
  QMenu* motion = window->motionMenu();
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->title(), QStringLiteral("&Motion"));
  bool inTimeline = false;
  // Searches every menu of the window and looks for the submenu's own action among the entries of
  // the Timeline menu, because being a child of the window would not prove that it can be reached
  // from there.
  for (const QMenu* menu : window->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("&Timeline") && menu->actions().contains(motion->menuAction())) inTimeline = true;
  EXPECT_TRUE(inTimeline);
  QStringList ids;
  // Separators become "-", so a single list comparison checks the entries, their order and their
  // grouping.
  for (QAction* action : motion->actions()) ids << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
  EXPECT_EQ(ids, (QStringList{"clip.stabilize", "clip.followObject", "clip.pinToSurface", "clip.unstabilize", "-",
                              "clip.curveEditor"}));
  EXPECT_EQ(window->action("clip.stabilize")->text(), QStringLiteral("&Stabilize Video"));
  EXPECT_EQ(window->action("clip.stabilize")->statusTip(),
            QStringLiteral("Takes the shake out of the selected hand-held video clips"));
  EXPECT_EQ(window->action("clip.followObject")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+O")));
  EXPECT_EQ(window->action("clip.unstabilize")->statusTip(), QStringLiteral("Removes the stabilization from the selected clips"));
  EXPECT_EQ(window->action("clip.curveEditor")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
}

TEST_F(Motion, StabilizeReplacesEarlierInstancesAndKeepsTheirValues) {
  // The two instances have different values and the blur stands in front of them, so the checks
  // can tell which values were kept and where the new instance was put.
  const QString id = placeShaky({blurInstance(), stabilizeInstance(0.5, 0.9), stabilizeInstance(0.2, 0.4)});
  trigger("clip.stabilize");
  ASSERT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Stabilize"));
  const Clip& c = clip(id);
  ASSERT_EQ(c.effects.size(), 2u);
  EXPECT_EQ(stabilizeCount(c), 1);
  // The new instance goes to the front: blur was at index 0 before and is at index 1 now.
  EXPECT_EQ(c.effects[0].type, QStringLiteral("stabilize"));
  EXPECT_EQ(c.effects[1].type, QStringLiteral("blur"));
  // Of 0.5/0.9 and 0.2/0.4 the later instance in the stack wins, so 0.2 and 0.4 remain.
  EXPECT_DOUBLE_EQ(c.effects[0].params.at(QStringLiteral("smoothness")), 0.2);
  EXPECT_DOUBLE_EQ(c.effects[0].params.at(QStringLiteral("fill")), 0.4);
  // The clip is 90 frames long and the path needs at least one entry for each of them; more are
  // allowed.
  EXPECT_GE(parseShakePath(c.effects[0].strings.at(QStringLiteral("path"))).size(), 90u);
  EXPECT_EQ(statusText(*window), QStringLiteral("shaky is stabilized. Adjust Smoothness in its Effects page."));
  EXPECT_EQ(statusTimeMs(*window), 8000);
  document()->undo();
  // One undo brings both old instances back, which shows that removing them and adding the new one
  // was a single step.
  EXPECT_EQ(stabilizeCount(clip(id)), 2);
}

TEST_F(Motion, TwoVideosAndATitleMakeTwoSteps) {
  const MediaItem still = probed(QStringLiteral("plate"), platePng());
  Clip a = mediaClip(shaky.id, 0, 30);
  Clip b = mediaClip(shaky.id, 30, 30);
  // Both clips use the same file, but this one starts one second (1000000 microseconds) into it.
  b.sourceInUs = 1000000;
  Clip title = mediaClip(QString(), 0, 60);
  title.kind = ClipKind::Text;
  title.mediaId.clear();
  Clip picture = mediaClip(still.id, 60, 30);
  // The first two clips and the picture follow each other on V1 at frames 0, 30 and 60. The title
  // covers frames 0 to 59 and therefore needs the track above.
  placeClips(document(), {{0, 0, a}, {0, 0, b}, {0, 0, picture}, {0, 1, title}}, {shaky, still});
  document()->setSelection({a.id, b.id, title.id, picture.id});
  trigger("clip.stabilize");
  // One step for each video clip. The title and the still are selected too, but they neither add a
  // step nor bring up the prompt, which is for a selection with nothing to stabilize.
  EXPECT_EQ(steps(*window), 2);
  EXPECT_EQ(stabilizeCount(clip(a.id)), 1);
  EXPECT_EQ(stabilizeCount(clip(b.id)), 1);
  EXPECT_EQ(stabilizeCount(clip(picture.id)), 0);
}

TEST_F(Motion, RefusalsCancelAndTooShort) {
  // Only sound, stills and freeze frames: the prompt.
  const MediaItem still = probed(QStringLiteral("plate"), platePng());
  Clip picture = mediaClip(still.id, 0, 30);
  Clip freeze = mediaClip(shaky.id, 30, 30);
  // Speed 0 makes this a freeze frame: the file is a video, but the clip shows no movement to
  // measure.
  freeze.speed = 0;
  Clip sound = mediaClip(shaky.id, 0, 30);
  placeClips(document(), {{0, 0, picture}, {0, 0, freeze}, {1, 0, sound}}, {shaky, still});
  document()->setSelection({picture.id, freeze.id, sound.id});
  {
    // The answerer has to exist before the trigger, because the command returns only once its box
    // has been answered. Each new answerer starts with a count of zero, which the cancel part
    // below relies on.
    BoxAnswerer ok(QStringLiteral("OK"));
    trigger("clip.stabilize");
    EXPECT_EQ(PromptScript::instance().seen.count, 1);
    EXPECT_EQ(PromptScript::instance().seen.detail,
              QStringLiteral("Select one or more shaky video clips to stabilize. Click it on the timeline, then "
                             "choose the command again."));
  }
  EXPECT_EQ(steps(*window), 0);

  // A locked track: the status says so, nothing is measured.
  Project project = document()->project();
  // The copy gets a single new track, so index 0 is the V1 that the status message names. Nothing
  // changes in the document until replaceProject.
  project.sequence.videoTracks.clear();
  project.sequence.addTrack(0);
  Clip shakyClip = mediaClip(shaky.id, 0, 90);
  project.sequence.videoTracks[0].clips.push_back(shakyClip);
  project.sequence.videoTracks[0].locked = true;
  document()->replaceProject(project, QString());
  document()->setSelection({shakyClip.id});
  trigger("clip.stabilize");
  EXPECT_EQ(statusText(*window), QStringLiteral("Track V1 is locked."));
  EXPECT_EQ(statusTimeMs(*window), 4000);
  EXPECT_EQ(steps(*window), 0);

  // Cancel in the progress dialog: nothing, and no message.
  project.sequence.videoTracks[0].locked = false;
  document()->replaceProject(project, QString());
  document()->setSelection({shakyClip.id});
  // The message about the locked track may still be standing. Without clearing it the last check
  // of this part could not tell silence from old text.
  window->statusBar()->clearMessage();
  // Queued before the command because the trigger does not return until the run is over. The timer
  // fires from the event handling during the run, when the progress dialog can be found.
  QTimer::singleShot(0, window.get(), [this]() {
    if (auto* progress = window->findChild<QProgressDialog*>()) progress->cancel();
  });
  {
    BoxAnswerer ok(QStringLiteral("OK"));
    trigger("clip.stabilize");
    // The answerer is here to count: a cancelled run must not bring up a box.
    EXPECT_EQ(PromptScript::instance().seen.count, 0);
  }
  EXPECT_EQ(steps(*window), 0);
  EXPECT_EQ(stabilizeCount(clip(shakyClip.id)), 0);
  EXPECT_TRUE(statusText(*window).isEmpty());

  // One frame: the warning box. (The probe may call a one-picture file a still; it is a video here.)
  MediaItem one = probed(QStringLiteral("one"), oneFrameMp4());
  one.info.type = MediaType::Video;
  Clip single = mediaClip(one.id, 0, 1);
  placeClips(document(), {{0, 1, single}}, {one});
  document()->setSelection({single.id});
  {
    BoxAnswerer ok(QStringLiteral("OK"));
    trigger("clip.stabilize");
    EXPECT_EQ(PromptScript::instance().seen.headline, QStringLiteral("The clip was not stabilized"));
    EXPECT_EQ(PromptScript::instance().seen.detail, QStringLiteral("The clip is too short to stabilize."));
  }
  EXPECT_EQ(steps(*window), 0);
}

TEST_F(Motion, AFileCutShortIsStabilizedUpToThereAndSaysSo) {
  const MediaItem cut = probed(QStringLiteral("cut"), truncatedShakyMp4());
  Clip c = mediaClip(cut.id, 0, 90);
  placeClips(document(), {{0, 0, c}}, {cut});
  document()->setSelection({c.id});
  trigger("clip.stabilize");
  ASSERT_EQ(steps(*window), 1);
  const size_t measured = parseShakePath(clip(c.id).effects.at(0).strings.at(QStringLiteral("path"))).size();
  // Two entries are the least that can describe a move, and fewer than the clip's 90 frames shows
  // that the measurement stopped early but its result was still used.
  EXPECT_GE(measured, 2u);
  EXPECT_LT(measured, 90u);
  // The step can be there before the message, so the text is waited for, up to two seconds. Only
  // its start and end are compared.
  ASSERT_TRUE(waitFor([this]() { return statusText(*window).startsWith(QStringLiteral("Kadrelino could not read")); }, 2000));
  EXPECT_TRUE(statusText(*window).endsWith(QStringLiteral("; the shake was measured up to there.")));
  EXPECT_EQ(statusTimeMs(*window), 8000);
}

// Four ways of adding the effect run one after the other on the same clip. Each must take the
// route of the Stabilize command, so the step count grows from 1 to 4 while the clip keeps one
// instance.
TEST_F(Motion, EveryWayOfAddingTheEffectStabilizes) {
  const QString id = placeShaky();
  // The inspector's button.
  document()->setSelection({id});
  // Rebuilt after the selection is set, so that the button looked up next belongs to the page of
  // this clip.
  window->inspector()->rebuild(true);
  QWidget* page = window->inspector()->page();
  ASSERT_NE(page, nullptr);
  auto* button = page->findChild<QAbstractButton*>(QStringLiteral("stabilizeButton"));
  ASSERT_NE(button, nullptr);
  button->click();
  ASSERT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Stabilize"));

  // Adding "Stabilize" in the effect stack.
  InspectorPromptResponder responder;
  // Plays the user choosing from the menu. The effects sit one level down in submenus and are
  // matched by their data, not by their text; a null result means that nothing was chosen.
  responder.menu = [](QMenu* menu) -> QAction* {
    for (QAction* top : menu->actions())
      if (top->menu())
        for (QAction* action : top->menu()->actions())
          if (action->data().toString() == QLatin1String("stabilize")) return action;
    return nullptr;
  };
  setInspectorPromptResponder(&responder);
  document()->setSelection({id});
  window->inspector()->rebuild(true);
  QToolButton* add = nullptr;
  // Several buttons can share this object name, so the text picks out the right one.
  for (QToolButton* candidate : window->inspector()->findChildren<QToolButton*>(QStringLiteral("addEffect")))
    if (candidate->text() == QStringLiteral("Add effect")) add = candidate;
  ASSERT_NE(add, nullptr);
  add->click();
  // The responder is a local object registered by pointer, so it is taken off again as soon as the
  // click has been handled.
  setInspectorPromptResponder(nullptr);
  ASSERT_EQ(steps(*window), 2);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Stabilize"));

  // Dropping its card on the clip.
  TimelineView* view = window->timelineView();
  auto data = std::make_unique<QMimeData>();
  // The payload is the type id of the effect, the same string that the menu entry above carries as
  // its data.
  data->setData(QString::fromLatin1(kEffectMimeType), QByteArray("stabilize"));
  const QPoint onClip = view->lanePoint(0, 0, 20);
  // Enter, move and drop are sent in the order of a real drag, and to the viewport, which is where
  // a scrolling view receives them. The mime data stays owned by the test until the last event has
  // been handled.
  QDragEnterEvent enter(onClip, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  QDragMoveEvent move(onClip, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  QDropEvent drop(QPointF(onClip), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &drop);
  // The measurement may still be going on when sendEvent returns, so this way is waited for, up to
  // 20 seconds.
  ASSERT_TRUE(waitFor([this]() { return steps(*window) == 3; }, 20000));
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Stabilize"));

  // Adding at the playhead with the clip selected.
  document()->setSelection({id});
  window->addEffectClipAtPlayhead(QStringLiteral("stabilize"));
  ASSERT_EQ(steps(*window), 4);
  EXPECT_EQ(stabilizeCount(clip(id)), 1);
  // Goes through the whole history, so a plain "Add Stabilize" step from any of the four ways
  // would fail here.
  for (const QString& text : document()->history().texts()) {
    EXPECT_NE(text, QStringLiteral("Add Stabilize"));
  }
  EXPECT_FALSE(statusText(*window).contains(QStringLiteral("not part of this version yet")));
}

TEST_F(Motion, RemoveStabilizationIsOneStepAndKeepsLockedTracks) {
  const QString id = placeShaky({stabilizeInstance(0.6, 1.0), blurInstance(), stabilizeInstance(0.6, 1.0)});
  trigger("clip.unstabilize");
  ASSERT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Remove Stabilization"));
  EXPECT_EQ(stabilizeCount(clip(id)), 0);
  EXPECT_EQ(clip(id).effects.size(), 1u);
  // Nothing is left to remove, so the second run must not add an empty step: the count stays at 1.
  trigger("clip.unstabilize");
  EXPECT_EQ(steps(*window), 1);

  // A stabilized clip on a locked V2 keeps its effect; the one on V1 loses it.
  Project project = document()->project();
  Clip low = mediaClip(shaky.id, 0, 90);
  low.effects = {stabilizeInstance(0.6, 1.0)};
  Clip high = mediaClip(shaky.id, 0, 90);
  high.effects = {stabilizeInstance(0.6, 1.0)};
  project.sequence.videoTracks[0].clips = {low};
  project.sequence.addTrack(0);
  project.sequence.videoTracks[1].clips = {high};
  project.sequence.videoTracks[1].locked = true;
  // Replacing the project starts the history anew. The single step expected below is therefore the
  // removal from V1 alone, not a second one after the step above.
  document()->replaceProject(project, QString());
  document()->setSelection({low.id, high.id});
  trigger("clip.unstabilize");
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(stabilizeCount(clip(low.id)), 0);
  EXPECT_EQ(stabilizeCount(clip(high.id)), 1);
  EXPECT_EQ(statusText(*window), QStringLiteral("Track V2 is locked."));
}

// The centre half of a rendered frame, as gray levels of a 4 x smaller picture: the plate's fine
// detail would make a tenth of a pixel look like a large move.
std::vector<int> centreOf(const QImage& rendered) {
  // A 320 x 180 frame becomes 80 x 45 here. The loops then take rows 11 to 32 and columns 20 to
  // 59, which gives 880 levels and leaves out the borders, where a shifted picture has to be
  // filled.
  const QImage frame = rendered.scaled(rendered.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  std::vector<int> levels;
  for (int y = frame.height() / 4; y < frame.height() * 3 / 4; ++y)
    for (int x = frame.width() / 4; x < frame.width() * 3 / 4; ++x) levels.push_back(qGray(frame.pixel(x, y)));
  return levels;
}

// Mean absolute difference in gray levels. Both lists must have the same length and must not be
// empty: {10, 20} against {13, 15} gives (3 + 5) / 2 = 4.
double meanDifference(const std::vector<int>& a, const std::vector<int>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / double(a.size());
}

TEST_F(Motion, RenderedFramesMoveLessAfterwards) {
  // The command keeps the values of an earlier instance, so the frames rendered afterwards use
  // smoothness 1.0 and fill 1.0.
  const QString id = placeShaky({stabilizeInstance(1.0, 1.0)});
  DecoderPool pool;
  RenderContext context{&pool};
  const auto differences = [&]() {
    // The project is copied anew in each call, so the second call renders with the path that the
    // command has stored in the meantime.
    const Project project = document()->project();
    const std::vector<int> middle = centreOf(renderFrame(context, project, 45, QSize(320, 180), 1, nullptr, RenderOptions{}));
    double sum = 0;
    // Takes 30 frames, 0 to 87 in steps of 3, and compares each with frame 45. Frame 45 is one of
    // them and adds nothing to the sum.
    for (qint64 f = 0; f < 90; f += 3)
      sum += meanDifference(centreOf(renderFrame(context, project, f, QSize(320, 180), 1, nullptr, RenderOptions{})), middle);
    return sum;
  };
  // Before the measurement the effect has no path and changes nothing.
  const double shaking = differences();
  trigger("clip.stabilize");
  ASSERT_EQ(steps(*window), 1);
  ASSERT_EQ(clip(id).effects.size(), 1u);
  const double steadied = differences();
  // The sum has to fall below a quarter: a sum of 200 before the command needs less than 50 after
  // it.
  EXPECT_LT(steadied, shaking / 4) << steadied << " against " << shaking;
}

}  // namespace
}  // namespace kd
