/*
 * Draws the switch from the state QAbstractButton keeps (checked, enabled, focused), read afresh
 * at each repaint, and claims a plain Space before shortcuts can.
 */
#include "ui/kit/toggle_switch.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/kit/theme.h"

namespace kd {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(30, 18);
}

QSize ToggleSwitch::sizeHint() const { return QSize(30, 18); }

bool ToggleSwitch::event(QEvent* event) {
  // Window-wide shortcuts (Space plays the timeline) would otherwise take the key before the focused
  // switch sees it.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      // Accepting the override makes Qt send Space on as an ordinary key press, which the base
      // class turns into a click.
      event->accept();
      return true;
    }
  }
  return QAbstractButton::event(event);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  using namespace ThemeRole;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const int h = height();
  const double radius = (h - 4) / 2.0;
  painter.setPen(Qt::NoPen);
  const int track = !isEnabled() ? line : (isChecked() ? accent : lineStrong);
  painter.setBrush(theme()[track]);
  painter.drawRoundedRect(QRectF(1, 2, w - 2, h - 4), radius, radius, Qt::AbsoluteSize);
  const double d = h - 8;
  // At 30 x 18 the track runs from x = 1 to 29 and d is 10: the knob sits at 3 when off and at 17
  // when on, 2 pixels from either end.
  const double x = isChecked() ? 1 + (w - 2) - d - 2 : 3;
  painter.setBrush(theme()[isChecked() ? onAccent : ThemeRole::text]);
  painter.drawEllipse(QRectF(x, 4, d, d));
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme()[accent], 1));
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius + 1, radius + 1, Qt::AbsoluteSize);
  }
}

}  // namespace kd

#include "moc_toggle_switch.cpp"
