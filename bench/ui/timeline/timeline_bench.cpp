// Timeline view costs on a large timeline: 20 tracks of 2,000 clips each with transitions, markers,
// subtitle cues and a selected clip with keyframes, synthetic filmstrips and waveforms, at
// 1920 x 600 on the offscreen platform. Prints the milliseconds of a full paint at fit zoom and at
// 40 px per frame, of a playhead-strip repaint and of a hover hit test, the clips laid out per paint
// and per zoom or scroll step, and the cost per mouse move of the drag previews, the rubber band and
// a subtitle cue drag, and the commit of a 100-clip move with and without cues following it.
// Goals: a full paint under 8 ms (60 fps scrolling), every drag move under 16 ms, clips laid out per
// frame following the visible clips, not the 40,000, and a 100-clip move committed in under 100 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/document/project_document.h"
#include "model/ops/move_clips.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_view.h"

using namespace kd;

namespace {

constexpr int kTracks = 20;
constexpr int kClipsPerTrack = 2000;
constexpr qint64 kClipLength = 45;

Project bigProject() {
  Project p;
  MediaItem m;
  m.id = QStringLiteral("m");
  m.name = QStringLiteral("Interview.mp4");
  m.fingerprint = QStringLiteral("fp1:m");
  m.info.type = MediaType::Video;
  m.info.durationUs = 60'000'000;
  m.info.hasVideo = m.info.hasAudio = true;
  p.media.push_back(m);
  Sequence& s = p.sequence;
  s.videoTracks.clear();
  s.audioTracks.clear();
  for (int t = 0; t < kTracks; ++t) {
    const int kind = t < kTracks / 2 ? 0 : 1;
    Track track(kind, kind == 0 ? t : t - kTracks / 2);
    track.clips.reserve(kClipsPerTrack);
    for (int i = 0; i < kClipsPerTrack; ++i) {
      Clip c;
      c.id = QStringLiteral("c%1_%2").arg(t).arg(i);
      c.name = QStringLiteral("Interview.mp4");
      c.mediaId = QStringLiteral("m");
      c.start = i * kClipLength;
      c.duration = kClipLength;
      c.sourceInUs = (i % 20) * 1'000'000;
      if (i % 7 == 0) c.linkId = QStringLiteral("L%1").arg(i);
      track.clips.push_back(c);
      if (i > 0 && i % 3 == 0) {
        Transition tr;
        tr.id = QStringLiteral("t%1_%2").arg(t).arg(i);
        tr.from = track.clips[size_t(i - 1)].id;
        tr.to = c.id;
        tr.duration = 10;
        track.transitions.push_back(tr);
      }
    }
    (kind == 0 ? s.videoTracks : s.audioTracks).push_back(track);
  }
  for (int i = 0; i < 500; ++i) s.markers.push_back({QStringLiteral("mk%1").arg(i), i * 180, QStringLiteral("M"), {}, QStringLiteral("#e0a33a")});
  SubtitleTrack sub = SubtitleTrack::makeNew();
  for (int i = 0; i < 4000; ++i) sub.items.push_back({QStringLiteral("s%1").arg(i), i * 22, i * 22 + 18, QStringLiteral("Cue %1").arg(i)});
  s.subtitleTracks.push_back(sub);
  Clip& keyed = s.videoTracks[0].clips[3];
  for (qint64 k = 0; k < kClipLength; k += 5) keyed.keyframes[QStringLiteral("transform.opacity")].keys.push_back({k, 0.5});
  return p;
}

QImage strip() {
  QImage image(960, 54, QImage::Format_RGB32);
  QPainter painter(&image);
  for (int i = 0; i < 10; ++i) painter.fillRect(i * 96, 0, 96, 54, QColor::fromHsv(i * 36, 180, 160));
  return image;
}

template <typename F>
double timeMs(int rounds, F&& f) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) f(i);
  return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

void move(QWidget* viewport, QPoint pos, Qt::KeyboardModifiers mods) {
  QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::NoButton, Qt::LeftButton, mods);
  QApplication::sendEvent(viewport, &event);
}

// A picture strip and a waveform of made-up peaks, for every clip.
void fillPictures(FixedMediaSource& pictures) {
  pictures.setFilmstrip(strip());
  std::vector<quint8> peaks(12000);
  for (size_t i = 0; i < peaks.size(); ++i) peaks[i] = quint8(128 + 100 * std::sin(double(i) / 7.0));
  pictures.setWaveform(std::make_shared<PeakTable>(peaks));
}

