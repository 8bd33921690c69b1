// Opening the command search over the window's menus.

#include <QMenuBar>

#include "app/core/translation.h"
#include "ui/command_search.h"
#include "ui/main_window.h"

namespace kd {

void MainWindow::openCommandSearch() {
  auto* search = new CommandSearch(menuBar_, {}, this);
  connect(search, &CommandSearch::missing, this, [this](const QString& words) {
    Q_EMIT feedbackRequested(
        kd::tr("I looked for \"%1\" with Find a Command and found nothing. What I wanted to do: ").arg(words));
  });
}

}  // namespace kd
