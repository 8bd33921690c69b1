// Milliseconds per frame of the frame compositor on a 1920x1080 sequence with three layers of
// 1080p H.264 video: the bottom one with a colour effect, the middle one scaled and rotated, the top
// one behind a feathered ellipse mask. Figures: the first frame (files opened), a single frame once
// warm, and a run of 300 consecutive frames, at preview quality (0) and full quality (1).
//
// Run by hand: bench_compositor [frames [media folder]]; a folder given keeps the media for the next
// run. The goal is real time at 30 fps on 2 cores; run it as
// `taskset -c 0,1 bench_compositor` to see that case. The media is made by the ffmpeg tool first.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "media/media_probe.h"
#include "model/project.h"
#include "render/decoder_pool.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/frame_compositor.h"
#include "render/point_operations.h"
#include "render/render_context.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

bool makeVideo(const QString& path, const QString& source) {
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start(
      QStringLiteral("ffmpeg"),
      {"-y", "-loglevel", "error", "-f", "lavfi", "-i", source + QStringLiteral("=size=1920x1080:rate=30"),
       "-t", "11", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", path});
  return ffmpeg.waitForFinished(600000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
         ffmpeg.exitCode() == 0;
}

kd::MediaItem media(const QString& id, const QString& path) {
  const kd::ProbeResult probe = kd::probeMedia(path);
  kd::MediaItem item;
  item.id = id;
  item.name = id;
  item.path = path;
  item.info = probe.info;
  return item;
}

kd::Clip clip(const QString& id, const QString& mediaId, qint64 duration) {
  kd::Clip c;
  c.id = id;
  c.name = id;
  c.mediaId = mediaId;
  c.duration = duration;
  return c;
}

// A contrast curve through the colour tables, standing for a typical colour effect of the catalogue.
void registerBenchEffect() {
  kd::EffectDefinition contrast;
  contrast.id = QStringLiteral("bench_contrast");
  contrast.name = QStringLiteral("Contrast");
  contrast.category = QStringLiteral("Color");
  contrast.parameters = {
      kd::numberParameter(QStringLiteral("amount"), QStringLiteral("Amount"), QString(), 0, 2, 1.3)};
  contrast.apply = [](QImage& picture, const kd::EffectValues& values, const kd::EffectContext&) {
    const double amount = values.number(QStringLiteral("amount"), 1.0);
    kd::ChannelLut curve{};
    for (int i = 0; i < 256; ++i) curve[size_t(i)] = quint8(std::clamp((i - 128) * amount + 128, 0.0, 255.0));
    kd::applyChannelLuts(picture, curve, curve, curve);
  };
  kd::registerEffect(kd::mutableEffectCatalogue(), std::move(contrast));
}

kd::Project benchProject(const QStringList& paths, qint64 frames) {
  kd::Project project;
  project.sequence.width = kWidth;
  project.sequence.height = kHeight;
  project.sequence.frameRate = kd::FrameRate{30, 1};
  project.media = {media("a", paths[0]), media("b", paths[1]), media("c", paths[2])};
  for (int i = 0; i < 3; ++i) project.sequence.videoTracks.emplace_back(kd::TrackKind::Video, i);

  kd::Clip graded = clip("graded", "a", frames);
  kd::EffectInstance effect;
  effect.id = QStringLiteral("fx");
  effect.type = QStringLiteral("bench_contrast");
  graded.effects = {effect};
  project.sequence.videoTracks[0].clips = {graded};

  kd::Clip turned = clip("turned", "b", frames);
  turned.transform.scaleX = turned.transform.scaleY = 0.55;
  turned.transform.rotation = 12;
  turned.transform.positionX = -380;
  project.sequence.videoTracks[1].clips = {turned};

  kd::Clip masked = clip("masked", "c", frames);
  kd::Mask ellipse;
  ellipse.id = QStringLiteral("m");
  ellipse.shape = kd::MaskShape::Ellipse;
  ellipse.x = 0.55;
  ellipse.y = 0.2;
  ellipse.w = 0.4;
  ellipse.h = 0.6;
  ellipse.feather = 24;
  masked.masks = {ellipse};
  project.sequence.videoTracks[2].clips = {masked};
  return project;
}

struct Figures {
  double firstMs = 0;
  double singleMs = 0;
  double runMsPerFrame = 0;
};

Figures measure(const kd::Project& project, int quality, qint64 frames) {
  Figures figures;
  kd::DecoderPool pool;
  kd::RenderContext context(&pool);
  const QSize size(kWidth, kHeight);
  QElapsedTimer timer;
  timer.start();
  kd::renderFrame(context, project, 0, size, quality, nullptr, kd::RenderOptions{});
  figures.firstMs = timer.nsecsElapsed() / 1e6;
  timer.restart();
  kd::renderFrame(context, project, 1, size, quality, nullptr, kd::RenderOptions{});
  figures.singleMs = timer.nsecsElapsed() / 1e6;
  timer.restart();
  for (qint64 frame = 2; frame < 2 + frames; ++frame) {
    const QImage image =
        kd::renderFrame(context, project, frame, size, quality, nullptr, kd::RenderOptions{});
    if (image.isNull()) std::fprintf(stderr, "frame %lld came back empty\n", static_cast<long long>(frame));
  }
  figures.runMsPerFrame = timer.nsecsElapsed() / 1e6 / double(frames);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const qint64 frames = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 300;

  QTemporaryDir temporary;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    std::fprintf(stderr, "no folder for the media\n");
    return 1;
  }
  const QStringList sources = {"testsrc2", "testsrc", "smptehdbars"};
  QStringList paths;
  for (const QString& source : sources) {
    paths.push_back(QDir(folder).filePath(source + QStringLiteral(".mp4")));
    if (!QFile::exists(paths.back()) && !makeVideo(paths.back(), source)) {
      std::fprintf(stderr, "the ffmpeg tool could not make %s\n", qPrintable(paths.back()));
      return 1;
    }
  }
  registerBenchEffect();
  const kd::Project project = benchProject(paths, frames + 2);

  std::printf(
      "Kadrelino frame compositor, %dx%d, three 1080p H.264 layers (effect, scaled and rotated, masked), "
      "%d threads\n",
      kWidth, kHeight, QThread::idealThreadCount());
  std::printf("%-10s %12s %12s %16s %8s\n", "quality", "first ms", "single ms", "run ms/frame", "fps");
  for (const int quality : {0, 1}) {
    const Figures f = measure(project, quality, frames);
    std::printf("%-10d %12.2f %12.2f %16.2f %8.1f\n", quality, f.firstMs, f.singleMs, f.runMsPerFrame,
                1000.0 / f.runMsPerFrame);
  }
  return 0;
}
