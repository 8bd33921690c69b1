// The window's handlers of requests whose engines come in a later version. Each says so, changes
// nothing and returns false, so every button and drop that asks for one is answered.

#include <QStatusBar>

#include "app/core/translation.h"
#include "ui/main_window.h"

namespace kd {
namespace {

constexpr int kNotYetMessageMs = 4000;

}  // namespace

bool MainWindow::showNotYet(const QString& what) {
  statusBar()->showMessage(kd::tr("%1 is not part of this version yet.").arg(what), kNotYetMessageMs);
  return false;
}

std::function<void()> MainWindow::notYet(const QString& what) {
  return [this, what]() { (void)showNotYet(what); };
}

}  // namespace kd
