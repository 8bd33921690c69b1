/*
 * Composes one headline and detail, then takes one of two ways: a Prompt for an installed
 * responder, whose answer is dropped, or a message box that opens without blocking the caller.
 */
#include "ui/require_selection.h"

#include <QMessageBox>

#include "app/core/translation.h"
#include "ui/kit/message_box.h"
#include "ui/kit/prompt_seam.h"

namespace kd {

void requireSelection(QWidget* parent, const QString& text) {
  const QString headline = kd::tr("Select what the command should work on");
  // The caller's text has to be a complete sentence, since another one follows it after a space.
  const QString detail = text + QLatin1Char(' ') + kd::tr("Click it on the timeline, then choose the command again.");
  if (hasPromptResponder()) {
    Prompt prompt;
    prompt.type = PromptType::Message;
    prompt.kind = static_cast<int>(MessageKind::Information);
    prompt.headline = headline;
    prompt.detail = detail;
    prompt.buttons = {kd::tr("OK")};
    prompt.objectName = QStringLiteral("selectFirst");
    (void)answerPrompt(prompt);
    return;
  }
  // The command has already returned when the user reads this; the box only points the way.
  QMessageBox* box = createMessageBox(parent, MessageKind::Information, headline, detail);
  box->setObjectName(QStringLiteral("selectFirst"));
  // open() returns at once, so this function cannot delete the box afterwards; the attribute does
  // it on closing.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setStandardButtons(QMessageBox::Ok);
  box->open();
}

}  // namespace kd
