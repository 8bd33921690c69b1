// The window's handlers of requests whose engines come in a later version: auto colour,
// colour matching, following objects, background removal and object cut-outs,
// templates and the effect preview on the viewer. Each says so, changes nothing and returns false,
// so every button and drop that asks for one is answered.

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

bool MainWindow::autoEnhance(const QString&) { return showNotYet(kd::tr("Auto Enhance")); }

bool MainWindow::matchColor(const QString&, const QString&) { return showNotYet(kd::tr("Match Color")); }

bool MainWindow::startFollowObject(const QString&) { return showNotYet(kd::tr("Following an object")); }

bool MainWindow::setBackgroundRemoval(const QString&, bool) { return showNotYet(kd::tr("Removing the background")); }

bool MainWindow::cutOutObject(const QString&) { return showNotYet(kd::tr("Cutting out an object")); }

bool MainWindow::addTemplate(const QString&, qint64) { return showNotYet(kd::tr("Templates")); }

bool MainWindow::previewEffectOnViewer(const QString&) { return showNotYet(kd::tr("Previewing effects on the viewer")); }

}  // namespace kd
