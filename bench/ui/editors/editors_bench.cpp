// Editors benchmark: paints a 1600 x 600 keyframe curve view with one current curve of 5000 keys and
// 9 reference curves, moves the mouse across it (hover), and renders transition preview frames at
// device pixel ratio 1 and 2. Goals: a paint under 16 ms, a hover under 2 ms, a preview frame well
// inside the 33 ms tick.
//
// Run: bench_ui_editors [--condition A|B] [--quick] [--runs N]   (offscreen platform unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "bench/support/bench_row.h"
#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "model/new_id.h"
#include "model/transition.h"
#include "ui/editors/curve_view.h"
#include "ui/editors/transition_preview_frame.h"

// CPU time of this thread in milliseconds: on a shared, loaded machine wall time mostly measures the
// others.
double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Whole seconds and leftover nanoseconds both become milliseconds: 2 s and 500000 ns give
  // 2000.5. Callers use only the difference between two readings.
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_ui_editors");
  // Qt picks its platform plugin while this object is constructed, so any default for
  // QT_QPA_PLATFORM has to be set before this line.
  QApplication app(argc, argv);
  // The totals below are divided by this count, so it has to be at least 1.
  const int repeats = options.runsOr(20);

  kd::Project project;
  project.sequence.frameRate = {30, 1};
  kd::Track track(kd::TrackKind::Video, 0);
  kd::Clip clip;
  clip.id = kd::newId();
  clip.kind = kd::ClipKind::Text;
  clip.duration = 50000;
  kd::KeyframeTrack current;
  // Keys sit 10 apart, so the last is at 4999 * 10 = 49990, just inside the clip's duration of
  // 50000. The values swing between -100 and 100 over about eight periods.
  for (int k = 0; k < 5000; ++k) current.setKey(k * 10, std::sin(k * 0.01) * 100);
  clip.keyframes[kd::param::PositionX] = current;
  const QString others[] = {kd::param::PositionY, kd::param::Rotation, kd::param::Opacity, kd::param::AudioVolume,
                            kd::param::AudioPan, kd::param::TextReveal, kd::param::TextFontSize,
                            QStringLiteral("fx.a.b"), QStringLiteral("fx.c.d")};
  for (const QString& id : others) {
    kd::KeyframeTrack t;
    for (int k = 0; k < 50; ++k) t.setKey(k * 1000, (k % 7) * 0.1);
    clip.keyframes[id] = t;
  }
  // This copies the clip, so its keyframes must be complete by now. The view later takes its
  // curves from the local clip but looks the clip up by id in the document, so the two must stay
  // the same.
  track.clips = {clip};
  project.sequence.videoTracks = {track};
  kd::ProjectDocument document;
  document.replaceProject(project, QString());

  kd::CurveView view(&document, nullptr);
  view.resize(1600, 600);
  view.setClip(clip.id);
  view.setCurves(kd::keyframeCurves(clip), 0);
  QPixmap target(view.size());
  QElapsedTimer timer;
  timer.start();
  double cpu = threadMs();
  // render() paints before it returns, so no event loop is needed. The first paint is timed too,
  // and the figure is a mean, so any one-time cost is spread over the repeats.
  for (int i = 0; i < repeats; ++i) view.render(&target);
  const double paintMs = timer.nsecsElapsed() / 1e6 / repeats;
  const double paintCpu = (threadMs() - cpu) / repeats;

  timer.restart();
  cpu = threadMs();
  // A hover is expected to be far shorter than a paint, so it gets twenty times the runs: 20
  // repeats make 400 moves.
  const int moves = repeats * 20;
  for (int i = 0; i < moves; ++i) {
    // The point stays inside the 1600 x 600 view, with x in 60..1559 and y in 100..499, and jumps
    // about between moves: i = 215 gives x = 60 + 1505 % 1500 = 65 and y = 100 + 2795 % 400 = 495.
    const QPointF p(60 + (i * 7) % 1500, 100 + (i * 13) % 400);
    QMouseEvent move(QEvent::MouseMove, p, view.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent runs the handler before it returns, whereas a posted event would wait for an event
    // loop that is not run here. A repaint requested through update() is therefore outside the
    // figure. Qt drops a move with no button held unless the widget has mouse tracking on, so the
    // figure depends on the view having it.
    QCoreApplication::sendEvent(&view, &move);
  }
  const double hoverMs = timer.nsecsElapsed() / 1e6 / moves;
  const double hoverCpu = (threadMs() - cpu) / moves;
  const auto print = [&](const QString& name, double ms, double limitMs, const QString& why, const QString& note) {
    kd::bench::Row row;
    row.name = name;
    row.figure = ms;
    row.limit(QStringLiteral("%1 ms").arg(limitMs), limitMs);
    row.why(why);
    row.note = note;
    kd::bench::printRow(options, row);
  };
  print(QStringLiteral("curve view paint 1600x600, 5000 keys + 9 curves"), paintMs, 16,
        QStringLiteral("the curves are stroked through every key's segment and the reference curves sampled densely"),
        QStringLiteral("thread processor time %1 ms").arg(paintCpu, 0, 'f', 2));
  print(QStringLiteral("curve view hover"), hoverMs, 2, QStringLiteral("the nearest key is searched among all keys"),
        QStringLiteral("thread processor time %1 ms").arg(hoverCpu, 0, 'f', 3));

  kd::Transition wipe;
  wipe.type = QStringLiteral("wipe");
  for (double dpr : {1.0, 2.0}) {
    // The picture is 296 x 166 in logical pixels, so ratio 2 renders 592 x 332, four times the
    // pixels.
    const QSize size(static_cast<int>(std::lround(296 * dpr)), static_cast<int>(std::lround(166 * dpr)));
    timer.restart();
    // The cast keeps the division from truncating to 0. With 20 repeats the progress runs from 0
    // to 0.95 and never reaches 1.
    for (int i = 0; i < repeats; ++i) (void)kd::transitionPreviewFrame(wipe, size, i / double(repeats));
    print(QStringLiteral("transition preview frame at dpr %1 (%2x%3)").arg(dpr).arg(size.width()).arg(size.height()),
          timer.nsecsElapsed() / 1e6 / repeats, kd::bench::kFrameBudgetMs,
          QStringLiteral("both preview pictures drawn and the transition rendered at the preview size"), QString());
  }
  return kd::bench::finishBench();
}
