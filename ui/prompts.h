#pragma once

// The window's questions and file choosers, behind one seam so that tests answer them without a
// person: a question is a styled modal box, a file chooser Qt's file dialog unless a test hook
// answers it.
//
// Thread: GUI thread. Each call blocks in its own event loop until answered.

#include <QString>
#include <QStringList>
#include <functional>

#include "ui/kit/message_box.h"

class QWidget;

namespace kd {

// A yes/no question; true exactly when yes was chosen (no, Escape and closing give false). The default
// button is yes for information and no for warnings and errors.
bool askQuestion(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail,
                 const QString& yesText, const QString& noText);

enum class FileChoice { OpenFiles, OpenFile, SaveFile };

// Files the user chose (empty when cancelled). filter in Qt's "Name (*.a *.b);;..." form.
QStringList chooseFiles(QWidget* parent, FileChoice kind, const QString& caption, const QString& folder,
                        const QString& filter);

// Tests: answers every file chooser with the hook's result instead of a dialog (an empty function
// brings the dialogs back). The hook gets the kind and the caption.
void setFileChoiceHook(std::function<QStringList(FileChoice, const QString&)> hook);

}  // namespace kd
