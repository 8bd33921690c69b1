#pragma once

// The one widget through which a numeric clip setting is shown and changed: a label (drag it sideways
// to change the value), a slider in full rows, a number field and, for parameters that can be
// animated, keyframe buttons. It shows the value at the playhead (the keyed value when the parameter
// has keys) and turns every gesture into exactly one named undo step through the document's edit entry
// point: a static value through the row's setter, an animated one as a key at the playhead.
//
// Every key look-up maps the playhead to the clip's animation frame the way the model does
// (Clip::animationFrame), so repeating and head-trimmed animations find their keys. Values that are
// not finite are never written.
//
// Thread: GUI thread. A row holds no model data; it finds its clip by id whenever it needs it, and a
// missing clip makes every action a no-op.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "model/clip.h"

class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QToolButton;

namespace kd {

struct EffectParameter;
class PlaybackController;
class ProjectDocument;
struct EffectInstance;

class ParamRow : public QWidget {
  Q_OBJECT
 public:
  struct Spec {
    QString clipId;
    QString paramId;  // keyframe track id; empty: cannot be animated
    QStringList linkedParamIds;  // further tracks that receive the same keys
    QString label;     // shown text, already translated
    double minimum = 0.0;
    double maximum = 1.0;
    double step = 0.01;
    int decimals = 2;
    QString unit;
    double displayScale = 1.0;  // shown = model value x displayScale
    std::function<double(const Clip&)> getter;
    std::function<void(Clip&, double)> setter;
    QString toolTip;
  };

  enum Style { Full = 0, Compact = 1 };

  ParamRow(ProjectDocument* document, PlaybackController* playback, Spec spec, QWidget* parent, int style = Full);

  const Spec& spec() const { return spec_; }
  QLabel* labelWidget() const { return labelWidget_; }
  QSlider* slider() const { return slider_; }
  QDoubleSpinBox* spinBox() const { return spinBox_; }
  QToolButton* keyButton() const { return keyButton_; }
  QToolButton* previousKeyButton() const { return previousKeyButton_; }
  QToolButton* nextKeyButton() const { return nextKeyButton_; }
  // The running value of a label drag, in shown units with its fraction.
  double dragValue() const { return dragValue_; }

  // Shows the value at the playhead and the key state; never edits.
  void refresh();
  // One undo step "Change <label>" (merging with the next changes of the same gesture).
  void commitValue(double value);
  void toggleKeyframe();
  // -1 previous key, +1 next key: moves the playhead there.
  void jumpToKey(int direction);
  // The easing menu of the key under the playhead.
  void chooseEasing(const QPoint& globalPos);

  // The row's clip in the current sequence, or null.
  const Clip* clip() const;
  // How many times rows looked their clip up so far (for the benchmark's figures).
  static qint64 clipLookups();
  // The playhead clamped into the clip's frames.
  qint64 playheadFrameInClip(const Clip& clip) const;
  // The value at the clamped playhead (keyed, else static; 0 without a getter).
  double currentValue(const Clip& clip) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The name, which also drags the value sideways.
  void addLabel(QHBoxLayout* layout, bool compact);
  // The slider (full rows only) and the number box, in shown units.
  void addValueControls(QHBoxLayout* layout, bool compact);
  // The keyframe buttons of a keyframable value, or the room they take.
  void addKeyButtons(QHBoxLayout* layout, bool compact);
  // Edits through the controls go to the document; releasing them ends the merged undo step.
  void connectControls();
  // The animation frame of the clamped playhead: the key frame a key at the playhead has.
  qint64 keyFrameAtPlayhead(const Clip& clip) const;
  double shownScale() const;
  void updateKeyIcon(bool animated, bool keyHere);

  ProjectDocument* document_;
  PlaybackController* playback_;
  Spec spec_;
  QLabel* labelWidget_ = nullptr;
  QSlider* slider_ = nullptr;
  QDoubleSpinBox* spinBox_ = nullptr;
  QToolButton* keyButton_ = nullptr;
  QToolButton* previousKeyButton_ = nullptr;
  QToolButton* nextKeyButton_ = nullptr;
  bool updating_ = false;
  bool dragging_ = false;
  double dragLastX_ = 0.0;
  double dragValue_ = 0.0;
  int keyIconState_ = -1;
};

// The description of a row for any clip value reached through a getter and a setter. The label is the English text
// (translated here); decimals follow from step x displayScale (0 when >= 1, 1 when >= 0.1, else 2).
ParamRow::Spec makeParamSpec(const QString& clipId, const QString& englishLabel, const QString& paramId,
                             const QString& unit, std::function<double(const Clip&)> getter, double minimum,
                             double maximum, double step, double displayScale,
                             std::function<void(Clip&, double)> setter);
// The description of a row for one parameter of an effect instance ("fx.<instance>.<param>" when keyframable).
ParamRow::Spec makeEffectParamSpec(const QString& clipId, const EffectInstance& instance,
                                   const EffectParameter& parameter);
// The decimals rule of both factories.
int decimalsForStep(double step, double displayScale);

}  // namespace kd
