// GIF and colour-conversion figures at 1920x1080: milliseconds per frame of the encoder's colour
// conversion (QImage BGRA to yuv420p with the export's swscale settings) and of a 300-frame GIF
// (kd::buildGifPalette + kd::GifWriter::addFrame), beside the ffmpeg tool's palettegen/paletteuse
// with Floyd-Steinberg dithering on the same frames in the same run, with both GIFs' size and PSNR.
//
// Usage: bench_export_gif [--condition A|B] [--quick] [frames]   (default 300; 10 when quick)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>

#include <cstdio>
#include <vector>

#include "bench/support/bench_row.h"
#include "bench_tools.h"
#include "export/gif_writer.h"
#include "media/ffmpeg_compat.h"
#include "media/video_decoder.h"

using namespace kd;

namespace {

double psnrOf(const QString& gif, const QString& source) {
  QString log;
  bench::runTimed(QStringLiteral("ffmpeg"), {"-hide_banner", "-i", gif, "-i", source, "-lavfi",
                                              "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr", "-f", "null", "-"},
                  &log);
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("average:([0-9.inf]+)")).match(log);
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// The source made by the ffmpeg tool (lossless, so both GIFs start from the same pictures) and its
// frames decoded as the encoder gets them.
bool makePictures(const QString& source, int frames, std::vector<QImage>* pictures) {
  if (bench::runTimed(QStringLiteral("ffmpeg"),
                      {"-y", "-v", "error", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(frames / 30.0), "-c:v", "ffv1",
                       source}) < 0) {
    std::fprintf(stderr, "could not make the source\n");
    return false;
  }
  VideoDecoder decoder;
  QString error;
  if (!decoder.open(source, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
  }
  for (int i = 0; i < frames; ++i)
    pictures->push_back(decoder.frameAtTime(qint64(i) * 1000000 / 30, QSize(1920, 1080), 1).convertToFormat(QImage::Format_RGB32));
  return true;
}

// Colour conversion with the settings of kd::Encoder::encodeVideoFrame; false when the converter
// cannot be set up.
bool timeColourConversion(const bench::BenchOptions& options, const std::vector<QImage>& pictures) {
  SwsContext* scaler = sws_alloc_context();
  av_opt_set_int(scaler, "srcw", 1920, 0);
  av_opt_set_int(scaler, "srch", 1080, 0);
  av_opt_set_int(scaler, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(scaler, "dstw", 1920, 0);
  av_opt_set_int(scaler, "dsth", 1080, 0);
  av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND, 0);
  av_opt_set_int(scaler, "threads", 0, 0);
  if (sws_init_context(scaler, nullptr, nullptr) < 0) {
    std::fprintf(stderr, "the colour converter could not be set up\n");
    sws_freeContext(scaler);
    return false;
  }
  sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_ITU601), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                           1 << 16, 1 << 16);
  AVFrame* out = av_frame_alloc();
  out->format = AV_PIX_FMT_YUV420P;
  out->width = 1920;
  out->height = 1080;
  av_frame_get_buffer(out, 0);
  QElapsedTimer timer;
  timer.start();
  const int n = std::min(int(pictures.size()), 60);
  for (int i = 0; i < n; ++i) {
    const QImage& p = pictures[size_t(i)];
    const uint8_t* src[1] = {p.constBits()};
    const int stride[1] = {int(p.bytesPerLine())};
    sws_scale(scaler, src, stride, 0, 1080, out->data, out->linesize);
  }
  bench::Row row;
  row.name = QStringLiteral("colour conversion 1920x1080 BGRA -> yuv420p");
  row.figure = timer.nsecsElapsed() / 1e6 / n;
  row.limit(QStringLiteral("none"), 0);
  row.noGoal = QStringLiteral("reported: the encoder's share of every exported frame");
  bench::printRow(options, row);
  av_frame_free(&out);
  sws_freeContext(scaler);
  return true;
}

