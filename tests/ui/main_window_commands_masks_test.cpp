// Drawing a mask on the viewer and letting another clip follow its motion, on the real window and
// viewer canvas (tracking it runs the object model: main_window_mask_tracking_test.cpp).

#include <gtest/gtest.h>

#include <QTest>

#include "main_window_commands_support.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using namespace kd::test;

const QString kMask = QStringLiteral("mask-1");

class MaskCommands : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
    clip = mediaClip(QStringLiteral("m1"), 0, 100);
    clip.transform.scaleX = 0.5;
    clip.transform.scaleY = 0.5;
    Mask mask;
    mask.id = kMask;
    mask.shape = MaskShape::Polygon;
    mask.points = {{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}};
    mask.offsetX = 0.1;
    clip.masks.push_back(mask);
    other = mediaClip(QStringLiteral("m1"), 50, 100);
    other.name = QStringLiteral("Sticker");
    placeClips(document(), {{0, 0, clip}, {0, 1, other}}, {videoItem(QStringLiteral("m1"))});
  }
  ProjectDocument* document() { return window->document(); }
  const Clip& liveClip() { return *document()->sequence().findClip(clip.id); }
  ViewerCanvas* canvas() { return window->viewerPanel()->canvas(); }
  void showWindow() {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void clickOnFrame(const QPointF& framePoint) {
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, canvas()->mapFromFrame(framePoint).toPoint());
  }

  std::unique_ptr<MainWindow> window;
  Clip clip;
  Clip other;
};

