// The inspector's requests: drawing and tracking masks, motion, colour and cut-out commands and the
// curve editor; and the two services the inspector's pages use (cut-out jobs, effect analysis).

#include "ml/cutout/cutout_jobs.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/effect_stack_editor.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/main_window.h"
#include "ui/main_window_color.h"

namespace kd {

// Connects the inspector panel's signals to the window's edit commands, then gives the panel the
// cut-out queue and installs effect analysis. The (void) casts drop the commands' results, so
// these connections tell the panel nothing about success. The window is the context object of each
// connection, so Qt removes them when either side is destroyed.
void MainWindow::wireInspector() {
  InspectorPanel* panel = inspector_;
  connect(panel, &InspectorPanel::maskDrawRequested, this, &MainWindow::drawMaskOnViewer);
  connect(panel, &InspectorPanel::trackMaskRequested, this, &MainWindow::trackMaskFromPlayhead);
  // The signal carries the clip and the mask; the command's third argument is left at its
  // default-constructed value.
  connect(panel, &InspectorPanel::applyMotionRequested, this,
          [this](const QString& clipId, const QString& maskId) { (void)followTrackedMotion(clipId, maskId, {}); });
  connect(panel, &InspectorPanel::stabilizeRequested, this, [this](const QString& id) { (void)stabilizeClips(id); });
  connect(panel, &InspectorPanel::followRequested, this, [this](const QString& id) { (void)startFollowObject(id); });
  connect(panel, &InspectorPanel::pinToSurfaceRequested, this, [this](const QString& id) { (void)pinToSurface(id); });
  connect(panel, &InspectorPanel::autoEnhanceRequested, this, [this](const QString& id) { (void)autoEnhance(id); });
  // The reference is chosen before anything runs: an empty answer ends the request and matchColor
  // is not called.
  connect(panel, &InspectorPanel::matchColorRequested, this, [this](const QString& id) {
    const QString reference = chooseMatchColorReference(this, {id});
    if (!reference.isEmpty()) (void)matchColor(id, reference);
  });
  // A lambda, because openCurveEditor has further parameters (the timeline also passes a key frame
  // and a flag) that this signal does not supply.
  connect(panel, &InspectorPanel::curveEditorRequested, this, [this](const QString& id) { openCurveEditor(id); });
  connect(panel, &InspectorPanel::removeBackgroundRequested, this,
          [this](const QString& id, bool on) { (void)setBackgroundRemoval(id, on); });
  connect(panel, &InspectorPanel::chooseObjectRequested, this, [this](const QString& id) { (void)cutOutObject(id); });

  // The queue of the cut-out commands (registerCutoutActions).
  panel->setCutoutJobs(cutoutJobs_);
  installEffectAnalysis();
}

}  // namespace kd
