#include "ui/focused_key_guard.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QKeyEvent>

namespace kd {

FocusedKeyGuard::FocusedKeyGuard(QObject* parent) : QObject(parent) {}

bool controlUsesKey(const QObject* widget, int key, Qt::KeyboardModifiers modifiers) {
  // A key with Ctrl, Alt or Meta is a command, never a control's own key; Shift extends selections.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const bool navigation = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                          key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home ||
                          key == Qt::Key_End;
  if (qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
    return navigation;
  // Space stays Play in lists too: after an import the bin has the focus, and Space must still play.
  if (qobject_cast<const QAbstractItemView*>(widget)) return navigation;
  return false;
}

bool FocusedKeyGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (controlUsesKey(watched, key->key(), key->modifiers())) {
      event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kd

#include "moc_focused_key_guard.cpp"
