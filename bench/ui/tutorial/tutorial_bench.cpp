// The first-video tour's work on the GUI thread, each beside its share of the period it runs in:
//   - the overlay drawn whole at 1920 x 1080 with 3 holes, a ring and a drag demonstration (what
//     each 16 ms tick of its animation paints): goal at most 0.25 of the tick, 4 ms;
//   - updateSpotlight, with the bubble placed, on a timeline of 500 clips (what the tour does every
//     200 ms while it follows the window): goal at most 0.05 of the period, 10 ms.
//
// Run by hand: bench_ui_tutorial [runs, default 50]. Offscreen unless QT_QPA_PLATFORM is set, with its
// own HOME.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "app/built_in_parts.h"
#include "bench/support/bench_timing.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "model/project.h"
#include "ui/main_window.h"
#include "ui/tutorial/tutorial.h"
#include "ui/tutorial/tutorial_overlay.h"

namespace {

using kd::bench::printFigure;

void overlayFigure(int runs) {
  QWidget host;
  host.resize(1920, 1080);
  kd::TutorialOverlay overlay(&host);
  overlay.resize(1920, 1080);
  kd::SpotlightSpec spec;
  spec.holes = {QRect(40, 60, 420, 600), QRect(500, 700, 1300, 330), QRect(1500, 40, 380, 120)};
  spec.ring = QRect(60, 80, 90, 30);
  spec.drag = QLine(QPoint(200, 300), QPoint(900, 820));
  overlay.setSpotlight(spec, false);
  const double ms = kd::bench::medianMs(runs, [&](int i) { (void)overlay.renderImage(qint64(i) * 16); });
  printFigure({QStringLiteral("overlay renderImage 1920x1080, 3 holes, ring, drag"), ms, QStringLiteral("ms"),
               QStringLiteral("tick share"), 16 * 0.25, QStringLiteral("ratio <= 1"), ms <= 16 * 0.25});
}

void spotlightFigure(int runs) {
  kd::MainWindow window;
  window.resize(1920, 1080);
  window.show();
  kd::Project project;
  kd::MediaItem item;
  item.id = QStringLiteral("clip");
  item.name = QStringLiteral("clip.mp4");
  item.path = QStringLiteral("/nowhere/clip.mp4");
  item.info.hasVideo = true;
  item.info.width = 1920;
  item.info.height = 1080;
  item.info.durationUs = 60'000'000;
  project.media.push_back(item);
  project.sequence.addTrack(kd::TrackKind::Video);
  project.sequence.addTrack(kd::TrackKind::Video);
  for (int i = 0; i < 500; ++i) {
    kd::Clip clip;
    clip.id = kd::newId();
    clip.mediaId = item.id;
    clip.start = qint64(i / 2) * 40;
    clip.duration = 40;
    project.sequence.videoTracks[size_t(i % 2)].clips.push_back(clip);
  }
  window.document()->replaceProject(project, QString());
  kd::Tutorial* tour = window.tutorial();
  tour->offer();
  tour->start();
  QCoreApplication::processEvents();
  const double ms = kd::bench::medianMs(runs, [&] { tour->updateSpotlight(); });
  std::printf("tour step while measured: %d\n", tour->step() + 1);
  printFigure({QStringLiteral("updateSpotlight with the bubble, 500 clips"), ms, QStringLiteral("ms"),
               QStringLiteral("follow share"), 200 * 0.05, QStringLiteral("ratio <= 1"), ms <= 200 * 0.05});
  tour->stop();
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
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
  overlayFigure(runs);
  spotlightFigure(runs);
  return 0;
}
