// Save and load times and the file size of a large project: 20 tracks (10 video, 10 audio) of 2,000
// clips each, every clip with keyframed opacity and position and one effect with its own keys.
//
// Usage: bench_model_io [rounds]   (default 3; the best round is reported besides the median)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/io/project_file.h"
#include "model/io/project_json.h"
#include "model/new_id.h"

namespace {

kd::Project makeLargeProject() {
  kd::Project p = kd::makeNewProject();
  p.name = QStringLiteral("Benchmark");
  for (int m = 0; m < 50; ++m) {
    kd::MediaItem item;
    item.id = QStringLiteral("media-%1").arg(m);
    item.name = QStringLiteral("Clip %1.mp4").arg(m);
    item.path = QStringLiteral("/footage/clip-%1.mp4").arg(m);
    item.info.durationUs = 600000000;
    item.info.hasVideo = true;
    item.info.hasAudio = true;
    item.info.width = 1920;
    item.info.height = 1080;
    item.info.frameRate = kd::FrameRate{30, 1};
    p.media.push_back(item);
  }
  p.sequence.videoTracks.clear();
  p.sequence.audioTracks.clear();
  for (int t = 0; t < 20; ++t) {
    const bool video = t < 10;
    kd::Track track(video ? kd::TrackKind::Video : kd::TrackKind::Audio, video ? t : t - 10);
    for (int i = 0; i < 2000; ++i) {
      kd::Clip c;
      c.id = kd::newId();
      c.mediaId = QStringLiteral("media-%1").arg((t * 2000 + i) % 50);
      c.name = QStringLiteral("Clip %1").arg(i);
      c.start = qint64(i) * 45;
      c.duration = 40;
      c.sourceInUs = qint64(i) * 1000000;
      c.keyframes[kd::param::Opacity].setKey(0, 0.0, kd::Easing::EaseOut);
      c.keyframes[kd::param::Opacity].setKey(10, 1.0);
      c.keyframes[kd::param::Opacity].setKey(30, 1.0, kd::Easing::EaseIn);
      c.keyframes[kd::param::Opacity].setKey(39, 0.0);
      c.keyframes[kd::param::PositionX].setKey(0, -100.0, kd::Easing::Bezier);
      c.keyframes[kd::param::PositionX].setKey(39, 100.0);
      const QString fx = c.addEffect(QStringLiteral("blur"), {{QStringLiteral("radius"), 4.0}});
      c.keyframes[kd::effectParamId(fx, QStringLiteral("radius"))].setKey(0, 0.0);
      c.keyframes[kd::effectParamId(fx, QStringLiteral("radius"))].setKey(20, 8.0);
      track.clips.push_back(std::move(c));
    }
    (video ? p.sequence.videoTracks : p.sequence.audioTracks).push_back(std::move(track));
  }
  return p;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString file = kd::projectFilePath(dir.path());

  QElapsedTimer timer;
  timer.start();
  const kd::Project project = makeLargeProject();
  std::printf("built %d clips in %lld ms\n", project.sequence.clipCount(),
              static_cast<long long>(timer.elapsed()));

  std::vector<double> build, save, load;
  qint64 bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    timer.restart();
    const QByteArray text =
        QJsonDocument(kd::writeProjectJson(project, dir.path())).toJson(QJsonDocument::Indented);
    build.push_back(timer.nsecsElapsed() / 1e6);

    QString error;
    timer.restart();
    if (!kd::saveProjectFile(project, file, &error)) {
      std::fprintf(stderr, "save failed: %s\n", error.toLocal8Bit().constData());
      return 1;
    }
    save.push_back(timer.nsecsElapsed() / 1e6);
    bytes = QFileInfo(file).size();

    timer.restart();
    const kd::ProjectLoadResult result = kd::loadProjectFile(file);
    load.push_back(timer.nsecsElapsed() / 1e6);
    if (!result.ok || result.project.sequence.clipCount() != project.sequence.clipCount()) {
      std::fprintf(stderr, "load failed: %s\n", result.error.toLocal8Bit().constData());
      return 1;
    }
  }
  std::printf("project: 20 tracks x 2000 clips with keyframes, %d rounds\n", rounds);
  std::printf("file size: %.1f MB (%lld bytes)\n", bytes / (1024.0 * 1024.0), static_cast<long long>(bytes));
  std::printf("JSON text in memory: median %.0f ms, best %.0f ms\n", median(build),
              *std::min_element(build.begin(), build.end()));
  std::printf("save (text + atomic write + fsync): median %.0f ms, best %.0f ms\n", median(save),
              *std::min_element(save.begin(), save.end()));
  std::printf("load (read + parse + repair checks): median %.0f ms, best %.0f ms\n", median(load),
              *std::min_element(load.begin(), load.end()));
  return 0;
}