struct GifTimes {
  double paletteMs = 0;
  double seconds = 0;
};

// Our GIF: a palette from 16 frames spread over the run, then every frame written.
GifTimes writeOurGif(const std::vector<QImage>& pictures, const QString& ours) {
  const int frames = int(pictures.size());
  QElapsedTimer timer;
  timer.start();
  std::vector<QImage> samples;
  const int n = std::min(frames, 16);
  for (int k = 0; k < n; ++k) samples.push_back(pictures[size_t(k * (frames - 1) / std::max(1, n - 1))]);
  const std::vector<QRgb> palette = buildGifPalette(samples, 256);
  GifTimes times;
  times.paletteMs = timer.nsecsElapsed() / 1e6;
  QString error;
  GifWriter writer;
  writer.open(ours, QSize(1920, 1080), palette, &error, 30);
  for (const QImage& picture : pictures) writer.addFrame(picture, &error);
  writer.close(&error);
  times.seconds = timer.nsecsElapsed() / 1e9;
  return times;
}

// The palette's algorithm is fixed (sampled pixels, median split, box means, one palette for the
// file, full diffusion, no transparency), so size and quality are reported beside the peer, no goal.
void printGifRows(const bench::BenchOptions& options, int frames, const GifTimes& ourTimes, double theirSeconds,
                  const QString& ours, const QString& theirs, const QString& source) {
  const double ourMb = QFileInfo(ours).size() / 1048576.0, theirMb = QFileInfo(theirs).size() / 1048576.0;
  const double ourPsnr = psnrOf(ours, source), theirPsnr = psnrOf(theirs, source);
  const QString fixed = QStringLiteral("the palette algorithm is fixed by the format's rules; reported beside the peer");
  const QString peerName = QStringLiteral("palettegen/paletteuse");
  bench::Row speed;
  speed.name = QStringLiteral("GIF of %1 frames at 1920x1080, speed").arg(frames);
  speed.figure = ourTimes.seconds * 1000 / frames;
  speed.peer(peerName, theirSeconds > 0 ? theirSeconds * 1000 / frames : -1);
  speed.noGoal = fixed;
  speed.note = QStringLiteral("palette %1 ms").arg(ourTimes.paletteMs, 0, 'f', 0);
  bench::printRow(options, speed);
  bench::Row size;
  size.name = QStringLiteral("GIF size");
  size.unit = QStringLiteral("MB");
  size.figure = ourMb;
  size.peer(peerName, theirMb);
  size.noGoal = fixed;
  bench::printRow(options, size);
  bench::Row psnr;
  psnr.name = QStringLiteral("GIF PSNR");
  psnr.unit = QStringLiteral("dB");
  psnr.better = bench::Better::Higher;
  psnr.figure = ourPsnr;
  psnr.peer(peerName, theirPsnr);
  psnr.noGoal = fixed;
  bench::printRow(options, psnr);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::BenchOptions options = bench::startBench(argc, argv, "bench_export_gif");
  QCoreApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const int frames = std::max(2, int(options.restNumber(0, options.quick ? 10 : 300)));
  const QString folder = bench::scratchFolder();
  const QString source = QDir(folder).filePath(QStringLiteral("source.mkv"));
  std::vector<QImage> pictures;
  if (!makePictures(source, frames, &pictures)) return 1;
  if (!timeColourConversion(options, pictures)) return 1;
  const QString ours = QDir(folder).filePath(QStringLiteral("ours.gif"));
  const GifTimes ourTimes = writeOurGif(pictures, ours);

  // The ffmpeg tool on the same frames.
  const QString theirs = QDir(folder).filePath(QStringLiteral("ffmpeg.gif"));
  const double theirSeconds = bench::runTimed(
      QStringLiteral("ffmpeg"), {"-y", "-v", "error", "-i", source, "-vf",
                                 "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=floyd_steinberg", theirs});
  printGifRows(options, frames, ourTimes, theirSeconds, ours, theirs, source);
  return bench::finishBench();
}
