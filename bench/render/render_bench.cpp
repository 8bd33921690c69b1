// Milliseconds per 1920x1080 frame of the blur (radius 11), a 3D LUT application and a
// colour-table pass, single-threaded and in row bands on the effects pool, next to the ffmpeg
// tool's boxblur, lut3d and lutrgb filters on the same picture in the same run.
//
// Run by hand: bench_render [repeats]. The ffmpeg figures are the filter's share of a run over
// the looped raw picture (the run with the filter minus the same run without it), so process
// start and reading the input are not counted.

#include <QDir>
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
#include <random>
#include <vector>

#include "render/blur.h"
#include "render/colour_tables.h"
#include "render/lut3d.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace {

// The raw picture has no header, so ffmpeg is told these same dimensions; they shape both the file
// and the command line.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The generator's seed is fixed, so each run of the program draws the same pixels and its figures
// can be compared with earlier ones.
QImage testPicture() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const quint32 r = quint32(x * 255 / kWidth), g = quint32(y * 255 / kHeight);
      // Squares of 40 pixels alternate: at x=50, y=10 the sum 1+0 is odd and gives 200. The noise
      // adds 0 to 15, so blue peaks at 215 and cannot spill into green's bits.
      const quint32 b = quint32((x / 40 + y / 40) % 2 ? 200 : 40) + rng() % 16;
      // Alpha is full, so the premultiplied values equal the plain colours.
      row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return image;
}

// A warm look as a 33-point table, written in the .cube text format.
bool writeLook(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  const int n = 33;
  QByteArray text = "TITLE \"bench look\"\nLUT_3D_SIZE 33\n";
  // Red has to vary fastest and blue slowest, the entry order of a .cube file; other nesting would
  // swap channels in the loaded table.
  for (int b = 0; b < n; ++b) {
    for (int g = 0; g < n; ++g) {
      for (int r = 0; r < n; ++r) {
        const double rr = r / double(n - 1), gg = g / double(n - 1), bb = b / double(n - 1);
        // The results stay within 0 to 1: green runs from 0.02 to 0.97 and blue ends at 0.9.
        const double outR = std::pow(rr, 0.8), outG = gg * 0.95 + 0.02, outB = std::pow(bb, 1.2) * 0.9;
        text += QByteArray::number(outR, 'f', 6) + ' ' + QByteArray::number(outG, 'f', 6) + ' ' +
                QByteArray::number(outB, 'f', 6) + '\n';
      }
    }
  }
  return file.write(text) == text.size();
}

// Median milliseconds of op over fresh copies of the picture.
double timeMs(const QImage& picture, int repeats, const std::function<void(QImage&)>& op) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    // Copied before the timer starts, so neither the copy nor a detach on first write is counted,
    // and no run sees the output of the one before.
    QImage image = picture.copy();
    QElapsedTimer timer;
    timer.start();
    op(image);
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  // Needs at least one repeat. Nine runs give the fifth smallest; an even count gives the upper of
  // the middle two, so four runs give the third.
  return times[times.size() / 2];
}

// The same operation on one pool thread inside a band, where every kernel runs inline.
double timeSingleThreadMs(const QImage& picture, int repeats, const std::function<void(QImage&)>& op) {
  double result = 0;
  // A single band means a single call of the function, which does all the repeats itself on the
  // pool thread.
  std::vector<kd::RowBand> one = {{0, 1}};
  const kd::BandFunction band = [&](int, int) { result = timeMs(picture, repeats, op); };
  // The wait is needed before returning: the band function writes to locals of this call by
  // reference, and result is read only once it has finished.
  kd::startImageKernel(one, band).waitForFinished();
  return result;
}

// Wall milliseconds of one ffmpeg run over the looped raw picture; -1 when it failed.
double ffmpegRunMs(const QString& raw, int frames, const QString& filter, int filterThreads) {
  // The loop option counts repeats after the first pass, hence frames - 1: 30 frames need 29
  // loops. The null output discards the frames, so no encoding is timed.
  const QStringList arguments = {QStringLiteral("-nostdin"),
                                 QStringLiteral("-v"),
                                 QStringLiteral("error"),
                                 QStringLiteral("-filter_threads"),
                                 QString::number(filterThreads),
                                 QStringLiteral("-f"),
                                 QStringLiteral("rawvideo"),
                                 QStringLiteral("-pix_fmt"),
                                 QStringLiteral("bgra"),
                                 QStringLiteral("-s"),
                                 QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                                 QStringLiteral("-stream_loop"),
                                 QString::number(frames - 1),
                                 QStringLiteral("-i"),
                                 raw,
                                 QStringLiteral("-vf"),
                                 filter,
                                 QStringLiteral("-f"),
                                 QStringLiteral("null"),
                                 QStringLiteral("-")};
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral("ffmpeg"), arguments);
  // The limit is ten minutes. A tool that could not be started ends here too, since waiting on it
  // returns false.
  if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    return -1;
  }
  return timer.nsecsElapsed() / 1e6;
}

