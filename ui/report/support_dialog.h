#pragma once

// Help > Support Kadrelino...: asks, without pressure, for a voluntary payment and opens the payment
// page (https only) in the browser. When the page does not open, the dialog stays and shows the
// address as text the user can copy.
//
// Thread: GUI thread.

#include <QDialog>
#include <QUrl>

namespace kd {

class SupportDialog : public QDialog {
  Q_OBJECT
 public:
  SupportDialog(const QUrl& address, QWidget* parent);
  ~SupportDialog() override;
};

}  // namespace kd
