#pragma once

// The prompt of commands that need something selected first: the information box "selectFirst" with
// the command's own text, which does not wait for an answer and deletes itself when closed. With a
// prompt responder installed (tests) the box is handed to the responder instead and nothing opens.
//
// Thread: GUI thread.

#include <QString>

class QWidget;

namespace kd {

// text: what to select, already translated ("Select one clip to slide.").
void requireSelection(QWidget* parent, const QString& text);

}  // namespace kd
