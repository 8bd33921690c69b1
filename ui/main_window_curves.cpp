// The Motion menu's "Keyframe Curves" window: made on first use, opened from the menu, the
// inspector and the timeline's key menu, and following the selection while it shows.

#include <QAction>
#include <QMenu>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/editors/curve_editor.h"
#include "ui/main_window.h"

namespace kd {

void MainWindow::addCurveEditorAction() {
  motionMenu_->addAction(addAction(QStringLiteral("clip.curveEditor"), kd::tr("Keyframe &Curves..."),
                                   QKeySequence(QStringLiteral("Ctrl+Shift+K")),
                                   [this]() { openCurveEditor(curveEditorClip()); },
                                   kd::tr("Shape how the selected clip's keyframes move: drag points and curve handles")));
  connect(document_, &ProjectDocument::selectionChanged, this, [this]() {
    if (curveEditor_ && curveEditor_->isVisible()) curveEditor_->showClip(curveEditorClip(), 0, false);
  });
}

QString MainWindow::curveEditorClip() const {
  // A clip with keys comes before one without, a video clip before an audio one.
  QString keyed;
  QString any;
  const Sequence& sequence = document_->sequence();
  for (const QString& id : document_->selection()) {
    const Track* track = nullptr;
    const Clip* clip = sequence.findClipAndTrack(id, &track);
    if (!clip) continue;
    const bool video = track && track->kind == TrackKind::Video;
    if (!clip->keyframes.empty() && (keyed.isEmpty() || video)) keyed = id;
    if (any.isEmpty() || video) any = id;
  }
  return keyed.isEmpty() ? any : keyed;
}

void MainWindow::openCurveEditor(const QString& clipId, qint64 keyFrame, bool selectKey) {
  if (!curveEditor_) curveEditor_ = new CurveEditor(document_, playback_, this);
  curveEditor_->showClip(clipId, keyFrame, selectKey);
  curveEditor_->show();
  curveEditor_->raise();
  curveEditor_->activateWindow();
}

}  // namespace kd
