// Milliseconds per transition frame of each kind the renderer draws, at progress 0.1, 0.5 and 0.9, on
// the condition's noisy moving sources (testsrc2 into smptehdbars, with noise, made by the ffmpeg tool)
// at the condition's size and quality on the effects pool, each kind followed in the same run by the
// ffmpeg tool's xfade filter with the matching mode on the same frames with as many threads. Goal at A:
// at most the frame budget and at most xfade; at B: at most xfade (the budget where there is none).
// The motion-blur kinds are timed on their fast path (the preview's) under both conditions; their
// full path (export quality, up to 160 samples a pixel) is printed with its sample count S and no goal.
//
// Run by hand: bench_transitions [--condition A|B] [--quick] [--runs N] [kind ...].
// bench_transitions --dump FOLDER [kind ...] writes each kind's frames at p 0.1, 0.3, 0.5, 0.7 and 0.9
// as raw BGRA files instead, so that a speed change can be checked byte for byte against the last.
// The xfade figure is the filter's share of a run over the two looped sources (the run with xfade
// minus the same run without it), averaged over the whole transition.

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "model/transition.h"
#include "render/row_bands.h"
#include "render/transitions/motion_blur_transitions.h"
#include "render/transitions/transition_renderer.h"
#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
#include "bench/support/bench_timing.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QImage testPicture(int seed) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const quint32 r = quint32((x * 255 / kWidth + seed * 90) & 255);
      const quint32 g = quint32((y * 255 / kHeight + seed * 40) & 255);
      const quint32 b = quint32(((x / 40 + y / 40 + seed) % 2) ? 200 : 40);
      row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return image;
}

// Milliseconds per frame that xfade with the mode adds to reading and converting both inputs, over a
// transition as long as the frames: its mean over the whole transition.
double xfadeMs(const kd::bench::SourceFrames& a, const kd::bench::SourceFrames& b, const QString& mode, int frames,
               int attempts) {
  const QString inputs = QStringLiteral("[0:v]format=gbrp[x];[1:v]format=gbrp[y];");
  // More frames make a transition as much longer, whose mean over its length is the same.
  return kd::bench::shareOverEnoughFrames(frames, [&](int count) {
    return kd::bench::ffmpegShareMs({&a, &b}, inputs + QStringLiteral("[y]nullsink;[x]null"),
                                    inputs + QStringLiteral("[x][y]xfade=transition=%1:duration=%2:offset=0")
                                                 .arg(mode)
                                                 .arg(count / 30.0, 0, 'f', 3),
                                    count, kd::bench::processorCount(), attempts);
  });
}

struct Kind {
  const char* id;
  const char* xfade;  // the matching xfade mode(s), comma-separated; empty when none
  const char* why = nullptr;  // printed beside a figure over 33 ms: where the time goes
};

// A 1280 x 720 picture with transparent holes and translucent bands, for the second set of frames.
QImage patchyPicture(int seed) {
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 720; ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < 1280; ++x) {
      const quint32 a = ((x / 97 + y / 61 + seed) % 3 == 0) ? 0u : ((x + 2 * y) % 5 == 0 ? 128u : 255u);
      const quint32 r = (x * 3 + seed * 50) % 256 * a / 255, g = (y * 5 + x) % 256 * a / 255, b = ((x ^ y) & 255) * a / 255;
      row[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return image;
}

// Writes FOLDER/<kind>_<p>.bgra (the 1080p pictures) and FOLDER/<kind>_720_<p>.bgra (patchy pictures
// with transparent areas) for every named kind (all built-in kinds when none are named).
int dumpFrames(const QString& folder, const QImage& from, const QImage& to, const QStringList& kinds) {
  const QImage patchyFrom = patchyPicture(0), patchyTo = patchyPicture(1);
  for (const QString& kind : kinds) {
    kd::Transition transition;
    transition.type = kind;
    for (int set = 0; set < 2; ++set) {
      for (double p : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const QImage frame = set == 0 ? kd::renderTransition(from, to, transition, 0, p)
                                      : kd::renderTransition(patchyFrom, patchyTo, transition, 0, p);
        QFile file(QStringLiteral("%1/%2%3_%4.bgra").arg(folder, kind, set == 0 ? QString() : QStringLiteral("_720")).arg(p));
        if (frame.isNull() || !file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes()) != frame.sizeInBytes()) {
          std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
          return 1;
        }
      }
    }
  }
  return 0;
}

