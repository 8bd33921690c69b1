// Milliseconds per 1920x1080 frame of every pack effect, inline on one thread (wall and processor
// time) and in bands on the effects pool; pack 4 again at 3840x2160 with the ratio of the two; and
// the ffmpeg peers named for the pack 3 cameras and paper and for pack 4, run in the same process
// run minus their source with format=rgba. Run under `taskset -c 0-1` for the two-core figures
// (ffmpeg inherits the affinity). An argument limits the first table to ids containing it and
// skips the rest. The text overlays need a QGuiApplication: run with QT_QPA_PLATFORM=offscreen.

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <cstdio>
#include <ctime>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/row_bands.h"

namespace {

double millisecondsPerFrame(const kd::EffectDefinition& d, const QImage& source, bool inlineRun, double* cpuMs = nullptr) {
  kd::EffectValues values;
  for (const kd::EffectParameter& p : d.parameters) values.numbers[p.id] = p.defaultValue;
  kd::EffectContext context;
  context.time = 7;
  constexpr int kRuns = 5;
  QElapsedTimer timer;
  timespec cpuStart{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
  timer.start();
  for (int i = 0; i < kRuns; ++i) {
    QImage picture = source.copy();
    if (inlineRun) {
      std::vector<kd::RowBand> bands{{0, 1}};
      kd::startImageKernel(bands, [&](int, int) { d.apply(picture, values, context); }).waitForFinished();
    } else {
      d.apply(picture, values, context);
    }
  }
  if (cpuMs) {
    timespec cpuEnd{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
    *cpuMs = (double(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3 + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6) / kRuns;
  }
  return double(timer.nsecsElapsed()) / 1e6 / kRuns;
}

QImage gradientPicture(QSize size) {
  QImage source(size, QImage::Format_ARGB32_Premultiplied);
  const int w = size.width(), h = size.height();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(source.scanLine(y));
    for (int x = 0; x < w; ++x) {
      line[x] = 0xFF000000u | quint32((x * 255 / (w - 1)) << 16) | quint32((y * 255 / (h - 1)) << 8) | 0x40u;
    }
  }
  return source;
}

// Wall milliseconds per frame of an ffmpeg filter graph over 30 generated frames (the source and
// format=rgba included); -1 when ffmpeg does not run it.
double ffmpegMilliseconds(const QString& graph) {
  constexpr int kFrames = 30;
  QProcess ffmpeg;
  QElapsedTimer timer;
  timer.start();
  ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                           QStringLiteral("-loglevel"), QStringLiteral("error"),
                                           QStringLiteral("-filter_complex"), graph, QStringLiteral("-frames:v"),
                                           QString::number(kFrames), QStringLiteral("-f"), QStringLiteral("null"),
                                           QStringLiteral("-")});
  if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return -1.0;
  return double(timer.nsecsElapsed()) / 1e6 / kFrames;
}

struct Peer {
  const char* effect;
  const char* filter;  // %1 is the bold monospace font file
};

void printPeers(QSize size, const std::vector<Peer>& peers) {
  const QString source = QStringLiteral("%1=s=%2x%3:r=30,format=rgba")
                             .arg(size.height() > 1080 ? QStringLiteral("smptehdbars") : QStringLiteral("testsrc2"))
                             .arg(size.width())
                             .arg(size.height());
  const double baseline = ffmpegMilliseconds(source);
  const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
  for (const Peer& peer : peers) {
    QString filter = QString::fromLatin1(peer.filter);
    if (filter.contains(QStringLiteral("%1"))) filter = filter.arg(font);
    const double ms = ffmpegMilliseconds(source + QLatin1Char(',') + filter);
    std::printf("  %-15s %5dp ffmpeg %-60.60s %8.1f ms\n", peer.effect, size.height(), peer.filter,
                ms < 0.0 ? -1.0 : ms - baseline);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QImage source = gradientPicture(QSize(1920, 1080));
  std::printf("1920x1080, ms per frame (cpu: processor time of the one-thread run)\n");
  std::printf("%-22s %12s %12s %12s\n", "effect", "1 thread ms", "cpu ms", "pool ms");
  for (kd::EffectCatalogue (*pack)() : {&kd::effectPack1, &kd::effectPack2, &kd::effectPack3, &kd::effectPack4}) {
    for (const kd::EffectDefinition& d : pack()) {
      if (argc > 1 && !d.id.contains(QString::fromLocal8Bit(argv[1]))) continue;
      double cpu = 0.0;
      const double single = millisecondsPerFrame(d, source, true, &cpu);
      std::printf("%-22s %12.1f %12.1f %12.1f\n", qPrintable(d.id), single, cpu, millisecondsPerFrame(d, source, false));
    }
  }
  if (argc > 1) return 0;

  // Pack 4 grows with the pixel count; its noise grids do not.
  const QImage large = gradientPicture(QSize(3840, 2160));
  std::printf("\npack 4 at 3840x2160 against 1920x1080, on the pool\n");
  std::printf("%-22s %12s %12s %12s %12s\n", "effect", "1 thread ms", "1080p ms", "2160p ms", "ratio");
  for (const kd::EffectDefinition& d : kd::effectPack4()) {
    const double full = millisecondsPerFrame(d, source, false), big = millisecondsPerFrame(d, large, false);
    std::printf("%-22s %12.1f %12.1f %12.1f %12.2f\n", qPrintable(d.id), millisecondsPerFrame(d, large, true), full, big,
                big / full);
  }

  std::printf("\nffmpeg peers, minus the source with format=rgba\n");
  const std::vector<Peer> pack3 = {
      {"paper_cutout", "lutrgb=r='floor(val/51)*51':g='floor(val/51)*51':b='floor(val/51)*51'"},
      {"security_cam", "lenscorrection=k1=0.25:k2=0.05,noise=alls=20:allf=t,drawtext=fontfile=%1:text='CAM 01':x=54:y=54:fontsize=38:fontcolor=white"},
      {"replay_cam", "drawbox=x=48:y=44:w=300:h=72:color=black@0.75:t=fill,drawtext=fontfile=%1:text=REPLAY:x=118:y=58:fontsize=46:fontcolor=white"}};
  const std::vector<Peer> pack4 = {{"tiny_planet", "v360=input=equirect:output=sg:pitch=-90:interp=linear"},
                                   {"underwater", "split=3[a][b][c];[b]lutrgb=r=128:g=val/8+124:b=128[x];[c]lutrgb=r=val/8+124:g=128:b=128[y];[a][x][y]displace"},
                                   {"lightning", "gblur=sigma=14"},
                                   {"frost", "boxblur=8"}};
  printPeers(QSize(1920, 1080), pack3);
  printPeers(QSize(1920, 1080), pack4);
  printPeers(QSize(3840, 2160), pack4);
  return 0;
}
