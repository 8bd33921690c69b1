// Milliseconds per 1920x1080 transition frame of each kind the renderer draws, at progress 0.1, 0.5
// and 0.9, on one thread, on two pool threads and on the whole pool, next to the ffmpeg tool's xfade
// filter with the matching mode in the same run. The goal: at most the filter's time and at most
// 33 ms per frame on two threads. The motion-blur kinds' full path (export quality, up to 160
// samples a pixel) cannot be real time by design; it is printed with its sample count S, and its fast
// path (preview) must meet the goal.
//
// Run by hand: bench_transitions [repeats] [kind ...] (only the named kinds when any are given).
// bench_transitions --dump FOLDER [kind ...] writes each kind's frames at p 0.1, 0.3, 0.5, 0.7 and 0.9
// as raw BGRA files instead, so that a speed change can be checked byte for byte against the last. The xfade figures are the filter's share of a run over
// two looped raw pictures (the run with xfade minus the same run without it), so process start and
// reading the inputs are not counted; they are averaged over the whole transition.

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
#include "bench/support/bench_timing.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kXfadeFrames = 30;  // 1.2 s at 25 fps, all of it inside the transition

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

// On one pool thread inside a band, where every kernel runs inline.
double singleThreadMs(int repeats, const std::function<void()>& op) {
  double result = 0;
  std::vector<kd::RowBand> one = {{0, 1}};
  const kd::BandFunction band = [&](int, int) { result = kd::bench::medianMs(repeats, op); };
  kd::startImageKernel(one, band).waitForFinished();
  return result;
}

double poolMs(int threads, int repeats, const std::function<void()>& op) {
  QThreadPool* pool = kd::effectsThreadPool();
  const int saved = pool->maxThreadCount();
  pool->setMaxThreadCount(threads);
  const double ms = kd::bench::medianMs(repeats, op);
  pool->setMaxThreadCount(saved);
  return ms;
}

double ffmpegRunMs(const QString& a, const QString& b, const QString& graph, int filterThreads) {
  QStringList arguments = {"-nostdin", "-v", "error", "-filter_threads", QString::number(filterThreads)};
  for (const QString& raw : {a, b}) {
    arguments << "-f" << "rawvideo" << "-pix_fmt" << "bgra" << "-s" << QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)
              << "-framerate" << "25" << "-stream_loop" << QString::number(kXfadeFrames - 1) << "-i" << raw;
  }
  arguments << "-filter_complex" << graph << "-f" << "null" << "-";
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("ffmpeg"), arguments);
  if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return -1;
  return timer.nsecsElapsed() / 1e6;
}

// Milliseconds per frame that xfade with the mode adds to reading and converting both inputs.
double xfadeMs(const QString& a, const QString& b, const QString& mode, int threads) {
  const QString inputs = QStringLiteral("[0:v]format=gbrp[x];[1:v]format=gbrp[y];");
  const QString baseline = inputs + QStringLiteral("[y]nullsink;[x]null");
  const QString with = inputs + QStringLiteral("[x][y]xfade=transition=%1:duration=%2:offset=0")
                                    .arg(mode)
                                    .arg(kXfadeFrames / 25.0);
  double best = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const double base = ffmpegRunMs(a, b, baseline, threads);
    const double run = ffmpegRunMs(a, b, with, threads);
    if (base < 0 || run < 0) return -1;
    const double perFrame = std::max(0.0, run - base) / kXfadeFrames;
    best = best < 0 ? perFrame : std::min(best, perFrame);
  }
  return best;
}

