// The Help menu's dialogs about the program itself: problem reports and feedback (also from the crash
// question and from a command search that found nothing), diagnostics, About and Licenses, and the
// support page. Each runs modally over the window.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"
#include "ui/report/about_dialog.h"
#include "ui/report/diagnostics_dialog.h"
#include "ui/report/diagnostics_report.h"
#include "ui/report/report_dialog.h"
#include "ui/report/support_dialog.h"

namespace kd {
namespace {

constexpr int kCrashQuestionRetryMs = 1000;

}  // namespace

void MainWindow::showReportDialog(ReportKind mode, const QString& logPath, bool withWindowPicture,
                                  const std::function<void(ReportDialog&)>& prepare) {
  // The picture shows the window as the user saw it, before the dialog covers it.
  const QImage picture = withWindowPicture ? grab().toImage() : QImage();
  ReportDialog dialog(diagnosticsReport(thumbnailCache_), logPath, QUrl(), this, mode);
  dialog.setWindowPicture(picture);
  if (prepare) prepare(dialog);
  (void)dialog.exec();
}

void MainWindow::showDiagnosticsDialog() {
  DiagnosticsDialog dialog(thumbnailCache_, this);
  (void)dialog.exec();
}

void MainWindow::showAboutDialog(int page) {
  AboutDialog dialog(page, this);
  (void)dialog.exec();
}

void MainWindow::showSupportDialog() {
  SupportDialog dialog(supportAddress(), this);
  (void)dialog.exec();
}

void MainWindow::offerProblemReport(const QString& logPath) {
  qInfo("crash: the last session ended uncleanly; its log is %s", qUtf8Printable(logPath));
  // A question over another modal window could not be answered until that one closes.
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(kCrashQuestionRetryMs, this, [this, logPath]() { offerProblemReport(logPath); });
    return;
  }
  QMessageBox* box = createMessageBox(this, MessageKind::Warning, kd::tr("Kadrelino closed unexpectedly the last time."),
                                      kd::tr("A report with the end of that session's log helps to find the cause."));
  box->setObjectName(QStringLiteral("crashQuestion"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* report = box->addButton(kd::tr("Report the Problem..."), QMessageBox::AcceptRole);
  QPushButton* later = box->addButton(kd::tr("Not Now"), QMessageBox::RejectRole);
  box->setDefaultButton(report);
  box->setEscapeButton(later);
  connect(box, &QMessageBox::buttonClicked, this, [this, report, logPath](QAbstractButton* clicked) {
    if (clicked != report) return;
    // After the box has gone, so that the report dialog is the only modal window.
    QTimer::singleShot(0, this, [this, logPath]() {
      showReportDialog(ReportKind::Problem, logPath, false, [](ReportDialog& dialog) { dialog.prefillCrashReport(); });
    });
  });
  box->open();
}

}  // namespace kd
