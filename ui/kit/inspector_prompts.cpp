// The inspector's modal questions and their test seam.

#include "ui/kit/inspector_prompts.h"

#include <QColorDialog>
#include <QInputDialog>
#include <QMenu>

namespace kd {
namespace {

// Holds a bare pointer, so the test keeps the responder alive until it has been replaced or
// removed with null.
InspectorPromptResponder*& responderSlot() {
  static InspectorPromptResponder* slot = nullptr;
  return slot;
}

InspectorPromptResponder* responder() { return responderSlot(); }

}  // namespace

void setInspectorPromptResponder(InspectorPromptResponder* r) { responderSlot() = r; }

QColor promptColor(QWidget* parent, const QColor& initial, const QString& title) {
  // The responder sees the initial colour but not the title.
  if (InspectorPromptResponder* r = responder()) return r->color ? r->color(initial) : QColor();
  return QColorDialog::getColor(initial, parent, title);
}

QAction* promptMenu(QMenu* menu, const QPoint& globalPos) {
  // The returned action is a pointer into the caller's menu or null, as with exec, so it is valid
  // no longer than that menu's actions.
  if (InspectorPromptResponder* r = responder()) return r->menu ? r->menu(menu) : nullptr;
  return menu->exec(globalPos);
}

bool promptText(QWidget* parent, const QString& title, const QString& label, QString* text) {
  if (InspectorPromptResponder* r = responder()) return r->text ? r->text(title, label, text) : false;
  bool ok = false;
  // *text is read as the prefill and written back just on acceptance, so a cancelled dialog leaves
  // the caller's text unchanged.
  const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, *text, &ok);
  if (!ok) return false;
  *text = answer;
  return true;
}

}  // namespace kd
