/*
 * Lays out the whole dialog in its constructor and leaves opening the page to
 * openSecureWebAddress. Success closes the dialog as accepted; failure fills a label that was laid
 * out hidden, and the dialog stays open, so the button can be pressed again.
 */
#include "ui/report/support_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Left alone, QLabel guesses whether a text is rich text. Fixing the format shows characters such
// as < and & literally, which matters for the address put into the failure label.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

SupportDialog::SupportDialog(const QUrl& address, QWidget* parent) : QDialog(parent) {
  setWindowTitle(kd::tr("Support Kadrelino"));
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 18);
  layout->setSpacing(10);
  auto* heading = new QLabel(kd::tr("Support Kadrelino"), this);
  heading->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 600; }"));
  layout->addWidget(heading);
  layout->addWidget(plainLabel(kd::tr("Kadrelino is free: no watermark, no account, no ads. If it is useful to you, you "
                                      "can support its development with an amount you choose."),
                               this));
  layout->addWidget(plainLabel(kd::tr("Supporting is voluntary and unlocks nothing. Everything that comes with Kadrelino "
                                      "stays free; paid plugins are bought on their own."),
                               this));
  QLabel* privacy =
      plainLabel(kd::tr("The payment page is Stripe's. Kadrelino does not see your payment details."), this);
  privacy->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme()[ThemeRole::textMuted].name()));
  layout->addWidget(privacy);
  // Created empty and hidden so that it already has its place above the buttons; a hidden widget
  // takes no room in the layout.
  QLabel* failure = plainLabel(QString(), this);
  failure->setObjectName(QStringLiteral("supportFailure"));
  failure->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  failure->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme()[ThemeRole::error].name()));
  failure->hide();
  layout->addWidget(failure);
  layout->addSpacing(8);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* close = new QPushButton(kd::tr("Close"), this);
  // Push buttons in a dialog are auto-default unless told otherwise and take over the default role
  // when focused. Switching that off here leaves the role with the payment button.
  close->setAutoDefault(false);
  auto* pay = new QPushButton(kd::tr("Open Payment Page"), this);
  pay->setObjectName(QStringLiteral("supportPay"));
  pay->setProperty("primary", true);
  pay->setDefault(true);
  row->addWidget(close);
  row->addWidget(pay);
  layout->addLayout(row);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // The address is captured by value because the constructor's reference may be gone by the time
  // of the click. The label is a child of the dialog, so its pointer stays good as long as this
  // connection does.
  connect(pay, &QPushButton::clicked, this, [this, address, failure]() {
    if (openSecureWebAddress(address)) {
      accept();
      return;
    }
    failure->setText(kd::tr("The payment page could not be opened. Its address is: %1").arg(address.toString()));
    failure->show();
  });
}

SupportDialog::~SupportDialog() = default;

}  // namespace kd

#include "moc_support_dialog.cpp"