// The view under test and what its rows share: the painted picture and where it is kept.
struct Bench {
  ProjectDocument& document;
  ManualTransport& transport;
  TimelineView& view;
  QWidget* vp;
  QImage target;
  // KD_BENCH_PICTURES=<folder> keeps the painted frames, to check by eye that speed work changed
  // nothing that is seen.
  QString pictureFolder = qEnvironmentVariable("KD_BENCH_PICTURES");

  void paintAll() { vp->render(&target); }
  void keep(const char* name) const {
    if (!pictureFolder.isEmpty()) target.save(pictureFolder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
  }
};

// Full paints at fit zoom and at 40 px per frame, then scroll and zoom steps each with its paint.
void timePaints(Bench& b) {
  TimelineView& view = b.view;
  view.zoomToFit();
  b.paintAll();
  std::printf("full paint, fit zoom (%.4f px/frame): %.2f ms, %d clips laid out (goal: under 8 ms)\n", view.pixelsPerFrame(),
              timeMs(20, [&](int) { b.paintAll(); }), view.clipsLaidOutInLastPaint());
  b.keep("fit");
  view.setZoomAroundPlayhead(40.0);
  view.horizontalScrollBar()->setValue(200000);
  b.paintAll();
  std::printf("full paint, 40 px/frame: %.2f ms, %d clips laid out\n", timeMs(50, [&](int) { b.paintAll(); }),
              view.clipsLaidOutInLastPaint());
  b.keep("zoom40");
  const auto scrollMs = [&] {
    return timeMs(50, [&](int i) {
      view.horizontalScrollBar()->setValue(200000 + i * 24);
      b.paintAll();
    });
  };
  const double videoMs = scrollMs();
  std::printf("scroll step and paint, 40 px/frame: %.2f ms, %d clips laid out\n", videoMs, view.clipsLaidOutInLastPaint());
  // The same over the audio lanes, where each column of a clip draws its waveform.
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  b.paintAll();
  const double audioMs = scrollMs();
  std::printf("scroll step and paint over audio lanes, 40 px/frame: %.2f ms, %d clips laid out\n", audioMs,
              view.clipsLaidOutInLastPaint());
  b.keep("audio40");
  view.verticalScrollBar()->setValue(0);
  view.setZoomAroundPlayhead(2.0);
  const double zoomMs = timeMs(30, [&](int i) {
    view.setZoomAroundPlayhead(2.0 * std::pow(1.05, i % 10));
    b.paintAll();
  });
  std::printf("zoom step and paint, about 2 px/frame: %.2f ms, %d clips laid out\n", zoomMs, view.clipsLaidOutInLastPaint());
  b.keep("zoom2");
}

void timePlayheadAndHover(Bench& b) {
  TimelineView& view = b.view;
  const qint64 frame = view.frameAtX(900);
  b.transport.seek(frame);
  const QRegion strip = QRegion(QRect(view.xForFrame(frame) - 14, 0, 28, b.vp->height())) + QRect(0, 0, 168, 30) +
                        QRect(168, 30, b.vp->width() - 168, 30);
  std::printf("playhead strip repaint: %.3f ms, %d clips laid out\n",
              timeMs(200, [&](int i) {
                b.transport.seek(frame + (i % 2));
                b.vp->render(&b.target, QPoint(), strip);
              }),
              view.clipsLaidOutInLastPaint());
  std::printf("hover hit test: %.4f ms\n", timeMs(2000, [&](int i) { (void)view.hitTest(QPoint(300 + i % 1000, 40 + i % 500)); }));
}

// Press, then the cost of each move; the release's commit (one undo step) is timed on its own and
// printed after the line.
struct Drag {
  double moveMs = 0;
  double releaseMs = 0;
};

Drag dragCost(Bench& b, QPoint from, Qt::KeyboardModifiers mods, int rounds) {
  QTest::mousePress(b.vp, Qt::LeftButton, mods, from);
  move(b.vp, from + QPoint(8, 0), mods);
  Drag drag;
  drag.moveMs = timeMs(rounds, [&](int i) { move(b.vp, from + QPoint(10 + (i % 20), 0), mods); });
  const int steps = b.document.history().index();
  drag.releaseMs = timeMs(1, [&](int) { QTest::mouseRelease(b.vp, Qt::LeftButton, mods, from); });
  if (b.document.history().index() != steps) b.document.undo();
  return drag;
}

void printRelease(const Drag& drag) { std::printf("  its release: %.0f ms\n", drag.releaseMs); }

// The move, trim, slip and slide previews; returns the hundred clips the move dragged.
QSet<QString> timeDragPreviews(Bench& b) {
  TimelineView& view = b.view;
  view.setZoomAroundPlayhead(4.0);
  view.horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  const int v1 = view.lanePoint(0, 0, 0).y();
  QSet<QString> hundred;
  for (int i = 10; i < 110; ++i) hundred.insert(QStringLiteral("c0_%1").arg(i));
  b.document.setSelection(hundred);
  Drag drag = dragCost(b, {view.xForFrame(50 * kClipLength + 20), v1}, Qt::NoModifier, 20);
  std::printf("move preview, 100 selected clips: %.2f ms per move (goal: under 16 ms)\n", drag.moveMs);
  printRelease(drag);
  b.document.setSelection({});
  drag = dragCost(b, {view.xForFrame(20 * kClipLength) - 2, v1}, Qt::NoModifier, 20);
  std::printf("trim preview: %.2f ms per move\n", drag.moveMs);
  printRelease(drag);
  drag = dragCost(b, {view.xForFrame(30 * kClipLength + 20), v1}, Qt::ControlModifier | Qt::AltModifier, 20);
  std::printf("slip preview (with its project copy): %.2f ms per move\n", drag.moveMs);
  printRelease(drag);
  drag = dragCost(b, {view.xForFrame(40 * kClipLength + 20), v1},
                  Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 20);
  std::printf("slide preview: %.2f ms per move\n", drag.moveMs);
  printRelease(drag);
  return hundred;
}

void timeBandAndCueDrag(Bench& b) {
  TimelineView& view = b.view;
  QWidget* vp = b.vp;
  const QPoint band(view.xForFrame(5 * kClipLength + 20), view.lanePoint(0, 9, 0).y() - 30);
  // A rubber band starts on empty lane space, here after the last clips, and sweeps back over them.
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
  const QPoint bandStart(view.xForFrame(kClipsPerTrack * kClipLength) + 40, view.lanePoint(0, 9, 0).y());
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, bandStart);
  move(vp, bandStart + QPoint(-10, 5), Qt::NoModifier);
  const double bandMs = timeMs(20, [&](int i) { move(vp, bandStart + QPoint(-1200 - i * 10, 300), Qt::NoModifier); });
  std::printf("rubber band update: %.2f ms per move, %lld clips selected\n", bandMs, qint64(b.document.selection().size()));
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, bandStart + QPoint(-1390, 300));
  b.document.setSelection({});
  view.horizontalScrollBar()->setValue(0);
  // The same gesture pressed on a cue drags the cue.
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(band.x(), 35));
  move(vp, QPoint(band.x() + 10, 40), Qt::NoModifier);
  std::printf("subtitle drag preview: %.2f ms per move\n",
              timeMs(20, [&](int i) { move(vp, band + QPoint(200 + i * 5, 300), Qt::NoModifier); }));
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, band);
}