QString field(double v) {
  return v < 0 ? QStringLiteral("     n/a") : QString::asprintf("%8.2f", v);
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int repeats = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 1000) : 5;
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const QImage from = testPicture(0);
  const QImage to = testPicture(1);
  const QString rawFrom = folder.filePath(QStringLiteral("from.bgra"));
  const QString rawTo = folder.filePath(QStringLiteral("to.bgra"));
  for (const auto& [path, image] : {std::pair{rawFrom, &from}, std::pair{rawTo, &to}}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(image->constBits()), image->sizeInBytes()) != image->sizeInBytes()) {
      std::fprintf(stderr, "cannot write the raw pictures\n");
      return 1;
    }
  }

  const Kind kinds[] = {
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
      {"ink", "", "  over 33 ms: the half-size mask tests each pixel against up to 14 blots, then enlarges"},
      {"tiles", ""}, {"slices", "hlslice"}, {"polka_dots", "", "  over 33 ms: a distance (hypot) and a smooth step for every pixel"}, {"diagonal_wipe", "diagtl"}, {"light_sweep", ""},
      {"noise_dissolve", "dissolve"}, {"squeeze", "squeezeh"}, {"shutter", ""},
      {"flash_stack", "", "  over 33 ms: a full-frame bilinear draw of the zoomed picture (the negative adds a kernel)"}, {"feed_scroll", "", "  over 33 ms: the blurred cover plus two clipped, scaled card draws by the raster engine"}, {"echo_slide", "", "  over 33 ms: each pixel samples its layers from the top down to the first opaque one (up to eight)"}, {"comic_slam", "", "  over 33 ms: the full-frame halftone print (a square root and a hypot a pixel), a mix and the panel"}, {"puzzle_fall", "", "  over 33 ms: clipped path draws: the home region, then each loose piece with shadow and outline"},
      {"poof", ""}, {"lightning", ""}, {"domino", "", "  over 33 ms: up to ten strips through the projective bilinear sampler"},
      // The warp and glow packs: no xfade mode does the same job.
      {"lens_bulge", "", "  over 33 ms: a radius from the cached polar map, a table lookup and a bilinear sample a pixel"}, {"twist", "", "  over 33 ms: a shaded horizontal sample a pixel"}, {"flag_wave", "", "  over 33 ms: a bilinear sample and a float shade a pixel"}, {"portal", "", "  over 33 ms: a bilinear sample a pixel, a shade table and two exponentials in the ring, 56 sparks"}, {"planet_wrap", "", "  over 33 ms: atan2, a square root, a mirror fold and two bilinear samples in the crossfade"},
      {"kaleido_spin", "", "  over 33 ms: two mirror folds and two bilinear samples a pixel (angle and radius from the cached polar map)"}, {"glass_blob", "", "  over 33 ms: four field terms a pixel and three bilinear samples inside the glass"},
      {"hex_reveal", "", "  over 33 ms: the hexagon cell search (three roundings) and two exponentials a pixel"}, {"ray_burst", "", "  over 33 ms: a ray look-up, two exponentials and a mix a pixel (angle and radius from the cached polar map)"}, {"flare_hit", "", "  over 33 ms: halo, core and hot spot from row and column tables, ghost distances, light on every pixel"}, {"fog_wipe", "", "  over 33 ms: two noise-grid blends a pixel where the fog lies (grid taps per row and column)"}, {"neon_trace", "", "  over 33 ms: two edge maps with a blur between p 0.45 and 0.52, one otherwise"},
      {"glyph_decode", ""},
  };
  QStringList only;
  for (int i = 2; i < argc; ++i) only << QString::fromLocal8Bit(argv[i]);
  if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--dump")) {
    only.removeFirst();
    if (only.isEmpty())
      for (const Kind& k : kinds) only << QString::fromLatin1(k.id);
    return dumpFrames(QString::fromLocal8Bit(argv[2]), from, to, only);
  }
  const int ideal = QThread::idealThreadCount();
  std::printf("Kadrelino transitions, %dx%d, median of %d runs, ms per frame; pool of %d threads\n", kWidth,
              kHeight, repeats, kd::effectsThreadPool()->maxThreadCount());
  std::printf("goal: at most xfade's time and at most 33 ms on 2 threads (motion blur: its fast path)\n");
  std::printf("%-22s %4s %8s %8s %8s   %-12s %8s %8s %8s\n", "kind", "p", "1 thread", "2 thr", "pool", "xfade",
              "1 thread", "2 thr", "pool");
  for (const Kind& k : kinds) {
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(k.id))) continue;
    kd::Transition transition;
    transition.type = QString::fromLatin1(k.id);
    const bool motionBlur = kd::isMotionBlurTransition(transition.type);
    for (double p : {0.1, 0.5, 0.9}) {
      // The motion-blur kinds are timed on their fast path here; the full path follows below.
      const int fast = motionBlur ? 1 : 0;
      const auto op = [&] { kd::renderTransition(from, to, transition, fast, p); };
      const double one = singleThreadMs(repeats, op);
      const double two = poolMs(2, repeats, op);
      const double all = poolMs(ideal, repeats, op);
      const QString name = motionBlur ? QString::fromLatin1(k.id) + QStringLiteral(" fast") : QString::fromLatin1(k.id);
      std::printf("%-22s %4.1f %s %s %s%s\n", qPrintable(name), p, qPrintable(field(one)), qPrintable(field(two)),
                  qPrintable(field(all)), two > 33.0 ? (k.why ? k.why : "  over 33 ms") : "");
    }
    for (const QString& mode : QString::fromLatin1(k.xfade).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      std::printf("%-22s %4s %8s %8s %8s   %-12s %s %s %s\n", "", "", "", "", "", qPrintable(mode),
                  qPrintable(field(xfadeMs(rawFrom, rawTo, mode, 1))), qPrintable(field(xfadeMs(rawFrom, rawTo, mode, 2))),
                  qPrintable(field(xfadeMs(rawFrom, rawTo, mode, ideal))));
    }
    if (motionBlur) {
      for (double p : {0.1, 0.5, 0.9}) {
        const int samples = kd::motionBlurSampleCount(transition, 160, p, from.size(), from.size());
        const auto op = [&] { kd::renderTransition(from, to, transition, 0, p); };
        std::printf("%-22s %4.1f %8s %s %s  full path, S = %d (export quality, not real time by design)\n",
                    qPrintable(QString::fromLatin1(k.id) + QStringLiteral(" full")), p, "", qPrintable(field(poolMs(2, 1, op))),
                    qPrintable(field(poolMs(ideal, 1, op))), samples);
      }
    }
    std::fflush(stdout);
  }
  std::printf("(n/a: the ffmpeg tool was not found or refused the filter)\n");
  return 0;
}