// The clip is shown at half size in the middle: the outline drawn round its picture covers all of
// the clip's own picture, whatever scale it is shown at.
TEST_F(MaskCommands, ADrawnOutlineIsStoredInTheClipsOwnPictureAndDropsTrackedMotion) {
  ASSERT_TRUE(document()->edit(QStringLiteral("Track"), [this](Sequence& s) {
    s.findClip(clip.id)->keyframes[maskParamId(kMask, QStringLiteral("offsetX"))].setKey(5, 0.3);
    s.findClip(clip.id)->keyframes[maskParamId(kMask, QStringLiteral("offsetY"))].setKey(5, 0.2);
    return true;
  }));
  const int before = steps(*window);
  showWindow();
  window->seek(200);
  window->drawMaskOnViewer(clip.id, kMask, false);
  EXPECT_EQ(window->playheadFrame(), 0);
  ASSERT_TRUE(canvas()->isDrawing());
  EXPECT_EQ(statusText(*window), QStringLiteral("Click points on the viewer. Double-click or Enter finishes; Esc cancels."));
  EXPECT_EQ(statusTimeMs(*window), 0);
  ASSERT_EQ(canvas()->frameSize(), QSize(1920, 1080));

  for (const QPointF& p : {QPointF(480, 270), QPointF(1440, 270), QPointF(1440, 810), QPointF(480, 810)}) clickOnFrame(p);
  QTest::keyClick(canvas(), Qt::Key_Return);
  EXPECT_FALSE(canvas()->isDrawing());
  EXPECT_EQ(statusText(*window), QString());
  EXPECT_EQ(steps(*window), before + 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Draw Mask"));
  const Mask& mask = liveClip().masks.front();
  const std::vector<QPointF> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  ASSERT_EQ(mask.points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // One widget pixel of the fitted canvas is a few picture pixels.
    EXPECT_NEAR(mask.points[i].x(), expected[i].x(), 0.005);
    EXPECT_NEAR(mask.points[i].y(), expected[i].y(), 0.005);
  }
  EXPECT_EQ(mask.offsetX, 0.0);
  EXPECT_EQ(mask.offsetY, 0.0);
  EXPECT_FALSE(hasKeyframes(liveClip().keyframes, maskParamId(kMask, QStringLiteral("offsetX"))));
  EXPECT_FALSE(hasKeyframes(liveClip().keyframes, maskParamId(kMask, QStringLiteral("offsetY"))));
}

// Esc is also the window's "Deselect All" key: while a mask is being drawn it belongs to the canvas.
TEST_F(MaskCommands, EscapeWhileDrawingCancelsTheDrawingAndKeepsTheSelection) {
  showWindow();
  document()->setSelection({clip.id});
  window->drawMaskOnViewer(clip.id, kMask, true);
  ASSERT_TRUE(canvas()->isDrawing());
  QTest::keyClick(canvas(), Qt::Key_Escape);
  EXPECT_FALSE(canvas()->isDrawing());
  EXPECT_EQ(document()->selection(), QSet<QString>{clip.id});
  EXPECT_EQ(statusText(*window), QString());
  EXPECT_EQ(steps(*window), 0);
  // Without a drawing, Esc is the window's again.
  QTest::keyClick(canvas(), Qt::Key_Escape);
  EXPECT_TRUE(document()->selection().isEmpty());
}

TEST_F(MaskCommands, FollowNeedsTrackedMotionFirst) {
  EXPECT_EQ(window->followTrackedMotion(clip.id, kMask), 0);
  EXPECT_EQ(statusText(*window), QStringLiteral("This mask has no motion yet. Use Track first, then Follow."));
  EXPECT_EQ(statusTimeMs(*window), 6000);
  EXPECT_EQ(steps(*window), 0);
}

// While the clip picker is open, an AI call replaces the project (or the source clip goes). Nothing
// read before the picker is used after it: no step, and the status says why.
TEST_F(MaskCommands, ClipsThatChangeWhileTheFollowerIsChosenGetNoMotion) {
  for (const bool replaceProject : {true, false}) {
    SCOPED_TRACE(replaceProject);
    Clip tracked = clip;
    tracked.keyframes[maskParamId(kMask, QStringLiteral("offsetX"))].setKey(10, 0.1);
    tracked.keyframes[maskParamId(kMask, QStringLiteral("offsetX"))].setKey(60, 0.3);
    document()->replaceProject(Project(), QString());
    placeClips(document(), {{0, 0, tracked}, {0, 1, other}}, {videoItem(QStringLiteral("m1"))});
    const int before = steps(*window);
    ProjectDocument* doc = document();
    const QString sourceId = clip.id;
    QStringList asked;
    const PromptResponder previous = setPromptResponder([&](const Prompt& prompt) {
      asked.append(prompt.objectName);
      if (replaceProject) {
        Project replacement;
        replacement.media.push_back(videoItem(QStringLiteral("m2")));
        replacement.sequence.addTrack(TrackKind::Video);
        doc->replaceProject(replacement, QString());
      } else {
        (void)doc->edit(QStringLiteral("Delete"), [&](Sequence& s) {
          auto& clips = s.videoTracks.front().clips;
          for (auto it = clips.begin(); it != clips.end(); ++it) {
            if (it->id != sourceId) continue;
            clips.erase(it);
            return true;
          }
          return false;
        });
      }
      PromptAnswer answer;
      answer.button = prompt.buttons.value(0);
      return answer;
    });
    EXPECT_EQ(window->followTrackedMotion(clip.id, kMask), 0);
    setPromptResponder(previous);
    EXPECT_EQ(asked, QStringList{QStringLiteral("followTarget")});
    EXPECT_EQ(statusText(*window),
              QStringLiteral("The clips changed while you chose one, so the motion was not applied."));
    EXPECT_NE(document()->history().undoText(), QStringLiteral("Follow Tracked Motion"));
    if (!replaceProject) {
      EXPECT_EQ(steps(*window), before + 1);
    }
  }
}

TEST_F(MaskCommands, TrackingRefusalsChangeNothing) {
  ScriptedPrompts prompts;
  Clip title;
  title.id = newId();
  title.kind = ClipKind::Text;
  title.duration = 30;
  placeClips(document(), {{0, 2, title}});
  window->trackMaskFromPlayhead(title.id, kMask);
  EXPECT_EQ(statusText(*window), QStringLiteral("Tracking needs a video clip."));
  EXPECT_EQ(statusTimeMs(*window), 5000);
  EXPECT_TRUE(prompts.prompts().isEmpty());
}

}  // namespace
}  // namespace kd