// Where a motion-blur row's fast path spends its time at a moment whose picture moves travel pixels
// during the shutter.
QString motionBlurWhy(double travel) {
  if (travel <= 3.0)
    return QStringLiteral("the fast path on the full-size frame: 10 jittered bilinear samples a pixel (the picture moves "
                          "%1 pixels in the shutter: too little to shrink the frame, too much to draw it sharp)")
        .arg(travel, 0, 'f', 1);
  return QStringLiteral("the fast path: 10 jittered bilinear samples a pixel on a %1-size frame (one sample at a time "
                        "while the cut between the pictures lies inside the shutter, near p 0.5; four to a register "
                        "otherwise), two soft passes and a smooth enlargement in row bands")
      .arg(travel > 40.0 ? QStringLiteral("quarter") : QStringLiteral("half"));
}

// Every kind the renderer draws, in the order of the rows.
const Kind kKinds[] = {
    {"crossfade", "fade"}, {"dip", "fadeblack"},   {"wipe", "wipeleft,smoothleft"}, {"slide", "slideleft"},
    {"iris", "circleopen"}, {"clock", "radial"},   {"pixelate", "pixelize"},          {"zoom", "zoomin"},
    {"blur", ""},          {"glitch", ""},         {"burn", ""},                      {"push", ""},
    {"flash", ""},         {"split", ""},          {"spin", ""},                      {"whip", ""},
    {"zoom_through", ""},  {"cube", ""},           {"doors", ""},                     {"flip", ""},
    {"fold", ""},          {"zoom_in_blur", ""},   {"zoom_out_blur", ""},             {"spin_blur", ""},
    {"swipe_blur", ""},    {"bounce_zoom", ""},
    // The rest of the classic pack, the pattern pack and the impact pack.
    {"star", ""}, {"diamond", ""}, {"heart", ""},
    {"bubbles", "", "  over 33 ms: a clip of up to 27 circles merged by winding fill in the raster engine"},
    {"checker", ""}, {"blinds", ""},
    {"ripple", "", "  over 33 ms: a square root, a table lookup and a displaced read of two pictures a pixel"},
    {"swirl", "", "  over 33 ms: a square root, two lookups and a turned read that misses the cache a pixel"},
    {"rgb_split", ""}, {"stretch", ""}, {"shake", ""}, {"tv", ""},
    {"light_leak", "", "  over 33 ms: three full-frame radial gradients in Screen mode by the raster engine"},
    {"luma", ""},
    {"ink", "", "  over 33 ms: the half-size mask tests each pixel against up to 14 blots (a square root for each blot in reach), then is enlarged in row bands and mixes the pictures"},
    {"tiles", ""}, {"slices", "hlslice"}, {"polka_dots", "", "  over 33 ms: a distance (hypot) and a smooth step for every pixel"}, {"diagonal_wipe", "diagtl"}, {"light_sweep", ""},
    {"noise_dissolve", "dissolve", "  over 33 ms: a blend of the two pictures for every pixel by its block's weight, the weights built again for every row"}, {"squeeze", "squeezeh", "  over 33 ms: at p 0.1 and 0.9 the row mix of each source column once a row, then the column mix of each drawn pixel (the painter's order, whose bytes it keeps) over about nine tenths of the frame and a clear of the rest, one read of the picture and one write of the frame (about 0.7 ms at p 0.1 on two quiet processors; at p 0.9 the incoming picture comes from memory, not from the cache the fresh outgoing copy is in); the xfade share is the filter's mean over the whole transition, mostly narrow squeezes, and moves by a third between runs"}, {"shutter", ""},
    {"flash_stack", "", "  over 33 ms: a full-frame bilinear draw of the zoomed picture (the negative adds a kernel)"}, {"feed_scroll", "", "  over 33 ms: the blurred cover plus two clipped, scaled card draws by the raster engine"}, {"echo_slide", "", "  over 33 ms: each pixel samples its layers from the top down to the first opaque one (up to eight)"}, {"comic_slam", "", "  over 33 ms: the full-frame halftone print (a square root only on the dots' edges), a mix and the panel, a bilinear draw of T over most of the frame"}, {"puzzle_fall", "", "  over 33 ms: the loose pieces on the frame (about 20 at p 0.5), each an antialiased shadow fill, clip, turned bilinear draw of the picture and outline stroke by the raster engine; pieces that do not overlap are drawn side by side on the pool, but every fill of the engine hands its spans to Qt's own threads call by call and waits for them, which on a loaded machine costs more than the fill, and overlapping neighbours (at p 0.1 the few loose pieces of the bottom row, one chain) must be drawn in turn; they turn anew every frame, so unlike the home pieces' seams (kept per size and home set) nothing of them can be kept, and a painter clipped to a band of rows (on the frame itself or moved up) rasterises their turned edges differently"},
    {"poof", ""}, {"lightning", ""}, {"domino", "", "  over 33 ms: up to ten strips through the projective bilinear sampler"},
    // The warp and glow packs: no xfade mode does the same job.
    {"lens_bulge", "", "  over 33 ms: a radius from the cached polar map, a table lookup and a bilinear sample a pixel"}, {"twist", "", "  over 33 ms: a shaded horizontal sample a pixel"}, {"flag_wave", "", "  over 33 ms: a bilinear sample and a float shade a pixel"}, {"portal", "", "  over 33 ms: a bilinear sample a pixel, a shade table and two exponentials in the ring, 56 sparks"}, {"planet_wrap", "", "  over 33 ms: an atan2 for each column pair, the radii and folds four pixels at a time, and two bilinear samples a pixel in the crossfade"},
    {"kaleido_spin", "", "  over 33 ms: the folded angle, its table values and two mirror folds four pixels at a time, and one bilinear sample a pixel, two in the crossfade (angle and radius from the cached polar map)"}, {"glass_blob", "", "  over 33 ms: the four blobs' field four pixels at a time (twelve divisions a pixel), then three bilinear samples, the highlight and the tint inside the glass"},
    {"hex_reveal", "", "  over 33 ms: the hexagon cell search (three roundings) and two exponentials a pixel"}, {"ray_burst", "", "  over 33 ms: a ray look-up, two exponentials and a mix a pixel (angle and radius from the cached polar map)"}, {"flare_hit", "", "  over 33 ms: halo, core and hot spot from row and column tables, ghost distances, light on every pixel"}, {"fog_wipe", "", "  over 33 ms: two noise-grid blends a pixel where the fog lies (grid taps per row and column)"}, {"neon_trace", "", "  over 33 ms: two edge maps between p 0.45 and 0.52, one otherwise; a map takes about 7 ms on two quiet processors (its blur about 4, of which the single-threaded smooth enlargement of the halved picture, the edges 1.5, the luma 0.7), p 0.5 about 16 ms in all: past the budget only when other work loads the machine"},
    {"glyph_decode", ""},
};

