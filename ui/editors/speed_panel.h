#pragma once

// The clip inspector's "Speed" section: how fast a clip plays (a logarithmic slider over 0.1x..16x,
// a number field and chips from 0.25x to 4x), reverse, keep pitch, what slow motion shows between
// frames, the clip's length and a freeze frame made at the playhead. For a freeze frame (speed 0 or
// less) the page shows its hold length instead. Every change is one named undo step; one slider drag
// is one step ("speed:" merge key), computed from the sequence as it was at the press so that lengths
// never drift. An edit from elsewhere during a drag ends the drag's base, so it is never undone.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>
#include <optional>

#include "model/sequence.h"
#include "ui/editors/speed_ramp_panel.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;

namespace kd {

class PlaybackController;
class ProjectDocument;
class ToggleSwitch;

// The slider's logarithmic mapping: 0..1000 over 0.1x..16x; positions near 0.25, 0.5, 1, 2, 4 and 8
// give exactly those speeds, others a speed rounded to hundredths.
int speedToSlider(double speed);
double sliderToSpeed(int position);

class SpeedPanel : public QWidget {
  Q_OBJECT
 public:
  // controller may be null (the freeze frame is then made at frame 0).
  SpeedPanel(ProjectDocument* document, PlaybackController* controller, const QString& clipId, QWidget* parent);

  // Shows the clip's speed, direction, pitch and freeze settings again (signals of its own widgets
  // change nothing while it does).
  void refresh();
  // Shows a message under the fields; an empty one hides the line.
  void setMessage(const QString& text);
  void changeSpeed(bool fromSlider, double speed);
  void changeReverse(bool reverse);
  void changeKeepPitch(bool keep);
  void changeSlowMotion();
  void freezeAtPlayhead();
  void changeHoldLength(double seconds);

  QLabel* lengthLabel() const { return lengthLabel_; }
  QLabel* errorLabel() const { return errorLabel_; }

 private:
  void buildSpeedPage(const Clip* clip);
  void addSpeedRows();
  void addSlowMotionRow(const Clip* clip);
  QPushButton* addFreezeRow();
  void buildFreezePage();

  ProjectDocument* document_;
  PlaybackController* controller_;
  QString clipId_;
  QSlider* speedSlider_ = nullptr;
  QDoubleSpinBox* speedField_ = nullptr;
  ToggleSwitch* reverseSwitch_ = nullptr;
  ToggleSwitch* keepPitchSwitch_ = nullptr;
  QComboBox* slowMotionChooser_ = nullptr;
  QLabel* lengthLabel_ = nullptr;
  QDoubleSpinBox* freezeSecondsField_ = nullptr;
  QDoubleSpinBox* holdField_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  bool updating_ = false;
  bool ownEdit_ = false;
  std::optional<Sequence> dragBase_;
};

}  // namespace kd
