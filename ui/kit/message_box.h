#pragma once

// The program's message boxes: one look for information, warnings, errors and yes/no questions. Every
// box is answered through execMessageBox, which consults the prompt seam (prompt_seam.h): tests install
// a responder there and no real box opens.
//
// Thread: GUI thread. Headline and detail are shown as plain text (HTML-escaped into the box's rich
// text), so names and paths from outside can never turn into markup.

#include <QPixmap>
#include <QString>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace kd {

// 0 information, 1 warning, 2 error; any other value is drawn like an error and gets the default
// button of a warning or error.
enum class MessageKind : int { Information = 0, Warning = 1, Error = 2 };

// Dresses a box the caller built: window title "Kadrelino", the kind's icon painted at the box's
// device pixel ratio, the headline as a bold line and the detail with its line breaks. Buttons,
// default and escape button stay the caller's.
void styleMessageBox(QMessageBox& box, MessageKind kind, const QString& headline, const QString& detail);

// The icon of a kind: 40 x 40 logical pixels at that device pixel ratio.
QPixmap messageIconPixmap(MessageKind kind, double devicePixelRatio);

// The plain headline, detail and kind a box was styled with (its text() holds the rich text); empty
// texts and Information for a box that styleMessageBox never saw.
QString messageHeadline(const QMessageBox& box);
QString messageDetail(const QMessageBox& box);
MessageKind messageKind(const QMessageBox& box);

// A new styled box with no buttons yet; owned by parent (or by the caller when parent is null).
QMessageBox* createMessageBox(QWidget* parent, MessageKind kind, const QString& headline,
                              const QString& detail);

// Runs a box modally and returns the button that was clicked (the escape button, or null, when the box
// was dismissed). With a prompt responder installed the box is not shown: the responder's answer names
// the button by its text.
QAbstractButton* execMessageBox(QMessageBox& box);

// A modal box with the single button "OK".
void informUser(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail);

// A modal yes/no question; true exactly when the yes button was clicked. Enter answers yes for
// information and no for every other kind; Escape and closing answer no.
bool askUser(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail,
             const QString& yesText, const QString& noText);

}  // namespace kd
