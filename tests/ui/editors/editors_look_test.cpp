// Pictures of the editors as a user sees them, kept as test artefacts: the transition page of a wipe
// with its preview, a curve view of two curves with handles, the clip page's Video tab with the Speed
// and Speed Ramp sections, and the Keyframe Curves window on a keyed clip. The checks make sure the
// pictures are not empty.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSet>

#include "../../support/wait_for.h"
#include "editors_fixture.h"
#include "model/keyframes.h"
#include "model/ops/clip_speed.h"
#include "model/ops/speed_ramp_presets.h"
#include "model/ops/transitions.h"
#include "ui/editors/curve_editor.h"
#include "ui/editors/curve_view.h"
#include "ui/editors/transition_inspector.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/editor_parts_install.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Renders four editor screens and keeps a picture of each as an artefact. Every test applies the
// shared theme, builds a small timeline, brings one widget into a fixed state and hands it to a
// helper that runs pending events, saves the picture and counts its colours. The count samples one
// pixel in three across and down, which is enough to tell a drawn page from a blank one.
int colourCount(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  return colours.size();
}

// Pending events run first so that outstanding layout work is done before the grab. A widget that
// painted just its background would give very few colours, so more than 12 sampled ones are
// required.
void shoot(QWidget* widget, const QString& name) {
  QCoreApplication::processEvents();
  test::saveArtefact(widget, name);
  EXPECT_GT(colourCount(widget->grab().toImage()), 12) << name.toStdString();
}

void themed() {
  // The static initialiser runs on the first call and is skipped afterwards, so each test can call
  // this without applying the theme twice. It needs qApp to exist and must come before the widgets
  // are built.
  static const bool once = [] {
    applyTheme(qApp);
    installInspectorEditorParts();
    return true;
  }();
  (void)once;
}

using test::trackOf;

TEST(EditorsLookTest, TransitionPageOfAWipe) {
  themed();
  test::EditorsFixture f({100, 100}, FrameRate{30, 1});
  QString id;
  (void)f.document->edit(QStringLiteral("setup"), [&](Sequence& s) {
    // Two touching clips of 100 frames meet at frame 100, so that is where the cut is. The id is
    // carried out of the edit for the page.
    id = ops::addTransitionAtCut(s, f.videoTrack, 100, QStringLiteral("wipe"), 30);
    return true;
  });
  QMainWindow window;
  auto* page = new TransitionInspector(f.document.get(), id, &window);
  window.setCentralWidget(page);
  window.resize(340, 640);
  window.show();
  // With the loop stopped the tick stays at 20; a running loop could move past it while the test
  // waits.
  page->setPreviewRunning(false);
  page->setPreviewTick(20);
  page->updatePreview();
  // The frame does not have to be ready when updatePreview returns, so the test waits until it is
  // the one shown.
  ASSERT_TRUE(test::waitFor([&] { return page->shownPreviewFrame() == 20; }, 5000));
  shoot(&window, QStringLiteral("transition_page_wipe"));
}

TEST(EditorsLookTest, CurveViewWithHandles) {
  themed();
  test::EditorsFixture f({120});
  const QString id = f.clips[0];
  f.change(id, [](Clip& c) {
    c.keyframes[param::Opacity] = trackOf({{0, 0.1}, {50, 0.9}, {110, 0.3}});
    c.keyframes[param::Opacity].keys[1].easing = Easing::Bezier;
    // Frame 119 is the last frame of the 120 frame clip, so the curve reaches the right end.
    c.keyframes[param::PositionX] = trackOf({{0, -200}, {70, 300}, {119, 0}});
  });
  CurveView view(f.document.get(), nullptr);
  view.resize(600, 300);
  view.setClip(id);
  view.setCurves(keyframeCurves(f.clip(id)), 1);
  view.selectKey(50, true);
  view.setPlayhead(30);
  view.show();
  shoot(&view, QStringLiteral("curve_view_two_curves"));
}

TEST(EditorsLookTest, VideoTabWithSpeedSections) {
  themed();
  test::EditorsFixture f({200, 100}, FrameRate{25, 1});
  const QString id = f.clips[0];
  (void)f.document->edit(QStringLiteral("ramp"), [&](Sequence& s) {
    return ops::applySpeedRamp(s, id, speedRampPresetShape(speedRampPresetIds()[2]), mediaLengthLookup(f.doc().project()));
  });
  QMainWindow window;
  auto* panel = new InspectorPanel(f.document.get(), f.playback.get(), &window);
  window.setCentralWidget(panel);
  window.resize(400, 1400);
  window.show();
  f.document->setSelection({id});
  // The clip page is looked up after the selection has been handled, because the panel shows a
  // page for what is selected.
  QCoreApplication::processEvents();
  auto* page = window.findChild<ClipInspector*>();
  ASSERT_NE(page, nullptr);
  page->showTab(QStringLiteral("video"));
  ASSERT_NE(window.findChild<QWidget*>(QStringLiteral("speedRampEditor")), nullptr);
  shoot(&window, QStringLiteral("clip_page_speed_sections"));
}

TEST(EditorsLookTest, KeyframeCurvesWindow) {
  themed();
  test::EditorsFixture f({90});
  const QString id = f.clips[0];
  f.change(id, [](Clip& c) {
    c.keyframes[param::PositionX] = trackOf({{0, 0}, {30, 400}, {89, 100}});
    c.keyframes[param::Opacity] = trackOf({{0, 0}, {45, 1}});
  });
  CurveEditor window(f.document.get(), f.playback.get(), nullptr);
  window.show();
  window.showClip(id, 30, true);
  shoot(&window, QStringLiteral("keyframe_curves_window"));
}

}  // namespace
}  // namespace kd
