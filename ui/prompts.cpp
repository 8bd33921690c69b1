/*
 * Asks yes/no questions with a message box and wraps Qt's file dialogs so that each kind of choice
 * comes back as a string list. A process-wide hook, held in a function's static, is looked at
 * first on each file choice and bypasses the dialogs.
 */
#include "ui/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "app/core/translation.h"

namespace kd {
namespace {

std::function<QStringList(FileChoice, const QString&)>& fileChoiceHook() {
  static std::function<QStringList(FileChoice, const QString&)> hook;
  return hook;
}

}  // namespace

bool askQuestion(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail,
                 const QString& yesText, const QString& noText) {
  QMessageBox* box = createMessageBox(parent, kind, headline, detail);
  box->setObjectName(QStringLiteral("question"));
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box->button(QMessageBox::Yes)->setText(yesText);
  box->button(QMessageBox::No)->setText(noText);
  box->setDefaultButton(kind == MessageKind::Information ? QMessageBox::Yes : QMessageBox::No);
  // Escape and the close button then count as a click on No, which clickedButton() reports below.
  box->setEscapeButton(QMessageBox::No);
  box->exec();
  // Compared before the box is deleted, since the buttons belong to it.
  const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
  delete box;
  return yes;
}

QStringList chooseFiles(QWidget* parent, FileChoice kind, const QString& caption, const QString& folder,
                        const QString& filter) {
  // The folder and the filter do not reach the hook.
  if (fileChoiceHook()) return fileChoiceHook()(kind, caption);
  switch (kind) {
    case FileChoice::OpenFiles:
      return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    case FileChoice::OpenFile: {
      const QString file = QFileDialog::getOpenFileName(parent, caption, folder, filter);
      // Qt returns an empty string on cancel; it becomes an empty list, not a list holding one
      // empty string, so callers can test isEmpty().
      return file.isEmpty() ? QStringList() : QStringList{file};
    }
    case FileChoice::SaveFile: {
      const QString file = QFileDialog::getSaveFileName(parent, caption, folder, filter);
      return file.isEmpty() ? QStringList() : QStringList{file};
    }
  }
  return {};
}

void setFileChoiceHook(std::function<QStringList(FileChoice, const QString&)> hook) {
  fileChoiceHook() = std::move(hook);
}

}  // namespace kd
