// Real-time playback of a 1920x1080 30 fps sequence of three video layers (one scaled and rotated,
// one with a colour effect, one behind a feathered mask; H.264 made by the ffmpeg tool) for 20 s at
// preview quality Auto in a 960x540 viewport, with the stand-in sound device, pinned to 2 cores.
// Prints the frames the clock passed, the frames shown, the share dropped, the final preview scale
// and the mean time from request to answer. Goal: real time at 30 fps, fewer than 1 % dropped.
//
// Run by hand: bench_playback [seconds [media folder]].

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench_media.h"
#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"
#include "render/channel_lut.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/point_operations.h"

namespace {

void registerContrast() {
  kd::EffectDefinition contrast;
  contrast.id = QStringLiteral("bench_contrast");
  contrast.name = QStringLiteral("Contrast");
  contrast.category = QStringLiteral("Color");
  contrast.parameters = {kd::numberParameter(QStringLiteral("amount"), QStringLiteral("Amount"), QString(), 0, 2, 1.3)};
  contrast.apply = [](QImage& picture, const kd::EffectValues& values, const kd::EffectContext&) {
    const double amount = values.number(QStringLiteral("amount"), 1.0);
    kd::ChannelLut curve{};
    for (int i = 0; i < 256; ++i) curve[size_t(i)] = quint8(std::clamp((i - 128) * amount + 128, 0.0, 255.0));
    kd::applyChannelLuts(picture, curve, curve, curve);
  };
  kd::registerEffect(kd::mutableEffectCatalogue(), std::move(contrast));
}

kd::Clip clip(const QString& id, const QString& mediaId, qint64 duration) {
  kd::Clip c;
  c.id = id;
  c.name = id;
  c.mediaId = mediaId;
  c.duration = duration;
  return c;
}

// Three layers of `frames` frames over the files: a colour effect, scaled and rotated, behind a
// feathered mask.
kd::Project layeredProject(const QStringList& paths, qint64 frames) {
  kd::Project project;
  project.sequence.width = 1920;
  project.sequence.height = 1080;
  project.sequence.frameRate = kd::FrameRate{30, 1};
  for (int i = 0; i < 3; ++i) project.media.push_back(kd::bench::probedMedia(QString(QChar('a' + i)), paths[i]));
  for (int i = 0; i < 3; ++i) project.sequence.videoTracks.emplace_back(kd::TrackKind::Video, i);
  kd::Clip graded = clip("graded", "a", frames);
  kd::EffectInstance effect;
  effect.id = QStringLiteral("fx");
  effect.type = QStringLiteral("bench_contrast");
  graded.effects = {effect};
  kd::Clip turned = clip("turned", "b", frames);
  turned.transform.scaleX = turned.transform.scaleY = 0.55;
  turned.transform.rotation = 12;
  turned.transform.positionX = -380;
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
  project.sequence.videoTracks[0].clips = {graded};
  project.sequence.videoTracks[1].clips = {turned};
  project.sequence.videoTracks[2].clips = {masked};
  return project;
}

// What the play run saw: the frames shown and the span of frame numbers they cover, the final preview
// scale and the controller's mean time from request to answer.
struct Played {
  qint64 shown = 0;
  qint64 firstFrame = -1;
  qint64 lastFrame = -1;
  double scale = 1.0;
  double averageMs = 0;
};

// Plays for `seconds` from the start; *played is filled as the frames come (the controller keeps
// its connection, so played lives as long as it does).
void play(QGuiApplication& application, kd::PlaybackController& controller, int seconds, Played* played) {
  QObject::connect(&controller, &kd::PlaybackController::frameReady,
                   [&controller, played](const QImage&, qlonglong frame) {
                     if (!controller.playing) return;
                     ++played->shown;
                     if (played->firstFrame < 0) played->firstFrame = frame;
                     played->lastFrame = frame;
                   });
  QTimer::singleShot(0, &controller, [&controller] { controller.play(); });
  QTimer::singleShot(seconds * 1000, &application, [&application, &controller, played] {
    played->scale = controller.previewScale();
    played->averageMs = controller.meanRequestMs();
    controller.pause();
    application.quit();
  });
  application.exec();
}

void printPlayed(const Played& played, bool pinned) {
  const qint64 passed = played.lastFrame - played.firstFrame + 1;
  const double dropped = passed > 0 ? 100.0 * double(passed - played.shown) / double(passed) : 100.0;
  std::printf("Kadrelino playback, 1920x1080 30 fps, three H.264 layers (effect, scaled and rotated, masked), "
              "viewport 960x540, quality Auto, %s, %d threads\n",
              pinned ? "pinned to 2 cores" : "not pinned", QThread::idealThreadCount());
  std::printf("%-34s %10lld\n", "frames the clock passed", static_cast<long long>(passed));
  std::printf("%-34s %10lld\n", "frames shown", static_cast<long long>(played.shown));
  std::printf("%-34s %10.2f %%   (goal: below 1 %%)\n", "dropped", dropped);
  std::printf("%-34s %10.2f\n", "final preview scale", played.scale);
  std::printf("%-34s %10.2f ms (budget 33.3 ms)\n", "mean request to answer", played.averageMs);
}

}  // namespace

int main(int argc, char** argv) {
  // KD_BENCH_ALL_CORES=1 runs on every core, to compare with the two-core goal.
  const bool pinned = qEnvironmentVariableIsEmpty("KD_BENCH_ALL_CORES") && kd::bench::pinToTwoCores();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
  QTemporaryDir temporary;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
  QDir().mkpath(folder);
  QStringList paths;
  if (!kd::bench::makePatternFiles(folder, QString(),
                                   {"-t", QString::number(seconds + 2), "-c:v", "libx264", "-preset", "veryfast", "-g",
                                    "30", "-pix_fmt", "yuv420p"},
                                   &paths))
    return 1;
  registerContrast();
  const kd::Project project = layeredProject(paths, qint64(seconds + 1) * 30);
  kd::setAudioBackend(kd::makeStandInAudioBackend({}));
  kd::ProjectDocument document;
  document.replaceProject(project, QString());
  kd::PlaybackController controller(&document);
  controller.setViewportSize(QSize(960, 540));
  Played played;
  play(application, controller, seconds, &played);
  printPlayed(played, pinned);
  kd::setAudioBackend(nullptr);
  return 0;
}