// What every kind's rows share: the sources, the runs and the peer's settings.
struct KindRun {
  const kd::bench::BenchOptions& options;
  const kd::bench::SourceFrames& from;
  const kd::bench::SourceFrames& to;
  int runs = 0;
  int peerFrames = 0;
  int peerAttempts = 0;
  int fast = 0;  // the condition's path: the fast one at A
};

// The process's first frames pay for growing the heap and starting the pool's threads: over five
// runs the first rows read a crossfade at 1.2 ms that takes 0.3 to 0.5 ms from the twentieth frame
// on. Those frames are drawn untimed first, so the first kind is timed as the later ones are.
void warmUp(const KindRun& run) {
  kd::Transition warmUp;
  warmUp.type = QStringLiteral("crossfade");
  for (int i = 0; i < (run.options.quick ? 2 : 30); ++i) {
    QImage picture = run.from.frames[std::size_t(i) % run.from.frames.size()].copy();
    const QImage& to = run.to.frames[std::size_t(i) % run.to.frames.size()];
    picture = kd::renderTransition(picture, to, warmUp, run.fast, 0.5);
  }
}

// The kind at p 0.1, 0.5 and 0.9 on the viewer's path, beside xfade where a mode matches.
void timeKind(const KindRun& run, const Kind& k, const kd::Transition& transition) {
  const bool motionBlur = kd::isMotionBlurTransition(transition.type);
  const QString mode = QString::fromLatin1(k.xfade).section(QLatin1Char(','), 0, 0);
  QString why = k.why ? QString::fromLatin1(k.why).section(QStringLiteral(": "), 1) : QString();
  if (why.isEmpty()) why = QStringLiteral("a full-frame pass that reads both pictures for every pixel");
  double peerMs = -1;
  for (double p : {0.1, 0.5, 0.9}) {
    // The motion-blur kinds are timed on their fast path here, under both conditions: the viewer
    // always draws that one; the full path follows below.
    const int kindFast = motionBlur ? 1 : run.fast;
    kd::bench::Row row;
    row.name = QStringLiteral("%1%2 p%3").arg(transition.type, motionBlur ? QStringLiteral(" fast") : QString()).arg(p);
    row.figure = kd::bench::medianOnFramesMs(run.from, run.runs, [&](QImage& picture, int i) {
      const QImage& to = run.to.frames[std::size_t(i) % run.to.frames.size()];
      picture = kd::renderTransition(picture, to, transition, kindFast, p);
    });
    if (!mode.isEmpty() && peerMs < 0) peerMs = xfadeMs(run.from, run.to, mode, run.peerFrames, run.peerAttempts);
    if (run.options.condition == kd::bench::Condition::A || mode.isEmpty())
      row.limit(QStringLiteral("budget"), kd::bench::kFrameBudgetMs);
    if (!mode.isEmpty()) row.peer(QStringLiteral("xfade=") + mode, peerMs);
    const QSize size = run.from.size;
    row.why(motionBlur ? motionBlurWhy(kd::motionBlurTravel(transition, p, size.width(), size.height())) : why);
    kd::bench::printRow(run.options, row);
  }
}

