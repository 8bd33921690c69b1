// Help > Plugins...: the Plugins window, and the restart it may ask for.

#include "plugins/ui/plugins_dialog.h"
#include "ui/main_window.h"
#include "ui/program_restart.h"

namespace kd {

void MainWindow::showPluginsDialog() {
  bool restart = false;
  {
    PluginsDialog dialog(this);
    connect(&dialog, &PluginsDialog::restartRequested, &dialog, [&restart, &dialog] {
      restart = true;
      dialog.accept();
    });
    dialog.exec();
  }
  // Started only once the window agreed to close, so a refused close starts no second program.
  if (restart && close()) restartProgram();
}

}  // namespace kd
