// The chat panel's two controls that keep the user in charge: the card that holds a change for the
// user's yes, and the button under an answer that takes that answer's changes back.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ai/agent/step_summary.h"
#include "ai/chat/ui/ai_chat_panel.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/kit/theme.h"

namespace kd {

// Builds the card with its three answers and puts it above the waiting row; the choice goes back
// to the agent through decide.
void AiChatPanel::onApprovalNeeded(const QString& tool, const QJsonObject& arguments) {
  auto* card = new QFrame(conversation_->parentWidget());
  card->setObjectName(QStringLiteral("aiApproval"));
  card->setStyleSheet(QStringLiteral("QFrame#aiApproval { background: %1; border: 1px solid %2; border-radius: 4px; }")
                          .arg(theme()[ThemeRole::raised].name(), theme()[ThemeRole::lineStrong].name()));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(9, 8, 9, 9);
  layout->setSpacing(4);
  auto* heading = new QLabel(kd::tr("The AI suggests:"), card);
  heading->setProperty("role", "muted");
  // The tool has not run yet, so the sentence is made from its arguments and an empty result.
  auto* what = new QLabel(ai::stepSummary(tool, arguments, ai::ToolResult()).text, card);
  what->setTextFormat(Qt::PlainText);
  what->setWordWrap(true);
  layout->addWidget(heading);
  layout->addWidget(what);
  layout->addSpacing(4);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  auto* makeIt = new QPushButton(kd::tr("Make It"), card);
  makeIt->setObjectName(QStringLiteral("aiApprove"));
  makeIt->setProperty("primary", true);
  auto* skip = new QPushButton(kd::tr("Skip"), card);
  skip->setObjectName(QStringLiteral("aiSkip"));
  auto* makeAll = new QPushButton(kd::tr("Make All"), card);
  makeAll->setObjectName(QStringLiteral("aiApproveAll"));
  makeAll->setToolTip(kd::tr("Makes this change and the rest of this answer's changes without asking"));
  connect(makeIt, &QPushButton::clicked, this, [this] { decide(0); });
  connect(skip, &QPushButton::clicked, this, [this] { decide(1); });
  connect(makeAll, &QPushButton::clicked, this, [this] { decide(2); });
  buttons->addWidget(makeIt);
  buttons->addWidget(skip);
  buttons->addWidget(makeAll);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // Closes the streamed text before the card goes in, so that words arriving later start a new
  // label below the card.
  endParagraph();
  approvalCard_ = card;
  if (waitingLabel_) waitingLabel_->setText(kd::tr("Waiting for your answer"));
  insertRow(card);
  makeIt->setFocus();
  scrollToEnd();
}

// Passes on 0 for Make It, 1 for Skip and 2 for Make All. The card is deleted later because the
// clicked button inside it is still sending its signal. The pointer is cleared before the agent is
// called, so a second click does nothing and a card opened during that call is kept.
void AiChatPanel::decide(int decision) {
  if (!approvalCard_) return;
  approvalCard_->deleteLater();
  approvalCard_ = nullptr;
  agent_->decideApproval(decision);
}

void AiChatPanel::addUndoButton(const std::vector<quint64>& serials) {
  // The answer's own steps still in effect: the AI's own undo may have taken one back already.
  std::vector<quint64> live;
  for (const quint64 serial : serials)
    if (document_->history().inEffect(serial)) live.push_back(serial);
  // With serials 11, 12 and 13 and 12 already undone, live holds 11 and 13 and the button offers
  // two changes.
  const int n = int(live.size());
  if (n <= 0) return;
  auto* button = new QPushButton(n == 1 ? kd::tr("Undo This Change") : kd::tr("Undo These %1 Changes").arg(n),
                                 conversation_->parentWidget());
  button->setObjectName(QStringLiteral("aiUndo"));
  connect(button, &QPushButton::clicked, this, [this, live, n, button] { undoAiChanges(live, n, button); });
  conversation_->insertWidget(conversation_->count() - 1, button, 0, Qt::AlignLeft);
}

// Undoes from the top of the history down, at most n steps. With serials 11 and 13 on top it takes
// 13, then 11; if the user has since made step 14, the loop ends at once and nothing is undone.
void AiChatPanel::undoAiChanges(const std::vector<quint64>& serials, int n, QPushButton* button) {
  // Only while the step on top is one of this answer's: never a later answer's, the AI connection's or
  // the user's.
  int taken = 0;
  while (taken < n) {
    const quint64 top = document_->history().undoSerial();
    if (top == 0 || std::find(serials.begin(), serials.end(), top) == serials.end()) break;
    document_->undo();
    ++taken;
  }
  // The button works once, whatever came of it; its text then tells how much was taken back.
  button->setEnabled(false);
  if (taken == n)
    button->setText(kd::tr("Taken Back"));
  else if (taken > 0)
    button->setText(kd::tr("Taken Back in Part: %1 of %2").arg(taken).arg(n));
  else
    button->setText(kd::tr("Not on Top of the Undo List Any More"));
  // The note tells the agent what was really undone; when nothing was, undoNote keeps its former
  // value.
  if (taken == 1)
    agent_->undoNote = QStringLiteral("(The user took back your last change with Undo.)");
  else if (taken > 1)
    agent_->undoNote = QStringLiteral("(The user took back your last %1 changes with Undo.)").arg(taken);
}

}  // namespace kd
