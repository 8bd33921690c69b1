/*
 * Shows the diagnostics report in a read-only text box with a button that copies it. The
 * constructor fills the box at once, and if the hardware decoders have not been probed yet, it
 * runs the probe on a pool thread and then has the GUI thread build the report again. The two
 * steps meet in the probe's cached result, which the report reads.
 */
#include "ui/report/diagnostics_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "media/hardware_decoding.h"
#include "ui/kit/theme.h"
#include "ui/report/diagnostics_report.h"

namespace kd {

DiagnosticsDialog::DiagnosticsDialog(const ThumbnailCache* cache, QWidget* parent) : QDialog(parent) {
  setWindowTitle(kd::tr("Kadrelino Diagnostics"));
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(12);
  auto* heading = new QLabel(kd::tr("Diagnostics"), this);
  heading->setProperty("role", QStringLiteral("dialogHeading"));
  layout->addWidget(heading);
  auto* intro = new QLabel(kd::tr("What Kadrelino knows about this computer and about itself. Copy it into a message "
                                  "when someone who helps you asks for it. Nothing here is sent anywhere."),
                           this);
  intro->setWordWrap(true);
  intro->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(intro);
  auto* text = new QPlainTextEdit(diagnosticsReport(cache), this);
  text->setObjectName(QStringLiteral("diagnosticsText"));
  text->setReadOnly(true);
  text->setFont(uiFont(9));
  layout->addWidget(text);

  if (!cachedHardwareDeviceTypes()) {
    // The dialog may be closed while the probe runs. The QPointer then turns null, and it is
    // tested on the GUI thread, where the widget is destroyed.
    QPointer<QPlainTextEdit> view(text);
    QThreadPool::globalInstance()->start(
        [view, cache]() {
          (void)probeHardwareDeviceTypes();
          // Widgets may be touched only on the GUI thread, so the refill is queued to qApp. cache
          // is read again there and, unless null, must outlive the dialog.
          QMetaObject::invokeMethod(qApp, [view, cache]() {
            if (view) view->setPlainText(diagnosticsReport(cache));
          });
        },
        0);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* copy = buttons->addButton(kd::tr("Copy Diagnostics"), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("diagnosticsCopy"));
  copy->setProperty("primary", true);
  // A style sheet does not notice a changed dynamic property by itself; polishing again applies
  // the rules for "primary".
  copy->style()->unpolish(copy);
  copy->style()->polish(copy);
  // Reads the box at the moment of the click, so a refilled report is copied in its new form.
  connect(copy, &QPushButton::clicked, this, [text, copy]() {
    QGuiApplication::clipboard()->setText(text->toPlainText(), QClipboard::Clipboard);
    copy->setText(kd::tr("Copied"));
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

DiagnosticsDialog::~DiagnosticsDialog() = default;

}  // namespace kd

#include "moc_diagnostics_dialog.cpp"
