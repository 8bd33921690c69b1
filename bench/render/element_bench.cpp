// Milliseconds per element picture (kd::renderElementImage on a 1080p sequence at the condition's scale)
// for every row of the element catalogue, against the limits of 2 ms for a sized element and 16 ms
// for a full-frame one. Beside Color Flow the ffmpeg tool's gradients source and beside Cinema Bars two
// drawbox boxes, at the condition's size with as many threads, timed in the same run.
//
// Run by hand: bench_elements [--condition A|B] [--quick] [--runs N] [element id]. The ffmpeg figures
// are a source's share of a run (the run with it minus the same run on a plain colour source).

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/core/translation.h"
#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
#include "bench/support/bench_timing.h"
#include "model/sequence.h"
#include "render/titles/element_catalogue.h"

namespace {

kd::Sequence canvas(int width, int height) {
  kd::Sequence sequence;
  sequence.width = width;
  sequence.height = height;
  sequence.frameRate = {30, 1};
  return sequence;
}

// Median milliseconds of one picture over `repeats` draws at times spread over the animation.
double elementMs(const kd::ElementDefinition& row, const kd::Sequence& sequence, double scale, int repeats) {
  std::vector<double> runs;
  kd::ElementContext context;
  context.duration = 60;
  context.color = QColor::fromString(row.defaultColor);
  context.text = kd::translate(row.defaultText);
  for (int i = 0; i < repeats; ++i) {
    context.time = context.clipTime = 0.5 + 2.0 * i / repeats;
    QElapsedTimer timer;
    timer.start();
    const QImage picture = kd::renderElementImage(row, sequence, context, scale);
    runs.push_back(timer.nsecsElapsed() / 1e6);
    if (picture.isNull()) return -1;
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// Milliseconds per frame of `source` beyond a plain colour source of the same size, best of attempts.
double ffmpegShareMs(QSize size, const QString& source, int frames, int attempts) {
  const QStringList head = {QStringLiteral("-filter_threads"), QString::number(kd::bench::processorCount()),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i")};
  const QStringList tail = {QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-f"),
                            QStringLiteral("null"), QStringLiteral("-")};
  const QString plain =
      QStringLiteral("color=c=black:s=%1x%2:r=30,format=rgba").arg(size.width()).arg(size.height());
  double best = -1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const double base = kd::bench::ffmpegWallMs(head + QStringList{plain} + tail);
    const double with = kd::bench::ffmpegWallMs(head + QStringList{source} + tail);
    if (base < 0 || with < 0) return -1;
    const double share = std::max(0.01, (with - base) / frames);
    best = best < 0 ? share : std::min(best, share);
  }
  return best;
}

// Where the time of the slower elements goes (by profile). Words' layouts and outlines, the outlines
// of strokes whose path comes again and fixed shape unions are kept between frames, and so is the
// coverage of a solid fill drawn again in the same place (a still shape's shadow, a still word);
// what is left is antialiased rasterisation of shapes that move every frame, and of gradients,
// which cannot be kept with the same bytes. The picture is painted on one thread of Qt's global pool,
// where the raster engine fills where it is instead of handing each fill's spans round that pool; the
// frame-wide elements that mostly fill are painted there in bands of rows side by side.
QString whySlow(const kd::ElementDefinition& row) {
  const QString& id = row.id;
  static const QHash<QString, QString> reasons = {
      {QStringLiteral("thought"),
       QStringLiteral("the union of the cloud with the trail of bubbles, whose radii follow the time, is "
                      "clipped anew every frame and filled three times as the shadow, then the cloud's and "
                      "trail's outlines and fills")},
      {QStringLiteral("time_skip"),
       QStringLiteral("filling the outlined caption (its kept outline, then its glyphs: thousands of "
                      "antialiased curve pieces twice), then the clock's strokes, arcs and shadow")},
      {QStringLiteral("victory"),
       QStringLiteral("filling the outlined word (its kept outline, then its glyphs), then the ribbon's "
                      "gradient and three shadow fills")},
      {QStringLiteral("headshot"),
       QStringLiteral("filling the outlined italic word (its kept outline, then its glyphs) as it shakes, "
                      "then the banner and its shadows")},
      {QStringLiteral("damage"),
       QStringLiteral("every floating number is an outlined word filled twice (kept outline, then glyphs), "
                      "several at once")},
      {QStringLiteral("objective"),
       QStringLiteral("the bobbing marker's gradient fill, rim and three shadow fills and the pulsing "
                      "rings, new every frame, and the counting distance filled twice (outline, then "
                      "glyphs); only the still title's fills are kept")},
      {QStringLiteral("burst"),
       QStringLiteral("the star turns in its own vertex maths, so its gradient fill, outline and three "
                      "shadow fills are new every frame, then the outlined word filled twice")},
      {QStringLiteral("horns"),
       QStringLiteral("each boiling horn is filled at five glow widths (round-joined outlines as large "
                      "as the glow); the outlines are kept for the eighth of a second a boiling path "
                      "lasts, but draws 2/15 s apart, as timed here, never share one")},
      {QStringLiteral("halo"),
       QStringLiteral("the ring bobs every frame, so its five glow widths are stroked anew each frame "
                      "with round joins at 90 vertices and filled")},
      {QStringLiteral("heart_pop"),
       QStringLiteral("up to thirty jittered ink dashes, the lines behind five hearts and the hearts, each "
                      "stroked twice with round caps and joins; they change every eighth of a second")},
      {QStringLiteral("circle"),
       QStringLiteral("filling the loop's three wide round-joined strokes (shadow, white rim, colour), "
                      "from kept outlines once the loop is complete")},
      {QStringLiteral("rank"),
       QStringLiteral("six gradient feathers with outlines, the shield's gradient and rim, and the "
                      "chevrons, rasterised every frame (only the still shield's solid shadow fills are "
                      "kept as coverage; gradients and pen strokes are not)")},
      {QStringLiteral("trophy"),
       QStringLiteral("the turning rays, the cup's three shadow fills (of a kept union), its gradients "
                      "and strokes, all moving with the bounce")},
      {QStringLiteral("minimap"),
       QStringLiteral("the disc's radial gradient, the grid clipped to the disc and the conical sweep "
                      "behind the beam, rasterised every frame (only the still disc's solid shadow fills "
                      "are kept as coverage; a gradient or a clipped stroke is not)")},
      {QStringLiteral("vs"),
       QStringLiteral("two gradient tints of half the frame each, the crackle filled at three widths "
                      "(40, 18 and 6) down the frame's height and changing 14 times a second, the "
                      "badge and the outlined word")},
      {QStringLiteral("bg_gradient"),
       QStringLiteral("five fills of the whole frame, four of them radial gradients whose centres move "
                      "every frame: each pixel is computed four times")},
  };
  const auto found = reasons.constFind(id);
  return found != reasons.constEnd()
             ? *found + (row.paintsInRowBands
                             ? QStringLiteral(", drawn by QPainter in bands of rows on every processor into a "
                                              "new picture each frame")
                             : QStringLiteral(", drawn by QPainter on one thread into a new picture each frame"))
             : QStringLiteral(
                   "antialiased fills of shapes, gradients and shadows that move every frame, rasterised by "
                   "QPainter on one thread at the picture's size (four times the pixels at full "
                   "quality) into a new picture each frame");
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_elements");
  QGuiApplication application(argc, argv);
  const int runs = options.runsOr(15);
  const kd::Sequence hd = canvas(1920, 1080);
  const double scale = options.scale();
  const QSize size = options.pictureSize();
  const QString only = options.rest.isEmpty() ? QString() : options.rest.first();
  const int frames = options.quick ? 4 : 60, attempts = options.quick ? 1 : 2;
  for (const kd::ElementDefinition& row : kd::elementCatalogue()) {
    if (!only.isEmpty() && row.id != only) continue;
    kd::bench::Row r;
    r.name = row.id;
    r.figure = elementMs(row, hd, scale, runs);
    r.limit(row.fullFrame ? QStringLiteral("full-frame") : QStringLiteral("sized"), row.fullFrame ? 16 : 2);
    if (row.id == QLatin1String("bg_gradient")) {
      r.peer(QStringLiteral("gradients"),
             ffmpegShareMs(size, QStringLiteral("gradients=s=%1x%2:r=30,format=rgba").arg(size.width()).arg(size.height()),
                           frames, attempts));
      r.peerInGoal = false;
    } else if (row.id == QLatin1String("cinebars")) {
      const int bar = std::lround(138 * scale);
      r.peer(QStringLiteral("drawbox"),
             ffmpegShareMs(size,
                           QStringLiteral("color=c=black:s=%1x%2:r=30,format=rgba,drawbox=x=0:y=0:w=iw:h=%3:color=black:"
                                          "t=fill,drawbox=x=0:y=ih-%3:w=iw:h=%3:color=black:t=fill")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(bar),
                           frames, attempts));
      r.peerInGoal = false;
    }
    r.why(r.figure < 0 ? QStringLiteral("the element drew nothing") : whySlow(row));
    kd::bench::printRow(options, r);
  }
  return kd::bench::finishBench();
}
