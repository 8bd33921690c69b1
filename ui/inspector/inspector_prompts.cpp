// The inspector's modal questions and their test seam.

#include "ui/inspector/inspector_prompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

#include "ui/kit/message_box.h"

namespace kd {
namespace {

// Asks the user for a colour, file, menu choice or text, or shows a warning, through a modal
// dialog unless a responder is installed. Each prompt looks up the one shared pointer held here
// when it is called, so a responder takes effect from the next prompt on.
PromptResponder*& responderSlot() {
  static PromptResponder* slot = nullptr;
  return slot;
}

PromptResponder* responder() { return responderSlot(); }

}  // namespace

// The responder is not owned and must outlive its use; null brings the dialogs back.
void setPromptResponder(PromptResponder* r) { responderSlot() = r; }

QColor promptColor(QWidget* parent, const QColor& initial, const QString& title) {
  // A missing handler counts as a cancelled dialog: the colour is invalid.
  if (PromptResponder* r = responder()) return r->color ? r->color(initial) : QColor();
  return QColorDialog::getColor(initial, parent, title);
}

QString promptOpenFile(QWidget* parent, const QString& caption, const QString& filter) {
  if (PromptResponder* r = responder()) return r->openFile ? r->openFile(caption, filter) : QString();
  return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QAction* promptMenu(QMenu* menu, const QPoint& globalPos) {
  if (PromptResponder* r = responder()) return r->menu ? r->menu(menu) : nullptr;
  return menu->exec(globalPos);
}

// On entry *text is the suggestion; the dialog path changes it only when the user accepts.
bool promptText(QWidget* parent, const QString& title, const QString& label, QString* text) {
  if (PromptResponder* r = responder()) return r->text ? r->text(title, label, text) : false;
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, *text, &ok);
  if (!ok) return false;
  *text = answer;
  return true;
}

void promptWarning(QWidget* parent, const QString& headline, const QString& detail) {
  if (PromptResponder* r = responder()) {
    if (r->warning) r->warning(headline, detail);
    // Returns even without a handler, so no dialog can block.
    return;
  }
  informUser(parent, MessageKind::Warning, headline, detail);
}

}  // namespace kd
