/*
 * Asks for files, folders and a line of text, either through Qt's static dialogs or through the
 * prompt seam. Each question checks for a responder first; with one installed, the question is
 * packed into a Prompt and the answer's path list is turned into the result the Qt call would
 * give. An empty list therefore reads as a cancel.
 */
#include "ui/kit/file_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>

#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

QStringList answered(PromptType type, const QString& caption, const QString& directory, const QString& filter) {
  Prompt prompt;
  prompt.type = type;
  prompt.headline = caption;
  prompt.detail = directory;
  // "A (*.a);;B (*.b)" becomes two entries. Splitting an empty filter would give one empty entry,
  // so the list is left empty instead.
  if (!filter.isEmpty()) prompt.buttons = filter.split(QStringLiteral(";;"));
  return answerPrompt(prompt).paths;
}

}  // namespace

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
  if (hasPromptResponder()) {
    const QStringList paths = answered(PromptType::OpenFile, caption, directory, filter);
    // Just the first scripted path counts; further ones are ignored.
    return paths.isEmpty() ? QString() : paths.first();
  }
  return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QStringList askOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter) {
  if (hasPromptResponder()) return answered(PromptType::OpenFiles, caption, directory, filter);
  return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
  if (hasPromptResponder()) {
    const QStringList paths = answered(PromptType::SaveFile, caption, directory, filter);
    return paths.isEmpty() ? QString() : paths.first();
  }
  return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString askExistingDirectory(QWidget* parent, const QString& caption, const QString& directory) {
  if (hasPromptResponder()) {
    const QStringList paths = answered(PromptType::ExistingDirectory, caption, directory, QString());
    return paths.isEmpty() ? QString() : paths.first();
  }
  return QFileDialog::getExistingDirectory(parent, caption, directory);
}

QString askText(QWidget* parent, const QString& caption, const QString& label, const QString& proposed, bool* ok) {
  if (hasPromptResponder()) {
    // The proposed text travels in the prompt's detail; the label is not recorded. A list holding
    // one empty string is an accepted empty text, while an empty list is a cancel. ok must point
    // to a bool here.
    const QStringList typed = answered(PromptType::Text, caption, proposed, QString());
    *ok = !typed.isEmpty();
    return typed.value(0);
  }
  return QInputDialog::getText(parent, caption, label, QLineEdit::Normal, proposed, ok);
}

}  // namespace kd
