/*
 * Answers update checks without touching the network: both entry points end in startCheck(), which
 * counts and logs the check, emits checkStarted and, for a user's request, opens a message box.
 * dialog_ holds that box while it exists, and both entry points look at it first, so no second box
 * opens over it.
 */
#include "update/update_flow.h"

#include <QMessageBox>

#include "app/core/translation.h"

namespace kd {

UpdateFlow::UpdateFlow(QWidget* window, update::Source source, update::InstallKind kind)
    : window_(window), source_(std::move(source)), kind_(kind) {
  setObjectName(QStringLiteral("updateFlow"));
}

UpdateFlow::~UpdateFlow() {
  // The box may still be open; one that was closed and deleted has cleared the QPointer, and
  // deleting null does nothing.
  delete dialog_.data();
}

void UpdateFlow::checkNow() {
  if (dialog_) return;
  startCheck(false);
}

void UpdateFlow::checkOnRequest() {
  if (dialog_) {
    dialog_->raise();
    return;
  }
  startCheck(true);
}

void UpdateFlow::startCheck(bool askedByUser) {
  ++checksStarted_;
  qInfo("update: check %s (%s, running %s, %s): this version has no updater yet, nothing is fetched",
        askedByUser ? "asked for by the user" : "at start", qUtf8Printable(update::installKindName(kind_)),
        qUtf8Printable(update::versionText(source_.running)),
        qUtf8Printable(source_.manifestUrl.toString()));
  Q_EMIT checkStarted(askedByUser);
  if (!askedByUser) return;
  // Without an updater the honest answer to the user's question is that there is none yet.
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Kadrelino"),
                              kd::tr("This version of Kadrelino cannot look for updates yet."),
                              QMessageBox::Ok, window_);
  box->setObjectName(QStringLiteral("updateUnavailable"));
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(kd::tr("You are running version %1.").arg(update::versionText(source_.running)));
  box->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = box;
  // open() returns at once. Closing deletes the box, which empties dialog_ and lets checks run
  // again.
  box->open();
}

}  // namespace kd
