#pragma once

// The "Keyframe Curves" tool window: the curve view of one clip with a parameter chooser, zoom and fit
// buttons, fields for the current key's frame and value, a delete button and nine easing presets. It
// follows every change of the sequence (undo and redo included) and the playhead; every change of
// keys is one named undo step through ProjectDocument::edit. A clip on a locked track is shown with
// the view and the key row disabled.
//
// Thread: GUI thread. The main window owns one, made on first use; closing it only hides it.

#include <QDialog>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kd {

class CurveView;
class PlaybackController;
class ProjectDocument;

class CurveEditor : public QDialog {
  Q_OBJECT
 public:
  // document and controller: not owned, outlive the window; controller may be null.
  CurveEditor(ProjectDocument* document, PlaybackController* controller, QWidget* parent);

  // Shows a clip; with selectKey also the first curve with a key at keyFrame (clip-local) and that key.
  void showClip(const QString& clipId, qint64 keyFrame, bool selectKey);
  // Rebuilds the chooser and the curves from the project.
  void refresh();
  void chooseParameter(int index);
  void refreshKeyFields();
  // "Move Keyframe" from the key fields; writes only a field whose value differs from what it showed.
  void commitKeyFields();
  void deleteSelectedKeys();
  void applyEasingPreset(int row);
  void updateFitButton();

  CurveView* view() const { return view_; }

 private:
  QHBoxLayout* buildTopRow();
  QHBoxLayout* buildEasingRow();
  QHBoxLayout* buildKeyRow();
  ProjectDocument* document_;
  PlaybackController* controller_;
  CurveView* view_ = nullptr;
  QLabel* headerLabel_ = nullptr;
  QComboBox* parameterChooser_ = nullptr;
  QSpinBox* keyFrameField_ = nullptr;
  QDoubleSpinBox* keyValueField_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  QToolButton* fitButton_ = nullptr;
  QLabel* easingLabel_ = nullptr;
  bool updating_ = false;
  // What the key fields showed when they were last filled.
  int shownFrame_ = 0;
  double shownValue_ = 0;
};

}  // namespace kd
