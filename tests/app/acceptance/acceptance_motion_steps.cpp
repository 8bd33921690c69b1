// Step 8 of the acceptance run: the motion commands, on a shaken copy of the talk made by ffmpeg.

#include <QTest>

#include "acceptance_steps.h"
#include "app/first_video_support.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

// How much the rendered picture moves: the mean difference of every third frame of the clip from its
// middle frame, rendered small.
double renderedShake(qint64 start, qint64 frames) {
  DecoderPool pool;
  RenderContext context{&pool};
  const Project project = A::document().project();
  const QImage middle = renderFrame(context, project, start + frames / 2, QSize(320, 180), 1, nullptr, RenderOptions{});
  double sum = 0;
  for (qint64 f = 0; f < frames; f += 3)
    sum += first_video::meanDifference(
        renderFrame(context, project, start + f, QSize(320, 180), 1, nullptr, RenderOptions{}), middle);
  return sum;
}

}  // namespace

void stabilizeTheShakenCopy() {
  MainWindow& window = A::window();
  ASSERT_FALSE(A::shaken_.isEmpty());
  int batches = 0;
  const auto counting = QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                                         [&batches](int, int, int) { ++batches; });
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({A::shaken_});
    ASSERT_TRUE(choose(window, QStringLiteral("file.import")));
  }
  ASSERT_TRUE(waitFor([&] { return batches == 1; }, 30000));
  QObject::disconnect(counting);
  const QString shakenId = A::mediaNamed(QStringLiteral("talk-shaken.mp4"));
  ASSERT_FALSE(shakenId.isEmpty());
  // On a video track of its own above the others, from the start: it covers the picture there.
  ASSERT_TRUE(choose(window, QStringLiteral("timeline.addVideoTrack")));
  const int lane = int(A::sequence().videoTracks.size()) - 1;
  TimelineView* view = window.timelineView();
  A::dragFromBin(shakenId, view->lanePoint(0, lane, 30), view->lanePoint(0, lane, 0));
  ASSERT_EQ(A::clipsOf(shakenId).size(), 1u);
  const Clip shaken = *A::clipsOf(shakenId).front();
  EXPECT_EQ(shaken.duration, 90);
  const double shaking = renderedShake(shaken.start, shaken.duration);
  A::clickClip(shaken.id, Qt::AltModifier);
  ASSERT_EQ(A::document().selection(), (QSet<QString>{shaken.id}));
  const int steps = A::document().history().index();
  ASSERT_TRUE(choose(window, QStringLiteral("clip.stabilize")));
  ASSERT_TRUE(waitFor([&] { return A::document().history().index() > steps; }, 60000));
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Stabilize"));
  const Clip* stabilized = A::document().sequence().findClip(shaken.id);
  ASSERT_NE(stabilized, nullptr);
  ASSERT_EQ(stabilized->effects.size(), 1u);
  EXPECT_EQ(stabilized->effects[0].type, QStringLiteral("stabilize"));
  const double steadied = renderedShake(shaken.start, shaken.duration);
  // What is left is the edges of the flat bars a pixel off here and there.
  EXPECT_LT(steadied, shaking * 0.75) << steadied << " against " << shaking;
  keepPicture(window, QStringLiteral("08a_stabilized"));
}

}  // namespace kd::test::acceptance