// A motion-blur kind's full path at export quality, with its sample count and no goal.
void timeFullPath(const KindRun& run, const kd::Transition& transition) {
  for (double p : {0.1, 0.5, 0.9}) {
    const int samples = kd::motionBlurSampleCount(transition, 160, p, run.from.size, run.from.size);
    kd::bench::Row row;
    row.name = QStringLiteral("%1 full p%2").arg(transition.type).arg(p);
    row.figure = kd::bench::medianOnFramesMs(run.from, 1, [&](QImage& picture, int) {
      picture = kd::renderTransition(picture, run.to.frames[0], transition, 0, p);
    });
    row.limit(QStringLiteral("budget"), kd::bench::kFrameBudgetMs);
    row.noGoal = QStringLiteral("the full motion-blur path is export quality, S = %1 samples, not real time by design")
                     .arg(samples);
    kd::bench::printRow(run.options, row);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool dump = argc > 2 && QByteArray(argv[1]) == "--dump";
  const kd::bench::BenchOptions options =
      dump ? kd::bench::BenchOptions() : kd::bench::startBench(argc, argv, "bench_transitions");
  QGuiApplication application(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  if (dump) {
    QStringList only;
    for (int i = 3; i < argc; ++i) only << QString::fromLocal8Bit(argv[i]);
    if (only.isEmpty())
      for (const Kind& k : kKinds) only << QString::fromLatin1(k.id);
    return dumpFrames(QString::fromLocal8Bit(argv[2]), testPicture(0), testPicture(1), only);
  }
  const QStringList only = options.rest;
  kd::bench::SourceFrames from, to;
  if (!kd::bench::conditionSource(options, folder.path(), QStringLiteral("testsrc2"), &from) ||
      !kd::bench::conditionSource(options, folder.path(), QStringLiteral("smptehdbars"), &to))
    return 1;
  KindRun run{options, from, to};
  run.runs = options.runsOr(5);
  // The filter's share is the difference of two process runs, whose start and input reading vary by
  // tens of milliseconds on a busy machine: over 30 frames that noise alone moved a share below a
  // millisecond by as much as itself (down to the 0.01 floor), so the run covers 150 frames, and the
  // lower of three runs each is taken (a single pair still strays by 0.3 ms a frame).
  run.peerFrames = options.quick ? 4 : 150;
  run.peerAttempts = options.quick ? 1 : 3;
  run.fast = options.quality() == 0 ? 1 : 0;
  warmUp(run);
  for (const Kind& k : kKinds) {
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(k.id))) continue;
    kd::Transition transition;
    transition.type = QString::fromLatin1(k.id);
    timeKind(run, k, transition);
    // The full path takes seconds a frame; a quick run shows its form on the first kind only.
    if (kd::isMotionBlurTransition(transition.type) &&
        (!options.quick || transition.type == QLatin1String("zoom_in_blur")))
      timeFullPath(run, transition);
  }
  return kd::bench::finishBench();
}
