// Where the timeline commands meet the window: their actions (new ones, and the catalogue's entries
// they take over) and the enabled state they add. The panels' requests are wired in
// main_window_wiring_<panel>.cpp.

#include <QAction>

#include "model/document/project_document.h"
#include "ui/main_window.h"

namespace kd {

void MainWindow::bindAction(const QString& id, std::function<void()> handler) {
  QAction* found = action(id);
  if (!found) return;
  // The catalogue registered a stand-in that only says the command is not there yet.
  disconnect(found, &QAction::triggered, this, nullptr);
  connect(found, &QAction::triggered, this, [handler = std::move(handler)]() { handler(); });
}

void MainWindow::createTimelineCommands() {
  bindClipboardActions();
  bindAddAtPlayheadActions();
  buildSpeedMenu();
  addBeatActions();
  addProjectActions();
  registerCompoundActions();
  bindSettingsActions();
  bindLookActions();
  bindAttributeActions();
  bindMediaActions();
  bindHelpActions();
}

void MainWindow::updateTimelineCommandActions() {
  if (QAction* paste = action(QStringLiteral("edit.paste"))) paste->setEnabled(!clipboard_.clips.empty());
  const bool compoundSelected = !selectedCompoundClip().isEmpty();
  for (const char* id : {"timeline.openCompound", "timeline.breakCompound"})
    if (QAction* found = action(QString::fromLatin1(id))) found->setEnabled(compoundSelected);
  if (QAction* make = action(QStringLiteral("timeline.makeCompound")))
    make->setEnabled(!document_->selection().isEmpty());
  if (QAction* close = action(QStringLiteral("timeline.closeCompound")))
    close->setEnabled(!document_->compoundLevels().empty());
}

}  // namespace kd
