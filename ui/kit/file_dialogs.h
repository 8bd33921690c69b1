#pragma once

// The program's file dialogs and its one-line text question: QFileDialog's static functions behind the prompt seam, with the same
// arguments and results. With a responder installed (tests) no dialog opens: the prompt records the
// caption, the start folder and the filters, and the scripted paths are the answer.
//
// Thread: GUI thread. An empty result means the user cancelled.

#include <QString>
#include <QStringList>

class QWidget;

namespace kd {

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                        const QString& filter = QString());
QStringList askOpenFileNames(QWidget* parent, const QString& caption, const QString& directory = QString(),
                             const QString& filter = QString());
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                        const QString& filter = QString());
QString askExistingDirectory(QWidget* parent, const QString& caption, const QString& directory = QString());
// QInputDialog::getText with one line of normal text; *ok false when the user cancelled.
QString askText(QWidget* parent, const QString& caption, const QString& label, const QString& proposed, bool* ok);

}  // namespace kd
