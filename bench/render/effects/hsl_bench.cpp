// The HSL row at 1920x1080 on two cores: building its 33-point table, and applying it with the table
// cached (a steady grade) and without (animated values), beside the ffmpeg tool's lut3d with the same
// table and its huesaturation filter (speed only; huesaturation computes another formula).
//
// Run by hand: bench_hsl [repeats]. An ffmpeg figure is its filter's share of a run over the looped
// raw frame: the run with the filter minus the same run without it, per frame.

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/hsl_effect.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFfmpegFrames = 30;

double medianOf(int repeats, const std::function<void()>& setUp, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < repeats; ++i) {
    setUp();
    QElapsedTimer timer;
    timer.start();
    run();
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Wall time of one ffmpeg run over the looped raw frame through the graph; -1 when it fails.
double ffmpegRunMs(const QString& raw, const QString& graph, int threads) {
  const QStringList arguments{"-nostdin", "-v", "error", "-filter_threads", QString::number(threads),
                              "-f", "rawvideo", "-pix_fmt", "bgra", "-s", QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                              "-stream_loop", QString::number(kFfmpegFrames - 1), "-i", raw, "-vf", graph,
                              "-f", "null", "-"};
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
  if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
    return -1;
  return timer.nsecsElapsed() / 1e6;
}

double filterMsPerFrame(const QString& raw, const QString& filter, int threads) {
  const double plain = ffmpegRunMs(raw, QStringLiteral("format=bgra"), threads);
  const double with = ffmpegRunMs(raw, QStringLiteral("format=bgra,") + filter, threads);
  if (plain < 0 || with < 0) return -1;
  return std::max(0.0, with - plain) / kFfmpegFrames;
}

bool writeCube(const QString& path, const kd::Lut3d& table) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray text = "LUT_3D_SIZE " + QByteArray::number(table.size) + '\n';
  for (size_t i = 0; i + 2 < table.values.size(); i += 3) {
    for (int c = 0; c < 3; ++c) text += QByteArray::number(table.values[i + size_t(c)], 'f', 7) + (c < 2 ? ' ' : '\n');
  }
  return file.write(text) == text.size();
}

QString figure(double ms) {
  return ms < 0 ? QStringLiteral("n/a") : QString::asprintf("%.2f ms", ms);
}

}  // namespace

int main(int argc, char** argv) {
  // Two cores, before any thread pool exists, so the effects pool has two threads.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  CPU_SET(0, &cores);
  CPU_SET(1, &cores);
  if (sched_setaffinity(0, sizeof(cores), &cores) != 0) std::fprintf(stderr, "could not pin to two cores\n");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int repeats = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 200) : 15;

  QTemporaryDir folder;
  const QString png = folder.filePath(QStringLiteral("frame.png"));
  QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i",
                                               QStringLiteral("testsrc2=s=%1x%2").arg(kWidth).arg(kHeight),
                                               "-frames:v", "1", png});
  const QImage picture = QImage(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull()) {
    std::fprintf(stderr, "the ffmpeg tool could not make the test frame\n");
    return 1;
  }
  const QString raw = folder.filePath(QStringLiteral("frame.bgra"));
  {
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
  }

  kd::EffectValues values;
  values.numbers = {{"red_hue", 1.0}, {"green_sat", -0.5}, {"blue_lum", 0.3}};
  const kd::HslValues hsl = kd::hslValuesOf(values);
  const kd::EffectContext context;
  QImage image;
  const auto fresh = [&] { image = picture.copy(); };
  const auto apply = [&] { kd::applyHsl(image, values, context); };

  const double build = medianOf(repeats, [] {}, [&] { (void)kd::buildHslTable(hsl); });
  kd::applyHsl(image = picture.copy(), values, context);  // the table is cached from here on
  const double hit = medianOf(repeats, fresh, apply);
  const double miss = medianOf(repeats, [&] { fresh(), kd::clearHslTableCache(); }, apply);

  const QString cube = folder.filePath(QStringLiteral("hsl.cube"));
  const bool cubeWritten = writeCube(cube, kd::buildHslTable(hsl));
  const QString lut3d = QStringLiteral("lut3d=file='%1':interp=trilinear").arg(cube);
  const QString hue = QStringLiteral("huesaturation=hue=60:colors=r");
  const double lut3d1 = cubeWritten ? filterMsPerFrame(raw, lut3d, 1) : -1;
  const double lut3d2 = cubeWritten ? filterMsPerFrame(raw, lut3d, 2) : -1;
  const double hue1 = filterMsPerFrame(raw, hue, 1), hue2 = filterMsPerFrame(raw, hue, 2);

  std::printf("HSL at %dx%d on two cores, median of %d runs\n", kWidth, kHeight, repeats);
  std::printf("  table build (33^3 entries)        %s\n", qPrintable(figure(build)));
  std::printf("  apply, table cached               %s\n", qPrintable(figure(hit)));
  std::printf("  apply, table built (cache miss)   %s\n", qPrintable(figure(miss)));
  std::printf("  ffmpeg lut3d, same table          %s on 1 thread, %s on 2\n", qPrintable(figure(lut3d1)),
              qPrintable(figure(lut3d2)));
  std::printf("  ffmpeg %s  %s on 1 thread, %s on 2\n", qPrintable(hue), qPrintable(figure(hue1)),
              qPrintable(figure(hue2)));
  const double peer = lut3d2 > 0 ? lut3d2 : lut3d1;
  if (peer > 0) std::printf("  cached apply / lut3d on 2 threads: %.2fx (goal: at most 1.0x)\n", hit / peer);
  std::printf("  goal at most 33 ms for the cached apply: %s\n", hit <= 33.0 ? "met" : "missed");
  return 0;
}
