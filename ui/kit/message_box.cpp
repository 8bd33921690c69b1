#include "ui/kit/message_box.h"

#include <QLabel>
#include <QMessageBox>

#include "app/core/translation.h"

namespace kd {

QMessageBox* createMessageBox(QWidget* parent, MessageKind kind, const QString& headline,
                              const QString& detail) {
  auto* box = new QMessageBox(parent);
  switch (kind) {
    case MessageKind::Information:
      box->setIcon(QMessageBox::Information);
      break;
    case MessageKind::Warning:
      box->setIcon(QMessageBox::Warning);
      break;
    case MessageKind::Error:
      box->setIcon(QMessageBox::Critical);
      break;
  }
  box->setWindowTitle(QStringLiteral("Kadrelino"));
  box->setTextFormat(Qt::PlainText);
  box->setText(headline);
  if (!detail.isEmpty()) {
    box->setInformativeText(detail);
    // QMessageBox guesses the format of the informative text; outside text must stay text.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
      label->setTextFormat(Qt::PlainText);
  }
  return box;
}

void informUser(QWidget* parent, MessageKind kind, const QString& headline, const QString& detail) {
  QMessageBox* box = createMessageBox(parent, kind, headline, detail);
  box->setStandardButtons(QMessageBox::Ok);
  box->exec();
  delete box;
}

}  // namespace kd
