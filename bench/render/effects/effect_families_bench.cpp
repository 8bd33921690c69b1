// Milliseconds per 1920x1080 frame of the stylize, keying, weather, border and look rows and of
// the slow-motion blends, by family, on one thread (inside a band, where every kernel runs
// inline) and on the effects pool, beside the ffmpeg tool's nearest filters timed in the same run.
// The process is pinned to two cores before any pool exists, so "pool" means two threads.
//
// Run by hand: bench_effect_families [repeats] [ids] [nopeers]. ids is a comma-separated list of
// the rows to time (plain and morph for the blends; all rows when absent or "all"); nopeers skips
// the ffmpeg runs. An ffmpeg figure is the filter's share of a run over the looped raw picture:
// the run with the filter minus the same run without it.

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/frame_blends.h"
#include "render/row_bands.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kGoalMs = 33.0;

using Op = std::function<void(QImage&)>;

// testsrc2 at 1080p from the ffmpeg tool, moved sideways by shift pixels (for the morph pair).
QImage frameOf(const QTemporaryDir& folder, int shift) {
  const QString path = folder.filePath(QStringLiteral("frame-%1.png").arg(shift));
  QProcess process;
  process.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc2=s=%1x%2").arg(kWidth + 64).arg(kHeight),
                 QStringLiteral("-vf"), QStringLiteral("crop=%1:%2:%3:0").arg(kWidth).arg(kHeight).arg(shift),
                 QStringLiteral("-frames:v"), QStringLiteral("1"), path});
  process.waitForFinished(60000);
  return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

double medianMs(const QImage& picture, int repeats, const Op& op) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    QImage image = picture.copy();
    QElapsedTimer timer;
    timer.start();
    op(image);
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double insideBandMs(const QImage& picture, int repeats, const Op& op) {
  double ms = 0;
  std::vector<kd::RowBand> one{{0, 1}};
  const kd::BandFunction band = [&](int, int) { ms = medianMs(picture, repeats, op); };
  kd::startImageKernel(one, band).waitForFinished();
  return ms;
}

// Wall milliseconds of ffmpeg over frames loops of the raw picture through graph; -1 on failure.
double ffmpegMs(const QString& raw, int frames, const QString& graph, int threads) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                 QStringLiteral("-filter_threads"), QString::number(threads), QStringLiteral("-f"),
                 QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-s"),
                 QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), QStringLiteral("-stream_loop"),
                 QString::number(frames - 1), QStringLiteral("-i"), raw, QStringLiteral("-vf"), graph,
                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
  if (!process.waitForFinished(600000) || process.exitCode() != 0) return -1;
  return timer.nsecsElapsed() / 1e6;
}

double filterShareMs(const QString& raw, const QString& filter, int threads) {
  if (filter.isEmpty()) return -1;
  const int frames = 20;
  const QString base = QStringLiteral("format=bgra");
  const double without = ffmpegMs(raw, frames, base, threads), with = ffmpegMs(raw, frames, base + ',' + filter, threads);
  return without < 0 || with < 0 ? -1 : std::max(0.0, with - without) / frames;
}

QString field(double v) {
  return v < 0 ? QStringLiteral("     n/a") : QString::asprintf("%8.2f", v);
}

void printRow(const char* name, double single, double pool, double peerSingle, double peerPool, const char* peer) {
  QString verdict = pool <= kGoalMs ? QStringLiteral("ok") : QStringLiteral("over 33 ms");
  if (peerPool > 0 && pool > peerPool) verdict += QStringLiteral(", slower than the filter");
  std::printf("%-22s %s %s %s %s  %-26s %s\n", name, qPrintable(field(single)), qPrintable(field(pool)),
              qPrintable(field(peerSingle)), qPrintable(field(peerPool)), peer, qPrintable(verdict));
}

struct Row {
  const char* family;
  const char* id;
  const char* peer;  // the ffmpeg filter timed beside it, or empty
};

const Row kRows[] = {
    {"per-pixel stylize", "duotone", ""},
    {"per-pixel stylize", "invert", "negate"},
    {"per-pixel stylize", "mosaic", "pixelize=w=28:h=28"},
    {"painter-drawn", "zoom_blur", ""},
    {"painter-drawn", "glow", ""},
    {"painter-drawn", "light_leak", ""},
    {"painter-drawn", "lens_flare", ""},
    {"glitch and grain", "glitch", ""},
    {"glitch and grain", "rgb_split", "rgbashift=rh=10:bh=-10:edge=smear"},
    {"glitch and grain", "flicker", "lutrgb=r=val*0.8:g=val*0.8:b=val*0.8"},
    {"glitch and grain", "film_grain", "noise=alls=25:allf=t"},
    {"glitch and grain", "old_film", ""},
    {"keying", "chroma_key", "chromakey=0x00FF00:0.2:0.05"},
    {"warps", "wave", ""},
    {"warps", "mirror", "hflip"},
    {"warps", "fisheye", "lenscorrection=k1=0.3:k2=0.1"},
    {"warps", "twirl", ""},
    {"warps", "kaleidoscope", ""},
    {"warps", "tilt_shift", ""},
    {"particles", "bokeh", ""},
    {"particles", "rain", ""},
    {"particles", "snow", ""},
    {"border", "border", ""},
    {"per-pixel looks", "black_white", "colorchannelmixer=.2126:.7152:.0722:0:.2126:.7152:.0722:0:.2126:.7152:.0722"},
    {"per-pixel looks", "sepia", ""},
    {"per-pixel looks", "cinematic", ""},
    {"per-pixel looks", "thermal", ""},
    {"per-pixel looks", "color_pop", ""},
    {"per-pixel looks", "hue_shift", "hue=h=120"},
    {"per-pixel looks", "posterize", "lutrgb=r=round(val/64)*64:g=round(val/64)*64:b=round(val/64)*64"},
    {"plane looks", "sketch", "sobel"},
    {"plane looks", "cartoon", ""},
    {"plane looks", "emboss", "convolution=-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2"},
    {"plane looks", "neon_edges", ""},
    {"painted looks", "halftone", ""},
    {"painted looks", "letterbox", "drawbox=x=0:y=0:w=iw:h=138:t=fill"},
    {"vhs", "vhs", ""},
};

}  // namespace