// Milliseconds per frame that the filter adds to the baseline chain.
double ffmpegFilterMs(const QString& raw, const QString& baseline, const QString& filter, int threads) {
  // Start-up, reading and the baseline's conversion occur in both runs and cancel out. With 300 ms
  // without the filter and 450 ms with it, 150 / 30 gives 5 ms per frame.
  const int frames = 30;
  double best = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const double base = ffmpegRunMs(raw, frames, baseline, threads);
    const double with = ffmpegRunMs(raw, frames, baseline + QLatin1Char(',') + filter, threads);
    // One failed run discards the whole figure, even if the first attempt succeeded.
    if (base < 0 || with < 0) return -1;
    // Noise can make the filtered run the quicker one; clamping to zero keeps that from being read
    // as the negative failure mark.
    const double perFrame = std::max(0.0, with - base) / frames;
    best = best < 0 ? perFrame : std::min(best, perFrame);
  }
  return best;
}

// A negative figure is a failed measurement and prints as n/a, padded to the same eight characters
// as a number so the columns line up.
void printRow(const char* name, double single, double pool, double ffmpegSingle, double ffmpegThreads) {
  const auto field = [](double v) {
    return v < 0 ? QStringLiteral("     n/a") : QString::asprintf("%8.2f", v);
  };
  std::printf("%-28s %s %s %s %s\n", name, qPrintable(field(single)), qPrintable(field(pool)),
              qPrintable(field(ffmpegSingle)), qPrintable(field(ffmpegThreads)));
}

}  // namespace

// Prepares the picture, its raw file and the colour tables first, stopping with 1 if the files
// cannot be made, then measures one row per kernel.
int main(int argc, char** argv) {
  // Nothing is shown: run headless unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform plugin is chosen during this construction, so the variable must be set
  // beforehand.
  QGuiApplication application(argc, argv);
  // Text that is not a number converts to 0 and is clamped to 1; 5000 becomes 1000.
  const int repeats = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 1000) : 9;
  // Deletes its contents when destroyed, so it has to outlive the ffmpeg runs that read from it.
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const QImage picture = testPicture();
  const QString raw = folder.filePath(QStringLiteral("frame.bgra"));
  const QString cube = folder.filePath(QStringLiteral("look.cube"));
  {
    // The inner scope closes the file, which flushes it before ffmpeg opens it. A row is 1920 x 4
    // bytes with no padding, so the bytes match the frame size ffmpeg expects.
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(picture.constBits()),
                                                       picture.sizeInBytes()) != picture.sizeInBytes()) {
      std::fprintf(stderr, "cannot write the raw picture\n");
      return 1;
    }
  }
  kd::Lut3d look;
  QString error;
  // The same file later feeds ffmpeg's lut3d, so both sides apply one table. If writing fails,
  // loading is skipped and the error text stays empty.
  if (!writeLook(cube) || !kd::loadCubeLut(cube, look, &error)) {
    std::fprintf(stderr, "cannot prepare the LUT: %s\n", qPrintable(error));
    return 1;
  }
  // Composed ahead of the timing, so the row measures applying the tables and not building them.
  const kd::ChannelLut red = kd::composeLuts(kd::exposureLut(0.5), kd::contrastLut(0.2));
  const kd::ChannelLut green = kd::composeLuts(kd::brightnessLut(0.05), kd::curveLut(0, 0.2, 0.5, 0.8, 1));
  const kd::ChannelLut blue = kd::liftGammaGainLut(0.05, 1.2, 0.95);

  const auto blur = [](QImage& image) { kd::blurImage(image, 11.0); };
  const auto lut = [&look](QImage& image) { kd::applyLut3d(image, look, 1.0); };
  const auto tables = [&](QImage& image) { kd::applyChannelLuts(image, red, green, blue); };

  std::printf("Kadrelino render kernels, %dx%d, median of %d runs, ms per frame; pool of %d threads\n",
              kWidth, kHeight, repeats, kd::effectsThreadPool()->maxThreadCount());
  std::printf("%-28s %8s %8s %8s %8s\n", "", "1 thread", "pool", "ffmpeg 1", "ffmpeg n");
  // The blur's baseline already converts to planar, so that conversion is not charged to boxblur;
  // the other two filters start from packed pixels.
  const QString toPlanar = QStringLiteral("format=gbrap");
  const QString packed = QStringLiteral("format=bgra");
  const QString lut3d = QStringLiteral("lut3d=file=%1:interp=trilinear").arg(cube);
  const QString lutrgb = QStringLiteral("lutrgb=r=negval:g=negval:b=negval");
  const int ideal = QThread::idealThreadCount();
  // The measurements are function arguments, so their order is unspecified, but one ends before
  // another begins and they do not compete for processors.
  printRow("blur radius 11 / boxblur", timeSingleThreadMs(picture, repeats, blur),
           timeMs(picture, repeats, blur), ffmpegFilterMs(raw, toPlanar, QStringLiteral("boxblur=6:3"), 1),
           ffmpegFilterMs(raw, toPlanar, QStringLiteral("boxblur=6:3"), ideal));
  printRow("3D LUT 33 / lut3d", timeSingleThreadMs(picture, repeats, lut), timeMs(picture, repeats, lut),
           ffmpegFilterMs(raw, packed, lut3d, 1), ffmpegFilterMs(raw, packed, lut3d, ideal));
  printRow("colour tables / lutrgb", timeSingleThreadMs(picture, repeats, tables),
           timeMs(picture, repeats, tables), ffmpegFilterMs(raw, packed, lutrgb, 1),
           ffmpegFilterMs(raw, packed, lutrgb, ideal));
  std::printf("(n/a: the ffmpeg tool was not found or refused the filter)\n");
  // Failed ffmpeg figures do not change the exit code.
  return 0;
}
