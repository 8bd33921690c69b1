#pragma once

// The program's message boxes: one look for information, warnings and errors.
//
// Thread: GUI thread. Headline and detail are shown as plain text, so names and paths from outside
// can never turn into markup.

#include <QString>

class QMessageBox;
class QWidget;

namespace kd {

enum class MessageKind { Information = 0, Warning = 1, Error = 2 };

// A styled box of that kind with the headline and detail, no buttons yet; owned by parent (or by the
// caller when parent is null). For boxes that must not block, add buttons and call open().
QMessageBox* createMessageBox(QWidget* parent, MessageKind kind, const QString& headline,
                              const QString& detail);

// Shows a modal box with one "OK" button and returns when it is closed.
void informUser(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail);

}  // namespace kd