int main(int argc, char** argv) {
  // Two cores, before any thread pool exists, so the pool's ideal thread count is 2.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  CPU_SET(0, &cores);
  CPU_SET(1, &cores);
  if (sched_setaffinity(0, sizeof(cores), &cores) != 0) std::fprintf(stderr, "could not pin to two cores\n");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int repeats = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 100) : 5;
  const QStringList only =
      argc > 2 && QByteArray(argv[2]) != "all" ? QString::fromLocal8Bit(argv[2]).split(',') : QStringList();
  const bool peers = !(argc > 3 && QByteArray(argv[3]) == "nopeers");
  const auto wanted = [&](const char* id) {
    return only.isEmpty() || only.contains(QString::fromLatin1(id));
  };
  const auto peerMs = [&](const QString& raw, const QString& filter, int threads) {
    return peers ? filterShareMs(raw, filter, threads) : -1.0;
  };
  QTemporaryDir folder;
  const QImage picture = frameOf(folder, 0), moved = frameOf(folder, 40);
  if (picture.isNull() || moved.isNull()) {
    std::fprintf(stderr, "the ffmpeg tool could not make the test frames\n");
    return 1;
  }
  const QString raw = folder.filePath(QStringLiteral("frame.bgra"));
  {
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
  }
  kd::installBuiltInEffectParts();
  const kd::EffectCatalogue& catalogue = kd::effectCatalogue();
  kd::EffectContext context;
  context.time = 17;
  std::printf("Effect families at %dx%d, median of %d runs, ms per frame; pool of %d threads (goal: at most the\n"
              "filter on the pool and at most %.0f ms)\n",
              kWidth, kHeight, repeats, kd::effectsThreadPool()->maxThreadCount(), kGoalMs);
  std::printf("%-22s %8s %8s %8s %8s  %-26s\n", "row", "1 thread", "pool", "ffmpeg 1", "ffmpeg 2", "peer");
  const char* family = "";
  for (const Row& row : kRows) {
    const kd::EffectDefinition* d = kd::findEffect(catalogue, QString::fromLatin1(row.id));
    if (!d || !d->apply || !wanted(row.id)) continue;
    if (QByteArray(family) != row.family) std::printf("-- %s\n", family = row.family);
    kd::EffectValues values;
    values.numbers = kd::defaultEffectValues(catalogue, d->id);
    const Op op = [&](QImage& image) { d->apply(image, values, context); };
    const QString peer = QString::fromLatin1(row.peer);
    printRow(row.id, insideBandMs(picture, repeats, op), medianMs(picture, repeats, op), peerMs(raw, peer, 1),
             peerMs(raw, peer, 2), row.peer);
    std::fflush(stdout);
  }
  std::printf("-- slow-motion blends (per 1080p pair)\n");
  const Op plain = [&](QImage& image) { image = kd::blendFramesPlain(image, moved, 0.5); };
  const Op morph = [&](QImage& image) { image = kd::morphBlend(image, moved, 0.5); };
  if (wanted("plain"))
    printRow("blendFramesPlain", insideBandMs(picture, repeats, plain), medianMs(picture, repeats, plain),
             peerMs(raw, QStringLiteral("tblend=all_mode=average"), 1),
             peerMs(raw, QStringLiteral("tblend=all_mode=average"), 2), "tblend=all_mode=average");
  if (wanted("morph"))
    printRow("morphBlend", insideBandMs(picture, repeats, morph), medianMs(picture, repeats, morph),
             peerMs(raw, QStringLiteral("minterpolate=fps=60:mi_mode=mci:me_mode=bidir"), 1),
             peerMs(raw, QStringLiteral("minterpolate=fps=60:mi_mode=mci:me_mode=bidir"), 2),
             "minterpolate mci bidir");
  std::printf("zoom_blur draws its twelve full-frame smooth QPainter layers and halftone its antialiased dots on\n"
              "the calling thread, so the pool cannot speed them up; where they miss the goal that is why.\n"
              "(n/a: no peer, or the ffmpeg tool refused the filter)\n");
  return 0;
}
