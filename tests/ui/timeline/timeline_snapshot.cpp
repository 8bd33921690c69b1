// Writes pictures of the timeline panel with a sample project to the folder given as the first
// argument, to look at what the timeline draws. Not a test; run by hand.

#include <QApplication>
#include <QDir>
#include <QPainter>

#include "model/document/project_document.h"
#include "model/ops/transitions.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_panel.h"

using namespace kd;

// The project is edited on a copy and handed to the document in one go; the view then draws from
// document, transport and media source. Each picture needs the same order: change the view, let
// the events run, grab.
int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(&app);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
  // Saving a pixmap does not create folders, so the path is made beforehand.
  QDir().mkpath(out);

  ProjectDocument document;
  ManualTransport transport;
  FixedMediaSource pictures;
  pictures.setFilmstrip(test::tenColourStrip());
  std::vector<quint8> peaks(4000);
  // The values swing between 20 and 220, so they fit a quint8; the slower sine makes the loudness
  // swell and fade.
  for (size_t i = 0; i < peaks.size(); ++i) peaks[i] = quint8(120 + 100 * std::sin(double(i) / 9.0) * std::sin(double(i) / 170.0));
  pictures.setWaveform(std::make_shared<PeakTable>(peaks));

  Project project = document.project();
  project.media.push_back(test::makeMedia(QStringLiteral("m1"), 20'000'000));
  project.media.back().name = QStringLiteral("Beach walk.mp4");
  MediaItem still = test::makeMedia(QStringLiteral("m2"), 0, true, false);
  still.info.type = MediaType::Image;
  still.name = QStringLiteral("Logo.png");
  project.media.push_back(still);
  Sequence& s = project.sequence;
  s.addTrack(0);
  Clip v = test::makeClip(QStringLiteral("v1"), 0, 240, QStringLiteral("m1"), QStringLiteral("L1"));
  v.name = QStringLiteral("Beach walk.mp4");
  // Copying v gives the sound the same times and media; the id must differ, because clips are
  // looked up by it.
  Clip a = v;
  a.id = QStringLiteral("a1");
  Clip v2 = test::makeClip(QStringLiteral("v2"), 240, 180, QStringLiteral("m1"), QStringLiteral("L2"));
  v2.name = QStringLiteral("Beach walk.mp4");
  v2.sourceInUs = 9'000'000;
  v2.keyframes[QStringLiteral("transform.opacity")].keys = {{10, 0.0}, {60, 1.0}};
  Clip a2 = v2;
  a2.id = QStringLiteral("a2");
  // a2 was copied after the opacity keys were set, so they are dropped from the sound clip.
  a2.keyframes.clear();
  a2.volume = 1.4;
  s.videoTracks[0].clips = {v, v2};
  s.audioTracks[0].clips = {a, a2};
  // v1 ends at frame 240, exactly where v2 starts, so the transition joins two touching clips.
  Transition t;
  t.id = QStringLiteral("t1");
  t.from = QStringLiteral("v1");
  t.to = QStringLiteral("v2");
  t.duration = 30;
  s.videoTracks[0].transitions.push_back(t);
  Clip logo = test::makeClip(QStringLiteral("logo"), 60, 150, QStringLiteral("m2"));
  logo.name = QStringLiteral("Logo.png");
  s.videoTracks[1].clips = {logo};
  Clip title;
  title.id = QStringLiteral("title");
  title.kind = ClipKind::Text;
  title.start = 300;
  title.duration = 120;
  title.text.text = QStringLiteral("Summer 2026");
  s.videoTracks[1].clips.push_back(title);
  s.markers.push_back({QStringLiteral("mk"), 150, QStringLiteral("Drop"), QString(), QStringLiteral("#e0a33a")});
  SubtitleTrack sub = SubtitleTrack::makeNew();
  sub.items.push_back({QStringLiteral("s1"), 20, 110, QStringLiteral("Welcome to the beach")});
  sub.items.push_back({QStringLiteral("s2"), 130, 230, QStringLiteral("It was a sunny day")});
  s.subtitleTracks.push_back(sub);
  document.replaceProject(project, QString());
  document.setSelection({QStringLiteral("v2"), QStringLiteral("a2")});
  transport.seek(100);

  auto* view = new TimelineView(&document, &transport, &pictures);
  TimelinePanel panel(view);
  QAction zoomOut(QStringLiteral("-")), zoomIn(QStringLiteral("+")), fit(QStringLiteral("Fit"));
  QAction split(QStringLiteral("Split")), del(QStringLiteral("Delete"));
  panel.addToolButton(&split);
  panel.addToolButton(&del);
  panel.addToolSeparator();
  panel.addZoomControls(&zoomOut, &zoomIn, &fit);
  // The first round of events settles the layout, so the fit works with the new width. The files
  // become timeline_1280.png and timeline_1920.png.
  for (QSize size : {QSize(1280, 360), QSize(1920, 420)}) {
    panel.resize(size);
    panel.show();
    QApplication::processEvents();
    view->zoomToFit();
    QApplication::processEvents();
    panel.grab().save(out + QStringLiteral("/timeline_%1.png").arg(size.width()));
  }
  // At 6 pixels a frame the 420 frames need 2520 pixels, more than the panel's 1920, so this
  // picture shows only a part.
  view->setZoomAroundPlayhead(6.0);
  QApplication::processEvents();
  panel.grab().save(out + QStringLiteral("/timeline_zoomed.png"));
  // The zoom of 6 stays, so this picture differs from the one before only in the lane heights.
  view->setTrackSize(3);
  QApplication::processEvents();
  panel.grab().save(out + QStringLiteral("/timeline_tall.png"));
  return 0;
}
