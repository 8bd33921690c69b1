/*
 * Builds a modal dialog from a recovery candidate: a rich-text message and three buttons. Each
 * button passes its own RecoveryChoice to choose(), which stores it and closes the dialog. The
 * caller runs exec() and then reads choice().
 */
#include "ui/recovery_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/translation.h"

namespace kd {

RecoveryDialog::RecoveryDialog(const RecoveryCandidate& candidate, QWidget* parent) : QDialog(parent) {
  setWindowTitle(kd::tr("Recover Unsaved Work"));
  setMinimumWidth(480);
  setModal(true);

  const QLocale locale;
  // An empty folder stands for a project without one; the same test below picks the middle
  // button's label. Project and time go in through one arg() call, which fills both places in a
  // single pass, so a "%2" inside a folder name is not taken for a place marker.
  const QString project =
      candidate.folder.isEmpty() ? kd::tr("an untitled project") : QDir::toNativeSeparators(candidate.folder);
  // The folder name comes from the disk: escaped, so "<" or "&" in it can never become markup.
  QString text =
      kd::tr("Kadrelino did not close normally while editing %1.<br><br>An automatic recovery copy from "
         "<b>%2</b> is available.")
          .arg(project.toHtmlEscaped(), locale.toString(candidate.autosaveTime, QLocale::ShortFormat));
  // Without a valid save time the sentence is left out, so no empty date is shown.
  if (candidate.savedTime.isValid()) {
    text += kd::tr("<br>The project was last saved at %1.")
                .arg(locale.toString(candidate.savedTime, QLocale::ShortFormat).toHtmlEscaped());
  }
  text += kd::tr(
      "<br><br>Recovering opens the copy as unsaved changes. Your saved project file is not modified until "
      "you save.");

  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("message"));
  // Set outright, because the message relies on its br and b tags instead of on Qt's guess at the
  // format.
  label->setTextFormat(Qt::RichText);
  label->setText(text);
  label->setWordWrap(true);

  auto* discard = new QPushButton(kd::tr("Discard Recovery"), this);
  discard->setObjectName(QStringLiteral("discardButton"));
  auto* openSaved = new QPushButton(
      candidate.folder.isEmpty() ? kd::tr("Start New Project") : kd::tr("Open Last Saved Version"), this);
  openSaved->setObjectName(QStringLiteral("openSavedButton"));
  auto* recover = new QPushButton(kd::tr("Recover"), this);
  recover->setObjectName(QStringLiteral("recoverButton"));
  // Enter presses this button unless another button has the focus.
  recover->setDefault(true);
  recover->setProperty("primary", true);
  // The application's style sheet draws buttons with this role as the main action.
  recover->setProperty("role", QStringLiteral("primary"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(discard);
  // The stretch keeps Discard at the left edge, apart from the two buttons that open a project.
  buttons->addStretch(1);
  buttons->addWidget(openSaved);
  buttons->addWidget(recover);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(buttons);

  connect(discard, &QPushButton::clicked, this, [this] { choose(RecoveryChoice::Discard); });
  connect(openSaved, &QPushButton::clicked, this, [this] { choose(RecoveryChoice::OpenSaved); });
  connect(recover, &QPushButton::clicked, this, [this] { choose(RecoveryChoice::Recover); });
}

// The choice is stored before accept() ends exec(). All three buttons accept, so exec()'s result
// does not tell them apart; only choice() does. Closing the dialog another way never comes here
// and leaves the initial value.
void RecoveryDialog::choose(RecoveryChoice choice) {
  choice_ = choice;
  accept();
}

}  // namespace kd

#include "moc_recovery_dialog.cpp"
