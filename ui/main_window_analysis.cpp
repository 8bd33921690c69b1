// The effects that measure their clip before they are added (stabilize, auto colour): every way of
// adding one (the effect stack, a drop on the clip, adding at the playhead) comes here and runs the
// measuring command instead of a plain add. Also the lock check the clip commands share.

#include <QPointer>
#include <QStatusBar>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "smart/motion/stabilize_effect.h"
#include "ui/inspector/effect_stack_editor.h"
#include "ui/main_window.h"

namespace kd {
namespace {

constexpr int kLockedMessageMs = 4000;

}  // namespace

bool MainWindow::warnIfTrackLocked(const QString& clipId) {
  const Track* track = nullptr;
  if (!document_->sequence().findClipAndTrack(clipId, &track) || !track || !track->locked) return false;
  statusBar()->showMessage(kd::tr("Track %1 is locked.").arg(track->name), kLockedMessageMs);
  return true;
}

bool MainWindow::runEffectAnalysisOn(const QString& effectId, const QString& clipId) {
  if (effectId == QLatin1String(kStabilizeEffectId)) return stabilizeClips(clipId);
  if (effectId == QLatin1String("auto_color")) return autoEnhance(clipId);
  return false;
}

void MainWindow::installEffectAnalysis() {
  // Process-wide: a window that is gone answers nothing.
  QPointer<MainWindow> window(this);
  setEffectAnalysisHandler([window](const QString& effectId, const QString& clipId) {
    return window ? window->runEffectAnalysisOn(effectId, clipId) : false;
  });
}

}  // namespace kd
