// Save and load times and the file size of a large project: 20 tracks (10 video, 10 audio) of 2,000
// clips each, every clip with keyframed opacity and position and one effect with its own keys.
//
// Next to them: Qt's own parse of the file and python3's json module on it (goals: load <= 1.5x Qt's
// parse, save <= 3x python3's json.dumps(indent=4)), and the read of a long keyframe track listed
// backwards.
//
// Usage: bench_model_io [rounds]   (default 3; the best round is reported besides the median)
//        bench_model_io save|load N [file]  (only that step, N times, for a profiler; no peers;
//                                            the project is kept in file when one is named)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/io/clip_parts_json.h"
#include "model/io/project_file.h"
#include "model/io/project_json.h"
#include "model/new_id.h"
#include "bench/support/bench_timing.h"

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

// python3's json module on the same file, in its own process: load, then dumps(indent=4) of what it
// loaded, each timed inside python (its start-up is not counted). Zero when python3 is missing.
void pythonTimes(const QString& file, double* loadMs, double* dumpMs) {
  *loadMs = *dumpMs = 0;
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import json, sys, time\n"
                               "t = time.perf_counter(); d = json.load(open(sys.argv[1], 'rb'))\n"
                               "l = time.perf_counter() - t\n"
                               "t = time.perf_counter(); s = json.dumps(d, indent=4)\n"
                               "print(l * 1000, (time.perf_counter() - t) * 1000)\n"),
                file});
  if (!python.waitForFinished(600000) || python.exitCode() != 0) return;
  const QList<QByteArray> parts = python.readAllStandardOutput().simplified().split(' ');
  if (parts.size() != 2) return;
  *loadMs = parts[0].toDouble();
  *dumpMs = parts[1].toDouble();
}

// A track of `keys` keys listed from the last frame to the first, read back: linear work.
double descendingKeysMs(int keys) {
  QJsonArray list;
  for (int i = keys - 1; i >= 0; --i) list.append(QJsonArray{QJsonValue(qint64(i)), 0.5, "linear"});
  const QJsonObject object{{QStringLiteral("p"), list}};
  QElapsedTimer timer;
  timer.start();
  const kd::KeyframeMap map = kd::readKeyframesJson(object);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  return map.at(QStringLiteral("p")).size() == std::size_t(keys) ? ms : -1;
}

}  // namespace

// One step repeated with nothing else in the process, so that a profile shows only it.
int profileOnly(const QByteArray& step, int times, const QString& keep) {
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString file = keep.isEmpty() ? kd::projectFilePath(dir.path()) : keep;
  const kd::Project project = makeLargeProject();
  QString error;
  if (!kd::saveProjectFile(project, file, &error)) return 1;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < times; ++i) {
    if (step == "save") {
      if (!kd::saveProjectFile(project, file, &error)) return 1;
    } else if (!kd::loadProjectFile(file).ok) {
      return 1;
    }
  }
  std::printf("%s x%d: %.0f ms each\n", step.constData(), times, timer.nsecsElapsed() / 1e6 / times);
  return 0;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 2 && (QByteArray(argv[1]) == "save" || QByteArray(argv[1]) == "load"))
    return profileOnly(argv[1], std::max(1, QByteArray(argv[2]).toInt()),
                       argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
  const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString file = kd::projectFilePath(dir.path());

  QElapsedTimer timer;
  timer.start();
  const kd::Project project = makeLargeProject();
  std::printf("built %d clips in %lld ms\n", project.sequence.clipCount(),
              static_cast<long long>(timer.elapsed()));

  std::vector<double> build, save, load, parse;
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

    QFile saved(file);
    if (!saved.open(QIODevice::ReadOnly)) return 1;
    const QByteArray onDisk = saved.readAll();
    timer.restart();
    const QJsonDocument parsed = QJsonDocument::fromJson(onDisk);
    parse.push_back(timer.nsecsElapsed() / 1e6);
    if (!parsed.isObject()) return 1;

    timer.restart();
    const kd::ProjectLoadResult result = kd::loadProjectFile(file);
    load.push_back(timer.nsecsElapsed() / 1e6);
    if (!result.ok || result.project.sequence.clipCount() != project.sequence.clipCount()) {
      std::fprintf(stderr, "load failed: %s\n", result.error.toLocal8Bit().constData());
      return 1;
    }
  }
  double pythonLoad = 0, pythonDump = 0;
  pythonTimes(file, &pythonLoad, &pythonDump);
  const double bestSave = *std::min_element(save.begin(), save.end());
  const double bestLoad = *std::min_element(load.begin(), load.end());
  const double bestParse = *std::min_element(parse.begin(), parse.end());
  std::printf("project: 20 tracks x 2000 clips with keyframes, %d rounds\n", rounds);
  std::printf("file size: %.1f MB (%lld bytes)\n", bytes / (1024.0 * 1024.0), static_cast<long long>(bytes));
  std::printf("JSON text in memory: median %.0f ms, best %.0f ms\n", kd::bench::median(build),
              *std::min_element(build.begin(), build.end()));
  std::printf("save (text + atomic write + fsync): median %.0f ms, best %.0f ms\n", kd::bench::median(save), bestSave);
  std::printf("  python3 json.dumps(indent=4) of the same file: %.0f ms -> save is %.2fx it (goal <= 3)\n",
              pythonDump, pythonDump > 0 ? bestSave / pythonDump : 0.0);
  std::printf("load (read + parse + repair checks): median %.0f ms, best %.0f ms\n", kd::bench::median(load), bestLoad);
  std::printf("  Qt's own parse of the file: best %.0f ms -> load is %.2fx it (goal <= 1.5)\n", bestParse,
              bestLoad / bestParse);
  std::printf("  python3 json.load of the same file: %.0f ms\n", pythonLoad);
  for (const int keys : {80000, 500000})
    std::printf("a track of %d keys listed backwards read in %.1f ms\n", keys, descendingKeysMs(keys));
  return 0;
}
