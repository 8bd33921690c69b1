#pragma once

// Help > About Kadrelino and Help > Licenses: the program's name, version and website on the About
// tab, the credits with their licence texts on the Licenses tab.
//
// Thread: GUI thread.

#include <QDialog>

class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace kd {

struct CreditComponent;

// The details of one credits row as HTML; every text of the row is escaped.
QString creditDetailsHtml(const CreditComponent& component);

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  // Page 1 opens on Licenses, any other on About.
  explicit AboutDialog(int page = 0, QWidget* parent = nullptr);
  ~AboutDialog() override;

  // Shows the details of a credits row; rows outside the list are ignored.
  void showComponent(int row);

 private:
  QTabWidget* tabs_ = nullptr;
  QListWidget* components_ = nullptr;
  QTextBrowser* licenseView_ = nullptr;
};

}  // namespace kd
