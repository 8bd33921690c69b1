// Where the feature modules meet the window: the menus and actions they register, and the enabled
// state they add. The panels' requests are wired in
// main_window_wiring_<panel>.cpp.

#include <QAction>

#include "model/document/project_document.h"
#include "ui/main_window.h"
#include "ui/voice_caption_actions.h"

namespace kd {

void MainWindow::createTimelineCommands() {
  buildSpeedMenu();
  addBeatActions();
  addProjectActions();
  registerCompoundActions();
  addReframeAction();
  addSlideshowAction();
  addHighlightsAction();
  registerCutoutActions();
  registerVoiceCaptionActions(*this);
  addMulticamActions();
  addMakeShortAction();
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
