#pragma once

// The modal questions of the inspector pages (a colour, a file, a choice from a menu, a line of text)
// behind one seam: the program shows the real dialog or menu; a test installs a responder that
// records what was asked and gives a scripted answer, so no test pokes at modal windows.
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
struct PromptResponder {
  std::function<QColor(const QColor& initial)> color;
  std::function<QString(const QString& caption, const QString& filter)> openFile;
  // Gets the filled menu (actions, their data, enabled and checked states) and returns the one chosen.
  std::function<QAction*(QMenu* menu)> menu;
  // Gets the title, the label and the prefilled text; returns false for a cancel, else sets *text.
  std::function<bool(const QString& title, const QString& label, QString* text)> text;
  // Gets a warning's headline and detail.
  std::function<void(const QString& headline, const QString& detail)> warning;
};

// Installs the responder for tests (replacing an earlier one; not owned); null removes it.
void setPromptResponder(PromptResponder* responder);

// The system colour dialog without alpha.
QColor promptColor(QWidget* parent, const QColor& initial, const QString& title);
// A file-open dialog; the chosen path, or empty.
QString promptOpenFile(QWidget* parent, const QString& caption, const QString& filter);
// Runs the menu modally at the global point; the chosen action, or null.
QAction* promptMenu(QMenu* menu, const QPoint& globalPos);
// A one-line text question prefilled with *text; false when cancelled.
bool promptText(QWidget* parent, const QString& title, const QString& label, QString* text);
// A modal warning with one "OK" button (the UI kit's message box).
void promptWarning(QWidget* parent, const QString& headline, const QString& detail);

}  // namespace kd
