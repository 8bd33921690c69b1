#pragma once

// The modal questions of the inspector pages that the UI kit's prompt seam does not hold (a colour, a
// choice from a menu, a line of text) behind one seam of the same kind: the program shows the real
// dialog or menu; a test installs a responder that gives a scripted answer, so no test pokes at modal
// windows. Messages and file dialogs go through the kit's seam (ui/kit/prompt_seam.h).
//
// Thread: GUI thread. A cancelled question answers with an invalid colour, an empty path, a null
// action or false.

#include <QColor>
#include <QPoint>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace kd {

// What a test answers; an unset member answers as a cancel.
struct InspectorPromptResponder {
  std::function<QColor(const QColor& initial)> color;
  // Gets the filled menu (actions, their data, enabled and checked states) and returns the one chosen.
  std::function<QAction*(QMenu* menu)> menu;
  // Gets the title, the label and the prefilled text; returns false for a cancel, else sets *text.
  std::function<bool(const QString& title, const QString& label, QString* text)> text;
};

// Installs the responder for tests (replacing an earlier one; not owned); null removes it.
void setInspectorPromptResponder(InspectorPromptResponder* responder);

// The system colour dialog without alpha.
QColor promptColor(QWidget* parent, const QColor& initial, const QString& title);
// Runs the menu modally at the global point; the chosen action, or null.
QAction* promptMenu(QMenu* menu, const QPoint& globalPos);
// A one-line text question prefilled with *text; false when cancelled.
bool promptText(QWidget* parent, const QString& title, const QString& label, QString* text);

}  // namespace kd
