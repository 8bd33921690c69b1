// Inspector benchmark: builds a heavy clip page (a title with 8 effects of 6 parameters, 4 masks and
// keys on every row) and prints the rebuild time and widget count, then moves the playhead across the
// clip and prints the refresh time per move with the number of rows and clip look-ups per refresh.
// Goal: under 4 ms per refresh of a page of about 200 rows.
//
// Run: bench_ui_inspector [moves]   (offscreen platform unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "model/document/project_document.h"
#include "model/new_id.h"
#include "render/effect_catalogue.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/param_row.h"
#include "ui/inspector/playback_access.h"

namespace {

kd::EffectCatalogue benchEffects() {
  kd::EffectCatalogue out;
  for (int e = 0; e < 8; ++e) {
    kd::EffectDefinition d;
    d.id = QStringLiteral("bench_fx_%1").arg(e);
    d.name = QStringLiteral("Bench %1").arg(e);
    d.category = QStringLiteral("Bench");
    for (int p = 0; p < 6; ++p)
      d.parameters.push_back(kd::numberParameter(QStringLiteral("p%1").arg(p), QStringLiteral("Param %1").arg(p),
                                                 QStringLiteral("%"), 0, 1, 0.5, 100));
    out.push_back(d);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kd::setEffectCataloguePart(kd::EffectCataloguePartSlot::Pack1, &benchEffects);
  QApplication app(argc, argv);
  const int moves = argc > 1 ? std::max(1, atoi(argv[1])) : 300;

  kd::ProjectDocument document;
  kd::PlaybackController playback(&document);
  const QString clipId = kd::newId();
  (void)document.edit(QStringLiteral("setup"), [&](kd::Sequence& s) {
    kd::Clip title;
    title.id = clipId;
    title.kind = kd::ClipKind::Text;
    title.name = QStringLiteral("Heavy title");
    title.duration = 300;
    for (int e = 0; e < 8; ++e) {
      const QString type = QStringLiteral("bench_fx_%1").arg(e);
      const QString id = title.addEffect(type, {});
      for (int p = 0; p < 6; ++p) {
        kd::KeyframeTrack& t = title.keyframes[kd::effectParamId(id, QStringLiteral("p%1").arg(p))];
        t.setKey(0, 0.0);
        t.setKey(299, 1.0);
      }
    }
    for (int m = 0; m < 4; ++m) title.addMask(kd::MaskShape::Rectangle);
    title.keyframes[kd::param::Opacity].setKey(0, 0.0);
    title.keyframes[kd::param::Opacity].setKey(150, 1.0);
    s.videoTracks.front().clips.push_back(title);
    return true;
  });

  kd::InspectorPanel panel(&document, &playback);
  panel.resize(420, 900);
  panel.show();
  QElapsedTimer timer;
  timer.start();
  document.setSelection({clipId});
  const double rebuildMs = timer.nsecsElapsed() / 1e6;
  kd::ClipInspector* page = panel.clipPage();
  const int widgets = static_cast<int>(page->findChildren<QWidget*>().size());
  int rows = static_cast<int>(page->findChildren<kd::ParamRow*>().size());
  std::printf("heavy clip page: rebuild %.2f ms, %d widgets, %d rows\n", rebuildMs, widgets, rows);

  const qint64 lookupsBefore = kd::ParamRow::clipLookups();
  timer.restart();
  for (int i = 0; i < moves; ++i) playback.seek(i % 300);
  const double perMove = timer.nsecsElapsed() / 1e6 / moves;
  const double lookups = static_cast<double>(kd::ParamRow::clipLookups() - lookupsBefore) / moves;
  std::printf("refresh per playhead move: %.3f ms over %d moves (%d rows, %.0f row clip look-ups per refresh)  "
              "goal: under 4 ms\n",
              perMove, moves, rows, lookups);
  return 0;
}
