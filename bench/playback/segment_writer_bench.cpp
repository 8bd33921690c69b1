// The render-preview segment writer against the ffmpeg tool: heavy segments of a 1920x1080 timeline
// of three layers (effect, scaled and rotated, masked) are composed once; the same frames then go
// once to the writer's encoder and once, as raw BGRA, to the ffmpeg tool with the libx264 settings
// read back from the x264 options string in the writer's file. Prints both times and, for
// information, the full segment time with compositing. Goal: the writer no slower than 1.1x the tool.
//
// Run by hand: bench_segment_writer [frames [media folder]].

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_media.h"
#include "export/encoder.h"
#include "model/project.h"
#include "playback/render_cache.h"
#include "playback/viewer/segment_writer.h"
#include "render/channel_lut.h"
#include "render/decoder_pool.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/frame_compositor.h"
#include "render/point_operations.h"
#include "render/render_context.h"

namespace {

QString x264Options(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.read(1 << 20);
  const int at = bytes.indexOf("options: ");
  if (at < 0) return {};
  const int end = bytes.indexOf('\0', at);
  return QString::fromLatin1(bytes.mid(at + 9, end - at - 9));
}

// The options of the string that libx264 takes back through -x264-params under the same names.
QString paramsFrom(const QString& options) {
  static const QStringList same{"ref", "me", "subme", "mixed_ref", "me_range", "trellis", "8x8dct", "fast_pskip",
                                "bframes", "b_adapt", "weightb", "weightp", "keyint", "keyint_min", "scenecut",
                                "rc_lookahead", "mbtree", "crf", "qcomp", "psy", "cabac", "chroma_me", "direct",
                                "b_pyramid"};
  QStringList taken;
  for (const QString& item : options.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString key = item.section(QLatin1Char('='), 0, 0);
    const QString value = item.section(QLatin1Char('='), 1);
    if (key == QLatin1String("deblock")) {
      taken << QStringLiteral("deblock=%1").arg(value.section(QLatin1Char(':'), 1));
    } else if (key == QLatin1String("aq")) {
      taken << QStringLiteral("aq-mode=%1").arg(value.section(QLatin1Char(':'), 0, 0))
            << QStringLiteral("aq-strength=%1").arg(value.section(QLatin1Char(':'), 1));
    } else if (key == QLatin1String("analyse")) {
      // partitions follow from the preset
    } else if (same.contains(key)) {
      taken << item;
    }
  }
  return taken.join(QLatin1Char(':'));
}

QString withoutThreads(QString options) {
  options.remove(QRegularExpression(QStringLiteral("(lookahead_)?threads=\\d+ ")));
  return options;
}

// A contrast curve, the effect of the first layer.
void registerContrast() {
  kd::EffectDefinition contrast;
  contrast.id = QStringLiteral("bench_contrast");
  contrast.name = QStringLiteral("Contrast");
  contrast.apply = [](QImage& picture, const kd::EffectValues&, const kd::EffectContext&) {
    kd::ChannelLut curve{};
    for (int i = 0; i < 256; ++i) curve[size_t(i)] = quint8(std::clamp((i - 128) * 1.3 + 128, 0.0, 255.0));
    kd::applyChannelLuts(picture, curve, curve, curve);
  };
  kd::registerEffect(kd::mutableEffectCatalogue(), std::move(contrast));
}

// Three layers of `frames` frames over the files: an effect, scaled and rotated, masked.
kd::Project layeredProject(const QStringList& paths, int frames) {
  kd::Project project;
  project.sequence.width = 1920;
  project.sequence.height = 1080;
  for (int i = 0; i < 3; ++i) project.media.push_back(kd::bench::probedMedia(QString(QChar('a' + i)), paths[i]));
  for (int i = 0; i < 3; ++i) {
    project.sequence.videoTracks.emplace_back(kd::TrackKind::Video, i);
    kd::Clip clip;
    clip.id = QStringLiteral("c%1").arg(i);
    clip.mediaId = project.media[size_t(i)].id;
    clip.duration = frames;
    project.sequence.videoTracks.back().clips.push_back(clip);
  }
  auto& clips = project.sequence.videoTracks;
  clips[0].clips[0].addEffect(QStringLiteral("bench_contrast"), {});
  clips[1].clips[0].transform.scaleX = clips[1].clips[0].transform.scaleY = 0.55;
  clips[1].clips[0].transform.rotation = 12;
  clips[2].clips[0].addMask(kd::MaskShape::Ellipse);
  return project;
}

std::vector<QImage> composedFrames(const kd::Project& project, int frames) {
  std::vector<QImage> composed;
  kd::DecoderPool pool;
  kd::RenderContext context(&pool);
  for (int f = 0; f < frames; ++f) {
    composed.push_back(kd::renderFrame(context, project, f, QSize(1920, 1080), 1, nullptr, kd::RenderOptions{}));
  }
  return composed;
}

// Milliseconds of the writer's encoder on the frames, or -1 when it did not open.
double encoderMs(const kd::Project& project, const std::vector<QImage>& composed, const QString& ourFile) {
  QElapsedTimer timer;
  timer.start();
  QString error;
  std::unique_ptr<kd::Encoder> encoder;
  kd::Encoder::create(encoder);
  if (!kd::Encoder::open(encoder, kd::segmentEncoderConfig(project.sequence, ourFile), &error)) {
    std::fprintf(stderr, "the encoder did not open: %s\n", qPrintable(error));
    return -1;
  }
  for (const QImage& image : composed) kd::Encoder::encodeVideoFrame(encoder, image, &error);
  kd::Encoder::finish(encoder, &error);
  return timer.nsecsElapsed() / 1e6;
}

// Milliseconds of the tool with the writer's x264 settings on the frames, or -1 when the raw file
// could not be written. The tool reads the frames from a raw file written beforehand, so that no pipe
// paces it.
double toolMs(const std::vector<QImage>& composed, const QString& folder, const QString& writerOptions,
              const QString& toolFile) {
  const QString rawFile = QDir(folder).filePath(QStringLiteral("frames.bgra"));
  {
    QFile raw(rawFile);
    if (!raw.open(QIODevice::WriteOnly)) return -1;
    for (const QImage& image : composed) {
      const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
      raw.write(reinterpret_cast<const char*>(bgra.constBits()), bgra.sizeInBytes());
    }
  }
  QProcess tool;
  tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  tool.start(QStringLiteral("ffmpeg"),
             {"-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-r", "30", "-i",
              rawFile, "-c:v", "libx264", "-preset", "veryfast", "-x264-params", paramsFrom(writerOptions),
              "-pix_fmt", "yuv420p", "-an", toolFile});
  tool.waitForFinished(-1);
  const double ms = timer.nsecsElapsed() / 1e6;
  QFile::remove(rawFile);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int frames = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 60;
  QTemporaryDir temporary;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
  QDir().mkpath(folder);
  QStringList paths;
  if (!kd::bench::makePatternFiles(folder, QStringLiteral("-writer"),
                                   {"-t", QString::number(frames / 30 + 2), "-c:v", "libx264", "-preset", "veryfast",
                                    "-pix_fmt", "yuv420p"},
                                   &paths))
    return 1;
  registerContrast();
  const kd::Project project = layeredProject(paths, frames);

  // Full segments with compositing, through the writer itself.
  kd::RenderCache cache(QDir(folder).filePath(QStringLiteral("render")), qint64(1) << 34);
  cache.deleteAll();
  const std::vector<kd::RenderSegment> segments = kd::renderSegments(project, project.sequence);
  QElapsedTimer timer;
  timer.start();
  QString error;
  if (!kd::renderPreviewSegments(project, segments, &cache, {}, &error)) {
    std::fprintf(stderr, "the writer failed: %s\n", qPrintable(error));
    return 1;
  }
  const double fullMs = timer.nsecsElapsed() / 1e6;
  const QString writerOptions = x264Options(cache.segmentPath(segments.front().key));

  // The same composed frames to the writer's encoder and to the tool.
  const std::vector<QImage> composed = composedFrames(project, frames);
  const double ourMs = encoderMs(project, composed, QDir(folder).filePath(QStringLiteral("writer-encode.mp4")));
  if (ourMs < 0) return 1;
  const QString toolFile = QDir(folder).filePath(QStringLiteral("tool-encode.mp4"));
  const double toolTime = toolMs(composed, folder, writerOptions, toolFile);
  if (toolTime < 0) return 1;
  const QString toolOptions = x264Options(toolFile);

  std::printf("Kadrelino render-preview segment writer, 1920x1080, three layers, %d frames in %zu segment(s)\n",
              frames, segments.size());
  std::printf("%-40s %10.1f ms  (%.1f ms/frame)\n", "writer's encoder, composed frames", ourMs, ourMs / frames);
  std::printf("%-40s %10.1f ms  (%.1f ms/frame)\n", "ffmpeg tool, same frames as raw BGRA", toolTime, toolTime / frames);
  std::printf("ratio %.2f (goal: at most 1.1)\n", toolTime > 0 ? ourMs / toolTime : 0.0);
  std::printf("%-40s %10.1f ms  (for information)\n", "full segments with compositing", fullMs);
  std::printf("x264 settings the same (threads aside): %s\n",
              withoutThreads(writerOptions) == withoutThreads(toolOptions) ? "yes" : "no");
  if (withoutThreads(writerOptions) != withoutThreads(toolOptions)) {
    std::printf("  writer: %s\n  tool:   %s\n", qPrintable(writerOptions), qPrintable(toolOptions));
  }
  return 0;
}
