#pragma once

// The clip inspector's "Speed Ramp" section: nine preset chips ("None" and the eight speed-ramp
// presets) and the speed ramp editor, with the clip's resulting length. Every change is one named
// undo step through ProjectDocument::edit; a drag of the curve is one step ("ramp:" merge key). The
// steps of a drag all keep the clip's source span as it was at the press and apply to the sequence
// as it is now, so an edit made elsewhere during the drag stays.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/clip.h"
#include "model/ops/speed_ramp_presets.h"

class QLabel;

namespace kd {

class PlaybackController;
class ProjectDocument;
class SpeedRampEditor;

// The red message line of the speed pages (hidden while empty).
QLabel* makeSpeedErrorLabel(QWidget* parent);

class SpeedRampPanel : public QWidget {
  Q_OBJECT
 public:
  // controller may be null (no playhead marker then).
  SpeedRampPanel(ProjectDocument* document, PlaybackController* controller, const QString& clipId, QWidget* parent);

  // Shows the clip's curve, length and playhead marker again.
  void refresh();
  // The one edit path: a chip (live false) or a step of a curve gesture (live true).
  void applyShape(const std::vector<ops::RampShapePoint>& points, const QString& label, bool live);
  void updatePlayhead();

  SpeedRampEditor* editor() const { return editor_; }
  QLabel* lengthLabel() const { return lengthLabel_; }
  QLabel* errorLabel() const { return errorLabel_; }

 private:
  ProjectDocument* document_;
  PlaybackController* controller_;
  QString clipId_;
  SpeedRampEditor* editor_ = nullptr;
  QLabel* lengthLabel_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  std::optional<SourceSpan> dragSourceRange_;
};

}  // namespace kd
