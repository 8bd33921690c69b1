#pragma once

// Keeps the keys a focused control uses for itself away from the window-wide shortcuts: Space plays
// the timeline and the arrow keys step the playhead, but in a focused slider, spin box or list the
// arrow, page and Home/End keys move the control. Space plays everywhere except in text fields. Installed once on the application by the main window.
//
// Thread: GUI thread.

#include <QObject>

namespace kd {

class FocusedKeyGuard : public QObject {
  Q_OBJECT
 public:
  explicit FocusedKeyGuard(QObject* parent);
  // Accepts a shortcut override for the control's own keys, so that the key reaches the control.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Whether a focused widget like `widget` uses the key (with these modifiers) itself.
bool controlUsesKey(const QObject* widget, int key, Qt::KeyboardModifiers modifiers);

}  // namespace kd
