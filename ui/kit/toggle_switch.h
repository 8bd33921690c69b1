#pragma once

// The on/off switch of forms: a checkable button painted as a track with a knob, 30 x 18 pixels. It
// takes focus by Tab only (a click does not steal it), shows a ring while focused, and toggles on
// Space even when the window has a window-wide Space shortcut (the switch claims the key first).
//
// Thread: GUI thread.

#include <QAbstractButton>

namespace kd {

class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace kd