// The commit of a 100-clip move through the document's edit entry, with the 4,000 cues following
// the moved clips and without cues.
void timeMoveCommits(ProjectDocument& document, const QSet<QString>& hundred) {
  const auto moveCommitMs = [&] {
    const double ms = timeMs(1, [&](int) {
      (void)document.edit(QStringLiteral("Move Clips"), [&](Sequence& s) {
        return ops::moveClips(s, hundred, 12, 0, 0, true, false).ok;
      });
    });
    document.undo();
    return ms;
  };
  std::printf("100-clip move commit with 4,000 cues: %.1f ms (goal: under 100 ms)\n", moveCommitMs());
  Project withoutCues = document.project();
  withoutCues.sequence.subtitleTracks.front().items.clear();
  document.replaceProject(withoutCues, QString());
  std::printf("100-clip move commit without cues: %.1f ms\n", moveCommitMs());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ProjectDocument document;
  ManualTransport transport;
  FixedMediaSource pictures;
  fillPictures(pictures);
  document.replaceProject(bigProject(), QString());
  document.setSelection({QStringLiteral("c0_3")});
  TimelineView view(&document, &transport, &pictures);
  view.show();
  view.resize(1920, 600);
  view.resize(QSize(1920, 600) * 2 - view.viewport()->size());
  QApplication::processEvents();
  QWidget* vp = view.viewport();
  Bench bench{document, transport, view, vp, QImage(vp->size(), QImage::Format_ARGB32_Premultiplied)};

  std::printf("Timeline of %d tracks x %d clips at %dx%d\n", kTracks, kClipsPerTrack, vp->width(), vp->height());
  timePaints(bench);
  timePlayheadAndHover(bench);
  const QSet<QString> hundred = timeDragPreviews(bench);
  timeBandAndCueDrag(bench);
  timeMoveCommits(document, hundred);
  return 0;
}
