// Automatic colour's own work, each beside its peer or goal:
//   - applyAutoColor on a 1080p frame beside the ffmpeg tool's lutrgb with the same three tables on
//     the same frames (its decode of the raw input taken off by a run without the filter);
//     goal: no slower (ratio at most 1);
//   - measureClipColors of a 1080p clip (8 frames), which blocks the GUI thread: beside 250 ms;
//   - the Match Color reference dialog with 20 candidates up to its first show, also on the GUI
//     thread: beside 250 ms.
//
// Run by hand: auto_color_bench [runs, default 9] [folder for the generated media, default
// /tmp/kd-auto-color-bench]. Offscreen unless QT_QPA_PLATFORM is set, with its own HOME.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/built_in_parts.h"
#include "bench/support/bench_timing.h"
#include "media/media_probe.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "model/project.h"
#include "render/effect_values.h"
#include "smart/color/auto_color.h"
#include "smart/color/color_stats.h"
#include "ui/main_window.h"
#include "ui/main_window_color.h"

namespace {

using kd::bench::printFigure;

constexpr int kRawFrames = 30;

bool ffmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                                      QStringLiteral("error")} + arguments);
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

QString make(const QString& folder, const QString& name, const QStringList& arguments) {
  const QString path = QDir(folder).filePath(name);
  if (QFileInfo::exists(path) || ffmpeg(arguments + QStringList{path})) return path;
  std::printf("could not make %s\n", qPrintable(path));
  return {};
}

kd::EffectValues benchValues() {
  kd::EffectValues values;
  values.numbers = {{QStringLiteral("gainR"), 1.3}, {QStringLiteral("gainG"), 1.1}, {QStringLiteral("gainB"), 0.9},
                    {QStringLiteral("offsetR"), -0.05}, {QStringLiteral("offsetG"), 0.02},
                    {QStringLiteral("offsetB"), 0.04}, {QStringLiteral("gamma"), 1.4}};
  return values;
}

// The same tables as an expression of lutrgb, which builds its table once and looks each pixel up.
QString lutExpression(double gain, double offset, double gamma) {
  return QStringLiteral("clip(pow(clip(val/255*%1+%2\\,0\\,1)\\,1/%3)*255\\,0\\,255)")
      .arg(gain, 0, 'g', 17)
      .arg(offset, 0, 'g', 17)
      .arg(gamma, 0, 'g', 17);
}

void applyFigure(const QString& folder, int runs) {
  const QString raw = make(folder, QStringLiteral("frames.rgba"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=s=1920x1080:r=25"), QStringLiteral("-frames:v"),
                            QString::number(kRawFrames), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                            QStringLiteral("-pix_fmt"), QStringLiteral("bgra")});
  if (raw.isEmpty()) return;
  QFile file(raw);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  std::vector<QImage> frames;
  const qsizetype frameBytes = qsizetype(1920) * 1080 * 4;
  for (int i = 0; i < kRawFrames && (i + 1) * frameBytes <= bytes.size(); ++i) {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::memcpy(image.bits(), bytes.constData() + i * frameBytes, size_t(frameBytes));
    frames.push_back(image);
  }
  const kd::EffectValues values = benchValues();
  const QStringList input = {QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                             QStringLiteral("bgra"), QStringLiteral("-s"), QStringLiteral("1920x1080"),
                             QStringLiteral("-i"), raw};
  const QString filter = QStringLiteral("lutrgb=r=%1:g=%2:b=%3")
                             .arg(lutExpression(1.3, -0.05, 1.4), lutExpression(1.1, 0.02, 1.4),
                                  lutExpression(0.9, 0.04, 1.4));
  const QStringList discard = {QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
  std::vector<double> baseRuns;
  const auto timing = kd::bench::timeAgainstPeer(
      runs,
      [&](int) {
        // In place, as the compositor hands its picture over; the same work whatever the values became.
        for (QImage& frame : frames) kd::applyAutoColor(frame, values, QString());
      },
      [&](int) {
        QElapsedTimer base;
        base.start();
        ffmpeg(input + discard);
        baseRuns.push_back(double(base.nsecsElapsed()) / 1e6);
        ffmpeg(input + QStringList{QStringLiteral("-vf"), filter} + discard);
      });
  // The peer's runs hold both commands; its lutrgb share is the difference.
  const double base = kd::bench::median(baseRuns);
  const double ours = timing.ours.medianMs / double(frames.size());
  const double peer = std::max(0.0, timing.peer.medianMs - 2 * base) / double(frames.size());
  printFigure({QStringLiteral("applyAutoColor per 1080p frame"), ours, QStringLiteral("ms"),
               QStringLiteral("ffmpeg lutrgb"), peer, QStringLiteral("ratio <= 1"), peer > 0 && ours <= peer});
}

kd::Project clipsProject(const kd::MediaItem& item, int clips) {
  kd::Project project;
  project.media.push_back(item);
  project.sequence.addTrack(kd::TrackKind::Video);
  for (int i = 0; i < clips; ++i) {
    kd::Clip clip;
    clip.id = kd::newId();
    clip.mediaId = item.id;
    clip.name = QStringLiteral("Shot %1").arg(i + 1);
    clip.start = i * 50;
    clip.duration = 50;
    clip.sourceInUs = (i % 4) * 1'000'000;
    project.sequence.videoTracks[0].clips.push_back(clip);
  }
  return project;
}

void measureFigures(const QString& folder, int runs) {
  // A key frame every second, as phones and cameras write them.
  const QString path = make(folder, QStringLiteral("clip1080-g25.mp4"),
                            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=s=1920x1080:r=25:d=6"), QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                             QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"),
                             QStringLiteral("yuv420p")});
  if (path.isEmpty()) return;
  kd::MediaItem item;
  item.id = QStringLiteral("hd");
  item.name = QStringLiteral("clip1080.mp4");
  item.path = path;
  item.info = kd::probeMedia(path).info;

  const kd::Project one = clipsProject(item, 1);
  const QString clipId = one.sequence.videoTracks[0].clips[0].id;
  const double measure = kd::bench::medianMs(runs, [&] { (void)kd::measureClipColors(one, clipId, 8); });
  printFigure({QStringLiteral("measureClipColors 1080p clip, 8 frames"), measure, QStringLiteral("ms"),
               QStringLiteral("budget"), 250, QStringLiteral("ratio <= 1"), measure <= 250});

  kd::MainWindow window;
  window.document()->replaceProject(clipsProject(item, 21), QString());
  const QString target = window.document()->sequence().videoTracks[0].clips[0].id;
  QElapsedTimer shown;
  std::vector<double> dialogRuns;
  for (int i = 0; i < runs; ++i) {
    QTimer::singleShot(0, [&] {
      dialogRuns.push_back(double(shown.nsecsElapsed()) / 1e6);
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    shown.start();
    (void)kd::chooseMatchColorReference(&window, {target});
  }
  const double dialog = kd::bench::median(dialogRuns);
  printFigure({QStringLiteral("Match Color dialog, 20 candidates, to first show"), dialog, QStringLiteral("ms"),
               QStringLiteral("budget"), 250, QStringLiteral("ratio <= 1"), dialog <= 250});
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
  QApplication app(argc, argv);
  kd::installBuiltInParts();
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp/kd-auto-color-bench");
  QDir().mkpath(folder);
  applyFigure(folder, runs);
  measureFigures(folder, runs);
  return 0;
}
